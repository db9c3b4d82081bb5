// The bill window's save: the one batch the server applies whole or not at
// all (rule statements, history copies of a changed bill, the deltas, the
// check, the release of reserved numbers), the reload after it, the mode
// change and the notices to the other desktops.
#include "bills/UBill.h"

#include "bills/BillActionGuards.h"
#include "bills/BillNumberRedraw.h"
#include "bills/ClickWait.h"

#include "common/Captions.h"
#include "connection/LoginContext.h"
#include "connection/ServerWait.h"
#include "connection/UnitServer.h"
#include "dataset/Field.h"
#include "dataset/Packet.h"
#include "engine/BillKeyCondition.h"
#include "engine/MetadataLookups.h"
#include "forms/FocusMoves.h"
#include "forms/MessageBox.h"
#include "grid/DataGrid.h"
#include "protocol/SqlQuote.h"
#include "rules/ModuleNotices.h"
#include "rules/RuleHost.h"
#include "rules/RunRules.h"
#include "rules/StatusBatch.h"

#include <QAction>
#include <QGroupBox>
#include <QHash>
#include <QPointer>

#include <optional>
#include <utility>
#include <vector>

namespace {

const char *const DetailSets[6] = {"Cdss", "Cdss2", "Cdss3", "Cdss4", "Cdss5", "Cdss6"};

// The table type of a detail dataset: "Cdss2" is "FCdss2".
QString TableTypeOf(const QString &dataSetName)
{
    return QLatin1Char('F') + dataSetName;
}

// The proxy's wait display while the save runs.
class SaveWait {
public:
    explicit SaveWait(TKQW *proxy)
        : proxy_(proxy)
    {
        if (proxy_ && proxy_->WaitDisplay)
            proxy_->WaitDisplay->ShowWait();
    }
    ~SaveWait()
    {
        if (proxy_ && proxy_->WaitDisplay)
            proxy_->WaitDisplay->HideWait();
    }

private:
    TKQW *proxy_;
};

// One step of the batch.
struct BatchStep {
    QString Kind, Text;
    vk::Variant Delta = vk::Variant::null();
};

QString DefinitionText(vk::DataSet *cds, const char *column)
{
    if (!cds || !cds->active() || cds->isEmpty())
        return {};
    const vk::Field *f = cds->findField(QString::fromLatin1(column));
    if (!f)
        return {};
    // The module's columns stand on every row; the current one answers.
    const vk::Variant value = f->value();
    return value.isNullOrUnassigned() ? QString() : value.toString();
}

// The views of the lines being loaded again (grid, footers, editors) wait for each one's own
// load: clearing its changes and the header's reload would otherwise reset them two or three
// times over. Each is told once, when its load is over (or the reload gave up).
// The datasets are the window's own: nothing is touched once it is gone.
class ReloadViewsWait {
public:
    explicit ReloadViewsWait(const QPointer<TFBILL> &alive)
        : alive_(alive)
    {}
    ReloadViewsWait(const ReloadViewsWait &) = delete;
    ReloadViewsWait &operator=(const ReloadViewsWait &) = delete;
    ~ReloadViewsWait()
    {
        if (alive_)
            for (vk::DataSet *ds : std::exchange(held_, {}))
                ds->enableControls();
    }
    void hold(vk::DataSet &ds)
    {
        ds.disableControls();
        held_.push_back(&ds);
    }
    void release(vk::DataSet &ds)
    {
        if (alive_ && std::erase(held_, &ds) > 0)
            ds.enableControls();
    }

private:
    const QPointer<TFBILL> &alive_;
    std::vector<vk::DataSet *> held_;
};

void Warn(TFBILL &bill, const QString &text)
{
    vk::messageBox(text, vk::CaptionHint, vk::MsgButtons::Ok, vk::MsgIcon::Warning, vk::ModalResult::None, true, &bill);
}

// The server's answer to the save never came, even when asked again: the
// batch may or may not have been applied. The window takes no further save or
// audit (either would send its changes a second time); the bill opened again
// shows what the server holds.
void SayOutcomeUnknown(TFBILL &bill, const QString &mode)
{
    bill.SetBillState(TFBILL::BillState::UnderApproval);
    bill.Action(QStringLiteral("ActA"))->setEnabled(false);
    Warn(bill, QStringLiteral(u"没有收到服务器对本单据") + mode +
                   QStringLiteral(u"的答复,不知是否已保存!\r请关闭本单据,重新打开查看。"));
}

// The database a bill is saved in: system management's bills are in the system database.
QString SaveDatabase()
{
    return AppName == QLatin1String("RILO") ? DBNAME : COMPANIES;
}

} // namespace

