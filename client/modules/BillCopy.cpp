// Copying a bill into a new bill window. Each dataset's rows come from the
// stored bill; a field takes the stored value only where the new row has none
// of its own (or still the default text), a typed-in value runs its column's
// update-data handler as the user's entry would, and the lines of a second
// level follow their copied first-level lines through NewVKICopyAll.
#include "modules/BillCopy.h"

#include "bills/UBill.h"
#include "connection/UnitServer.h"
#include "dataset/Field.h"
#include "engine/BillFieldDef.h"
#include "engine/BillParamPanel.h"
#include "engine/MetadataLookups.h"
#include "forms/MessageBox.h"
#include "grid/DataGrid.h"
#include "grid/GridColumns.h"

#include <QPointer>
#include <QTabWidget>
#include <QUuid>

#include <map>
#include <memory>

namespace {

// Index 0 is the header and 1 to 6 are the detail levels. A level is copied after the levels
// before it, so a line's DMASVKI can find its master's copy in CopyRun::copies.
const char *const CopyNames[7] = {"Cds1", "Cdss", "Cdss2", "Cdss3", "Cdss4", "Cdss5", "Cdss6"};
// OpenSource selects VKI under this name. CopyDataSet overwrites it with the key the new row got,
// and CopyField maps DMASVKI through it.
const QString NewKeyColumn = QStringLiteral("NewVKICopyAll");

// Everything one FillBillCopy shares. copies keeps every opened source alive, keyed by dataset
// name plus "CopyAll", for the levels below.
struct CopyRun {
    TFBILL &bill;
    TKQW &proxy;
    QString module;
    QString keyCondition;
    vk::DataSet *cds = nullptr; // the window's definition rows
    // headList and dataSetList are wrapped in "/" on both ends. A test for "/name/" therefore
    // matches whole names only.
    bool asking = false;
    QString headList{}, dataSetList{};
    std::map<QString, std::unique_ptr<vk::DataSet>> copies{}; // name + "CopyAll"
};

// The question defaults to No.
bool Yes(CopyRun &run, const QString &label)
{
    const QString caption = run.bill.windowTitle();
    return vk::messageBox(QStringLiteral(u"是否") + caption + QLatin1Char(' ') + label + QStringLiteral(" Y/N?"),
                          caption, vk::MsgButtons::YesNo, vk::MsgIcon::Question, vk::ModalResult::No, true,
                          &run.bill) == vk::ModalResult::Yes;
}

// The definition row of a field (of a table type when given); false when there is none.
bool LocateDef(CopyRun &run, const QString &field, const QString &tableType = QString())
{
    // A match leaves the cursor of run.cds on the found row, which is what callers read DefText
    // from. The field name is matched ignoring case; the table type must match exactly.
    if (!run.cds)
        return false;
    for (run.cds->first(); !run.cds->eof(); run.cds->next())
        if (DefText(*run.cds, QStringLiteral("FFiled")).compare(field, Qt::CaseInsensitive) == 0 &&
            (tableType.isEmpty() || DefText(*run.cds, QStringLiteral("FTableType")) == tableType))
            return true;
    return false;
}

QString DataSetLabel(CopyRun &run, int index, const QString &name)
{
    // Indices 1 to 3 have fixed labels. Others read "F" + name + "Name" from the definitions;
    // index 5 reads "FCdss5Name".
    switch (index) {
    case 1: return QStringLiteral(u"单据数据上表");
    case 2: return QStringLiteral(u"单据数据侧表");
    case 3: return QStringLiteral(u"单据数据下表");
    default: return run.cds ? DefText(*run.cds, QStringLiteral("F") + name + QStringLiteral("Name")) : QString();
    }
}

// The lines of the bill in the lookup lists of the grid's key-list columns,
// which otherwise may leave them out.
void ExtendKeyLists(CopyRun &run, vk::DataGrid &grid, const QString &table, const QString &link)
{
    const QString type = grid.objectName();
    for (int i = 0; i < grid.columns().count(); ++i) {
        const vk::GridColumn column = grid.columns().at(i);
        const vk::DataSet *list = column.lookup.list;
        if (!list || !list->name.startsWith(QLatin1String("KeyTC")))
            continue;
        const QString keyField = column.lookup.dataField.isEmpty() ? column.fieldName : column.lookup.dataField;
        if (!LocateDef(run, keyField, type))
            continue;
        // The target dataset's name drops the list's first three characters, keeping at most 30.
        // "KeyTCItem" gives "TCItem".
        vk::DataSet *target = run.bill.FindDataSet(list->name.mid(3).left(30));
        if (!target)
            continue;
        // With FKeyFiled "FItemID", FFiled "FItem", table "T" and link "MASVKI = 'k'", this gives
        // "FItemID IN (SELECT FItem FROM T where MASVKI = 'k' )".
        const QString used = DefText(*run.cds, QStringLiteral("FKeyFiled")) + QStringLiteral(" IN (SELECT ") +
                             DefText(*run.cds, QStringLiteral("FFiled")) + QStringLiteral(" FROM ") + table +
                             QStringLiteral(" where ") + link + QStringLiteral(" )");
        try {
            vk::DataSet rows;
            rows.setData(run.proxy
                             .OpenData(QStringLiteral("select * from ") +
                                       DefText(*run.cds, QStringLiteral("FLookUpTableName")) +
                                       QStringLiteral(" WHERE ") + used)
                             .toBytes());
            for (rows.first(); !rows.eof(); rows.next()) {
                target->append();
                for (int f = 0; f < rows.fieldCount(); ++f)
                    if (vk::Field *to = target->findField(rows.field(f).fieldName());
                        to && to->fieldKind() == vk::FieldKind::Data)
                        to->setValue(rows.field(f).value());
                target->post();
            }
        } catch (const std::exception &) {
            // The list keeps what it had; the filter below still names these rows as loaded.
        }
        // The condition is appended to whatever filter the list already had.
        target->setFilter(target->filter() + QStringLiteral(" and not ") + used);
        grid.columns().set(i, column); // the column takes up its list again
    }
}

// The stored rows of a dataset; a detail's carry NewVKICopyAll for the new keys.
std::unique_ptr<vk::DataSet> OpenSource(CopyRun &run, int index, const QString &name, QString &table, QString &link)
{
    auto source = std::make_unique<vk::DataSet>();
    source->name = name + QStringLiteral("CopyAll");
    // The header reads the stored bill itself, under the key condition.
    if (index == 0) {
        table = GetModuleTableName(run.proxy, run.module, QStringLiteral("FTableName"));
        source->setData(
            run.proxy.OpenData(QStringLiteral("select * from ") + table + QStringLiteral(" where ") + run.keyCondition)
                .toBytes());
        return source;
    }
    const QString type = QStringLiteral("F") + name;
    // A detail with no definition row of type "F" + name is not copied.
    if (!run.cds || !run.cds->locate(QStringLiteral("FTableType"), vk::Variant(type)))
        return nullptr;
    // The first index field links the lines to the bill; the rest only orders them.
    const QString indexField =
        DefText(*run.cds, type + QStringLiteral("IndexField")).section(QLatin1Char(';'), 0, 0).trimmed();
    if (indexField.isEmpty())
        return nullptr;
    table = GetModuleTableName(run.proxy, run.module, type);
    // The link takes the value after the first "=" of the key condition. "VKI='k'" with index
    // field "MASVKI" gives "MASVKI = 'k'".
    link = indexField + QStringLiteral(" = ") + run.keyCondition.mid(run.keyCondition.indexOf(QLatin1Char('=')) + 1);
    try {
        // The alias adds NewVKICopyAll. If that query throws, the plain query below runs, and the
        // source has no NewVKICopyAll column.
        source->setData(run.proxy
                            .OpenData(QStringLiteral("select *,VKI as NewVKICopyAll from ") + table +
                                      QStringLiteral(" where ") + link)
                            .toBytes());
    } catch (const std::exception &) {
        // A table without VKI: its lines are copied, the level below cannot follow them.
        source->setData(
            run.proxy.OpenData(QStringLiteral("select * from ") + table + QStringLiteral(" where ") + link).toBytes());
    }
    return source;
}

bool IsEditing(const vk::DataSet &ds)
{
    return ds.state() == vk::DataSetState::Edit || ds.state() == vk::DataSetState::Insert;
}

void CopyField(CopyRun &run, int index, vk::DataSet &target, vk::DataGrid *grid, const vk::Field &from)
{
    const QString name = from.fieldName();
    vk::Field *to = target.findField(name);
    if (!to || to->fieldKind() != vk::FieldKind::Data)
        return;
    // The header fields named in the copy question are copied only when the user says yes. A field
    // without a description is asked about with a blank label.
    if (run.asking && index == 0 && run.headList.contains(QLatin1Char('/') + name + QLatin1Char('/'))) {
        QString label = LocateDef(run, name, QStringLiteral("FTableName"))
                            ? DefText(*run.cds, QStringLiteral("FFiledDesc"))
                            : QString();
        if (label.isEmpty())
            label = QStringLiteral(" ");
        if (!Yes(run, label))
            return;
    }
    if (name.compare(QLatin1String("DMASVKI"), Qt::CaseInsensitive) == 0) {
        const vk::DataSet *master = target.masterSource();
        // The master's copy is found by name. The stored master key is looked up in its VKI
        // column, and the new key is read from NewVKICopyAll. Without that column the field is
        // left as it is.
        const auto copy = master ? run.copies.find(master->name + QStringLiteral("CopyAll")) : run.copies.end();
        if (copy != run.copies.end() && copy->second->findField(NewKeyColumn)) {
            if (!IsEditing(target))
                target.edit();
            to->setValue(copy->second->lookup(QStringLiteral("VKI"), from.value(), NewKeyColumn));
        }
        return;
    }
    // The new rows keep their own keys.
    if (name.compare(QLatin1String("VKI"), Qt::CaseInsensitive) == 0 ||
        name.compare(QLatin1String("MASVKI"), Qt::CaseInsensitive) == 0)
        return;
    const int column = grid ? grid->columns().indexOfField(name) : -1;
    const bool editable = column >= 0 && !grid->columns().at(column).readOnly;
    const QString text = to->isNull() ? QString() : to->asString();
    const QStringList &defaults = run.bill.Built().FDefaultTexts;
    // A value still equal to its default text counts as empty. The field's tag indexes
    // FDefaultTexts, and this holds only for editable grid columns.
    const bool stillDefault =
        editable && to->tag() >= 0 && to->tag() < defaults.size() && text == defaults.at(to->tag());
    // A value the new row already has is kept. FQty… fields at 0 also count as empty, so a zero
    // quantity takes the stored one.
    if (!(to->isNull() || text.isEmpty() || stillDefault ||
          (name.startsWith(QLatin1String("FQty")) && to->asFloat() == 0)))
        return;
    if (!IsEditing(target))
        target.edit();
    // FInterID and FStatus are set to 0 rather than copied.
    const bool zero = name.compare(QLatin1String("FInterID"), Qt::CaseInsensitive) == 0 ||
                      name.compare(QLatin1String("FStatus"), Qt::CaseInsensitive) == 0;
    const vk::Variant value = zero ? vk::Variant(0) : from.value();
    to->setValue(value);
    // The update-data handlers run only for editable columns. A column script containing
    // "IsCopyNotRun();" skips them.
    if (!editable || grid->columns().at(column).script.contains(QLatin1String("IsCopyNotRun();")))
        return;
    const QString entered = value.isNullOrUnassigned() ? QString() : value.toString();
    for (const QString &handler : run.bill.DetailHandlers(*grid, name))
        if (handler.endsWith(QLatin1String("UpdateData")))
            run.bill.RunColumnHandler(handler, *grid, name, entered, value);
    // A handler may have posted the row, so it is opened for editing again before the next field.
    if (!IsEditing(target))
        target.edit();
}

void CopyDataSet(CopyRun &run, int index)
{
    const QString name = QString::fromLatin1(CopyNames[index]);
    if (run.asking && index > 0 && run.dataSetList.contains(QLatin1Char('/') + name + QLatin1Char('/')) &&
        !Yes(run, DataSetLabel(run, index, name)))
        return;
    vk::DataSet *target = index == 0 ? &run.bill.Cds1() : run.bill.DetailDataSet(name);
    vk::DataGrid *grid = index == 0 ? nullptr : run.bill.DetailGrid(QStringLiteral("F") + name);
    // A detail is skipped when its dataset is missing or inactive, when its grid is missing, or
    // when the grid is read-only.
    if (!target || !target->active() || (index > 0 && (!grid || grid->isReadOnly())))
        return;
    QString table, link;
    std::unique_ptr<vk::DataSet> source = OpenSource(run, index, name, table, link);
    if (!source || !source->active())
        return;
    if (grid)
        ExtendKeyLists(run, *grid, table, link);
    vk::DataSet &from = *source;
    // The source is stored before its rows are copied, so it outlives this call for the levels
    // below.
    run.copies[from.name] = std::move(source);
    const vk::Field *newKey = from.findField(NewKeyColumn);
    for (from.first(); !from.eof(); from.next()) {
        // The header's single row stays in editing. A detail row is posted below, so each source
        // row appends a new one.
        if (!IsEditing(*target))
            target->append();
        for (int i = 0; i < from.fieldCount(); ++i)
            if (&from.field(i) != newKey)
                CopyField(run, index, *target, grid, from.field(i));
        // A copy never shares the stored bill's key; without a default the row gets a new one.
        if (vk::Field *vki = target->findField(QStringLiteral("VKI")); vki && vki->isNull()) {
            if (!IsEditing(*target))
                target->edit();
            vki->setValue(QUuid::createUuid().toString(QUuid::WithBraces).toUpper());
        }
        const vk::Field *vki = target->findField(QStringLiteral("VKI"));
        const vk::Variant given = vki ? vki->value() : vk::Variant::null();
        // Only detail rows are posted; the header stays in edit for the window.
        if (index > 0 && IsEditing(*target))
            target->post();
        // The source row records the new row's VKI in NewVKICopyAll. The next level's DMASVKI
        // lookup then finds the new key.
        if (newKey && !given.isNullOrUnassigned()) {
            from.edit();
            from.fieldByName(NewKeyColumn).setValue(given);
            from.post();
        }
    }
    // The parameter page shows the copied values of its value table.
    if (name == QLatin1String("Cdss2")) {
        QTabWidget &pages = run.bill.PageControl1();
        const int tab = pages.indexOf(run.bill.Param().parentWidget());
        if (tab >= 0 && pages.isTabVisible(tab)) {
            const QPointer<TFBILL> alive(&run.bill);
            // Showing the tab may close the window. The guard stops before any use of a destroyed
            // bill.
            run.bill.TabParamsShow();
            if (!alive)
                return;
            from.first();
            ApplyParamValues(run.bill.CDSParam(), from);
            run.bill.ShowBillParams();
        }
    }
    // Lines of the levels below take the keys this dataset now holds.
    for (const char *detailName : CopyNames)
        if (vk::DataSet *d = run.bill.DetailDataSet(QString::fromLatin1(detailName));
            d && d->masterSource() == target && !IsEditing(*d))
            d->setMasterFields(d->masterFields());
}

} // namespace

