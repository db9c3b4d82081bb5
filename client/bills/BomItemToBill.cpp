// Bill-of-material fills (see BomItemToBill.h).
#include "bills/BomItemToBill.h"

#include "bills/ColumnCommands.h"
#include "bills/FillSteps.h"
#include "bills/HeaderCommands.h"
#include "bills/ScriptSql.h"
#include "bills/UBill.h"

#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "dataset/Field.h"
#include "engine/MetadataLookups.h"
#include "grid/DataGrid.h"
#include "grid/GridColumns.h"
#include "grid/editors/DataEditor.h"
#include "protocol/SqlQuote.h"

#include <QPointer>

#include <mutex>

namespace {

using fieldscript::Param;
using fieldscript::SentinelKey;

using fieldscript::Step;

// Uses the window's own connection, or else the global ServerProxy. Throws when neither exists.
TKQW &ServerOf(TFBILL &bill)
{
    TKQW *proxy = bill.Proxy ? bill.Proxy : ServerProxy;
    if (!proxy)
        throw std::runtime_error("no server connection");
    return *proxy;
}

// "Cds1.FItem": the window dataset's field; a name that finds nothing raises.
vk::Field &SourceField(TFBILL &bill, const QString &item)
{
    // The dataset name is the text before the first dot, and the field name is everything after
    // it.
    const qsizetype dot = item.indexOf(QLatin1Char('.'));
    const QString setName = item.left(dot);
    vk::DataSet *ds = bill.FindDataSet(setName);
    if (!ds || !ds->active())
        throw vk::DataSetError(QStringLiteral(u"数据集 '%1' 没有找到").arg(setName));
    return ds->fieldByName(item.mid(dot + 1));
}

// A null or unassigned value becomes a null condition, which BomItemSql matches through the
// sentinel. Any other value is compared as text.
BomCondition ConditionOf(const QString &column, const vk::Variant &value)
{
    if (value.isNullOrUnassigned())
        return {column, QString(), true};
    return {column, value.toString(), false};
}

// Which merged columns fire their column handlers: AllHandled fires every column the grid shows,
// Numbers fires numeric ones, and NumbersAndKeyLists fires numeric ones plus those whose drop-down
// list name contains "KeyTC".
enum class FireRule { NumbersAndKeyLists, AllHandled, Numbers };

// `lock` may be null. When it is given, Merge releases it around each fired column and takes it
// back afterwards.
struct Fill {
    TFBILL &bill;
    std::unique_lock<QRecursiveMutex> *lock;
    QString params;
    FireRule rule;
};

// A field the grid has no column for never fires, whatever the rule.
bool ShouldFire(const vk::DataGrid &grid, const vk::Field &f, FireRule rule)
{
    const int at = grid.columns().indexOfField(f.fieldName());
    if (at < 0)
        return false;
    const bool numeric = vk::isNumericFieldType(f.dataType());
    switch (rule) {
    case FireRule::AllHandled: return true;
    case FireRule::Numbers: return numeric;
    case FireRule::NumbersAndKeyLists: {
        const vk::DataSet *list = grid.columns().at(at).lookup.list;
        return numeric || (list && list->name.contains(QLatin1String("KeyTC")));
    }
    }
    return false;
}

// Runs the statement and merges its rows into ToBill by ToBillKeyFiled.
void Merge(Fill &fill, const QString &sql)
{
    TFBILL &bill = fill.bill;
    const QString toBill = Param(fill.params, "ToBill");
    vk::DataSet *found = bill.FindDataSet(toBill);
    if (!found || !found->active())
        throw vk::DataSetError(QStringLiteral(u"数据集 '%1' 没有找到").arg(toBill));
    vk::DataSet &target = *found;
    vk::DataGrid *grid = bill.DetailGrid(QLatin1Char('F') + toBill);
    if (!grid)
        throw vk::DataSetError(QStringLiteral(u"表格 'F%1' 没有找到").arg(toBill));
    const vk::Variant packet = ServerOf(bill).OpenDataDB(COMPANIES, sql);
    // An answer that is not a data packet ends the merge quietly, with no row touched.
    if (!packet.isBytes())
        return;
    vk::DataSet source;
    source.setData(packet.toBytes());
    const QPointer<TFBILL> alive(&bill);
    const bool began = bill.BeginLongUp();
    // End's destructor calls EndLongUp only when BeginLongUp returned true and the window still
    // exists, so a throw from the loop also ends the long update.
    struct End {
        QPointer<TFBILL> bill;
        bool began;
        ~End()
        {
            if (began && bill)
                bill->EndLongUp();
        }
    } end{alive, began};
    // ToBillKeyFiled names a column that both sides have. A source row whose key is found in the
    // target updates that row; any other source row is appended.
    const QString keyField = Param(fill.params, "ToBillKeyFiled");
    vk::Field *vki = target.findField(QStringLiteral("VKI"));
    const int count = source.recordCount();
    for (int row = 1; row <= count; ++row) {
        source.setRecNo(row);
        fill::Step(bill, row, count);
        if (target.locate(keyField, source.fieldByName(keyField).value())) {
            target.edit();
        } else {
            target.append();
            // A new row's VKI takes the source's first column, which BomItemSql always makes
            // NewId().
            if (vki)
                vki->setValue(source.field(0).value());
        }
        // Starting at 1 skips that first column, and a column named NewId is skipped as well.
        for (int i = 1; i < source.fieldCount(); ++i) {
            const vk::Field &from = source.field(i);
            if (from.fieldName() == QLatin1String("NewId"))
                continue;
            vk::Field &to = target.fieldByName(from.fieldName());
            // The row is put into edit before each write and again after a fire, because a column
            // handler runs in between.
            fill::EditRow(target);
            to.setValue(from.value());
            if (!ShouldFire(*grid, to, fill.rule))
                continue;
            // The value is captured before the lock is released and then handed to the fired
            // column.
            const vk::Variant value = to.value();
            // The fired column takes the lock itself; other handlers may run meanwhile.
            if (fill.lock && fill.lock->owns_lock())
                fill.lock->unlock();
            // If the handler throws, the lock is taken back only while the window exists, and the
            // error is rethrown.
            try {
                fill::FireColumn(bill, grid, to.fieldName(), value);
            } catch (...) {
                if (alive && fill.lock)
                    fill.lock->lock();
                throw;
            }
            // A window closed or destroyed by a handler stops the whole fill with AbortError.
            if (!alive || bill.Closed())
                throw vk::AbortError();
            if (fill.lock)
                fill.lock->lock();
            fill::EditRow(target);
            // The merged value is written again after the handler, so it stands over anything the
            // handler wrote to that field.
            target.fieldByName(from.fieldName()).setValue(from.value());
        }
        target.post();
    }
    // A row appended while the cursor stood on a row merged before it took that row's number plus
    // one, which may be another row's: the rows are numbered 1..n again in their order.
    if (alive && target.findField(QStringLiteral("FEntryID")))
        bill.RenumberEntries(target);
}

} // namespace

