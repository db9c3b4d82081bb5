// The commands of key-lookup column scripts (see ColumnCommands.h). Each reads its
// keys from the parameter text; "row" below is the grid dataset's current record.
#include "bills/ColumnCommands.h"

#include "bills/BomItemToBill.h"
#include "bills/ScriptSql.h"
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

using fieldscript::Step;

const QString SentinelKey = QStringLiteral("{ffffffff-ffff-ffff-ffff-ffffffffffff}");

QString P(const QString &params, const char *key)
{
    return GetParamValue(params, QString::fromLatin1(key));
}

bool True(const QString &value)
{
    return value == QLatin1String("True");
}

void EditRow(vk::DataSet &ds)
{
    if (ds.state() != vk::DataSetState::Edit && ds.state() != vk::DataSetState::Insert)
        ds.edit();
}

void SetRowField(ColumnRun &run, const QString &name, const vk::Variant &value)
{
    vk::Field &f = ScriptField(run, name);
    EditRow(f.dataSet());
    f.setValue(value);
}

QString TextOf(const vk::Variant &v)
{
    return v.isNullOrUnassigned() ? QString() : v.toString();
}

// The entered value goes into the sender's field before another column's handler sees the row.
void StoreEntered(ColumnRun &run)
{
    SetRowField(run, run.column.fieldName, run.data.useText ? vk::Variant(run.data.text) : run.data.value);
}

vk::DataSet &DropDownList(ColumnRun &run)
{
    vk::DataSet *list = run.column.lookup.list;
    if (!list || !list->active())
        throw std::runtime_error(
            QStringLiteral(u"字段名 '%1' 没有下拉列表").arg(run.column.fieldName).toStdString());
    return *list;
}

Step CheckItemIsDisabled(ColumnRun &run, const QString &params)
{
    vk::DataSet &list = DropDownList(run);
    const vk::Variant v = list.lookup(run.column.lookup.keyField, run.data.value, P(params, "Field"));
    const QString text = TextOf(v);
    // In a grid the check only tells; the value stays.
    if (P(params, "FieldType") == QLatin1String("String") && text != P(params, "CheckNotGo"))
        vk::messageBox(text, P(params, "MessageName"), vk::MsgButtons::Ok, vk::MsgIcon::Information,
                       vk::ModalResult::None, true, &run.bill);
    return Step::Next;
}

Step SetFieldFormFIFO(ColumnRun &run, const QString &params)
{
    const QString keyField = P(params, "KeyField");
    const QString shown = P(params, "DSPField");
    const QString picked = P(params, "LookUpField");
    for (int i = 0; i < run.grid.columns().count(); ++i) {
        const vk::ColumnLookup l = run.grid.gridModel()->lookupOf(i);
        const vk::GridColumn &c = run.grid.columns().at(i);
        const QString rowKeys = l.dataField.isEmpty() ? c.fieldName : l.dataField;
        if (!l.list || !l.list->active() || !rowKeys.split(QLatin1Char(';')).contains(keyField, Qt::CaseInsensitive) ||
            l.resultField.compare(shown, Qt::CaseInsensitive) != 0)
            continue;
        StoreEntered(run);
        const vk::Variant v = l.list->isEmpty() ? vk::Variant::null() : l.list->fieldByName(picked).value();
        SetRowField(run, keyField, v.isNullOrUnassigned() ? vk::Variant(SentinelKey) : v);
    }
    return Step::Next;
}

Step LookUpTypetoField(ColumnRun &run, const QString &params)
{
    vk::DataSet *list = DataSetOfSource(run.bill, P(params, "DataSource"));
    if (!list || !list->active())
        throw std::runtime_error(QStringLiteral(u"数据集 '%1' 没有找到").arg(P(params, "DataSource")).toStdString());
    list->setFiltered(false);
    const QStringList stems = fieldscript::ListItems(P(params, "LookupS"));
    const QStringList targets = fieldscript::ListItems(P(params, "ToFieldS"));
    const QString type = ScriptField(run, P(params, "LookUpTypeField")).asString();
    for (qsizetype i = 0; i < std::min(stems.size(), targets.size()); ++i) {
        const QString field = stems[i] + type;
        if (list->findField(field)) {
            const vk::Variant key = run.column.lookup.list == list
                                        ? run.data.value
                                        : ScriptField(run, P(params, "LookUpKeyValue")).value();
            SetRowField(run, targets[i], list->lookup(P(params, "LookUpKeyField"), key, field));
        } else {
            SetRowField(run, targets[i], vk::Variant(P(params, "IsNotLookupAs")));
        }
        if (True(P(params, "GoColumnUpdateData")))
            ColumnCascade(run, targets[i]);
    }
    return Step::Next;
}

