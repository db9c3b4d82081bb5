// The header editor classes (see BillHeaderEditors.h).
#include "engine/BillHeaderEditors.h"

#include "engine/BillDataSource.h"
#include "engine/BillForm.h"
#include "engine/BillLookups.h"
#include "engine/FieldKinds.h"

#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "dataset/Variant.h"
#include "grid/editors/ChoiceEditors.h"
#include "grid/editors/DateEditors.h"
#include "grid/editors/LookupTreeEditor.h"
#include "grid/editors/TextEditors.h"
#include "protocol/SqlQuote.h"

#include <QRegularExpression>

namespace {

vk::Field *HeaderField(HeaderContext &ctx)
{
    return ctx.form.Cds1().findField(ctx.def.FFiled);
}

// A field missing from Cds1 leaves the default unset without error.
void SetDefaultText(HeaderContext &ctx, const QString &text)
{
    if (vk::Field *f = HeaderField(ctx))
        f->setAsString(text);
}

// Every header editor is named "TE" + FIndex, takes its enabled state from FEnabled, gets a scaled
// fixed width, and is bound to Cds1.
template <class E>
E *Bound(HeaderContext &ctx, const QString &fieldName)
{
    auto *e = new E(ctx.parent);
    e->setObjectName(QStringLiteral("TE") + QString::number(ctx.def.FIndex));
    e->setEnabled(ctx.def.FEnabled);
    e->setFixedWidth(ctx.def.FDataLong * ctx.R / 100);
    e->setDataField(&ctx.form.Cds1(), fieldName);
    return e;
}

// The header lookup's dataset "TC" + id, made (and loaded with the tail) when missing; its source
// "TD" + id is named for the lookups that follow it.
vk::DataSet &HeaderLookupData(HeaderContext &ctx, const QString &tail)
{
    // An existing list is reused as it is, so only the first editor of an id decides the tail its
    // rows were loaded with.
    const QString id = QString::number(ctx.def.FLookUpTableID);
    if (vk::DataSet *have = ctx.form.FindDataSet(QStringLiteral("TC") + id))
        return *have;
    vk::DataSet &list = ctx.form.AddDataSet(QStringLiteral("TC") + id);
    // Without a table name the list is created empty and stays unloaded, and editors treat an
    // inactive list as none.
    if (!ctx.def.FLookUpTableName.isEmpty())
        ctx.data.LookupTableData(list, ctx.def.FLookUpTableID, ctx.def.FLookUpTableName, tail);
    // emplace leaves an existing entry for the same name unchanged.
    ctx.form.Built().DataSources.emplace(QStringLiteral("TD") + id, &list);
    return list;
}

// A lookup whose list depends on another field (a city on its province) shows the rows whose
// index fields hold the master's fields, and follows the master as it changes.
void LinkToMaster(HeaderContext &ctx, vk::DataSet &list)
{
    const BillFieldDef &def = ctx.def;
    // All three names and an open list are needed. Otherwise the list shows all its rows.
    if (def.FMaster.isEmpty() || def.FIndexField.isEmpty() || def.FMasterField.isEmpty() || !list.active())
        return;
    vk::DataSet *master = DataSetOfSource(ctx.form, def.FMaster);
    // A list that would be its own master is left unlinked.
    if (!master || master == &list)
        return;
    list.setIndexFieldNames(def.FIndexField);
    list.setMasterFields(def.FMasterField);
    list.setMasterSource(master);
}

bool HidesPrice(const HeaderContext &ctx)
{
    return FieldTypeOf(ctx.def.FDataType)->priceRight && !ctx.priceRight;
}

class NumberKind : public HeaderEditorKind {
public:
    QWidget *Create(HeaderContext &ctx) const override
    {
        auto *e = Bound<vk::DbNumberEdit>(ctx, ctx.def.FFiled);
        // Without the price right, the number gets a fixed display format in place of FFormatStr
        // and is disabled.
        e->setDisplayFormat(HidesPrice(ctx) ? QStringLiteral(";;;") : ctx.def.FFormatStr);
        if (HidesPrice(ctx))
            e->setEnabled(false);
        return e;
    }
};

class MemoKind : public HeaderEditorKind {
public:
    QWidget *Create(HeaderContext &ctx) const override
    {
        auto *e = Bound<vk::DbMemo>(ctx, ctx.def.FFiled);
        // Memo height is FHeight scaled by R, less 4, but at least 10 pixels.
        e->setFixedHeight(std::max(ctx.def.FHeight * ctx.R / 100 - 4, 10));
        e->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        return e;
    }
    // Unlike the base default, an empty default here is still written and clears the field.
    void ApplyDefault(HeaderContext &ctx) const override { SetDefaultText(ctx, ctx.def.Fdefault); }
};

class TextKind : public HeaderEditorKind {
public:
    QWidget *Create(HeaderContext &ctx) const override
    {
        auto *e = Bound<vk::DbTextEdit>(ctx, ctx.def.FFiled);
        e->setProperty("UpdateDataStr", ctx.def.Script);
        // A file path: a click opens the file, a double click chooses one (the window's handlers).
        e->setProperty("FilePath", ctx.def.Script.contains(QLatin1String("IsFileText()")));
        return e;
    }
    void ApplyDefault(HeaderContext &ctx) const override
    {
        const QString &d = ctx.def.Fdefault;
        if (d.isEmpty())
            return;
        // A default starting with GetBillNo( asks the server for the module's next number.
        // UserName() gives the signed-in user's name. Any other text is stored as it is.
        if (d.left(10) == QLatin1String("GetBillNo("))
            SetDefaultText(ctx, ctx.data.Proxy().GetBillNo(ctx.defModule, VkUser));
        else if (d == QLatin1String("UserName()"))
            SetDefaultText(ctx, UserName);
        else
            SetDefaultText(ctx, d);
    }
};

class DateKind : public HeaderEditorKind {
public:
    QWidget *Create(HeaderContext &ctx) const override
    {
        // A format longer than 11 characters gets a date-and-time editor, otherwise a date editor.
        // For example, yyyy-mm-dd (10) shows the date only, and yyyy-mm-dd hh:nn (16) shows the
        // time too.
        vk::DbDateTimeEdit *e = ctx.def.FFormatStr.size() > 11
                                    ? static_cast<vk::DbDateTimeEdit *>(Bound<vk::DbDateTimeEdit>(ctx, ctx.def.FFiled))
                                    : Bound<vk::DbDateEdit>(ctx, ctx.def.FFiled);
        e->setProperty("UpdateDataStr", ctx.def.Script);
        return e;
    }
    void ApplyDefault(HeaderContext &ctx) const override
    {
        const QString &d = ctx.def.Fdefault;
        if (d.isEmpty())
            return;
        vk::Field *f = HeaderField(ctx);
        if (!f)
            return;
        // A default holding Today() counts from the server's date, shifted as TodayDefault reads
        // it. Any other default is stored as text.
        if (d.contains(QLatin1String("Today()"))) {
            // No answer leaves the field empty rather than 1899-12-30.
            if (const double today = ctx.form.ServerDateDefault(false); today != 0)
                f->setValue(vk::Variant::fromOleDate(TodayDefault(today, d)));
        } else
            f->setAsString(d);
    }
};

class ComboKind : public HeaderEditorKind {
public:
    QWidget *Create(HeaderContext &ctx) const override
    {
        auto *e = Bound<vk::DbComboBox>(ctx, ctx.def.FFiled);
        const QRegularExpression lines(QStringLiteral("\r\n|\r|\n"));
        // Shown texts and stored keys are split the same way and pair by line.
        e->setItems(ctx.def.FComboBoxStr.split(lines), ctx.def.FComboBoxKey.split(lines));
        if (!ctx.def.Script.isEmpty())
            e->setProperty("UpdateDataStr", ctx.def.Script);
        return e;
    }
    void ApplyDefault(HeaderContext &ctx) const override
    {
        if (!ctx.def.Fdefault.isEmpty())
            SetDefaultText(ctx, ctx.def.Fdefault);
    }
    void Lock(QWidget *editor) const override { editor->setEnabled(false); }
};

class CheckKind : public HeaderEditorKind {
public:
    QWidget *Create(HeaderContext &ctx) const override
    {
        auto *e = Bound<vk::DbCheckBox>(ctx, ctx.def.FFiled);
        e->setText(ctx.def.FFiledDesc);
        e->setMinimumWidth(0);
        e->setMaximumWidth(QWIDGETSIZE_MAX);
        return e;
    }
    void ApplyDefault(HeaderContext &ctx) const override
    {
        if (ctx.def.Fdefault.isEmpty())
            return;
        const QString d = ctx.def.Fdefault.trimmed();
        // Any default other than "1" or "true" in any case is stored as "0".
        const bool on = d == QLatin1String("1") || d.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
        SetDefaultText(ctx, on ? QStringLiteral("1") : QStringLiteral("0"));
    }
    bool IsCheckBox() const override { return true; }
};

// Lookup combos and trees: the lookup dataset "TC" + id, shared by every
// editor of the same id, and the drop-down over it.
class LookupKind : public HeaderEditorKind {
public:
    QWidget *Create(HeaderContext &ctx) const override
    {
        vk::DataSet *list = &HeaderLookupData(ctx, QString());
        // The list opens on the bill's own value only (a new bill: none) until it is dropped down.
        if (list->active() && ctx.def.Script.contains(QLatin1String("OnEditOpenFiltered();"))) {
            const vk::Field *own = ctx.form.Cds1().findField(ctx.def.FFiled);
            const QString value =
                ctx.inserting || !own || own->isNull() ? QStringLiteral("112212211242") : own->asString();
            // The key value is quoted for SQL before it goes into the list's filter.
            list->setFilter(ctx.def.FKeyFiled + QLatin1Char('=') + QuotedSql(value));
            list->setFiltered(true);
        }
        LinkToMaster(ctx, *list);
        auto *e = Bound<vk::DbLookupCombo>(ctx, ctx.def.FFiled);
        vk::ColumnLookup lookup;
        // An inactive list is passed as none, so the combo has no rows to offer.
        lookup.list = list->active() ? list : nullptr;
        lookup.keyField = ctx.def.FKeyFiled;
        lookup.resultField = ctx.def.FDisplayFiled;
        lookup.listFields = ctx.def.FLookUpFileds;
        // Without the price right, price fields are dropped from the shown list. For example,
        // "FName;FPrice" with FPrice as a price field becomes "FName", and empty entries are
        // dropped too.
        if (!ctx.priceRight) {
            QStringList shown = lookup.listFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
            shown.removeIf(
                [&](const QString &f) { return ctx.priceFields.contains(f.trimmed(), Qt::CaseInsensitive); });
            lookup.listFields = shown.join(QLatin1Char(';'));
        }
        e->setLookup(lookup);
        // Bound before its list was known, it showed the stored code: now the name.
        e->refresh();
        // The combo's tooltip shows the row's FMasterFilter text.
        e->setToolTip(ctx.def.FMasterFilter);
        if (!ctx.def.Script.isEmpty())
            e->setProperty("UpdateDataStr", ctx.def.Script);
        return e;
    }
    void ApplyDefault(HeaderContext &ctx) const override
    {
        if (!ctx.def.Fdefault.isEmpty())
            SetDefaultText(ctx, ctx.def.Fdefault);
    }
    // Locked lookups become read-only rather than disabled.
    void Lock(QWidget *editor) const override { static_cast<vk::DbLookupCombo *>(editor)->setReadOnly(true); }
};

// Lookup trees: the classes as a tree under their parent key, picked from a drop-down.
class TreeKind : public HeaderEditorKind {
public:
    QWidget *Create(HeaderContext &ctx) const override
    {
        const BillFieldDef &def = ctx.def;
        QString tail;
        // For example, a master filter X and keys "FParent;FID" give " WHERE X Order By
        // FParent,FID". The tail is used only if this call loads the list.
        if (!def.FMasterFilter.isEmpty())
            tail = QStringLiteral(" WHERE ") + def.FMasterFilter;
        if (!def.FKeyFiled.isEmpty())
            tail += QStringLiteral(" Order By ") + QString(def.FKeyFiled).replace(QLatin1Char(';'), QLatin1Char(','));
        vk::DataSet *list = &HeaderLookupData(ctx, tail);
        LinkToMaster(ctx, *list);
        auto *e = Bound<vk::DbLookupTree>(ctx, def.FFiled);
        if (!def.Script.isEmpty()) {
            e->setToolTip(def.Script);
            e->setProperty("UpdateDataStr", def.Script);
        }
        if (list->active()) {
            // The list is filtered by the master filter text even after loading with it, and that
            // filter is set only when the list is open.
            list->setFilter(def.FMasterFilter);
            e->setLookup(list, def.FKeyFiled, def.FDisplayFiled, def.FFormatStr, def.FLookUpFileds);
            e->refresh();
        }
        return e;
    }
    // An empty default is written too, clearing the field.
    void ApplyDefault(HeaderContext &ctx) const override { SetDefaultText(ctx, ctx.def.Fdefault); }
    void Lock(QWidget *editor) const override { static_cast<vk::DbLookupTree *>(editor)->setReadOnly(true); }
};

} // namespace

