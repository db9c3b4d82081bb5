// The bill window's status actions: audit and unaudit ("审核" / "反审"),
// close and reopen of the bill ("关闭" / "反关") and of one line. Each is one
// batch with the rules' statements and check, applied by the server whole or
// not at all; a refusal or a failed batch changes nothing and announces
// nothing. Rights are asked when the action runs, not only when the window
// was built.
#include "bills/UBill.h"

#include "bills/BillActionGuards.h"
#include "bills/ClickWait.h"
#include "bills/ReviewEntries.h"
#include "common/Captions.h"
#include "connection/LoginContext.h"
#include "connection/ServerWait.h"
#include "engine/BillFieldDef.h"
#include "engine/MetadataLookups.h"
#include "forms/FocusMoves.h"
#include "forms/MessageBox.h"
#include "grid/GridColumns.h"
#include "protocol/SqlQuote.h"
#include "rules/ModuleNotices.h"
#include "rules/RuleText.h"
#include "rules/RunRules.h"
#include "rules/StatusBatch.h"

#include <QAction>
#include <QGroupBox>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace {

const char *const EditActions[] = {"ActSave", "ActRowDel", "ActInsert", "ActInput", "ActInputEdit", "ActSumtoBill"};
const char *const EnabledFlags[6] = {"FCdssEnabled",  "FCdss2Enabled", "FCdss3Enabled",
                                     "FCdss4Enabled", "FCdss5Enabled", "FCdss6Enabled"};

QString DefinitionColumn(TFBILL &bill, const char *column)
{
    vk::DataSet *cds = bill.FindDataSet(QStringLiteral("CDS"));
    if (!cds || !cds->active() || cds->isEmpty())
        return {};
    const vk::Field *f = cds->findField(QString::fromLatin1(column));
    return f && !f->isNull() ? f->asString().trimmed() : QString();
}

void Box(TFBILL &bill, const QString &text, vk::MsgIcon icon, bool topmost = true)
{
    vk::messageBox(text, vk::CaptionHint, vk::MsgButtons::Ok, icon, vk::ModalResult::None, topmost, &bill);
}

bool Ask(TFBILL &bill, const QString &text)
{
    return vk::messageBox(text, vk::CaptionHint, vk::MsgButtons::YesNo, vk::MsgIcon::Question, vk::ModalResult::No,
                          true, &bill) == vk::ModalResult::Yes;
}

QString HeaderKey(TFBILL &bill)
{
    const vk::Field *vki = bill.Cds1().findField(QStringLiteral("VKI"));
    return vki && !vki->isNull() ? vki->asString() : QString();
}

// The right, asked now; refused: its message, and false.
bool MayDo(TFBILL &bill, TKQW &proxy, const QString &right)
{
    vk::Variant msgs;
    if (proxy.CheckRight(VkUser, bill.ModuleIdText, right, msgs))
        return true;
    Box(bill,
        QStringLiteral(u"你没有模块 ") + bill.ModuleIdText + QStringLiteral(u" 的 ") + right + QStringLiteral(u"权限!"),
        vk::MsgIcon::Information);
    return false;
}

int StoredStatus(TFBILL &bill, TKQW &proxy, const QString &condition)
{
    return StoredBillStatus(proxy, bill.ModuleIdText, condition);
}

// The update holds only while the bill keeps the status it was decided on.
QString StatusUpdate(TFBILL &bill, TKQW &proxy, int status, const QString &condition, int from)
{
    return BillStatusUpdate(proxy, bill.ModuleIdText, status, condition, from);
}

// The status the window shows; -1 for none.
int ShownStatus(TFBILL &bill)
{
    const vk::Field *f = bill.Cds1().findField(QStringLiteral("FStatus"));
    return f && !bill.Cds1().isEmpty() && !f->isNull() ? f->asInteger() : -1;
}

// Another desktop changed the bill meanwhile and the batch changed nothing:
// the window shows the stored bill in its state, and says so.
void ShowChangedMeanwhile(TFBILL &bill, QString &notices, const QString &condition)
{
    const QPointer<TFBILL> alive(&bill);
    bill.ReloadBill(notices, condition);
    if (!alive)
        return;
    const int status = ShownStatus(bill);
    bill.SetBillState(status == 5 ? TFBILL::BillState::UnderApproval
                                  : (status > 0 ? TFBILL::BillState::Locked : TFBILL::BillState::Open));
    bill.ShowLineCloseColumns();
    bill.EndBusy();
    Box(bill, BillChangedMeanwhile, vk::MsgIcon::Warning);
}

