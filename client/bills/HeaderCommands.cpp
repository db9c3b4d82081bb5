// The commands of header editor scripts (see HeaderCommands.h). Each reads its keys
// from the parameter text; "header" below is the editor's dataset (Cds1), "the key"
// the entered value (a lookup combo's key, the text editor's or combo box's value).
#include "bills/HeaderCommands.h"

#include "bills/BillNumberRedraw.h"
#include "bills/BomItemToBill.h"
#include "bills/QueryToBill.h"
#include "bills/UBill.h"

#include "common/Captions.h"
#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "dataset/Field.h"
#include "engine/BillQuery.h"
#include "engine/MetadataLookups.h"
#include "forms/MessageBox.h"
#include "grid/DataGrid.h"
#include "grid/GridColumns.h"
#include "grid/LookupDropDown.h"
#include "grid/TreeList.h"
#include "grid/editors/ChoiceEditors.h"
#include "grid/editors/LookupTreeEditor.h"
#include "protocol/SqlQuote.h"

#include <QHash>

#include <stdexcept>

namespace {

using fieldscript::Param;

using fieldscript::Handler;
using fieldscript::Step;

// Null or unassigned reads as an empty string; any other value reads as its own text.
QString VariantText(const vk::Variant &v)
{
    return v.isNullOrUnassigned() ? QString() : v.toString();
}

// A flag counts as set only for the trimmed text "true" in any case, "1" or "-1". Null, unassigned
// and every other text, such as "yes" or "0", count as unset.
bool IsTrue(const vk::Variant &v)
{
    if (v.isNullOrUnassigned())
        return false;
    const QString t = v.toString().trimmed();
    return t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || t == QLatin1String("1") ||
           t == QLatin1String("-1");
}

// The bill's own proxy is used before the global ServerProxy. With neither, the command throws
// before it builds any statement.
TKQW &Server(HeaderRun &run)
{
    TKQW *proxy = run.bill.Proxy ? run.bill.Proxy : ServerProxy;
    if (!proxy)
        throw std::runtime_error("no server connection");
    return *proxy;
}

// Header commands need the sender to be a data editor bound to a dataset. A plain widget or an
// unbound editor throws instead of yielding a null reference.
vk::DataEditor &Editor(HeaderRun &run)
{
    auto *e = dynamic_cast<vk::DataEditor *>(&run.editor);
    if (!e || !e->dataSet())
        throw std::runtime_error("the editor has no data field");
    return *e;
}

vk::DataSet &Header(HeaderRun &run)
{
    return *Editor(run).dataSet();
}

// An unknown name throws with a message naming the field, rather than returning null.
vk::Field &HeaderField(HeaderRun &run, const QString &name)
{
    vk::Field *f = Header(run).findField(name);
    if (!f)
        throw std::runtime_error(QStringLiteral(u"字段名 '%1' 没有找到").arg(name).toStdString());
    return *f;
}

// The dataset is put into edit only when it is in neither Edit nor Insert. A browsing header
// therefore accepts the write, and an inserting record stays in Insert.
void SetField(vk::Field &f, const vk::Variant &value)
{
    vk::DataSet &ds = f.dataSet();
    if (ds.state() != vk::DataSetState::Edit && ds.state() != vk::DataSetState::Insert)
        ds.edit();
    f.setValue(value);
}

// A field that holds an empty string counts as blank, just as a null or unassigned one does.
bool Empty(const vk::Field &f)
{
    return f.value().isNullOrUnassigned() || f.asString().isEmpty();
}

// The entered key is the editor's text when useText is set, and the UpdateData value otherwise.
vk::Variant Entered(const HeaderRun &run)
{
    return run.data.useText ? vk::Variant(run.data.text) : run.data.value;
}

// A lookup combo's list and key field.
const vk::ColumnLookup &ComboLookup(HeaderRun &run)
{
    // Any other sender, a combo without a list, or a closed list throws, and the message names the
    // editor's data field.
    auto *combo = qobject_cast<vk::LookupEditor *>(&run.editor);
    if (!combo || !combo->lookup().list || !combo->lookup().list->active())
        throw std::runtime_error(
            QStringLiteral(u"字段名 '%1' 没有下拉列表").arg(Editor(run).fieldName()).toStdString());
    return combo->lookup();
}

// Finds the list row whose key field equals run.data.value, not the header field's value, and
// returns that row's `field`.
vk::Variant ComboListValue(HeaderRun &run, const QString &field)
{
    const vk::ColumnLookup &l = ComboLookup(run);
    return l.list->lookup(l.keyField, run.data.value, field);
}

// A tree's list value of `field` for the value of the tree's own data field.
vk::Variant TreeListValue(HeaderRun &run, const QString &field)
{
    // Unlike the combo, the tree's key is taken from the header field the editor is bound to, not
    // from run.data.
    auto *tree = qobject_cast<vk::LookupTreeEdit *>(&run.editor);
    if (!tree || !tree->list() || !tree->list()->active())
        throw std::runtime_error(
            QStringLiteral(u"字段名 '%1' 没有下拉列表").arg(Editor(run).fieldName()).toStdString());
    const vk::Field &own = HeaderField(run, Editor(run).fieldName());
    return tree->list()->lookup(tree->keyField(), own.value(), field);
}

// Every command's server lookup goes to the COMPANIES database through the chosen proxy. The
// class-code maximum is the one exception.
vk::Variant ServerValue(HeaderRun &run, const QString &sql)
{
    return Server(run).GetVarDB(COMPANIES, sql);
}

// Refuses a value that another record of the module's table already holds. The statement selects
// the number field from records whose number differs from this bill's and whose edited field
// equals the entered value. For example: SELECT FBillNo FROM T WHERE FBillNo<>'B001' AND
// FCode='X'. No value back means the value is unused, and the script goes on.
Step CheckKeyField(HeaderRun &run, const QString &params)
{
    const QString numberField = Param(params, "FBillNoField");
    const QString table = GetModuleTableName(Server(run), run.bill.FModuleID(), QStringLiteral("FTableName"));
    const QString dataField = Editor(run).fieldName();
    const QString own = VariantText(HeaderField(run, numberField).value());
    const QString sql = QStringLiteral("SELECT ") + numberField + QStringLiteral(" FROM ") + table +
                        QStringLiteral(" WHERE ") + numberField + QStringLiteral("<>") + QuotedSql(own) +
                        QStringLiteral(" AND ") + dataField + QLatin1Char('=') + QuotedSql(VariantText(Entered(run)));
    if (ServerValue(run, sql).isNullOrUnassigned())
        return Step::Next;
    vk::messageBox(QStringLiteral(u"本参数重复不可使用！"), vk::CaptionHint, vk::MsgButtons::Ok, vk::MsgIcon::Warning,
                   vk::ModalResult::None, true, &run.bill);
    // "Ture" (so written in stored scripts) only warns; the script ends either way.
    if (run.handler != Handler::Edit || Param(params, "FOnlyMessage") != QLatin1String("Ture"))
        run.data.handled = true;
    return Step::Stop;
}

// The list's filter is cleared first, so that a row the list hides is still found for the entered
// key. Only checks with FieldType "String" act. When Field's text differs from CheckNotGo, that
// text is shown under the MessageName caption, the value is nulled and handled, and the script
// stops. Any other FieldType always continues.
Step CheckItemIsDisabled(HeaderRun &run, const QString &params)
{
    const vk::ColumnLookup &l = ComboLookup(run);
    l.list->setFiltered(false);
    const QString text = VariantText(l.list->lookup(l.keyField, run.data.value, Param(params, "Field")));
    if (Param(params, "FieldType") != QLatin1String("String") || text == Param(params, "CheckNotGo"))
        return Step::Next;
    vk::messageBox(text, Param(params, "MessageName"), vk::MsgButtons::Ok, vk::MsgIcon::Information,
                   vk::ModalResult::None, true, &run.bill);
    run.data.value = vk::Variant::null();
    run.data.handled = true;
    return Step::Stop;
}

// An unknown grid name throws. Columns without a lookup, or with an inactive list, are left alone,
// and the step never stops the script.
Step RefreshLookupListCache(HeaderRun &run, const QString &params)
{
    const QString name = Param(params, "GridName");
    vk::DataGrid *grid = run.bill.DetailGrid(name);
    if (!grid)
        throw std::runtime_error(QStringLiteral(u"表格 '%1' 没有找到").arg(name).toStdString());
    for (int i = 0; i < grid->columns().count(); ++i) {
        const vk::ColumnLookup &l = grid->columns().at(i).lookup;
        if (l.isSet() && l.list->active())
            grid->columns().set(i, grid->columns().at(i)); // the column reads its texts again
    }
    return Step::Next;
}

// The tree handler fills the target only while it is still null, so a value already there is kept.
// Every other handler overwrites the target with the combo list's value.
Step LookUptoField(HeaderRun &run, const QString &params)
{
    vk::Field &to = HeaderField(run, Param(params, "ToField"));
    if (run.handler == Handler::LookupTree) {
        if (to.value().isNullOrUnassigned())
            SetField(to, TreeListValue(run, Param(params, "Lookup")));
        return Step::Next;
    }
    SetField(to, ComboListValue(run, Param(params, "Lookup")));
    return Step::Next;
}

// Works like LookUptoField, but the target field belongs to another dataset of the bill, named by
// ToND. The parameter page is shown again first. A missing or closed dataset, or a missing field,
// throws.
Step LookUptoNDField(HeaderRun &run, const QString &params)
{
    run.bill.TabParamsShow();
    const QString name = Param(params, "ToND");
    vk::DataSet *target = run.bill.FindDataSet(name);
    if (!target || !target->active())
        throw std::runtime_error(QStringLiteral(u"数据集 '%1' 没有找到").arg(name).toStdString());
    const QString field = Param(params, "ToField");
    vk::Field *f = target->findField(field);
    if (!f)
        throw std::runtime_error(QStringLiteral(u"字段名 '%1' 没有找到").arg(field).toStdString());
    SetField(*f, ComboListValue(run, Param(params, "Lookup")));
    return Step::Next;
}

// For the combo box, a target that already has a value ends the step, and GetSQL is used as
// written. For other handlers, every "/" in GetSQL becomes "," and the target is always
// overwritten. For example, GetSQL "select FName from t where FCode=" with key A01 runs "select
// FName from t where FCode='A01'".
Step GetSQLtoField(HeaderRun &run, const QString &params)
{
    vk::Field &to = HeaderField(run, Param(params, "ToField"));
    QString sql = Param(params, "GetSQL");
    if (run.handler == Handler::ComboBox) {
        if (!to.value().isNullOrUnassigned())
            return Step::Next;
    } else {
        sql.replace(QLatin1Char('/'), QLatin1Char(','));
    }
    // The value ends the statement as a quoted literal, a number key as its text.
    SetField(to, ServerValue(run, sql + QuotedSql(VariantText(Entered(run)))));
    return Step::Next;
}

// The constant GetString goes only into a blank target (null or empty text). An existing value is
// kept.
Step GetStringtoField(HeaderRun &run, const QString &params)
{
    vk::Field &to = HeaderField(run, Param(params, "ToField"));
    if (Empty(to))
        SetField(to, vk::Variant(Param(params, "GetString")));
    return Step::Next;
}

// The next serial code of the tree's class: prefix plus the greatest code's number + 1.
void NextClassCode(HeaderRun &run, const QString &params)
{
    // A proposal is made only for a blank code, or while the header is inserting. An existing code
    // of a record being edited is kept.
    vk::Field &code = HeaderField(run, Param(params, "CodeField"));
    if (!code.value().isNullOrUnassigned() && Header(run).state() != vk::DataSetState::Insert)
        return;
    // The tree's list row for the entered class must flag IsAutoCodeField as true; otherwise
    // nothing is proposed.
    if (!IsTrue(TreeListValue(run, Param(params, "IsAutoCodeField"))))
        return;
    const QString prefix = VariantText(TreeListValue(run, Param(params, "PreCodeField"))).trimmed();
    // Width comes from the list's Num column, clamped to 0..28. Zero or a text that is not a
    // number pads nothing.
    const int width = std::clamp(VariantText(TreeListValue(run, Param(params, "Num"))).trimmed().toInt(), 0, 28);
    const QString classField = Param(params, "ClasField");
    const QString table = GetModuleTableName(Server(run), run.bill.FModuleID(), QStringLiteral("FTableName"));
    // The greatest code already stored for the same class value, read from the module's table in
    // the UseCOMPANIES database.
    const vk::Variant greatest = Server(run).GetVar(
        QStringLiteral("Select MAX(") + Param(params, "CodeField") + QStringLiteral(") from ") +
        BracketName(UseCOMPANIES) + QStringLiteral(".dbo.") + table + QStringLiteral(" where ") + classField +
        QStringLiteral(" = ") + QuotedSql(VariantText(HeaderField(run, classField).value())));
    // Worked example with prefix "AB" and width 4. A greatest code of "AB0012" loses two
    // characters to give "0012", which is 12, so the next code is "AB0013". With no stored code,
    // the proposal is "AB0001".
    qlonglong next = 1;
    if (!greatest.isNullOrUnassigned()) {
        bool whole = false;
        // The first prefix.size() characters are cut by length, not compared with the prefix.
        const qlonglong k = greatest.toString().mid(prefix.size()).toLongLong(&whole);
        // A greatest code without a number after the prefix gives no proposal.
        if (!whole) {
            SetField(code, vk::Variant(prefix));
            return;
        }
        next = k + 1;
    }
    SetField(code, vk::Variant(prefix + QStringLiteral("%1").arg(next, width, 10, QLatin1Char('0'))));
}

// The tree handler makes the full serial proposal. Any other handler writes the constant GetString
// into a null code when the combo's list row flags IsAutoCodeField.
Step GetClasToCode(HeaderRun &run, const QString &params)
{
    if (run.handler == Handler::LookupTree) {
        NextClassCode(run, params);
        return Step::Next;
    }
    vk::Field &code = HeaderField(run, Param(params, "CodeField"));
    if (code.value().isNullOrUnassigned() && IsTrue(ComboListValue(run, Param(params, "IsAutoCodeField"))))
        SetField(code, vk::Variant(Param(params, "GetString")));
    return Step::Next;
}

Step SetDsPostEdit(HeaderRun &run, const QString &)
{
    run.bill.FPostEditRefresh = true;
    return Step::Next;
}

// Runs the query that params describe against the header and loads the returned packet into the
// named dataset. An unknown dataset name skips silently, where most commands throw.
Step GetQueryFrom(HeaderRun &run, const QString &params)
{
    vk::DataSet *target = run.bill.FindDataSet(Param(params, "DataSetName"));
    if (!target)
        return Step::Next;
    const vk::Variant packet = RunQueryBill(Server(run), params, &Header(run), nullptr);
    target->setData(packet.toBytes());
    return Step::Next;
}

Step ReParamVisible(HeaderRun &run, const QString &)
{
    run.bill.TabParamsShow();
    return Step::Next;
}

// The combo box passes straight to QueryToBill. The lookup combo first copies the entered key into
// its own header field.
Step GetQueryToBill(HeaderRun &run, const QString &params)
{
    if (run.handler == Handler::ComboBox) {
        QueryToBill(run.bill, Server(run), params, &Header(run), QueryToBillForm::ComboBox);
        return Step::Next;
    }
    // The query's placeholders read the entered key, which the combo stores only later.
    vk::Field &own = HeaderField(run, Editor(run).fieldName());
    // The key is written only when it differs, so an unchanged key does not put the header into
    // edit.
    if (!(own.value() == run.data.value))
        SetField(own, run.data.value);
    QueryToBill(run.bill, Server(run), params, &Header(run), QueryToBillForm::LookupCombo);
    return Step::Next;
}

// The number GetBillNo issues for the entered date, which goes as 'yyyy-mm-dd'.
Step GetBillNo(HeaderRun &run, const QString &params)
{
    // A null or unassigned value gives an invalid QDate, whose text is empty, so DrawBillNo then
    // receives an empty date text.
    const QDate date = run.data.value.isNullOrUnassigned() ? QDate() : run.data.value.toDate();
    const QString text = DrawBillNo(Server(run), run.bill.FModuleID(), date.toString(QStringLiteral("yyyy-MM-dd")));
    // Each drawn number is recorded once in FDrawnBillNos. An empty result is not recorded, but it
    // is still written to the field.
    if (!text.isEmpty() && !run.bill.FDrawnBillNos.contains(text))
        run.bill.FDrawnBillNos << text;
    SetField(HeaderField(run, Param(params, "SetBillNoFiled")), vk::Variant(text));
    return Step::Next;
}

using HeaderCommand = Step (*)(HeaderRun &, const QString &);

} // namespace

