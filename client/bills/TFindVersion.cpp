// The version pick of a changed bill.
#include "bills/TFindVersion.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TFindVersion::TFindVersion(QWidget *parent)
    : vk::Form(parent)
{
    setObjectName(QStringLiteral("FindVersion"));
    setWindowTitle(QStringLiteral(u"变更版本查询"));
    // CustomizeWindowHint keeps only the hints listed, so the frame shows a title but no close
    // button or system menu; the two buttons end the pick.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto *label = new QLabel(QStringLiteral(u"版本号："), this);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(false);
    ComboBox1->setMinimumWidth(160);
    BitBtn1 = new QPushButton(QStringLiteral(u"确认"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    // Enter presses "确认".
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral(u"取消"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    // Each button answers its own result, Ok or Cancel.
    connect(BitBtn1, &QPushButton::clicked, this, [this] { setModalResult(vk::ModalResult::Ok); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { setModalResult(vk::ModalResult::Cancel); });

    // The list takes the row's spare width; the leading stretch below pushes both buttons to the
    // right.
    auto *pick = new QHBoxLayout;
    pick->addWidget(label);
    pick->addWidget(ComboBox1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(pick);
    layout->addLayout(buttons);
}

void TFindVersion::formShow()
{
    // Brought to the front over topmost windows without staying on top.
    raise();
    activateWindow();
}