TKQW *TFBILL::CallProxy() const
{
    return Proxy ? Proxy : ServerProxy;
}

void TFBILL::BindSaveHandlers()
{
    handlers_.insert(QStringLiteral("ActSave"), [this](QAction *) { ActSaveExecute(); });
    Cds1_.beforePost = [this](vk::DataSet &ds) { Cds1BeforePost(ds); };
}

void TFBILL::Cds1BeforePost(vk::DataSet &ds)
{
    vk::Field *stamp = ds.findField(QStringLiteral("FEditDatetime"));
    TKQW *proxy = CallProxy();
    if (stamp && proxy)
        stamp->setValue(vk::Variant::fromOleDate(proxy->GetServerDateTime()));
}

QString TFBILL::MasterKeyField(vk::DataSet &dataSet)
{
    vk::DataSet *master = dataSet.masterSource();
    if (!master)
        return QStringLiteral("VKI");
    const QString masterKey = MasterKeyField(*master);
    const QStringList masterFields = dataSet.masterFields().split(QLatin1Char(';'));
    const QStringList indexFields = dataSet.indexFieldNames().split(QLatin1Char(';'));
    const qsizetype at = masterFields.indexOf(masterKey);
    // A detail not linked by its master's key has none of its own.
    return at >= 0 && at < indexFields.size() ? indexFields[at] : QString();
}

QString TFBILL::MasterKeyPrefix(vk::DataSet &dataSet)
{
    const QString field = MasterKeyField(dataSet);
    return field.chopped(std::min<qsizetype>(3, field.size()));
}

QString TFBILL::BillKeyCondition()
{
    TKQW *proxy = CallProxy();
    return proxy ? ::BillKeyCondition(*proxy, ModuleIdText, Cds1_, this) : QString();
}