// Example: conditions {FItem, "A1"} and a null {FColor}, with no SrurceFilter, give FItem equal to
// quoted A1, followed by the isnull test on FColor. A filter keeps the leading " and " to join to
// it; without a filter that prefix is cut off. The order defaults to MASVKI,FEntryID.
QString BomItemSql(const QString &params, const QList<BomCondition> &conditions)
{
    QString parts;
    for (const BomCondition &c : conditions) {
        // A null condition compares isnull(column, sentinel) with the sentinel, so a NULL column
        // matches.
        if (c.null)
            parts += QStringLiteral(" and isnull(") + c.column + QStringLiteral(",'") + SentinelKey +
                     QStringLiteral("')='") + SentinelKey + QStringLiteral("' ");
        else
            parts += QStringLiteral(" and ") + c.column + QLatin1Char('=') + QuotedSql(c.text);
    }
    const QString filter = Param(params, "SrurceFilter");
    QString condition;
    if (!filter.isEmpty())
        condition = filter + parts;
    else
        condition = parts.startsWith(QLatin1String(" and ")) ? parts.mid(5) : parts;
    const QString orderBy = Param(params, "OrderBy");
    return QStringLiteral("SELECT NewId() NewId,") + fieldscript::ScriptSqlText(Param(params, "GetFileds")) +
           QStringLiteral(" FROM ") + Param(params, "Getbill") + QStringLiteral(" WHERE ") + condition +
           (orderBy.isEmpty() ? QStringLiteral(" Order By MASVKI,FEntryID") : QStringLiteral(" Order By ") + orderBy);
}