// The table is built once, on the first call. Lookup is an exact, case-sensitive match of the
// name, and an unknown name runs nothing and lets the script continue.
Step RunHeaderCommand(HeaderRun &run, const fieldscript::ScriptCall &call)
{
    static const QHash<QString, HeaderCommand> commands = {
        {QStringLiteral("CheckKeyField"), &CheckKeyField},
        {QStringLiteral("CheckItemIsDisabled"), &CheckItemIsDisabled},
        {QStringLiteral("RefreshLookupListCache"), &RefreshLookupListCache},
        {QStringLiteral("LookUptoField"), &LookUptoField},
        {QStringLiteral("LookUptoNDField"), &LookUptoNDField},
        {QStringLiteral("GetSQLtoField"), &GetSQLtoField},
        {QStringLiteral("GetStringtoField"), &GetStringtoField},
        {QStringLiteral("GetClasToCode"), &GetClasToCode},
        {QStringLiteral("SetDsPostEdit"), &SetDsPostEdit},
        {QStringLiteral("GetQueryFrom"), &GetQueryFrom},
        {QStringLiteral("ReParamVisible"), &ReParamVisible},
        {QStringLiteral("GetQueryToBill"), &GetQueryToBill},
        {QStringLiteral("GetBomItemToBill"), &BomItemToBillHeader},
        {QStringLiteral("GetBillNo"), &GetBillNo},
    };
    const HeaderCommand c = commands.value(call.name);
    return c ? c(run, call.params) : Step::Next;
}