bool TFBILL::SaveBill(QString &Notices, QString &KeyCondition)
{
    TKQW *proxy = CallProxy();
    if (!proxy)
        return false;
    const QPointer<TFBILL> alive(this);
    const QString mode = windowTitle();
    BillLock lock(*this);
    std::optional<SaveWait> wait;
    try {
        KeyCondition = BillKeyCondition();
        if (!alive)
            return false;
        // A stored bill is saved only while it keeps the status the window shows: another
        // desktop's audit meanwhile must not get lines its stock figures never saw. A new bill
        // (added or copied) has no stored row to hold.
        const vk::Field *status = Cds1_.findField(QStringLiteral("FStatus"));
        const bool guarded = status && !Cds1_.isEmpty() && Cds1_.updateStatus() != vk::UpdateStatus::Inserted;
        const int shownStatus = guarded && !status->isNull() ? status->asInteger() : -1;
        // Open editors and grids post their rows before anything is taken; a line the user
        // added and never typed into is no line. Only the line grids take new rows (the source
        // list's grid is read-only), so no walk of every widget of the window is needed.
        for (vk::DataGrid *grid : {FCdss, FCdss2, FCdss3, FCdss4, FCdss5, FCdss6})
            grid->dropUntouchedNewRow();
        if (Cds1_.active() && (Cds1_.state() == vk::DataSetState::Edit || Cds1_.state() == vk::DataSetState::Insert))
            Cds1_.post();
        for (vk::DataSet &d : Cdss_)
            if (d.active() && (d.state() == vk::DataSetState::Edit || d.state() == vk::DataSetState::Insert))
                d.post();
        if (!alive)
            return false;
        vk::DataSet *cds = FindDataSet(QStringLiteral("CDS"));
        const QString beforeSave = DefinitionText(cds, "BeforeSave").trimmed();
        const QString afterSave = DefinitionText(cds, "AfterSave").trimmed();
        if (Cdss_[0].active() && !beforeSave.contains(QStringLiteral("IsNoEntry();")) && Cdss_[0].recordCount() == 0) {
            lock.release();
            Warn(*this, QStringLiteral(u"单据明细记录为0,不能保存!"));
            return false;
        }
        const vk::Field *vki = Cds1_.findField(QStringLiteral("VKI"));
        const QString key = vki && !vki->isNull() ? vki->asString() : QString();
        // A number this window drew that another bill stores by now (one clerk's reservation
        // handed to two open bills): this bill takes the next one, and the batch refuses the
        // number should another bill store it before this batch runs.
        DrawnNumber drawn = NumberField(cds, Cds1_);
        if (!FDrawnBillNos.contains(drawn.number))
            drawn = {};
        const QString numberTable =
            drawn.field.isEmpty() ? QString() : GetModuleTableName(*proxy, ModuleIdText, QStringLiteral("FTableName"));
        if (!drawn.field.isEmpty() && NumberStoredElsewhere(*proxy, SaveDatabase(), numberTable, drawn, KeyCondition)) {
            const QString next = alive ? DrawBillNo(*proxy, ModuleIdText, drawn.dateText) : QString();
            if (!alive)
                return false;
            if (!next.isEmpty()) {
                if (!FDrawnBillNos.contains(next))
                    FDrawnBillNos << next;
                Cds1_.edit();
                Cds1_.fieldByName(drawn.field).setAsString(next);
                Cds1_.post();
                drawn.number = next;
            }
        }
        if (!alive)
            return false;

        wait.emplace(proxy);
        lock.release();
        BillRuleHost host(*this);
        QString beforeSql;
        if (!beforeSave.isEmpty() && !RunBeforeSaveRules(ModuleIdText, mode, key, beforeSql, Notices, host))
            return false;
        if (!alive)
            return false;
        lock.take();
        std::vector<BatchStep> steps;
        if (guarded) {
            steps.push_back(
                {QStringLiteral("ExecSQL"), BillStatusGuard(*proxy, ModuleIdText, KeyCondition, shownStatus)});
            if (!alive)
                return false;
        }
        // A stored bill's lines are saved only while they are the lines the window read: a line
        // another desktop added or removed meanwhile meets no row this save changes. Their number
        // tells that; their keys are compared too when this save adds or deletes lines (a merge
        // that replaces them), where another's equal number of new lines would hide.
        if (!Cds1_.isEmpty() && Cds1_.updateStatus() != vk::UpdateStatus::Inserted &&
            KeyCondition.startsWith(QLatin1String("VKI"))) {
            for (int i = 0; i < 6; ++i) {
                vk::DataSet &lines = Cdss_[i];
                const QString prefix = lines.active() ? MasterKeyPrefix(lines) : QString();
                if (prefix.isEmpty())
                    continue;
                const QString table =
                    GetModuleTableName(*proxy, ModuleIdText, TableTypeOf(QString::fromLatin1(DetailSets[i])));
                if (!alive)
                    return false;
                const vk::Field *key = lines.rowsAddedOrDeleted() ? lines.findField(QStringLiteral("VKI")) : nullptr;
                // Without keys to name only their number counts, and with no row added or deleted
                // the stored rows are the rows there are: no value is read.
                const vk::VariantList keys = key ? lines.storedValues(*key) : vk::VariantList();
                const qsizetype rows = key ? keys.size() : qsizetype(lines.allRows().size());
                steps.push_back(
                    {QStringLiteral("ExecSQL"), BillLinesGuard(table, prefix + KeyCondition,
                                                               key ? QStringLiteral("VKI") : QString(), keys, rows)});
            }
        }
        if (!drawn.field.isEmpty())
            steps.push_back({QStringLiteral("ExecSQL"), NumberTakenGuard(numberTable, drawn, KeyCondition)});
        if (!beforeSql.isEmpty())
            steps.push_back({QStringLiteral("ExecSQL"), beforeSql});

        const bool changing = mode == QStringLiteral(u"变更");
        QString version;
        // The details from the last to the first, then the header.
        std::vector<std::pair<vk::DataSet *, QString>> sets;
        for (int i = 5; i >= 0; --i)
            sets.emplace_back(&Cdss_[i], TableTypeOf(QString::fromLatin1(DetailSets[i])));
        sets.emplace_back(&Cds1_, QStringLiteral("FTableName"));
        // Only a change copies rows into the history tables, by the definitions' field lists,
        // read before any call lets other events run.
        QHash<QString, QString> historyFields;
        if (changing) {
            // No definitions to copy by: the change fails, as reading them from nothing did.
            if (!cds || !cds->active())
                throw vk::PacketError(QStringLiteral("Data packet is empty"));
            QStringList types;
            for (const auto &[ds, type] : sets)
                if (ds->active())
                    types.append(type);
            historyFields = GetTableFieldLists(types, *cds);
            const QString header = GetModuleTableName(*proxy, ModuleIdText, QStringLiteral("FTableName"));
            const vk::Variant top =
                proxy->GetVar(QStringLiteral("select MAX(FVersion) from ") + BracketName(UseCOMPANIES) +
                              QStringLiteral(".dbo.") + header + QStringLiteral("Version where ") + KeyCondition);
            if (!alive)
                return false;
            const QString text = top.isNullOrUnassigned() ? QString() : top.toString().trimmed();
            version = text.isEmpty() ? QStringLiteral("000")
                                     : QString::number(text.toLongLong() + 1).rightJustified(3, QLatin1Char('0'));
        }
        for (auto &[ds, type] : sets) {
            if (!ds->active())
                continue;
            const QString table = GetModuleTableName(*proxy, ModuleIdText, type);
            if (!alive)
                return false;
            if (changing) {
                const QString fields = historyFields.value(type);
                QString condition = KeyCondition;
                if (ds != &Cds1_ && KeyCondition.startsWith(QLatin1String("VKI")))
                    condition = MasterKeyPrefix(*ds) + condition;
                steps.push_back({QStringLiteral("ExecSQL"),
                                 QStringLiteral("insert into ") + table + QStringLiteral("Version(FVersion") + fields +
                                     QStringLiteral(") select ") + QuotedSql(version) + fields +
                                     QStringLiteral(" from ") + table + QStringLiteral(" where ") + condition});
            }
            if (ds->changeCount() > 0)
                steps.push_back({QStringLiteral("UpdateData"),
                                 QStringLiteral("select * from ") + table + QStringLiteral(" where 1=-1"),
                                 vk::Variant::fromBytes(ds->delta())});
        }
        lock.release();
        QString checkSql, afterSql;
        if (!afterSave.isEmpty() && !RunAfterSaveRules(ModuleIdText, mode, key, checkSql, afterSql, Notices, host))
            return false;
        if (!alive)
            return false;
        lock.take();
        if (!checkSql.isEmpty())
            steps.push_back({QStringLiteral("UpdateCheck"), checkSql});
        if (!afterSql.isEmpty())
            steps.push_back({QStringLiteral("ExecSQL"), afterSql});
        const QString reservations = QStringLiteral("Delete from t_UserBillNO where FModuleID=") +
                                     QuotedSql(ModuleIdText) + QStringLiteral(" and FUserID=") + QuotedSql(VkUser);
        if (mode == QStringLiteral(u"添加")) {
            steps.push_back({QStringLiteral("ExecSQL"), reservations});
        } else if (!FDrawnBillNos.isEmpty()) {
            QStringList drawn;
            for (const QString &number : std::as_const(FDrawnBillNos))
                drawn << QuotedSql(number);
            steps.push_back({QStringLiteral("ExecSQL"), reservations + QStringLiteral(" and FBillNO in (") +
                                                            drawn.join(QLatin1Char(',')) + QLatin1Char(')')});
        }
        const QStringList releasing = FDrawnBillNos;

        vk::VariantList kinds, texts, deltas;
        for (const BatchStep &s : steps) {
            kinds << vk::Variant(s.Kind);
            texts << vk::Variant(s.Text);
            deltas << s.Delta;
        }
        QString error;
        bool saved = proxy->UpDataBill(SaveDatabase(), vk::Variant::array(kinds), vk::Variant::array(texts),
                                       vk::Variant::array(deltas), error);
        if (!alive)
            return false;
        FDataChanged = true;
        // The wait was given up: the server may have applied the batch all the
        // same. Its reply, asked for again, tells; the batch is not sent twice.
        if (!saved && proxy->LastCallGivenUp()) {
            const BatchOutcome outcome = proxy->UpDataBillAgain(error);
            if (!alive)
                return false;
            if (outcome == BatchOutcome::Unknown) {
                lock.release();
                wait.reset();
                SayOutcomeUnknown(*this, mode);
                return false;
            }
            saved = outcome == BatchOutcome::Applied;
        }
        if (!saved) {
            lock.release();
            Warn(*this,
                 QStringLiteral(u"本单据不能") + mode + (error.isEmpty() ? QString() : QStringLiteral("\r") + error));
            return false;
        }
        // The rows are stored as the window holds them: a save before any reload (an action that
        // ends early) sends only what changes after, not this batch's changes once more.
        if (Cds1_.active())
            Cds1_.mergeChangeLog();
        for (vk::DataSet &d : Cdss_)
            if (d.active())
                d.mergeChangeLog();
        // Numbers drawn during the wait were not in this batch: they stay for the next save.
        for (const QString &number : releasing)
            FDrawnBillNos.removeAll(number);
        return true;
    } catch (const TWaitCancelled &) {
        return false;
    } catch (const vk::AbortError &) {
        return false; // a post error its handler has already shown
    } catch (const std::exception &e) {
        if (!alive)
            return false;
        lock.release();
        wait.reset();
        Warn(*this, QStringLiteral(u"本单据不能") + mode + QStringLiteral("\r") + QString::fromUtf8(e.what()));
        return false;
    }
}

