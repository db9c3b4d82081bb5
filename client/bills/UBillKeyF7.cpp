// F7 in the bill window: the picture and parameter boxes and the file dialog of a grid cell, the
// source picks (by the header's source kind, a line's ZPTYPE or FBatchNo) and the picks of a
// value from a lookup module's list, after which the lookup's rows are read again.
#include "bills/UBill.h"

#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "dataset/Field.h"
#include "engine/MetadataLookups.h"
#include "forms/FileDialogs.h"
#include "grid/DataGrid.h"
#include "grid/editors/ChoiceEditors.h"
#include "grid/editors/LookupTreeEditor.h"
#include "grid/editors/PictureEditor.h"

#include "protocol/SqlQuote.h"

#include <QAction>
#include <QGroupBox>
#include <QPointer>

namespace {

// A missing field and a null value both read as an empty text.
QString DefinitionFieldText(const vk::DataSet &cds, const char *field)
{
    const vk::Field *f = cds.findField(QString::fromLatin1(field));
    return f && !f->isNull() ? f->asString() : QString();
}

// What a copy of the record a lookup cell shows reads its source by: the record's VKI. A line may
// hold another key of the record (an item's code), which the lookup's rows turn into the VKI; the
// cell's text when they cannot.
QString CopySourceKey(const vk::DataSet &list, const QString &lookupKeys, const vk::Variant &key, const QString &text)
{
    // Only the first of the ';'-separated lookup keys counts; for example "FNumber;FName" gives
    // "FNumber".
    const QString keyField = lookupKeys.section(QLatin1Char(';'), 0, 0).trimmed();
    // The cell's text stands when the line has no key, when the lookup is keyed by VKI already, or
    // when the list is closed or lacks either field.
    if (key.isNullOrUnassigned() || keyField.compare(QLatin1String("VKI"), Qt::CaseInsensitive) == 0 ||
        !list.active() || !list.findField(keyField) || !list.findField(QStringLiteral("VKI")))
        return text;
    try {
        // This finds the list row whose key field equals the line's key and takes its VKI.
        const vk::Variant record = list.lookup(keyField, key, QStringLiteral("VKI"));
        return record.isNullOrUnassigned() ? text : record.toString();
    } catch (const std::exception &) {
        return text;
    }
}

// The definition row of a field ("CDS" left on it), the grid's table type first.
bool LocateDefinition(vk::DataSet &cds, const QString &tableType, const QString &field)
{
    // The filter comes off so that locate sees every definition row; a match on table type and
    // field is tried first, then a match on the field alone.
    cds.setFiltered(false);
    const QString keys = QStringLiteral("FTableType;FFiled");
    if (!tableType.isEmpty() && cds.findField(QStringLiteral("FTableType")) &&
        cds.locate(keys, vk::Variant(vk::VariantList{tableType, field}), vk::LocateOptions{true, false}))
        return true;
    return cds.locate(QStringLiteral("FFiled"), vk::Variant(field), vk::LocateOptions{true, false});
}

// An enabled save action is taken as the sign that the bill can be edited; a window without that
// action counts as browsing.
bool SavingEnabled(TFBILL &bill)
{
    QAction *save = bill.Action(QStringLiteral("ActSave"));
    return save && save->isEnabled();
}

} // namespace

// The order matters here. The floating boxes come first and also serve a browsing bill. The source
// kind combo comes next, then the grid's lookup followed by its source picks, and last the lookup
// combos and trees.
void TFBILL::KeyF7Pick(QWidget &w)
{
    auto *grid = qobject_cast<vk::DataGrid *>(&w);
    // Only the bill's own detail grid under that name is treated as a grid; any other grid falls
    // through to the widget checks.
    if (grid && DetailGrid(grid->objectName()) != grid)
        grid = nullptr;
    // A true result means this key press was handled by a box or a dialog, and no pick follows.
    if (grid && F7FloatBoxes(*grid))
        return;
    // Browsing shows pictures and parameters but picks nothing.
    if (!SavingEnabled(*this))
        return;
    if (auto *combo = qobject_cast<vk::DbComboBox *>(&w);
        combo && combo->fieldName().contains(QLatin1String("FSrurceType"), Qt::CaseInsensitive)) {
        F7SourceKind(w);
        return;
    }
    if (grid) {
        const QPointer<vk::DataGrid> alive(grid);
        if (F7GridLookup(*grid, false) && alive)
            F7GridSourcePicks(*grid);
        return;
    }
    if (qobject_cast<vk::DbLookupCombo *>(&w))
        F7LookupCombo(w);
    else if (qobject_cast<vk::DbLookupTree *>(&w))
        F7LookupTree(w);
}