Step LookUptoField(ColumnRun &run, const QString &params)
{
    vk::DataSet &list = DropDownList(run);
    list.setFiltered(false);
    const QString toField = P(params, "ToField");
    const QString lookup = P(params, "Lookup");
    if (True(P(params, "CheckLookUpISNull"))) {
        const vk::Variant v = list.lookup(run.column.lookup.resultField, run.data.value, lookup);
        if (!v.isNullOrUnassigned())
            SetRowField(run, toField, v);
    } else {
        SetRowField(run, toField, list.lookup(run.column.lookup.keyField, run.data.value, lookup));
    }
    if (True(P(params, "GoColumnUpdateData")))
        ColumnCascade(run, toField);
    return Step::Next;
}

Step LookUpCasetoField(ColumnRun &run, const QString &params)
{
    const vk::Variant cased = ScriptField(run, P(params, "CaseField")).value();
    const QString toField = P(params, "ToField");
    if (cased.isNullOrUnassigned() || !cased.toBool()) {
        SetRowField(run, toField, vk::Variant(P(params, "FalseValue")));
        return Step::Next;
    }
    vk::DataSet &list = DropDownList(run);
    SetRowField(run, toField, list.lookup(run.column.lookup.keyField, run.data.value, P(params, "Lookup")));
    const vk::Variant now = ScriptField(run, toField).value();
    if (now.isNullOrUnassigned())
        SetRowField(run, toField, list.lookup(run.column.lookup.resultField, run.data.value, P(params, "Lookup")));
    return Step::Next;
}

Step LookUpCostToXField(ColumnRun &run, const QString &params)
{
    vk::DataSet *table = run.bill.FindDataSet(P(params, "TableName"));
    if (!table || !table->active())
        return Step::Next;
    vk::VariantList keys;
    for (const QString &f : fieldscript::ListItems(P(params, "KeyVeFieldS")))
        keys.append(f.compare(run.column.fieldName, Qt::CaseInsensitive) == 0 ? run.data.value
                                                                              : ScriptField(run, f).value());
    const QString keyFields = QString(P(params, "KeyFieldS")).replace(QLatin1Char('/'), QLatin1Char(';'));
    const vk::Variant key = keys.size() == 1 ? keys.first() : vk::Variant::array(keys);
    // The balance is looked up over all its rows, not its master's.
    vk::DataSet *master = table->masterSource();
    table->setMasterSource(nullptr);
    vk::Variant cost, qty;
    try {
        cost = table->lookup(keyFields, key, P(params, "LookupCost"));
        qty = table->lookup(keyFields, key, P(params, "LookupQty"));
    } catch (...) {
        table->setMasterSource(master);
        throw;
    }
    table->setMasterSource(master);
    const double c = cost.isNullOrUnassigned() ? 0 : cost.toDouble();
    const double q = qty.isNullOrUnassigned() ? 0 : qty.toDouble();
    SetRowField(run, P(params, "ToField"), vk::Variant(q != 0 ? c / q : 0.0));
    return Step::Next;
}