void TFBILL::ReloadBill(QString &Notices, const QString &KeyCondition)
{
    TKQW *proxy = CallProxy();
    if (!proxy)
        return;
    const QPointer<TFBILL> alive(this);
    // The working panel hides the grids while they are loaded again.
    struct Panel {
        TFBILL &bill;
        QPointer<TFBILL> alive;
        bool shown;
        ~Panel()
        {
            if (alive && shown)
                bill.EndLongUp();
        }
    } panel{*this, alive, BeginLongUp()};
    BillLock lock(*this);
    if (Cds1_.findField(QStringLiteral("VKI")))
        Notices += QStringLiteral("MESSAGE:") + windowTitle() + QStringLiteral(";Moduleid:") + ModuleIdText +
                   QStringLiteral(";VKI:") + Cds1_.fieldByName(QStringLiteral("VKI")).asString() +
                   QStringLiteral(";\r");
    // The save went through: what the header holds is stored, so a reload that
    // fails (the link or the server gone meanwhile) must not leave it to be sent again.
    if (Cds1_.active())
        Cds1_.mergeChangeLog();
    std::vector<int> closed;
    ReloadViewsWait views(alive);
    for (int i = 5; i >= 0; --i) {
        if (!Cdss_[i].active())
            continue;
        views.hold(Cdss_[i]);
        // Rows without pending changes are let be: their grid is redrawn once, by the load.
        if (Cdss_[i].changeCount() > 0 || Cdss_[i].state() != vk::DataSetState::Browse)
            Cdss_[i].cancelUpdates();
        closed.push_back(i);
    }
    const QString source = SaveDatabase();
    try {
        const QString header = GetModuleTableName(*proxy, ModuleIdText, QStringLiteral("FTableName"));
        const vk::Variant rows = alive ? proxy->OpenDataDB(source, QStringLiteral("select * from ") + header +
                                                                       QStringLiteral(" where ") + KeyCondition)
                                       : vk::Variant();
        if (alive && rows.isBytes())
            Cds1_.setData(rows.toBytes());
    } catch (const TWaitCancelled &) {
        return;
    } catch (const std::exception &) {
        // The header stays as it was; the details still follow the server.
    }
    for (auto it = closed.rbegin(); it != closed.rend() && alive; ++it) {
        vk::DataSet &d = Cdss_[*it];
        QString condition = KeyCondition;
        if (KeyCondition.startsWith(QLatin1String("VKI")))
            condition = MasterKeyPrefix(d) + condition;
        try {
            const QString table = GetModuleTableName(*proxy, ModuleIdText, TableTypeOf(d.name));
            const vk::Variant rows = proxy->OpenDataDB(source, QStringLiteral("select * from ") + table +
                                                                   QStringLiteral(" where ") + condition);
            if (alive && rows.isBytes())
                d.setData(rows.toBytes());
        } catch (const TWaitCancelled &) {
            return;
        } catch (const std::exception &) {
            // This table stays empty until the bill is opened again; the saved rows are on the server.
        }
        // Shown now, before the next call lets events run: its fields are new since the load.
        views.release(d);
    }
}