bool TFBILL::F7FloatBoxes(vk::DataGrid &grid)
{
    const int column = grid.currentColumn();
    vk::DataSet *ds = grid.dataSet();
    if (column < 0 || !ds || !ds->active())
        return false;
    const vk::GridColumn c = grid.columns().at(column);
    vk::Field *field = ds->findField(c.fieldName);
    if (!field)
        return false;
    // Blob and graphic fields show the picture box beside the grid; the picture can be edited only
    // when the column is writable and saving is enabled.
    if (field->dataType() == vk::FieldType::Blob || field->dataType() == vk::FieldType::Graphic) {
        IMAGEGB->setTitle(c.title.isEmpty() ? field->displayLabel() : c.title);
        auto *picture = IMAGEGB->findChild<vk::DbImage *>(QStringLiteral("DBImageEhOFBill"));
        picture->setDataField(ds, field->fieldName());
        picture->setEnabled(!c.readOnly && SavingEnabled(*this));
        PlaceBeside(*IMAGEGB, grid, true);
        IMAGEGB->show();
        IMAGEGB->raise();
        return true;
    }
    if (c.filePath && SavingEnabled(*this)) {
        const QPointer<vk::DataGrid> alive(&grid);
        // The file dialog is modal, so the grid may be destroyed or its lines emptied before it
        // returns; a cancelled dialog still counts as handled.
        const QString path = vk::getOpenFileName(this, QString());
        if (!alive || path.isEmpty() || !ds->active() || ds->isEmpty())
            return true;
        try {
            if (ds->state() == vk::DataSetState::Browse)
                ds->edit();
            field->setValue(path);
        } catch (const std::exception &) {
            // a line that refuses the edit keeps its path
        }
        return true;
    }
    if (c.script.contains(QLatin1String("IsParamField("))) {
        // Showing the parameters tab can move the current record, so the line number is kept and
        // restored when it is still in range.
        const int row = ds->recNo();
        TabParamsShow();
        if (ds->active() && row > 0 && row <= ds->recordCount())
            ds->setRecNo(row);
        // Skipping 13 characters steps past "IsParamField(". The text is cut at the first ");" or
        // kept whole, and a comma is appended as the other GetParamValue callers do.
        QString params = c.script.mid(c.script.indexOf(QLatin1String("IsParamField(")) + 13);
        params.truncate(params.indexOf(QLatin1String(");")) < 0 ? params.size() : params.indexOf(QLatin1String(");")));
        const vk::Field *base = ds->findField(GetParamValue(params + QLatin1Char(','), QStringLiteral("BASEField")));
        ShowParamGroup(base ? base->asString() : QString());
        PlaceBeside(*GroupParams, grid, false);
        return true;
    }
    return false;
}

// The source kind, master key and definition texts are read under the data lock, and the lock is
// released before the pick, which takes the lock itself.
bool TFBILL::F7SourceKind(QWidget &combo)
{
    QString kind, masterKey, filterRules, target, function;
    {
        const auto lock = DataLock();
        if (!SourceKindParams(combo, kind, masterKey))
            return false;
        vk::DataSet &cds = *FindDataSet(QStringLiteral("CDS"));
        filterRules = DefinitionFieldText(cds, "FDisplayFiled");
        target = DefinitionFieldText(cds, "FKeyFiled");
        function = DefinitionFieldText(cds, "FFunction");
    }
    const QPointer<TFBILL> alive(this);
    if (vk::DataSet *ds = FindDataSet(target))
        PickSourceRows(kind, FSourceScript, filterRules, Cds1_, *ds, masterKey, function);
    // Lookups of the grid named "F" plus the target dataset are refreshed after the pick, provided
    // the window survived it.
    if (alive)
        RefreshGridLookups(QLatin1Char('F') + target);
    return true;
}