// The status an approval state stores.
int StatusOf(int state)
{
    return state == ReviewPassed ? 1 : (state == ReviewPartly ? 5 : 0);
}

// The notice of an approval state: audited, unaudited, or approval under way; an audit that no
// step passed is still told as an audit.
QString NoticeOf(int state, bool audit)
{
    if (state == ReviewPassed || (audit && state == ReviewRejected))
        return QStringLiteral(u"审核");
    return state == ReviewPartly ? QStringLiteral(u"审批") : QStringLiteral(u"反审");
}

// The unaudit right, asked now. Refused: the bill's approval steps are shown
// read-only, and the refusal only when the bill has none.
bool MayUnaudit(TFBILL &bill, TKQW &proxy, bool rules, const QString &key)
{
    const QString right = QStringLiteral(u"反审");
    vk::Variant msgs;
    if (proxy.CheckRight(VkUser, bill.ModuleIdText, right, msgs))
        return true;
    const QPointer<TFBILL> alive(&bill);
    const int state = rules ? BuildReviewEntries(proxy, bill.ModuleIdText, key, &bill.Cds1(), true, &bill) : ReviewNone;
    if (alive && state == ReviewNone)
        Box(bill,
            QStringLiteral(u"你没有模块 ") + bill.ModuleIdText + QStringLiteral(u" 的 ") + right +
                QStringLiteral(u"权限!"),
            vk::MsgIcon::Information);
    return false;
}

// The rules of a close or reopen (of the bill or a line) into the batch:
// BeforeSave statements, then the status update, then the check and the
// AfterSave statements. False when the rules refused.
bool CloseRules(TFBILL &bill, const QString &action, const QString &guard, const QString &statusUpdate,
                StatusBatch &batch, QString &notices)
{
    const QPointer<TFBILL> alive(&bill);
    BillRuleHost host(bill);
    return AddStatusRules(
        bill.ModuleIdText, action, HeaderKey(bill), guard, statusUpdate,
        !DefinitionColumn(bill, "BeforeSave").isEmpty(), !DefinitionColumn(bill, "AfterSave").isEmpty(), host,
        [&alive] { return !alive.isNull(); }, batch, notices);
}

// "关闭" shows while it may be used. A hidden action reads as disabled, so it
// is shown first to learn whether it is enabled.
void ShowWhenEnabled(QAction *action, bool show)
{
    action->setVisible(show);
    if (show)
        action->setVisible(action->isEnabled());
}

} // namespace

void TFBILL::BindStatusHandlers()
{
    handlers_.insert(QStringLiteral("ActA"), [this](QAction *) { ActAExecute(); });
    handlers_.insert(QStringLiteral("ActO"), [this](QAction *) { ActOExecute(); });
    // "关闭" carries the line close and reopen in its drop-down, which the
    // grids with line-close fields also show as their pop-up menu.
    OMenu = new QMenu(this);
    OMenu->setObjectName(QStringLiteral("OMenu"));
    QAction *n3 = OMenu->addAction(QStringLiteral(u"行业务关闭"));
    n3->setObjectName(QStringLiteral("N3"));
    connect(n3, &QAction::triggered, this, [this] { N3Click(); });
    QAction *n4 = OMenu->addAction(QStringLiteral(u"行业务反关闭"));
    n4->setObjectName(QStringLiteral("N4"));
    connect(n4, &QAction::triggered, this, [this] { N4Click(); });
    if (auto *button = qobject_cast<QToolButton *>(ToolBar1->widgetForAction(Action(QStringLiteral("ActO"))))) {
        button->setMenu(OMenu);
        button->setPopupMode(QToolButton::MenuButtonPopup);
    }
}

void TFBILL::StatusFormShow()
{
    QAction *close = Action(QStringLiteral("ActO"));
    const bool locked = !Panel3_->isHidden();
    ShowWhenEnabled(close, true);
    const bool may = close->isEnabled();
    close->setVisible(locked && may);
    if (may) {
        SetupLineClose();
        ShowLineCloseColumns();
    }
}

