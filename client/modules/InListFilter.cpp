// The IN-list filter of a module list: values typed one after another, the
// list showing the rows whose filter field holds one of them.
#include "modules/UChild.h"

#include "definitions/DefRow.h"
#include "protocol/SqlQuote.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

void TFChild::buildInListFilter()
{
    auto *row = new QHBoxLayout(GroupBox1);
    Edit1 = new QLineEdit(GroupBox1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    SpeedButton1 = new QPushButton(QStringLiteral(u"清除"), GroupBox1);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    Label1 = new QLabel(GroupBox1);
    Label1->setObjectName(QStringLiteral("Label1"));
    row->addWidget(Edit1);
    row->addWidget(SpeedButton1);
    row->addWidget(Label1, 1);
    connect(Edit1, &QLineEdit::returnPressed, this, [this] { Edit1Enter(); });
    connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
}

void TFChild::Edit1Enter()
{
    if (BeginBusy())
        return;
    EndBusy();
    // Without a field to filter there is nothing to filter by.
    if (FInFilterField.isEmpty() || !Cds1.active())
        return;
    FInFilterValues += QLatin1Char(',') + QuotedSql(Edit1->text());
    Label1->setText(FInFilterValues.mid(1));
    try {
        Cds1.setFilter(FInFilterField + QStringLiteral(" in (") + FInFilterValues.mid(1) + QLatin1Char(')'));
        Cds1.setFiltered(true);
    } catch (const vk::DataSetError &) {
        Cds1.setFiltered(false);
    }
    Edit1->clear();
}

void TFChild::SpeedButton1Click()
{
    if (BeginBusy())
        return;
    EndBusy();
    FInFilterValues.clear();
    Label1->clear();
    if (Cds1.active())
        Cds1.setFiltered(false);
}

void TFChild::DKeyDown()
{
    GroupBox1->setVisible(GroupBox1->isHidden());
}