// A false result stops KeyF7Pick from running the source picks; that happens for a read-only
// column or when the window or grid disappears during the pick. Every other way out returns true.
bool TFBILL::F7GridLookup(vk::DataGrid &grid, bool copyRecord)
{
    const int column = grid.currentColumn();
    vk::DataSet *ds = grid.dataSet();
    if (column < 0 || !ds || !ds->active())
        return true;
    const vk::GridColumn c = grid.columns().at(column);
    if (c.readOnly)
        return false;
    vk::Field *field = ds->findField(c.fieldName);
    const bool dropDown = c.lookup.isSet();
    // FBatchNo is left to the source picks, and a field that is neither a lookup field nor a
    // drop-down column has no list to pick from.
    if (!field || c.fieldName.compare(QLatin1String("FBatchNo"), Qt::CaseInsensitive) == 0 ||
        (field->fieldKind() != vk::FieldKind::Lookup && !dropDown))
        return true;
    vk::DataSet *list = dropDown ? c.lookup.list : field->lookupDataSet();
    if (!list)
        return true;
    QString name = list->name;
    // A list name containing "KeyTC" loses its first three characters. For example,
    // "KeyTCFItem00012" becomes "TCFItem00012", and with key field "FItem" the five characters
    // after "TCFItem" give the id "00012".
    if (name.contains(QLatin1String("KeyTC")))
        name = name.mid(3);
    const QString cell = grid.model()->index(grid.currentIndex().row(), column).data(Qt::DisplayRole).toString();
    // A non-empty cell text is remembered as the column's last text, and that remembered text is
    // what the pick starts from, so an empty cell offers the previous value.
    if (!cell.isEmpty())
        grid.columns().setLastText(column, cell);
    const QString keyField = dropDown ? (c.lookup.dataField.isEmpty() ? c.fieldName : c.lookup.dataField)
                                      : field->keyFields().section(QLatin1Char(';'), 0, 0);
    const QString head = QStringLiteral("TC") + keyField;
    const qsizetype at = name.indexOf(head, 0, Qt::CaseInsensitive);
    const QString id = at < 0 ? QString() : name.mid(at + head.size(), 5);
    const QString lookupKeys = dropDown ? c.lookup.keyField : field->lookupKeyFields();
    QString current = grid.columns().at(column).lastText;
    if (const vk::Field *key = copyRecord ? ds->findField(keyField) : nullptr)
        current = CopySourceKey(*list, lookupKeys, key->value(), current);
    const QPointer<TFBILL> alive(this);
    const QPointer<vk::DataGrid> gridAlive(&grid);
    // A missing pick callback yields null, which behaves like a cancelled pick.
    const ModuleListPick &pick = copyRecord ? CopyBasicRecord : PickFromModuleList;
    const vk::Variant picked = pick ? pick(id, lookupKeys, current) : vk::Variant::null();
    if (!alive || !gridAlive)
        return false;
    if (picked.isNullOrUnassigned())
        return true;
    // Failures of the pick end it without a message.
    try {
        const auto lock = DataLock();
        QString filter, sortFields;
        if (vk::DataSet *cds = FindDataSet(QStringLiteral("CDS"));
            cds && cds->active() && LocateDefinition(*cds, grid.objectName(), keyField)) {
            filter = DefinitionFieldText(*cds, "FMasterFilter");
            sortFields = DefinitionFieldText(*cds, "FLookUpFileds");
        }
        // A record copy keeps the list's index as it is, while a plain pick clears the index
        // during the reload and rebuilds it.
        ReloadLookupList(*list, id, filter, sortFields, copyRecord);
        if (!gridAlive || !ds->active())
            return false;
        if (ds->state() == vk::DataSetState::Browse)
            ds->edit();
        // The picked value goes into the key field named by the column's lookup, not necessarily
        // into the column's own field. The column update that follows then runs its field scripts
        // and formulas as if the value had been typed.
        ds->fieldByName(keyField).setValue(picked);
        QString text = picked.toString();
        vk::Variant value = picked;
        bool useText = false, handled = false;
        CallColumnUpdate(grid, column, text, value, useText, handled);
    } catch (const std::exception &) {
    }
    return true;
}