void TFBILL::SetBillState(BillState state)
{
    const bool open = state == BillState::Open;
    for (const char *name : EditActions)
        Action(QString::fromLatin1(name))->setEnabled(open);
    Panel3_->setVisible(state == BillState::Locked);
    ShowWhenEnabled(Action(QStringLiteral("ActO")), state == BillState::Locked);
    {
        BillLock lock(*this);
        const vk::DataSet *cds = FindDataSet(QStringLiteral("CDS"));
        vk::DataGrid *grids[6] = {FCdss, FCdss2, FCdss3, FCdss4, FCdss5, FCdss6};
        for (int i = 0; i < 6; ++i)
            grids[i]->setReadOnly(!(open && cds && DefFlag(*cds, QString::fromLatin1(EnabledFlags[i]))));
    }
    ApplyFieldRights();
}

void TFBILL::ActAExecute()
{
    const QPointer<TFBILL> alive(this);
    vk::FocusGroupBox(*P_); // an open cell editor gives its value up
    BillClickWait();
    if (!alive || TryBeginBusy())
        return;
    TKQW *proxy = CallProxy();
    if (!proxy) {
        EndBusy();
        return;
    }
    QString notices, condition;
    try {
        if (!SaveBill(notices, condition)) {
            if (alive)
                EndBusy();
            return;
        }
        if (!alive)
            return;
        // The bill exists now: a second press must not add it again.
        if (windowTitle() == QStringLiteral(u"添加"))
            setWindowTitle(QStringLiteral(u"修改"));
        ApplyFieldRights();
        const int status = StoredStatus(*this, *proxy, condition);
        if (!alive)
            return;
        if (status == 2 || status == 3) {
            EndBusy();
            Box(*this,
                status == 2 ? QStringLiteral(u"本单已经完成,不能反审!") : QStringLiteral(u"本单已经关闭,不能反审!"),
                vk::MsgIcon::Information);
            return;
        }
        if (status != 0 && status != 1 && status != 5) {
            EndBusy();
            return;
        }
        const bool audit = status != 1;
        const QString action = audit ? QStringLiteral(u"审核") : QStringLiteral(u"反审");
        const QString key = HeaderKey(*this);
        const bool rules = Cds1_.findField(QStringLiteral("VKI")) != nullptr;
        // Without the right to unaudit, an approver still sees the bill's steps.
        if (!audit && !MayUnaudit(*this, *proxy, rules, key)) {
            if (alive)
                EndBusy();
            return;
        }
        if (!alive)
            return;
        if (audit && (!MayDo(*this, *proxy, action) || !alive)) {
            if (alive)
                EndBusy();
            return;
        }
        BillRuleHost host(*this);
        QString before, check, after, ruleNotices;
        if (rules && !RunBeforeSaveRules(ModuleIdText, action, key, before, ruleNotices, host)) {
            if (alive) {
                ReloadBill(notices, condition);
                EndBusy();
            }
            return;
        }
        if (!alive)
            return;
        // The approval decides first and is stored whatever the batch does.
        int state = rules ? BuildReviewEntries(*proxy, ModuleIdText, key, &Cds1_, false, this) : ReviewNone;
        if (!alive)
            return;
        if (state == ReviewNoTurn) {
            if (audit)
                ReloadBill(notices, condition);
            if (alive)
                EndBusy();
            return;
        }
        const bool decided = state != ReviewNone;
        if (state == ReviewNone) {
            if (!Ask(*this, audit ? QStringLiteral(u"是否审核?") : QStringLiteral(u"是否反审?"))) {
                if (alive) {
                    if (audit)
                        ReloadBill(notices, condition);
                    EndBusy();
                }
                return;
            }
            if (!alive)
                return;
            state = audit ? ReviewPassed : ReviewRejected;
        }
        // The rules of the action run when the bill's audit changes: an audit
        // fully passed, or an unaudit that takes the audit back.
        const bool ruled = audit ? state == ReviewPassed : state != ReviewPassed;
        if (ruled && rules && !RunAfterSaveRules(ModuleIdText, action, key, check, after, ruleNotices, host)) {
            if (alive)
                EndBusy();
            return;
        }
        if (!alive)
            return;
        // Another approver's decision may have moved the bill between not audited and under
        // approval while the dialog was open: the audit goes on from the status stored now.
        int from = status;
        if (decided && audit) {
            const int now = StoredStatus(*this, *proxy, condition);
            if (!alive)
                return;
            if (now == 0 || now == 5)
                from = now;
        }
        StatusBatch batch;
        // Everything holds only while nobody else changed the bill's status, nor its steps
        // since they were counted.
        batch.add("ExecSQL", BillStatusGuard(*proxy, ModuleIdText, condition, from));
        if (decided)
            batch.add("ExecSQL", ReviewStateGuard(key, state));
        batch.add("ExecSQL", before);
        // An unaudit whose approver passed the step again leaves the bill audited.
        const bool staysAudited = !audit && state == ReviewPassed;
        if (!staysAudited)
            batch.add("ExecSQL", StatusUpdate(*this, *proxy, StatusOf(state), condition, from));
        if (ruled) {
            batch.add("UpdateCheck", check);
            batch.add("ExecSQL", after);
        }
        QString error;
        const bool sent = batch.send(*proxy, error);
        if (!alive)
            return;
        if (!sent && ChangedMeanwhile(error)) {
            ShowChangedMeanwhile(*this, notices, condition);
            return;
        }
        if (!sent) {
            // The save before it went through: the window shows the stored
            // bill, so that the next action does not add its lines again.
            ReloadBill(notices, condition);
            if (!alive)
                return;
            EndBusy();
            // The server's reason goes with it: the user must learn what stands in the way.
            // A batch whose reply never came is not called a failure: it may have run.
            Box(*this,
                OutcomeUnknown(error)
                    ? error
                    : (audit ? QStringLiteral(u"提交审核不成功！") : QStringLiteral(u"提交反审不成功！")) +
                          (error.isEmpty() ? QString() : QStringLiteral("\r") + error),
                vk::MsgIcon::Warning);
            return;
        }
        FDataChanged = true;
        notices += ruleNotices + QStringLiteral("MESSAGE:") + NoticeOf(state, audit) + QStringLiteral(";Moduleid:") +
                   ModuleIdText + QStringLiteral(";VKI:") + key + QStringLiteral(";\r");
        SetBillState(state == ReviewPassed ? BillState::Locked
                                           : (state == ReviewPartly ? BillState::UnderApproval : BillState::Open));
        ReloadBill(notices, condition);
        if (!alive)
            return;
        // The reload brings the header's editors back to their data: the state's rights go last.
        ApplyFieldRights();
        WriteSysLog(*proxy, ModuleIdText, action, 0, condition);
        if (!alive)
            return;
        ShowLineCloseColumns();
        EndBusy();
        try {
            SendModuleNotices(notices, NoticeTcp);
        } catch (const std::exception &) {
        }
    } catch (const TWaitCancelled &) {
        if (alive)
            EndBusy();
    } catch (const std::exception &e) {
        if (!alive)
            return;
        EndBusy();
        Box(*this, QString::fromUtf8(e.what()), vk::MsgIcon::Warning);
    }
}