Step LookUpViewtoField(ColumnRun &run, const QString &params)
{
    const QString viewName = P(params, "ViewName");
    vk::DataSet *view = run.bill.FindDataSet(viewName);
    if (!view)
        view = &run.bill.AddDataSet(viewName);
    const vk::Variant where = ScriptField(run, P(params, "WhereDataField")).value();
    if (where.isNullOrUnassigned())
        return Step::Next;
    const QString whereField = P(params, "WhereField");
    if (view->active()) {
        view->setFiltered(false);
        if (!view->locate(whereField, where))
            view->close();
    }
    if (!view->active()) {
        TKQW *proxy = run.bill.Proxy ? run.bill.Proxy : ServerProxy;
        const vk::Variant packet = proxy ? proxy->OpenData(QStringLiteral("Select * from ") + viewName +
                                                           QStringLiteral(" where ") + whereField + QLatin1Char('=') +
                                                           QuotedSql(where.toString()))
                                         : vk::Variant();
        if (packet.isNullOrUnassigned() || packet.toBytes().isEmpty())
            return Step::Next; // the view stays closed
        view->setData(packet.toBytes());
    }
    const QString minField = P(params, "FilterMinField"), maxField = P(params, "FilterMaxField"),
                  valueField = P(params, "FilterValueField");
    if (!minField.isEmpty() && !maxField.isEmpty() && !valueField.isEmpty()) {
        const QString v = ScriptField(run, valueField).asString();
        view->setFilter(minField + QStringLiteral(" <  ") + v + QStringLiteral(" and ") + maxField +
                        QStringLiteral(" >= ") + v);
        view->setFiltered(true);
    }
    const QStringList results = fieldscript::ListItems(P(params, "Lookup"));
    int pick = 0;
    const QString idField = P(params, "LookIDup");
    if (!idField.isEmpty())
        if (const vk::Field *f = run.row.findField(idField); f && !f->value().isNullOrUnassigned()) {
            bool whole = false;
            pick = f->value().toString().toInt(&whole);
            // A position the list does not have takes its first item.
            if (!whole || pick < 0 || pick >= results.size())
                pick = 0;
        }
    EditRow(run.row);
    const QString kValueField = P(params, "KValueField");
    const vk::Variant key = kValueField.isEmpty() ? run.data.value : ScriptField(run, kValueField).value();
    const vk::Variant v = view->lookup(P(params, "KLookupField"), key, results.value(pick));
    if (!v.isNullOrUnassigned())
        SetRowField(run, P(params, "ToField"), v);
    return Step::Next;
}

// The value a placeholder's source gives.
QString PlaceholderValue(ColumnRun &run, const QString &source)
{
    if (source.contains(QLatin1Char('.')))
        return ScriptField(run, source).asString();
    if (source.compare(run.column.fieldName, Qt::CaseInsensitive) != 0)
        return ScriptField(run, source).asString();
    const vk::ColumnLookup &l = run.column.lookup;
    if (!l.list || !l.list->active())
        return run.data.text;
    const vk::Variant key =
        l.resultField.isEmpty() ? vk::Variant::null() : l.list->lookup(l.resultField, run.data.value, l.keyField);
    return TextOf(key.isNullOrUnassigned() ? run.data.value : key);
}

Step LookUpFromSQLtoFieldS(ColumnRun &run, const QString &params)
{
    const QStringList names = fieldscript::ListItems(P(params, "GetWhereFileds"));
    const QStringList sources = fieldscript::ListItems(P(params, "SetWhereFileds"));
    QList<QPair<QString, QString>> values;
    for (qsizetype i = 0; i < std::min(names.size(), sources.size()); ++i)
        if (!names[i].isEmpty())
            values.append({names[i], PlaceholderValue(run, sources[i])});
    const QString sql = fieldscript::FillPlaceholders(fieldscript::ScriptSqlText(P(params, "LookupSQL")), values);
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
    for (const QString &t : fieldscript::ListItems(P(params, "ToField"))) {
        const vk::Field *from = result.findField(t);
        const int at = run.grid.columns().indexOfField(t);
        if (at >= 0 && run.grid.columns().at(at).onUpdateData && from) {
            run.grid.columns().setLastText(at, from->asString());
            StoreEntered(run);
            const vk::UpdateDataHook hook = run.grid.columns().at(at).onUpdateData;
            vk::UpdateData fired{from->asString(), from->value(), run.data.useText, run.data.handled};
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
        if (from && run.row.findField(t))
            SetRowField(run, t, from->value());
    }
    return Step::Next;
}

Step GetStringtoField(ColumnRun &run, const QString &params)
{
    const QString toField = P(params, "ToField");
    if (ScriptField(run, toField).asString().isEmpty())
        SetRowField(run, toField, vk::Variant(P(params, "GetString")));
    return Step::Next;
}

using Command = Step (*)(ColumnRun &, const QString &);

} // namespace

Step RunColumnCommand(ColumnRun &run, const fieldscript::ScriptCall &call)
{
    static const QHash<QString, Command> commands = {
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
    const Command c = commands.value(call.name);
    return c ? c(run, call.params) : Step::Next;
}