void TFBILL::ReloadLookupList(vk::DataSet &list, const QString &id, const QString &filter, const QString &sortFields,
                              bool keepIndex)
{
    TKQW *proxy = Proxy ? Proxy : ServerProxy;
    if (!proxy)
        return;
    // With an empty index name, the rows are reloaded and the index is left untouched.
    const QString index = keepIndex ? QString() : list.indexName();
    if (!index.isEmpty())
        list.setIndexName(QString()); // the default order while the rows come in
    // A module FID (a number); seven or more characters name a module number.
    QString where;
    bool numeric = false;
    const int fid = id.toInt(&numeric);
    // Length is tested before number, so a numeric id of seven or more characters such as
    // "1234567" is matched by FNumber. A shorter numeric one such as "00012" becomes FID = 12, and
    // a shorter non-numeric id loads nothing.
    if (id.size() >= 7)
        where = QStringLiteral("TClassBill.FNumber = ") + QuotedSql(id);
    else if (numeric)
        where = QStringLiteral("TClassBill.FID = ") + QString::number(fid);
    QString table;
    if (!where.isEmpty())
        table = proxy
                    ->GetVarDB(DBNAME, QStringLiteral("SELECT CASE WHEN FLookUpFags=1 THEN FTableName+'_V' ELSE "
                                                      "FTableName END FROM TClassBill WHERE ") +
                                           where)
                    .toString()
                    .trimmed();
    bool loaded = false;
    if (!table.isEmpty()) {
        const vk::Variant packet = proxy->OpenData(QStringLiteral("select * from ") + table +
                                                   (filter.isEmpty() ? QString() : QStringLiteral(" WHERE ") + filter));
        // An empty or null packet leaves the list's rows as they were.
        if (!packet.isNullOrUnassigned() && !packet.toBytes().isEmpty()) {
            list.setData(packet.toBytes());
            loaded = true;
        }
    }
    if (index.isEmpty())
        return;
    // After a load with sort fields, the old index name is rebuilt on those fields, ignoring case.
    // Without a load, the old index returns unchanged. After a load without sort fields, the list
    // stays in default order.
    if (loaded && !sortFields.isEmpty()) {
        vk::IndexDef def;
        def.name = index;
        def.fields = sortFields;
        def.caseInsensitive = true;
        list.addIndex(def);
    }
    if (!loaded || !sortFields.isEmpty())
        list.setIndexName(index);
}

void TFBILL::F7GridSourcePicks(vk::DataGrid &grid)
{
    const int column = grid.currentColumn();
    vk::DataSet *ds = grid.dataSet();
    if (column < 0 || !ds || !ds->active())
        return;
    const QString fieldName = grid.columns().at(column).fieldName;
    // Only ZPTYPE and FBatchNo columns pick source rows; every other column returns at once.
    const bool zpType = fieldName.compare(QLatin1String("ZPTYPE"), Qt::CaseInsensitive) == 0;
    const bool batch = fieldName.compare(QLatin1String("FBatchNo"), Qt::CaseInsensitive) == 0;
    if (!zpType && !batch)
        return;
    QString kind, copyRules, filterRules, function, masterKey;
    {
        const auto lock = DataLock();
        vk::DataSet *cds = FindDataSet(QStringLiteral("CDS"));
        if (!cds || !cds->active())
            return;
        try {
            // A line being entered counts: appending another would drop what the user typed.
            if (batch && ds->isEmpty() && ds->state() != vk::DataSetState::Insert)
                ds->append();
        } catch (const std::exception &) {
            return;
        }
        if (zpType) {
            const vk::Field *f = ds->findField(fieldName);
            bool number = false;
            // The ZPTYPE text, trimmed, must be a whole number of at least 100; for example "105"
            // gives the kind "105", while "99" or "A1" pick nothing.
            const int value = f ? f->asString().trimmed().toInt(&number) : 0;
            // Kinds below 100 pick nothing.
            if (!number || value < 100)
                return;
            kind = QString::number(value);
        }
        if (!LocateDefinition(*cds, grid.objectName(), fieldName))
            return;
        if (batch) {
            // A batch pick takes its kind from the definition's FKeyFiled, and an empty one ends
            // it.
            kind = DefinitionFieldText(*cds, "FKeyFiled");
            if (kind.isEmpty())
                return;
        }
        copyRules = DefinitionFieldText(*cds, "FLookUpFileds");
        filterRules = DefinitionFieldText(*cds, "FDisplayFiled");
        function = DefinitionFieldText(*cds, "FFunction");
        // The line's MASVKI, when the field exists, tells the pick which master the rows belong
        // to.
        if (const vk::Field *m = ds->findField(QStringLiteral("MASVKI")))
            masterKey = m->asString();
    }
    // The pick takes the data lock itself.
    PickSourceRows(kind, copyRules, filterRules, *ds, *ds, masterKey, function);
}

