// The commands of key-lookup column scripts (see ColumnCommands.h). Each reads its
// keys from the parameter text; "row" below is the grid dataset's current record.
#include "bills/ColumnCommands.h"

#include "bills/BomItemToBill.h"
#include "bills/ScriptSql.h"
#include "bills/FillSteps.h"
#include "bills/UBill.h"

#include "connection/UnitServer.h"
#include "dataset/Field.h"
#include "engine/BillLookups.h"
#include "engine/MetadataLookups.h"
#include "forms/MessageBox.h"
#include "grid/DataGrid.h"
#include "grid/GridColumns.h"
#include "protocol/SqlQuote.h"

#include <QHash>

namespace {

using fieldscript::IsTrueParam;
using fieldscript::Param;
using fieldscript::SentinelKey;

using fieldscript::Step;

// Resolves the name through ScriptField, so the target may be a window dataset's field as well as
// the row's, and puts that field's own dataset into edit mode before assigning.
void SetRowField(ColumnRun &run, const QString &name, const vk::Variant &value)
{
    vk::Field &f = ScriptField(run, name);
    fill::EditRow(f.dataSet());
    f.setValue(value);
}

// Null and unassigned both read as an empty string, so a comparison with a parameter treats a
// missing value like an empty one.
QString TextOf(const vk::Variant &v)
{
    return v.isNullOrUnassigned() ? QString() : v.toString();
}

// The entered value goes into the sender's field before another column's handler sees the row.
void StoreEntered(ColumnRun &run)
{
    // With useText set, the typed text is stored as a string; otherwise the entered value goes in
    // as it is.
    SetRowField(run, run.column.fieldName, run.data.useText ? vk::Variant(run.data.text) : run.data.value);
}

// A column with no lookup list, or with a closed one, raises an error naming its field, which ends
// the script instead of writing nothing.
vk::DataSet &DropDownList(ColumnRun &run)
{
    vk::DataSet *list = run.column.lookup.list;
    if (!list || !list->active())
        throw std::runtime_error(QStringLiteral(u"字段名 '%1' 没有下拉列表").arg(run.column.fieldName).toStdString());
    return *list;
}

// Finds the entered value in the list's key field and reads the Field column of that record. A
// message shows only for FieldType "String" when that text differs from CheckNotGo, so CheckNotGo
// "0" with a looked-up "1" shows "1".
Step CheckItemIsDisabled(ColumnRun &run, const QString &params)
{
    vk::DataSet &list = DropDownList(run);
    const vk::Variant v = list.lookup(run.column.lookup.keyField, run.data.value, Param(params, "Field"));
    const QString text = TextOf(v);
    // In a grid the check only tells; the value stays.
    if (Param(params, "FieldType") == QLatin1String("String") && text != Param(params, "CheckNotGo"))
        vk::messageBox(text, Param(params, "MessageName"), vk::MsgButtons::Ok, vk::MsgIcon::Information,
                       vk::ModalResult::None, true, &run.bill);
    return Step::Next;
}

// Acts on each grid column whose open list has KeyField among its ';'-separated key fields (the
// data field, or the column's own field when that is empty) and whose result field is DSPField.
// KeyField then takes LookUpField from the list's current record, not from a record found by
// value.
Step SetFieldFormFIFO(ColumnRun &run, const QString &params)
{
    const QString keyField = Param(params, "KeyField");
    const QString shown = Param(params, "DSPField");
    const QString picked = Param(params, "LookUpField");
    for (int i = 0; i < run.grid.columns().count(); ++i) {
        const vk::ColumnLookup l = run.grid.gridModel()->lookupOf(i);
        const vk::GridColumn &c = run.grid.columns().at(i);
        const QString rowKeys = l.dataField.isEmpty() ? c.fieldName : l.dataField;
        if (!l.list || !l.list->active() || !rowKeys.split(QLatin1Char(';')).contains(keyField, Qt::CaseInsensitive) ||
            l.resultField.compare(shown, Qt::CaseInsensitive) != 0)
            continue;
        StoreEntered(run);
        // An empty list, or a null LookUpField, writes the sentinel key, so a matching column
        // never leaves KeyField null.
        const vk::Variant v = l.list->isEmpty() ? vk::Variant::null() : l.list->fieldByName(picked).value();
        SetRowField(run, keyField, v.isNullOrUnassigned() ? vk::Variant(SentinelKey) : v);
    }
    return Step::Next;
}

Step LookUpTypetoField(ColumnRun &run, const QString &params)
{
    vk::DataSet *list = DataSetOfSource(run.bill, Param(params, "DataSource"));
    if (!list || !list->active())
        throw std::runtime_error(
            QStringLiteral(u"数据集 '%1' 没有找到").arg(Param(params, "DataSource")).toStdString());
    list->setFiltered(false);
    const QStringList stems = fieldscript::ListItems(Param(params, "LookupS"));
    const QStringList targets = fieldscript::ListItems(Param(params, "ToFieldS"));
    const QString type = ScriptField(run, Param(params, "LookUpTypeField")).asString();
    // Stems and targets pair by position, up to the shorter list. Each stem gets the row's type
    // text appended: stem "Price" with type "A" looks for "PriceA", and a source without that
    // column writes IsNotLookupAs instead.
    for (qsizetype i = 0; i < std::min(stems.size(), targets.size()); ++i) {
        const QString field = stems[i] + type;
        if (list->findField(field)) {
            // When the source is the sender's own drop-down list, the entered value is the key;
            // otherwise the key comes from the LookUpKeyValue field.
            const vk::Variant key = run.column.lookup.list == list
                                        ? run.data.value
                                        : ScriptField(run, Param(params, "LookUpKeyValue")).value();
            SetRowField(run, targets[i], list->lookup(Param(params, "LookUpKeyField"), key, field));
        } else {
            SetRowField(run, targets[i], vk::Variant(Param(params, "IsNotLookupAs")));
        }
        // GoColumnUpdateData runs the target column's handler after each write, before the next
        // target is written.
        if (IsTrueParam(Param(params, "GoColumnUpdateData")))
            ColumnCascade(run, targets[i]);
    }
    return Step::Next;
}

Step LookUptoField(ColumnRun &run, const QString &params)
{
    vk::DataSet &list = DropDownList(run);
    list.setFiltered(false);
    const QString toField = Param(params, "ToField");
    const QString lookup = Param(params, "Lookup");
    // With CheckLookUpISNull, the entered value is matched in the result field and only a non-null
    // answer is written; otherwise it is matched in the key field and even a null is written.
    if (IsTrueParam(Param(params, "CheckLookUpISNull"))) {
        const vk::Variant v = list.lookup(run.column.lookup.resultField, run.data.value, lookup);
        if (!v.isNullOrUnassigned())
            SetRowField(run, toField, v);
    } else {
        SetRowField(run, toField, list.lookup(run.column.lookup.keyField, run.data.value, lookup));
    }
    if (IsTrueParam(Param(params, "GoColumnUpdateData")))
        ColumnCascade(run, toField);
    return Step::Next;
}

Step LookUpCasetoField(ColumnRun &run, const QString &params)
{
    const vk::Variant cased = ScriptField(run, Param(params, "CaseField")).value();
    const QString toField = Param(params, "ToField");
    // A null or false CaseField writes FalseValue and needs no drop-down list, so only the true
    // branch can raise for a missing one.
    if (cased.isNullOrUnassigned() || !cased.toBool()) {
        SetRowField(run, toField, vk::Variant(Param(params, "FalseValue")));
        return Step::Next;
    }
    vk::DataSet &list = DropDownList(run);
    SetRowField(run, toField, list.lookup(run.column.lookup.keyField, run.data.value, Param(params, "Lookup")));
    // The field is read back after the write; when the key-field match gave null, the entered
    // value is matched in the result field instead.
    const vk::Variant now = ScriptField(run, toField).value();
    if (now.isNullOrUnassigned())
        SetRowField(run, toField, list.lookup(run.column.lookup.resultField, run.data.value, Param(params, "Lookup")));
    return Step::Next;
}

Step LookUpCostToXField(ColumnRun &run, const QString &params)
{
    vk::DataSet *table = run.bill.FindDataSet(Param(params, "TableName"));
    if (!table || !table->active())
        return Step::Next;
    vk::VariantList keys;
    // The sender's own field contributes the entered value, not the value the row holds.
    for (const QString &f : fieldscript::ListItems(Param(params, "KeyVeFieldS")))
        keys.append(f.compare(run.column.fieldName, Qt::CaseInsensitive) == 0 ? run.data.value
                                                                              : ScriptField(run, f).value());
    // KeyFieldS uses '/' and becomes the ';' list a multi-field lookup takes; one key part is
    // passed bare, several as an array in order.
    const QString keyFields = QString(Param(params, "KeyFieldS")).replace(QLatin1Char('/'), QLatin1Char(';'));
    const vk::Variant key = keys.size() == 1 ? keys.first() : vk::Variant::array(keys);
    // The balance is looked up over all its rows, not its master's.
    vk::DataSet *master = table->masterSource();
    // The master link is put back on both the normal and the exception path.
    table->setMasterSource(nullptr);
    vk::Variant cost, qty;
    try {
        cost = table->lookup(keyFields, key, Param(params, "LookupCost"));
        qty = table->lookup(keyFields, key, Param(params, "LookupQty"));
    } catch (...) {
        table->setMasterSource(master);
        throw;
    }
    table->setMasterSource(master);
    // A null cost or quantity counts as 0, and a zero quantity gives 0: cost 150 over quantity 30
    // writes 5.
    const double c = cost.isNullOrUnassigned() ? 0 : cost.toDouble();
    const double q = qty.isNullOrUnassigned() ? 0 : qty.toDouble();
    SetRowField(run, Param(params, "ToField"), vk::Variant(q != 0 ? c / q : 0.0));
    return Step::Next;
}

Step LookUpViewtoField(ColumnRun &run, const QString &params)
{
    const QString viewName = Param(params, "ViewName");
    vk::DataSet *view = run.bill.FindDataSet(viewName);
    // A view not yet in the window is added empty and stays there even when the command ends
    // early.
    if (!view)
        view = &run.bill.AddDataSet(viewName);
    const vk::Variant where = ScriptField(run, Param(params, "WhereDataField")).value();
    if (where.isNullOrUnassigned())
        return Step::Next;
    const QString whereField = Param(params, "WhereField");
    // An open view is reused only when it has a row matching the value, and locate leaves it on
    // that row; otherwise it is closed so it can be reloaded.
    if (view->active()) {
        view->setFiltered(false);
        if (!view->locate(whereField, where))
            view->close();
    }
    if (!view->active()) {
        // The bill's own proxy comes before ServerProxy; with neither, or with an empty packet,
        // the view stays closed and nothing is written.
        TKQW *proxy = run.bill.Proxy ? run.bill.Proxy : ServerProxy;
        const vk::Variant packet =
            proxy ? proxy->OpenData(QStringLiteral("Select * from ") + viewName + QStringLiteral(" where ") +
                                    whereField + QLatin1Char('=') + QuotedSql(where.toString()))
                  : vk::Variant();
        if (packet.isNullOrUnassigned() || packet.toBytes().isEmpty())
            return Step::Next; // the view stays closed
        view->setData(packet.toBytes());
    }
    const QString minField = Param(params, "FilterMinField"), maxField = Param(params, "FilterMaxField"),
                  valueField = Param(params, "FilterValueField");
    // The range filter applies only when all three names are given, and it keeps rows where
    // minField < value and maxField >= value.
    if (!minField.isEmpty() && !maxField.isEmpty() && !valueField.isEmpty()) {
        const QString v = ScriptField(run, valueField).asString();
        view->setFilter(minField + QStringLiteral(" <  ") + v + QStringLiteral(" and ") + maxField +
                        QStringLiteral(" >= ") + v);
        view->setFiltered(true);
    }
    const QStringList results = fieldscript::ListItems(Param(params, "Lookup"));
    // With three Lookup items, a LookIDup value "1" picks the second item.
    int pick = 0;
    const QString idField = Param(params, "LookIDup");
    if (!idField.isEmpty())
        if (const vk::Field *f = run.row.findField(idField); f && !f->value().isNullOrUnassigned()) {
            bool whole = false;
            pick = f->value().toString().toInt(&whole);
            // A position the list does not have takes its first item.
            if (!whole || pick < 0 || pick >= results.size())
                pick = 0;
        }
    fill::EditRow(run.row);
    const QString kValueField = Param(params, "KValueField");
    // When KValueField is given, the key is read from that field; otherwise the entered value is
    // matched in KLookupField, and a null result leaves ToField unchanged.
    const vk::Variant key = kValueField.isEmpty() ? run.data.value : ScriptField(run, kValueField).value();
    const vk::Variant v = view->lookup(Param(params, "KLookupField"), key, results.value(pick));
    if (!v.isNullOrUnassigned())
        SetRowField(run, Param(params, "ToField"), v);
    return Step::Next;
}

// The value a placeholder's source gives.
QString PlaceholderValue(ColumnRun &run, const QString &source)
{
    // A dotted source reads a window dataset's field, and any other name reads the row's field,
    // both as text.
    if (source.contains(QLatin1Char('.')))
        return ScriptField(run, source).asString();
    if (source.compare(run.column.fieldName, Qt::CaseInsensitive) != 0)
        return ScriptField(run, source).asString();
    // For the sender itself, an open list turns the entered value into its key: "Steel" found in
    // the result field beside key "S01" gives "S01". No match, or no result field, gives the
    // entered value, and no open list gives the typed text.
    const vk::ColumnLookup &l = run.column.lookup;
    if (!l.list || !l.list->active())
        return run.data.text;
    const vk::Variant key =
        l.resultField.isEmpty() ? vk::Variant::null() : l.list->lookup(l.resultField, run.data.value, l.keyField);
    return TextOf(key.isNullOrUnassigned() ? run.data.value : key);
}

Step LookUpFromSQLtoFieldS(ColumnRun &run, const QString &params)
{
    // Placeholder names and their sources pair by position, up to the shorter list; a pair with an
    // empty name is dropped.
    const QStringList names = fieldscript::ListItems(Param(params, "GetWhereFileds"));
    const QStringList sources = fieldscript::ListItems(Param(params, "SetWhereFileds"));
    QList<QPair<QString, QString>> values;
    for (qsizetype i = 0; i < std::min(names.size(), sources.size()); ++i)
        if (!names[i].isEmpty())
            values.append({names[i], PlaceholderValue(run, sources[i])});
    const QString sql = fieldscript::FillPlaceholders(fieldscript::ScriptSqlText(Param(params, "LookupSQL")), values);
    // With no proxy, an empty answer or an empty result set, nothing is written; otherwise only
    // the first result row is used.
    TKQW *proxy = run.bill.Proxy ? run.bill.Proxy : ServerProxy;
    if (!proxy)
        return Step::Next;
    const vk::Variant packet = proxy->OpenData(sql);
    if (packet.isNullOrUnassigned() || packet.toBytes().isEmpty())
        return Step::Next;
    vk::DataSet result;
    result.setData(packet.toBytes());
    if (result.isEmpty())
        return Step::Next;
    result.first();
    for (const QString &t : fieldscript::ListItems(Param(params, "ToField"))) {
        const vk::Field *from = result.findField(t);
        const int at = run.grid.columns().indexOfField(t);
        // A target column with an update handler is driven as if the value had been typed: its
        // last text is set, the entered value is stored first, and the handler's useText and
        // handled flags are carried back.
        if (at >= 0 && run.grid.columns().at(at).onUpdateData && from) {
            run.grid.columns().setLastText(at, from->asString());
            StoreEntered(run);
            const vk::UpdateDataHook hook = run.grid.columns().at(at).onUpdateData;
            vk::UpdateData fired{from->asString(), from->value(), run.data.useText, run.data.handled};
            // The data lock is released only around the hook and taken again on both exits, so the
            // caller's unique_lock still owns it when it unwinds.
            run.lock.unlock();
            try {
                hook(fired);
            } catch (...) {
                run.lock.lock();
                throw;
            }
            run.lock.lock();
            run.data.useText = fired.useText;
            run.data.handled = fired.handled;
        }
        // The result value is written after the hook, so the field ends with it even if the
        // handler changed it; a field the row lacks is skipped.
        if (from && run.row.findField(t))
            SetRowField(run, t, from->value());
    }
    return Step::Next;
}

Step GetStringtoField(ColumnRun &run, const QString &params)
{
    const QString toField = Param(params, "ToField");
    // An existing text is kept; only an empty target gets the GetString default.
    if (ScriptField(run, toField).asString().isEmpty())
        SetRowField(run, toField, vk::Variant(Param(params, "GetString")));
    return Step::Next;
}

using ColumnCommand = Step (*)(ColumnRun &, const QString &);

} // namespace

Step RunColumnCommand(ColumnRun &run, const fieldscript::ScriptCall &call)
{
    // The table is built once; names match case-sensitively, and an unknown command returns Next,
    // so the script goes on.
    static const QHash<QString, ColumnCommand> commands = {
        {QStringLiteral("CheckItemIsDisabled"), &CheckItemIsDisabled},
        {QStringLiteral("SetFieldFormFIFO"), &SetFieldFormFIFO},
        {QStringLiteral("LookUpTypetoField"), &LookUpTypetoField},
        {QStringLiteral("LookUptoField"), &LookUptoField},
        {QStringLiteral("LookUpCasetoField"), &LookUpCasetoField},
        {QStringLiteral("LookUpCostToXField"), &LookUpCostToXField},
        {QStringLiteral("LookUpViewtoField"), &LookUpViewtoField},
        {QStringLiteral("LookUpFromSQLtoFieldS"), &LookUpFromSQLtoFieldS},
        {QStringLiteral("GetStringtoField"), &GetStringtoField},
        {QStringLiteral("GetBomItemToBill"), &BomItemToBillColumn},
    };
    const ColumnCommand c = commands.value(call.name);
    return c ? c(run, call.params) : Step::Next;
}