void TFBILL::ActOExecute()
{
    if (TryBeginBusy())
        return;
    const QPointer<TFBILL> alive(this);
    FLineCloseMode = false;
    TKQW *proxy = CallProxy();
    if (Panel3_->isHidden() || !proxy) {
        EndBusy();
        return;
    }
    try {
        const QString condition = BillKeyCondition();
        if (!alive)
            return;
        // From the status read until the batch is sent.
        BillLock lock(*this);
        const int status = StoredStatus(*this, *proxy, condition);
        if (!alive)
            return;
        if (status == 0 || status == 5 || status == 2) {
            lock.release();
            EndBusy();
            Box(*this, status == 2 ? QStringLiteral(u"本单已完成!") : QStringLiteral(u"本单未审核,不能关闭!"),
                vk::MsgIcon::Information, false);
            return;
        }
        if (status != 1 && status != 3) {
            lock.release();
            EndBusy();
            return;
        }
        const bool closing = status == 1;
        const QString action = closing ? QStringLiteral(u"关闭") : QStringLiteral(u"反关");
        if (!MayDo(*this, *proxy, action) || !alive ||
            !Ask(*this, closing ? QStringLiteral(u"是否关闭?") : QStringLiteral(u"是否反关?")) || !alive) {
            if (alive) {
                lock.release();
                EndBusy();
            }
            return;
        }
        StatusBatch batch;
        QString notices;
        if (!CloseRules(*this, action, BillStatusGuard(*proxy, ModuleIdText, condition, status),
                        StatusUpdate(*this, *proxy, closing ? 3 : 1, condition, status), batch, notices)) {
            if (alive) {
                lock.release();
                EndBusy();
            }
            return;
        }
        QString error;
        const bool sent = batch.send(*proxy, error);
        if (!alive)
            return;
        lock.release();
        if (!sent && ChangedMeanwhile(error)) {
            ShowChangedMeanwhile(*this, notices, condition);
            return;
        }
        if (!sent) {
            EndBusy();
            Box(*this, error, vk::MsgIcon::Warning, true);
            return;
        }
        FDataChanged = true;
        // Close and reopen announce nothing: their notices are left unsent.
        ReloadBill(notices, condition);
        if (alive)
            EndBusy();
    } catch (const TWaitCancelled &) {
        if (alive)
            EndBusy();
    } catch (const std::exception &e) {
        if (!alive)
            return;
        EndBusy();
        Box(*this, QString::fromUtf8(e.what()), vk::MsgIcon::Warning);
    }
}

