// A bill's approval steps: created once from the definition, decided in the
// dialog, counted afterwards. Approval fails closed: only approvals being off
// or a module without definition answer "no approval needed"; any failure
// answers "not now" with a message, so a broken read never audits a bill.
#include "bills/ReviewEntries.h"

#include "bills/TFReviewed.h"
#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "connection/VKTCPThread.h"
#include "engine/FieldKinds.h"
#include "dataset/Field.h"
#include "common/Captions.h"
#include "connection/ServerWait.h"
#include "forms/MessageBox.h"
#include "grid/DataGrid.h"
#include "protocol/SqlQuote.h"
#include "rules/StatusBatch.h"
#include "runtime/ReviewSwitch.h"
#include "runtime/ShellCaches.h"

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

namespace {

// A step of the approval that failed; its text is what the user is shown.
struct ReviewFailure : std::runtime_error {
    explicit ReviewFailure(const QString &what)
        : std::runtime_error(what.toStdString())
    {}
};

QString RowsQuery(const QString &key)
{
    return QStringLiteral("SELECT * FROM ReviewEntry WHERE SrurceVKI=") + QuotedSql(key);
}

// The module's definition joined to its module row, for the statements below.
QString DefinitionJoin(const char *entryTable, const QString &moduleId)
{
    return QStringLiteral(" FROM Reviewed AS A INNER JOIN ") + QString::fromLatin1(entryTable) +
           QStringLiteral(" AS E ON A.VKI = E.MASVKI INNER JOIN ") + BracketName(DBNAME) +
           QStringLiteral(".dbo.module AS M ON A.MODNO = M.module_Newid WHERE  (M.module_id_s = ") +
           QuotedSql(moduleId) + QLatin1Char(')');
}

// The first audit's copy of the steps holds only while no other desktop made them since the
// rows were read: the check goes with the insert, or a bill could get every step twice.
QString MadeByNoOneElse(const QString &key)
{
    return QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM ReviewEntry WHERE SrurceVKI=") + QuotedSql(key) +
           QLatin1Char(')');
}

void LoadInto(vk::DataSet &ds, const vk::Variant &packet, const QString &what)
{
    if (!packet.isBytes())
        throw ReviewFailure(what);
    ds.setData(packet.toBytes());
}

// The steps the user may decide: those naming the user or one of the user's
// groups, and every step for a member of 'Administrators'.
QStringList UserSteps(TKQW &proxy, const QString &moduleId)
{
    const QString user = QuotedSql(VkUser);
    const QString sql =
        QStringLiteral("SELECT DISTINCT DMASVKI FROM (SELECT DISTINCT E.DMASVKI") +
        DefinitionJoin("ReviewedEntry2", moduleId) + QStringLiteral(" and (((E.FSrurceT=201) and (E.[User]=") + user +
        QStringLiteral(")) or ((E.FSrurceT=202) and (E.[User] in (select sysgroup_id_s from sysgu where user_id_s=") +
        user + QStringLiteral("))))") + QStringLiteral(" union all SELECT E.VKI") +
        DefinitionJoin("ReviewedEntry", moduleId) +
        QStringLiteral(" and ((select count(sysgroup_id_s) from sysgu where sysgroup_id_s='Administrators' and "
                       "user_id_s=") +
        user + QStringLiteral(")>0)) A");
    vk::DataSet steps;
    LoadInto(steps, proxy.OpenData(sql), QStringLiteral(u"读取审批人不成功！"));
    QStringList out;
    for (steps.first(); !steps.eof(); steps.next())
        out << steps.field(0).asString();
    return out;
}

QString Text(const vk::DataSet &defs, const char *column)
{
    const vk::Field *f = defs.findField(QString::fromLatin1(column));
    return f && !f->isNull() ? f->asString() : QString();
}

int Number(const vk::DataSet &defs, const char *column)
{
    const vk::Field *f = defs.findField(QString::fromLatin1(column));
    return f && !f->isNull() ? f->asInteger() : 0;
}

bool Flag(const vk::DataSet &defs, const char *column)
{
    const vk::Field *f = defs.findField(QString::fromLatin1(column));
    if (!f || f->isNull())
        return false;
    const QString v = f->asString().trimmed();
    return v == QLatin1String("1") || v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

QStringList Lines(const QString &text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return t.isEmpty() ? QStringList() : t.split(QLatin1Char('\n'));
}

using LookupSets = std::map<QString, std::unique_ptr<vk::DataSet>>;

// The rows of a lookup column, read once per call.
vk::DataSet *LookupRows(TKQW &proxy, LookupSets &lookups, const vk::DataSet &defs)
{
    const int id = Number(defs, "FLookUpTableID");
    const QString name = QStringLiteral("TC") + Text(defs, "FFiled") + QString::number(id);
    if (auto found = lookups.find(name); found != lookups.end())
        return found->second.get();
    const QString table = Text(defs, "FLookUpTableName");
    QString sql = id >= 1 && id <= 99
                      ? QStringLiteral("select * from ") + BracketName(DBNAME) + QStringLiteral(".dbo.") + table
                      : QStringLiteral("select * from ") + table;
    if (const QString filter = Text(defs, "FMasterFilter"); !filter.isEmpty())
        sql += QStringLiteral(" WHERE ") + filter;
    if (QString order = Text(defs, "FLookUpFileds"); !order.isEmpty())
        sql += QStringLiteral(" Order By ") + order.replace(QLatin1Char(';'), QLatin1Char(','));
    auto rows = std::make_unique<vk::DataSet>();
    rows->name = name;
    LoadInto(*rows, id >= 1 && id <= 99 ? proxy.OpenDataDB(DBNAME, sql) : proxy.OpenData(sql),
             QStringLiteral(u"读取审批流栏目不成功！"));
    return lookups.emplace(name, std::move(rows)).first->second.get();
}

// The definitions of the approval rows' grid: published definitions, kept
// with the bill definitions (publishing empties both).
vk::Variant ColumnDefinitions(TKQW &proxy)
{
    static const QString sql = QStringLiteral(
        "SELECT c.*, CASE WHEN T2.FLookUpFags=1 THEN T2.FTableName+'_V' ELSE T2.FTableName END AS FLookUpTableName "
        "FROM TClassBillEntry c LEFT OUTER JOIN TClassBill AS T2 ON c.FLookUpTableID = T2.FID WHERE c.FID=1101 and "
        "c.FTableType='FCdss4' ORDER BY c.FIndex");
    const QString key = QStringLiteral("ReviewColumns");
    const std::shared_ptr<ShellCaches> caches = Caches;
    vk::Variant data;
    if (caches) {
        QString cachedSql;
        caches->BillDefCache.GetKeyData(key, cachedSql, data);
        if (data.isBytes() && cachedSql == sql)
            return data;
    }
    data = proxy.OpenDataDB(DBNAME, sql);
    if (caches && data.isBytes())
        caches->BillDefCache.PutKeyData(key, data, sql);
    return data;
}

// The dialog's columns from the definitions of the approval rows' grid.
void SetupColumns(TKQW &proxy, TFReviewed &dialog, LookupSets &lookups)
{
    vk::DataSet defs;
    LoadInto(defs, ColumnDefinitions(proxy), QStringLiteral(u"读取审批流栏目不成功！"));
    vk::GridColumns &columns = dialog.DBGridEh1->columns();
    for (defs.first(); !defs.eof(); defs.next()) {
        if (!Flag(defs, "FIsEditer"))
            continue;
        const QString field = Text(defs, "FFiled");
        const FieldType type = FieldTypeOf(Text(defs, "FDataType"));
        vk::GridColumn column(field,
                              Text(defs, "FFiledDesc") + (Flag(defs, "FRequired") ? QStringLiteral("*") : QString()),
                              Number(defs, "FDataLong"));
        if (type->detailLookup) {
            vk::DataSet *rows = LookupRows(proxy, lookups, defs);
            const QString shown =
                field + QString::number(std::abs(Number(defs, "FLookUpTableID"))) + Text(defs, "FDisplayFiled");
            if (dialog.Cds1.findField(shown)) {
                column.fieldName = shown;
            } else {
                column.lookup.list = rows;
                column.lookup.keyField = Text(defs, "FKeyFiled");
                column.lookup.resultField = Text(defs, "FDisplayFiled");
            }
        }
        column.keyList = Lines(Text(defs, "FComboBoxKey"));
        column.pickList = Lines(Text(defs, "FComboBoxStr"));
        if (column.pickList.isEmpty())
            column.keyList.clear();
        column.displayFormat = Text(defs, "FFormatStr");
        column.readOnly = !Flag(defs, "FEnabled");
        const QString formula = Text(defs, "FLookUpFileds");
        // The exact spelling here, where the bill's own columns take the name in any case.
        if (type->billFormula && formula.contains(QLatin1Char('='))) {
            column.formula = formula;
            column.script = Text(defs, "DBLookupComboboxEhUpdateData");
        }
        column.tag = Number(defs, "FIndex");
        columns.add(column);
    }
}

// Links the rows to the bill's header as the bill window links its details;
// answers the insert's extra columns and values.
void LinkToHeader(vk::DataSet &rows, vk::DataSet *header, QString &fields, QString &values)
{
    QString index = QStringLiteral("SrurceVKI");
    QString master = QStringLiteral("VKI");
    const vk::Field *billNo = header && header->active() ? header->findField(QStringLiteral("FBillNo")) : nullptr;
    if (billNo) {
        index += QStringLiteral(";FBillNo");
        master += QStringLiteral(";FBillNo");
        values += QLatin1Char(',') + QuotedSql(billNo->asString());
    }
    if (rows.findField(QStringLiteral("FEntryID"))) {
        index += QStringLiteral(";FEntryID");
        values += QStringLiteral(",E.FEntryID");
    }
    fields = QString(index).replace(QLatin1Char(';'), QLatin1Char(','));
    rows.setIndexFieldNames(index);
    if (header && header->active() && header->findField(QStringLiteral("VKI"))) {
        rows.setMasterFields(master);
        rows.setMasterSource(header);
    }
}

// Walks to the first step the user may decide that is not passed; false when
// the user decides no step.
bool GoToUserStep(TFReviewed &dialog)
{
    vk::DataSet &rows = dialog.Cds1;
    bool any = false;
    for (rows.first(); !rows.eof(); rows.next()) {
        const bool mine = dialog.RightD.contains(rows.fieldByName(QStringLiteral("DMASVKI")).asString());
        any = any || mine;
        const int status = rows.fieldByName(QStringLiteral("FStatus")).asInteger();
        const bool passed =
            !rows.fieldByName(QStringLiteral("User")).asString().isEmpty() && status != 0 && status != 2;
        if (mine && !passed)
            return true;
    }
    if (!any)
        return false;
    // All of the user's steps are passed: the last of them may be decided again.
    for (rows.last(); !rows.bof(); rows.prior())
        if (dialog.RightD.contains(rows.fieldByName(QStringLiteral("DMASVKI")).asString()))
            break;
    return true;
}

// The bill's approval rows, and the dialog that shows them, made only once there are rows to
// show: most bills have no approval steps, and their audit need not build a window.
class ReviewRows {
public:
    explicit ReviewRows(QWidget *parent)
        : parent_(parent)
    {}
    // The rows leave the header before either goes, on every path.
    ~ReviewRows()
    {
        if (dialog_) {
            dialog_->Cds1.setMasterSource(nullptr);
            dialog_->DBGridEh1->setDataSet(nullptr);
        }
        rows_.setMasterSource(nullptr);
    }
    ReviewRows(const ReviewRows &) = delete;
    ReviewRows &operator=(const ReviewRows &) = delete;

    vk::DataSet &rows() { return dialog_ ? dialog_->Cds1 : rows_; }
    // The dialog, taking the rows with their order and their link to the header.
    TFReviewed &dialog()
    {
        if (dialog_)
            return *dialog_;
        dialog_.emplace(parent_);
        vk::DataSet &shown = dialog_->Cds1;
        shown.setData(rows_.data());
        shown.setIndexFieldNames(rows_.indexFieldNames());
        if (vk::DataSet *header = rows_.masterSource()) {
            shown.setMasterFields(rows_.masterFields());
            shown.setMasterSource(header);
            rows_.setMasterSource(nullptr);
        }
        return *dialog_;
    }

private:
    QWidget *parent_;
    vk::DataSet rows_;
    std::optional<TFReviewed> dialog_;
};

// Whether the stored row `vki` holds FStatus and User as given; nullopt when no answer came.
std::optional<bool> RowHolds(TKQW &proxy, const QString &vki, const vk::Variant &status, const vk::Variant &user)
{
    const vk::Variant held = proxy.GetVarDB(
        COMPANIES, QStringLiteral("SELECT COUNT(*) FROM ReviewEntry WHERE VKI=") + QuotedSql(vki) +
                       QStringLiteral(" AND ISNULL(FStatus,0)=") + QString::number(status.toString().toInt()) +
                       QStringLiteral(" AND ISNULL([User],'')=") + QuotedSql(user.toString().trimmed()));
    bool read = false;
    const int found = held.toString().trimmed().toInt(&read);
    if (!read)
        return std::nullopt;
    return found > 0;
}

// Writes the decision on the current row. A write without an answer may have run: the row is
// read back, so that the decision counts once and the approver learns whether it did, or that
// another approver decided the step meanwhile.
void StoreDecision(TKQW &proxy, vk::DataSet &rows)
{
    if (proxy.UpdateDataDB(COMPANIES, QStringLiteral("SELECT * FROM ReviewEntry WHERE 1=2"),
                           vk::Variant::fromBytes(rows.delta())) > 0)
        return;
    const QString vki = rows.fieldByName(QStringLiteral("VKI")).asString();
    const vk::Field &status = rows.fieldByName(QStringLiteral("FStatus"));
    const vk::Field &user = rows.fieldByName(QStringLiteral("User"));
    const std::optional<bool> stored = RowHolds(proxy, vki, status.value(), user.value());
    if (!stored)
        throw ReviewFailure(BatchOutcomeUnknown);
    if (*stored)
        return;
    const std::optional<bool> asRead = RowHolds(proxy, vki, status.oldValue(), user.oldValue());
    if (!asRead)
        throw ReviewFailure(BatchOutcomeUnknown);
    throw ReviewFailure(*asRead ? QStringLiteral(u"保存审批结果不成功！") : BillChangedMeanwhile);
}

int ShowOnly(TFReviewed &dialog)
{
    dialog.setShowOnly(true);
    dialog.showModal();
    return ReviewNoTurn;
}

int Decide(TKQW &proxy, const QString &moduleId, const QString &key, vk::DataSet *header, bool showOnly,
           ReviewRows &review, LookupSets &lookups)
{
    vk::DataSet &rows = review.rows();
    LoadInto(rows, proxy.OpenData(RowsQuery(key)), QStringLiteral(u"读取审批记录不成功！"));
    // The dialog's columns and the user's steps are read only for a bill that has rows to show.
    if (showOnly) {
        if (rows.isEmpty())
            return ReviewNone;
        TFReviewed &dialog = review.dialog();
        SetupColumns(proxy, dialog, lookups);
        return ShowOnly(dialog);
    }
    QString fields, values;
    LinkToHeader(rows, header, fields, values);
    if (rows.isEmpty()) {
        if (!proxy.ExecSQLDB(COMPANIES, QStringLiteral("INSERT INTO ReviewEntry(VKI, MASVKI, DMASVKI, FStatus,") +
                                            fields + QStringLiteral(")SELECT NEWID() AS NewVKI, E.MASVKI, E.VKI , 0,") +
                                            QuotedSql(key) + values + DefinitionJoin("ReviewedEntry", moduleId) +
                                            MadeByNoOneElse(key) + QStringLiteral(" ORDER BY E.FEntryID ")))
            throw ReviewFailure(QStringLiteral(u"生成审批记录不成功！"));
        // The reload keeps the link: the rows are shown as the header's.
        LoadInto(rows, proxy.OpenData(RowsQuery(key)), QStringLiteral(u"读取审批记录不成功！"));
        if (rows.isEmpty())
            return ReviewNone;
    }
    TFReviewed &dialog = review.dialog();
    SetupColumns(proxy, dialog, lookups);
    dialog.RightD = UserSteps(proxy, moduleId);
    if (!GoToUserStep(dialog))
        return ShowOnly(dialog);
    if (proxy.WaitDisplay)
        proxy.WaitDisplay->HideWait();
    const vk::ModalResult decision = dialog.showModal();
    if (decision != vk::ModalResult::Yes && decision != vk::ModalResult::No)
        return ReviewNoTurn;
    if (dialog.Cds1.changeCount() > 0)
        StoreDecision(proxy, dialog.Cds1);
    const vk::Variant open =
        proxy.GetVarDB(UseCOMPANIES, QStringLiteral("SELECT  COUNT(FStatus) AS COUNT FROM ReviewEntry WHERE (FStatus "
                                                    "<> 1) AND (SrurceVKI = ") +
                                         QuotedSql(key) + QLatin1Char(')'));
    bool counted = false;
    const int n = open.toString().trimmed().toInt(&counted);
    if (!counted)
        throw ReviewFailure(QStringLiteral(u"读取审批结果不成功！"));
    if (n == 0)
        return ReviewPassed;
    return n < dialog.Cds1.recordCount() ? ReviewPartly : ReviewRejected;
}

} // namespace

int BuildReviewEntries(TKQW &proxy, const QString &moduleId, const QString &key, vk::DataSet *header, bool showOnly,
                       QWidget *parent)
{
    if (!ReviewedEnabled)
        return ReviewNone;
    LookupSets lookups; // outlives the dialog, whose columns show them
    ReviewRows review(parent);
    QString failure;
    try {
        return Decide(proxy, moduleId, key, header, showOnly, review, lookups);
    } catch (const TWaitCancelled &) {
        throw; // the user gave up waiting: the caller ends its action
    } catch (const std::exception &e) {
        failure = QString::fromStdString(e.what());
    }
    vk::messageBox(QStringLiteral(u"审批流：") + failure, vk::CaptionHint, vk::MsgButtons::Ok, vk::MsgIcon::Warning,
                   vk::ModalResult::None, true, parent);
    return ReviewNoTurn;
}

QString ReviewStateGuard(const QString &key, int state)
{
    const QString rows = QStringLiteral("EXISTS (SELECT 1 FROM ") + BracketName(UseCOMPANIES) +
                         QStringLiteral(".dbo.ReviewEntry WHERE SrurceVKI=") + QuotedSql(key);
    const QString open = rows + QStringLiteral(" AND FStatus<>1)");
    const QString passed = rows + QStringLiteral(" AND FStatus=1)");
    // The conditions under which the count would now give another state.
    const QString other = state == ReviewPassed   ? open
                          : state == ReviewPartly ? QStringLiteral("NOT ") + open + QStringLiteral(" OR NOT ") + passed
                                                  : passed;
    return QStringLiteral("IF ") + other + QStringLiteral(" RAISERROR(N'") + BillChangedMeanwhile +
           QStringLiteral("',16,1)");
}
