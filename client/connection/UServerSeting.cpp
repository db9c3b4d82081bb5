// The server dialog's layout and its OK handler.
#include "connection/UServerSeting.h"

#include "common/Captions.h"
#include "connection/StartupConfig.h"
#include "forms/Controls.h"
#include "forms/FontScale.h"
#include "forms/MessageBox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFServerSeting::TFServerSeting(QWidget *parent)
    : vk::Form(parent)
{
    setObjectName(QStringLiteral("FServerSeting"));
    setWindowTitle(QStringLiteral(u"服务器设置"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFont(vk::designFont(20));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(166, 202, 240)); // sky blue
    setPalette(pal);

    auto make = [](auto *w, const char *name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };
    Label1 = make(new QLabel(QStringLiteral(u"程序安装后可向使用公司管理员获取以下信息"), this), "Label1");
    Label2 = make(new QLabel(QStringLiteral(u"服务器地址  ："), this), "Label2");
    Label3 = make(new QLabel(QStringLiteral(u"端口号(选填)："), this), "Label3");
    Edit1 = make(new QLineEdit(this), "Edit1");
    Edit2 = make(new QLineEdit(this), "Edit2");
    BitBtn1 = make(new QPushButton(QStringLiteral(u"确认"), this), "BitBtn1");
    BitBtn2 = make(new QPushButton(QStringLiteral(u"取消"), this), "BitBtn2");
    BitBtn1->setDefault(true);

    auto *grid = new QGridLayout;
    grid->addWidget(Label2, 0, 0);
    grid->addWidget(Edit1, 0, 1);
    grid->addWidget(Label3, 1, 0);
    grid->addWidget(Edit2, 1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    connect(BitBtn1, &QPushButton::clicked, this, &TFServerSeting::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, [this] { setModalResult(vk::ModalResult::Cancel); });
}

void TFServerSeting::BitBtn1Click()
{
    ServerAddress = Edit2->text().isEmpty() ? Edit1->text() : Edit1->text() + QLatin1Char(':') + Edit2->text();
    if (!ServerAddress.isEmpty()) {
        const QString written = WriteServerAddress(ServerAddress);
        // Said once: from now on the address is read from there.
        if (written.isEmpty())
            vk::messageBox(QStringLiteral(u"服务器地址未能保存到“VK.ini”。"), vk::CaptionWarning, vk::MsgButtons::Ok,
                           vk::MsgIcon::Warning);
        else if (written != ProgramIniPath())
            vk::messageBox(QStringLiteral(u"程序目录不能写入，服务器地址已保存在：\r") + written, vk::CaptionHint,
                           vk::MsgButtons::Ok, vk::MsgIcon::Information);
    }
    setModalResult(vk::ModalResult::Ok);
}

void TFServerSeting::formShow()
{
    vk::bringToFront(this);
}

QString ServerAddressAtStart()
{
    QString address;
    if (ReadServerAddress(address))
        return address;
    TFServerSeting dialog;
    if (dialog.showModal() == vk::ModalResult::Ok)
        return dialog.ServerAddress;
    return QStringLiteral("127.0.0.1");
}