// The base default stores a non-empty Fdefault as text, and an empty one changes nothing.
void HeaderEditorKind::ApplyDefault(HeaderContext &ctx) const
{
    if (!ctx.def.Fdefault.isEmpty())
        SetDefaultText(ctx, ctx.def.Fdefault);
}

// The base lock disables the editor. The lookup and tree kinds use read-only instead.
void HeaderEditorKind::Lock(QWidget *editor) const
{
    editor->setEnabled(false);
}

double TodayDefault(double serverDate, const QString &defaultText)
{
    // Up to 100 characters after Today() are trimmed and read as a whole number of days. For
    // example, "Today()+3" gives serverDate+3 and "Today()-1" gives serverDate-1, while anything
    // else, including nothing, gives serverDate itself.
    const QString rest = defaultText.mid(defaultText.indexOf(QLatin1String("Today()")) + 7, 100).trimmed();
    bool whole = false;
    const int days = rest.toInt(&whole);
    return whole ? serverDate + days : serverDate;
}

// One shared instance per kind serves every header field. A choice whose keys ChecksTrue accepts
// becomes a check box. None and Picture get no editor, which PlaceInP treats as a label only.
const HeaderEditorKind *HeaderEditorFor(const BillFieldDef &def)
{
    static const NumberKind number;
    static const MemoKind memo;
    static const TextKind text;
    static const DateKind date;
    static const ComboKind combo;
    static const CheckKind check;
    static const LookupKind lookup;
    static const TreeKind tree;
    switch (BillHeaderEditor(FieldTypeOf(def.FDataType), def.FComboBoxKey)) {
    case FieldEditor::Number: return &number;
    case FieldEditor::Memo: return &memo;
    case FieldEditor::Text: return &text;
    case FieldEditor::Date: return &date;
    case FieldEditor::Choice:
        return ChecksTrue(def.FComboBoxKey) ? static_cast<const HeaderEditorKind *>(&check) : &combo;
    case FieldEditor::Lookup: return &lookup;
    case FieldEditor::Tree: return &tree;
    case FieldEditor::None:
    case FieldEditor::Picture: break;
    }
    return nullptr;
}

// Totals fields always use a number editor, whatever their data type.
const HeaderEditorKind &TotalsEditor()
{
    static const NumberKind number;
    return number;
}