// The field of the editor that sent the event is left out of the conditions. An editor that is not
// a DataEditor has no field, so nothing is left out.
Step BomItemToBillHeader(HeaderRun &run, const QString &params)
{
    auto *editor = dynamic_cast<vk::DataEditor *>(&run.editor);
    const QString own = editor ? editor->fieldName() : QString();
    // Every existing line runs its post handlers once before the fill.
    const QString toBill = Param(params, "ToBill");
    // Editing and posting each row in turn moves the cursor, which ends on the last row.
    if (vk::DataSet *target = run.bill.FindDataSet(toBill); target && target->active())
        for (int pos = 1; pos <= target->recordCount(); ++pos) {
            target->setRecNo(pos);
            target->edit();
            target->post();
        }
    const QStringList columns = Param(params, "GetWhereFileds").split(QLatin1Char('/'));
    const QStringList sources = Param(params, "SetWhereFileds").split(QLatin1Char('/'));
    QList<BomCondition> conditions;
    // The two lists pair by position, and any extra items in the longer list are ignored.
    for (qsizetype i = 0; i < std::min(columns.size(), sources.size()); ++i) {
        const QString &item = sources[i];
        // section gives the text after the first dot: "Cds1.FItem" gives "FItem".
        if (item.section(QLatin1Char('.'), 1) == own)
            continue;
        conditions << ConditionOf(columns[i], SourceField(run.bill, item).value());
    }
    // A header fill fires numeric columns and columns whose lists are KeyTC lists.
    Fill fill{run.bill, run.lock, params, FireRule::NumbersAndKeyLists};
    Merge(fill, BomItemSql(params, conditions));
    return Step::Next;
}

Step BomItemToBillColumn(ColumnRun &run, const QString &params)
{
    const QStringList columns = Param(params, "GetWhereFileds").split(QLatin1Char('/'));
    const QStringList sources = Param(params, "SetWhereFileds").split(QLatin1Char('/'));
    QList<BomCondition> conditions;
    for (qsizetype i = 0; i < std::min(columns.size(), sources.size()); ++i) {
        const QString &item = sources[i];
        // An item with a dot reads a window field. An item without one stands for the column that
        // sent the event.
        if (item.contains(QLatin1Char('.'))) {
            conditions << ConditionOf(columns[i], SourceField(run.bill, item).value());
            continue;
        }
        // The sender column: a shown text entered finds its key in the drop-down list.
        const vk::Variant entered = run.data.useText ? vk::Variant(run.data.text) : run.data.value;
        vk::Field &own = ScriptField(run, run.column.fieldName);
        vk::Variant key;
        // The entered value is looked up in the drop-down list by its result field, and the first
        // name in keyField gives the key: "FKey;FOther" yields the FKey value.
        if (const vk::DataSet *list = run.column.lookup.list;
            list && list->active() && !run.column.lookup.resultField.isEmpty())
            key = list->lookup(run.column.lookup.resultField, entered,
                               run.column.lookup.keyField.section(QLatin1Char(';'), 0, 0));
        fill::EditRow(own.dataSet());
        // A found key is stored and its text becomes the condition. Otherwise the entered value is
        // stored as it is, and a null one becomes an empty text condition.
        if (!key.isNullOrUnassigned()) {
            own.setValue(key);
            conditions << ConditionOf(columns[i], vk::Variant(own.asString()));
        } else {
            // The grid hands over the picked key as the value and its shown text as the
            // text: the value is what was entered.
            own.setValue(entered);
            conditions << ConditionOf(columns[i],
                                      vk::Variant(entered.isNullOrUnassigned() ? QString() : entered.toString()));
        }
    }
    // Only the exact text "True" makes every shown column fire. Anything else fires numeric
    // columns only.
    Fill fill{run.bill, &run.lock, params,
              Param(params, "DoToBillFiledUpdate") == QLatin1String("True") ? FireRule::AllHandled : FireRule::Numbers};
    Merge(fill, BomItemSql(params, conditions));
    return Step::Next;
}