void TFBILL::F7LookupCombo(QWidget &w)
{
    auto *combo = qobject_cast<vk::DbLookupCombo *>(&w);
    vk::DataSet *list = combo ? combo->lookup().list : nullptr;
    if (!list)
        return;
    // The pick window is modal: the window's other handlers may run meanwhile.
    EndKeyBusy();
    // The module id is whatever follows a "CDS" prefix, or else the five characters from position
    // 2; for example "CDS12" gives "12" and "TC00012x" gives "00012".
    const QString id = list->name.startsWith(QLatin1String("CDS")) ? list->name.mid(3) : list->name.mid(2, 5);
    const QPointer<TFBILL> alive(this);
    const QPointer<vk::DbLookupCombo> comboAlive(combo);
    const vk::Variant picked = PickFromModuleList
                                   ? PickFromModuleList(id, combo->lookup().keyField, combo->key().toString())
                                   : vk::Variant::null();
    if (!alive || !comboAlive || picked.isNullOrUnassigned())
        return;
    try {
        const auto lock = DataLock();
        QString sortFields;
        if (vk::DataSet *cds = FindDataSet(QStringLiteral("CDS"));
            cds && cds->active() && cds->findField(QStringLiteral("FLookUpTableID"))) {
            // The definition is located by FLookUpTableID over the unfiltered rows, and its
            // FLookUpFileds become the sort fields used for the reload.
            cds->setFiltered(false);
            if (cds->locate(QStringLiteral("FLookUpTableID"), vk::Variant(id)))
                sortFields = DefinitionFieldText(*cds, "FLookUpFileds");
        }
        ReloadLookupList(*list, id, QString(), sortFields, false);
    } catch (const std::exception &) {
    }
    if (!comboAlive)
        return;
    // As if the user had picked it: the combo's update handler runs before the store.
    combo->setKey(picked);
    // Setting the key alone would not run the combo's update handler; emitting keyPicked runs it
    // as a user's pick would.
    emit combo->keyPicked(picked);
}

void TFBILL::F7LookupTree(QWidget &w)
{
    auto *tree = qobject_cast<vk::DbLookupTree *>(&w);
    vk::DataSet *list = tree ? tree->list() : nullptr;
    if (!list)
        return;
    // Like the combo, the tree ends the key's busy mark before the modal pick. Unlike the combo,
    // it does not reload its list afterwards.
    EndKeyBusy();
    const vk::Field *f = tree->field();
    const QPointer<vk::DbLookupTree> alive(tree);
    const vk::Variant picked =
        PickFromModuleList ? PickFromModuleList(list->name.mid(2, 5), tree->keyField(), f ? f->asString() : QString())
                           : vk::Variant::null();
    if (!alive || picked.isNullOrUnassigned())
        return;
    tree->setKey(picked);
    emit tree->keyPicked(picked);
}