void TFBILL::ActSaveExecute()
{
    const QPointer<TFBILL> alive(this);
    vk::FocusGroupBox(*P_); // an open cell editor gives its value up
    BillClickWait();
    if (!alive || TryBeginBusy())
        return;
    QString notices, keyCondition;
    if (!SaveBill(notices, keyCondition)) {
        if (alive)
            EndBusy();
        return;
    }
    const bool panel = BeginLongUp();
    {
        BillLock lock(*this);
        if (windowTitle() == QStringLiteral(u"添加")) {
            setWindowTitle(QStringLiteral(u"修改"));
        } else if (windowTitle() == QStringLiteral(u"变更")) {
            // A change is a new version: the bill is read-only from here.
            setWindowTitle(QStringLiteral(u"修改"));
            Action(QStringLiteral("ActSave"))->setEnabled(false);
            Action(QStringLiteral("ActRowDel"))->setEnabled(true);
            for (const char *name : {"ActInsert", "ActInput", "ActInputEdit", "ActSumtoBill"})
                Action(QString::fromLatin1(name))->setEnabled(false);
            Panel3_->show();
            QAction *close = Action(QStringLiteral("ActO"));
            close->setVisible(close->isEnabled());
            SetAllGridsReadOnly();
        }
    }
    ReloadBill(notices, keyCondition);
    if (!alive)
        return;
    EndBusy();
    ApplyFieldRights();
    SendModuleNotices(notices, NoticeTcp);
    if (panel)
        EndLongUp();
    vk::messageBox(QStringLiteral(u"保存成功！"), vk::CaptionHint, vk::MsgButtons::Ok, vk::MsgIcon::Information,
                   vk::ModalResult::None, true, this);
}
