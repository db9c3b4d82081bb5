// The header editors of the bill window, one small class per kind of field:
// each makes its editor bound to the header row, fills a new bill's default
// and locks the editor. The layout (BillHeaderBuilder) picks the class by the
// field's data type.
#pragma once

#include "engine/BillFieldDef.h"

#include <QStringList>

class BillForm;
class BillDataSource;
class QWidget;

struct HeaderContext {
    BillForm &form;
    BillDataSource &data;
    const BillFieldDef &def;
    QString defModule;
    int R = 100;
    bool inserting = false;
    bool priceRight = true;
    QWidget *parent = nullptr;
    QStringList priceFields; // left out of drop-down lists without the price right
};

class HeaderEditorKind {
public:
    virtual ~HeaderEditorKind() = default;
    virtual QWidget *Create(HeaderContext &ctx) const = 0;
    // A new bill's default, written into the header row.
    virtual void ApplyDefault(HeaderContext &ctx) const;
    // A locked field: disabled (read-only for choosers).
    virtual void Lock(QWidget *editor) const;
    // A check box takes the place of its caption label.
    virtual bool IsCheckBox() const { return false; }
};

// The editor class of a field; null when the field has only its caption label.
const HeaderEditorKind *HeaderEditorFor(const BillFieldDef &def);
// The number editor of the totals tab.
const HeaderEditorKind &TotalsEditor();

// "Today()" defaults: the server date plus the whole number of days written
// after it; anything else after it is ignored.
double TodayDefault(double serverDate, const QString &defaultText);
