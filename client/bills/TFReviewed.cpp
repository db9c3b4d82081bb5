// The approval dialog of a bill.
#include "bills/TFReviewed.h"
#include "bills/FillSteps.h"

#include "connection/LoginContext.h"
#include "dataset/Field.h"
#include "grid/DataGrid.h"
#include "grid/editors/TextEditors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TFReviewed::TFReviewed(QWidget *parent)
    : vk::Form(parent)
{
    setObjectName(QStringLiteral("FReviewed"));
    setWindowTitle(QStringLiteral(u"审批流"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    Cds1.name = QStringLiteral("Cds1");
    DBGridEh1 = new vk::DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setReadOnly(true);
    DBGridEh1->setEnabled(false);
    DBGridEh1->setDataSet(&Cds1);
    auto *label = new QLabel(QStringLiteral(u"意见："), this);
    DBMemoEh1 = new vk::DbMemo(this);
    DBMemoEh1->setObjectName(QStringLiteral("DBMemoEh1"));
    DBMemoEh1->setDataField(&Cds1, QStringLiteral("Remark"));
    DBMemoEh1->setMaximumHeight(80);
    Button1 = new QPushButton(QStringLiteral(u"通过"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral(u"驳回"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });

    auto *remark = new QHBoxLayout;
    remark->addWidget(label, 0, Qt::AlignTop);
    remark->addWidget(DBMemoEh1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(DBGridEh1, 1);
    layout->addLayout(remark);
    layout->addLayout(buttons);
    resize(640, 360);
}

TFReviewed::~TFReviewed()
{
    // The controls are bound to Cds1, which goes before them.
    DBMemoEh1->setDataField(nullptr, QString());
    DBGridEh1->setDataSet(nullptr);
}

void TFReviewed::setShowOnly(bool on)
{
    Button1->setEnabled(!on);
    Button2->setEnabled(!on);
    DBMemoEh1->setReadOnly(on);
}

// The remark typed but not yet written (the memo writes when it loses focus).
void TFReviewed::takeRemark()
{
    if (!DBMemoEh1->document()->isModified() || !Cds1.findField(QStringLiteral("Remark")) || Cds1.isEmpty())
        return;
    // Taken before the edit starts: the memo shows the record again then.
    const QString remark = DBMemoEh1->toPlainText();
    if (!fill::Editing(Cds1))
        Cds1.edit();
    Cds1.fieldByName(QStringLiteral("Remark")).setAsString(remark);
    DBMemoEh1->document()->setModified(false);
}

void TFReviewed::decide(int status)
{
    if (!fill::Editing(Cds1))
        Cds1.edit();
    Cds1.fieldByName(QStringLiteral("User")).setAsString(VkUser);
    Cds1.fieldByName(QStringLiteral("FStatus")).setValue(status);
    Cds1.post();
}

void TFReviewed::Button1Click()
{
    if (!Cds1.active() || Cds1.isEmpty())
        return;
    takeRemark();
    decide(1);
    setModalResult(vk::ModalResult::Yes);
}

void TFReviewed::Button2Click()
{
    if (!Cds1.active() || Cds1.isEmpty())
        return;
    takeRemark();
    if (fill::Editing(Cds1))
        Cds1.post();
    // Back from the current row to the nearest of the user's steps that is not
    // rejected yet. Without one the user's own current row stays the one
    // rejected: a step the user may not decide is never marked.
    const vk::Bookmark start = Cds1.bookmark();
    bool found = false;
    for (;;) {
        const QString step = Cds1.fieldByName(QStringLiteral("DMASVKI")).asString();
        if (Cds1.fieldByName(QStringLiteral("FStatus")).asInteger() != 2 && RightD.contains(step)) {
            found = true;
            break;
        }
        if (Cds1.recNo() <= 1)
            break;
        Cds1.prior();
    }
    if (!found)
        Cds1.gotoBookmark(start);
    decide(2);
    setModalResult(vk::ModalResult::No);
}