// Called once on a built, new window; the copy runs dataset by dataset, in CopyNames order.
void FillBillCopy(TFBILL &bill, TKQW &proxy, const QString &moduleNumber, const QString &keyCondition)
{
    CopyRun run{bill, proxy, moduleNumber, keyCondition};
    run.cds = bill.FindDataSet(QStringLiteral("CDS"));
    const QString &question = bill.Built().FCopyQuestion;
    run.asking = !question.isEmpty();
    if (run.asking) {
        const QString marker = QStringLiteral("OnCopyQuestion(");
        // The parameters are the text after "OnCopyQuestion(" up to ");". The trailing comma is
        // added before the parameter lookups.
        QString params = question.mid(question.indexOf(marker) + marker.size());
        if (const qsizetype close = params.indexOf(QStringLiteral(");")); close >= 0)
            params.truncate(close);
        params += QLatin1Char(',');
        run.headList = QLatin1Char('/') + GetParamValue(params, QStringLiteral("BillHeadField")) + QLatin1Char('/');
        run.dataSetList = QLatin1Char('/') + GetParamValue(params, QStringLiteral("BillName")) + QLatin1Char('/');
    }
    // The copy reads definition rows of every table; asking leaves them so, as the questions expect.
    const bool wasFiltered = run.cds && run.cds->filtered();
    if (run.cds)
        run.cds->setFiltered(false);
    const QPointer<TFBILL> alive(&bill);
    // A window destroyed during a question or handler stops the copy at once.
    for (int index = 0; index < 7 && alive; ++index)
        CopyDataSet(run, index);
    // The filter is put back only when no questions were asked, and only on a window still alive.
    if (alive && run.cds && !run.asking)
        run.cds->setFiltered(wasFiltered);
}