namespace {

// The line-close entries ("FCdss:FClosed;") of a grid.
QStringList LineCloseFieldsOf(const QStringList &list, const QString &grid)
{
    QStringList fields;
    for (const QString &entry : list)
        if (entry.section(QLatin1Char(':'), 0, 0).compare(grid, Qt::CaseInsensitive) == 0)
            fields << entry.section(QLatin1Char(':'), 1).chopped(1);
    return fields;
}

// Closes ("关闭") or reopens ("反关") the current line of the active grid:
// the rules' statements and check, no status update.
void LineClose(TFBILL &bill, const QString &action)
{
    const QPointer<TFBILL> alive(&bill);
    if (bill.TryBeginBusy())
        return;
    TKQW *proxy = bill.Proxy ? bill.Proxy : ServerProxy;
    vk::DataGrid *grid = bill.FActiveGrid;
    if (!proxy || !grid || !grid->dataSet()) {
        bill.EndBusy();
        return;
    }
    struct Mode {
        TFBILL &bill;
        QPointer<TFBILL> alive;
        ~Mode()
        {
            if (alive)
                bill.FLineCloseMode = false;
        }
    } mode{bill, alive};
    bill.FLineCloseMode = true;
    try {
        if (!MayDo(bill, *proxy, action) || !alive) {
            if (alive)
                bill.EndBusy();
            return;
        }
        // Decided on the status the window shows: the batch holds only while the bill keeps it.
        const int shown = ShownStatus(bill);
        const QString condition = bill.BillKeyCondition();
        if (!alive)
            return;
        const QString guard =
            condition.isEmpty() ? QString() : BillStatusGuard(*proxy, bill.ModuleIdText, condition, shown);
        StatusBatch batch;
        QString notices;
        if (!CloseRules(bill, action, guard, QString(), batch, notices) || !alive) {
            if (alive)
                bill.EndBusy();
            return;
        }
        // Without rule statements there is nothing to send.
        const bool empty = batch.size() == (guard.isEmpty() ? 0 : 1);
        QString error;
        const bool sent = !empty && batch.send(*proxy, error);
        if (!alive)
            return;
        if (!sent && ChangedMeanwhile(error)) {
            ShowChangedMeanwhile(bill, notices, condition);
            return;
        }
        if (!sent) {
            bill.EndBusy();
            if (!empty)
                Box(bill, error, vk::MsgIcon::Warning);
            return;
        }
        bill.FDataChanged = true;
        // Only the active grid is loaded again; the others keep their rows.
        if (!LineCloseFieldsOf(bill.FLineCloseList, grid->objectName()).isEmpty()) {
            vk::DataSet &lines = *grid->dataSet();
            const int recNo = lines.recNo();
            const vk::Variant rows = proxy->OpenData(QStringLiteral("select * from ") +
                                                     GetModuleTableName(*proxy, bill.ModuleIdText, grid->objectName()) +
                                                     QStringLiteral(" where MASVKI=") + QuotedSql(HeaderKey(bill)));
            if (!alive)
                return;
            if (rows.isBytes()) {
                BillLock lock(bill);
                lines.setData(rows.toBytes());
                if (recNo >= 1 && recNo <= lines.recordCount())
                    lines.setRecNo(recNo);
            }
        }
        bill.EndBusy();
    } catch (const TWaitCancelled &) {
        if (alive)
            bill.EndBusy();
    } catch (const std::exception &e) {
        if (!alive)
            return;
        bill.EndBusy();
        Box(bill, QString::fromUtf8(e.what()), vk::MsgIcon::Warning);
    }
}

} // namespace

void TFBILL::N3Click()
{
    LineClose(*this, QStringLiteral(u"关闭"));
}

void TFBILL::N4Click()
{
    LineClose(*this, QStringLiteral(u"反关"));
}

void TFBILL::SetupLineClose()
{
    FLineCloseList.clear();
    BillLock lock(*this);
    vk::DataSet *cds = FindDataSet(QStringLiteral("CDS"));
    if (!cds || !cds->active())
        return;
    for (const QString &line : RuleLines(DefinitionColumn(*this, "AfterSave"))) {
        const qsizetype at = line.indexOf(QStringLiteral("SetCloseQty("));
        if (at < 0)
            continue;
        QString params = line.mid(at + 12);
        if (const qsizetype end = params.indexOf(QStringLiteral(");")); end >= 0)
            params.truncate(end);
        params += QLatin1Char(',');
        const QString type = GetParamValue(params, QStringLiteral("SetTableType"));
        const QString field = GetParamValue(params, QStringLiteral("SetField"));
        const vk::Bookmark was = cds->bookmark();
        bool found = false;
        QString caption;
        int width = 0;
        for (cds->first(); !cds->eof(); cds->next()) {
            if (cds->fieldByName(QStringLiteral("FTableType")).asString() == type &&
                cds->fieldByName(QStringLiteral("FFiled")).asString().compare(field, Qt::CaseInsensitive) == 0) {
                found = true;
                caption = cds->fieldByName(QStringLiteral("FFiledDesc")).asString();
                if (const vk::Field *w = cds->findField(QStringLiteral("FDataLong")))
                    width = w->asInteger();
                break;
            }
        }
        if (cds->bookmarkValid(was))
            cds->gotoBookmark(was);
        if (!found)
            continue;
        FLineCloseList << type + QLatin1Char(':') + field + QLatin1Char(';');
        vk::DataGrid *grid = DetailGrid(type);
        if (grid && grid->columns().indexOfField(field) < 0) {
            vk::GridColumn column(field, caption, width * FFontRatio() / 100);
            column.visible = false;
            grid->columns().add(column);
        }
    }
}

void TFBILL::ShowLineCloseColumns()
{
    BillLock lock(*this);
    const bool shown = Action(QStringLiteral("ActO"))->isVisible();
    for (const QString &entry : FLineCloseList) {
        vk::DataGrid *grid = DetailGrid(entry.section(QLatin1Char(':'), 0, 0));
        if (!grid)
            continue;
        const int at = grid->columns().indexOfField(entry.section(QLatin1Char(':'), 1).chopped(1));
        if (at >= 0) {
            vk::GridColumn column = grid->columns().at(at);
            column.visible = shown;
            grid->columns().set(at, column);
        }
        // The grid's pop-up menu is the close action's drop-down while the bill can be closed.
        grid->setContextMenuPolicy(shown ? Qt::CustomContextMenu : Qt::DefaultContextMenu);
        if (!grid->property("OMenuBound").toBool()) {
            grid->setProperty("OMenuBound", true);
            connect(grid, &QWidget::customContextMenuRequested, this, [this, grid](const QPoint &at) {
                FActiveGrid = grid;
                OMenu->popup(grid->viewport()->mapToGlobal(at));
            });
        }
    }
}
