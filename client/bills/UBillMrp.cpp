// "运行MRP" of the bill window: opens the MRP run window over the bill's MRP
// record, fills its requirement rows from the MRP module's SQL, and after OK
// sends the window's changes (with the MRP module's rules and the record its
// results point to) as one batch whose result is told. The bill is saved
// again afterwards, with or without OK.
#include "bills/UBill.h"

#include "bills/BillActionGuards.h"
#include "bills/BillBuildError.h"
#include "mrp/UMrp.h"

#include "common/Captions.h"
#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "dataset/Field.h"
#include "engine/InitMRPForm.h"
#include "engine/MetadataLookups.h"
#include "forms/MessageBox.h"
#include "grid/DataGrid.h"
#include "protocol/SqlQuote.h"
#include "rules/RuleHost.h"
#include "rules/RunRules.h"
#include "rules/StatusBatch.h"

#include <QAction>
#include <QPointer>

namespace {

// The rule engines read the MRP module's definitions from the MRP window.
class MrpRuleHost : public RuleHost {
public:
    explicit MrpRuleHost(TFMRP &w)
        : w_(w)
    {}
    vk::DataSet *DefinitionDataSet() override { return w_.FindDataSet(QStringLiteral("CDS")); }
    QWidget *Window() override { return &w_; }
    TKQW *Server() override { return &w_.Proxy(); }
    vk::DataSet *WindowDataSet(const QString &name) override { return w_.FindDataSet(name); }

private:
    TFMRP &w_;
};

QString MrpDefinitionText(vk::DataSet *cds, const char *column)
{
    const vk::Field *f =
        cds && cds->active() && !cds->isEmpty() ? cds->findField(QString::fromLatin1(column)) : nullptr;
    return f && !f->isNull() ? f->asString() : QString();
}

// The module the results' ActiveVKI points to: the field script's text between its first
// ":" and the following ")".
QString ActiveModule(vk::DataSet &cds)
{
    cds.setFiltered(false);
    for (const vk::Bookmark r : cds.allRows()) {
        auto text = [&](const char *n) {
            const vk::Field *f = cds.findField(QString::fromLatin1(n));
            return f ? cds.valueAt(r, f->index()).toString() : QString();
        };
        if (text("FTableType") != QLatin1String("FTableName") || text("FFiled") != QLatin1String("ActiveVKI"))
            continue;
        const QString script = text("DBLookupComboboxEhUpdateData");
        if (!script.contains(QLatin1Char('(')))
            return {};
        const qsizetype colon = script.indexOf(QLatin1Char(':'));
        const qsizetype close = script.indexOf(QLatin1Char(')'), colon);
        return colon < 0 || close < 0 ? QString() : script.mid(colon + 1, close - colon - 1).trimmed();
    }
    return {};
}

void ResetRequirementRows(vk::DataSet &d)
{
    const std::vector<vk::Bookmark> rows = d.allRows();
    for (const vk::Bookmark b : rows) {
        d.gotoBookmark(b);
        d.edit();
        for (const char *z : {"BOMTOTAL", "MRPQTY", "QTY", "ORDQTY", "YTQTY", "FOQTY"})
            if (vk::Field *f = d.findField(QString::fromLatin1(z)))
                f->setValue(vk::Variant(0));
        if (vk::Field *f = d.findField(QStringLiteral("PMCQTY")); f && f->isNull())
            f->setValue(vk::Variant(0));
        d.post();
    }
}

// The rows of the MRP SQL merged into the requirement rows by "keys;pans".
void MergeRequirementRows(vk::DataSet &d, vk::DataSet &rows)
{
    for (rows.first(); !rows.eof(); rows.next()) {
        const vk::VariantList key{rows.fieldByName(QStringLiteral("keys")).value(),
                                  rows.fieldByName(QStringLiteral("pans")).value()};
        if (d.locate(QStringLiteral("keys;pans"), vk::Variant::array(key)))
            d.edit();
        else
            d.append();
        for (int i = 0; i < rows.fieldCount(); ++i) {
            vk::Field *to = d.findField(rows.field(i).fieldName());
            if (!to || to->fieldKind() != vk::FieldKind::Data)
                continue;
            if (to->fieldName().compare(QLatin1String("FTYPE"), Qt::CaseInsensitive) == 0 && !to->isNull() &&
                to->asString().trimmed() != QLatin1String("5") && !to->asString().trimmed().isEmpty())
                continue; // a type set by hand stays
            to->setValue(rows.field(i).value());
        }
        if (vk::Field *qty = d.findField(QStringLiteral("QTY")))
            if (const vk::Field *ord = d.findField(QStringLiteral("ORDQTY")))
                qty->setValue(ord->value());
        if (vk::Field *f = d.findField(QStringLiteral("PMCAQTY")); f && f->isNull())
            f->setValue(d.fieldByName(QStringLiteral("QTY")).value());
        if (vk::Field *f = d.findField(QStringLiteral("PMCQTY")); f && f->isNull())
            f->setValue(vk::Variant(0));
        d.post();
    }
}

// "number name" of the MRP module for a message; its FID when that row cannot be read.
QString MrpModuleCaption(TKQW &proxy, const QString &fid)
{
    try {
        const vk::Variant caption =
            proxy.GetVarDB(DBNAME, QStringLiteral("select FNumber + ' ' + FName from TClassBill where FID=") + fid);
        if (!caption.isNullOrUnassigned() && !caption.toString().trimmed().isEmpty())
            return caption.toString();
    } catch (const std::exception &) {
    }
    return fid;
}

} // namespace

bool TFBILL::SendMrpBatch(TFMRP &mrp, const QString &billKey)
{
    TKQW &proxy = mrp.Proxy();
    vk::DataSet *cds = mrp.FindDataSet(QStringLiteral("CDS"));
    const QString afterSave = MrpDefinitionText(cds, "AfterSave").trimmed();
    const QString module = mrp.FModuleID;
    const QString action = QStringLiteral(u"修改");
    MrpRuleHost host(mrp);
    QString notices;
    vk::VariantList kinds, texts, deltas;
    auto step = [&](const QString &kind, const QString &text, const vk::Variant &delta = vk::Variant::null()) {
        kinds << vk::Variant(kind);
        texts << vk::Variant(text);
        deltas << delta;
    };
    // The plan is kept only for a bill that is still there, and a first plan only while no other
    // desktop has stored one for the bill meanwhile: either is told as a change by another user.
    const QString bill = GetModuleTableName(proxy, ModuleIdText, QStringLiteral("FTableName"));
    const QString byKey = QStringLiteral("VKI=") + QuotedSql(billKey);
    if (!bill.isEmpty())
        step(QStringLiteral("ExecSQL"), BillLinesGuard(bill, byKey, QString(), {}, 1));
    if (mrp.Cds1().active() && mrp.Cds1().updateStatus() == vk::UpdateStatus::Inserted)
        step(QStringLiteral("ExecSQL"),
             BillLinesGuard(GetModuleTableName(proxy, module, QStringLiteral("FTableName")), byKey, QString(), {}, 0));
    const qsizetype guards = kinds.size();
    if (!afterSave.isEmpty()) {
        QString sql;
        // A refusal has shown its message: nothing is sent.
        if (!RunBeforeSaveRules(module, action, billKey, sql, notices, host))
            return false;
        if (!sql.isEmpty())
            step(QStringLiteral("ExecSQL"), sql);
    }
    // The record the results point to, in the same batch.
    const vk::Field *active = mrp.Cds1().findField(QStringLiteral("ActiveVKI"));
    if (active && !active->isNull() && mrp.FActiveRows > 0 && cds) {
        const QString target = ActiveModule(*cds);
        const QString table =
            target.isEmpty() ? QString() : GetModuleTableName(proxy, target, QStringLiteral("FTableName"));
        if (!table.isEmpty()) {
            vk::DataSet record;
            record.setData(
                proxy.OpenDataDB(COMPANIES, QStringLiteral("select * from ") + table + QStringLiteral(" where 1=-1"))
                    .toBytes());
            record.append();
            mrp.JSAfterInsert(target, record);
            record.fieldByName(QStringLiteral("VKI")).setValue(active->value());
            record.post();
            step(QStringLiteral("UpdateData"), QStringLiteral("select * from ") + table + QStringLiteral(" where 1=-1"),
                 vk::Variant::fromBytes(record.delta()));
        }
    }
    const std::pair<const char *, const char *> sets[] = {
        {"Cdss3", "FCdss3"}, {"Cdss2", "FCdss2"}, {"Cdss", "FCdss"}, {"Cds1", "FTableName"}};
    for (const auto &[name, type] : sets) {
        vk::DataSet *d = mrp.FindDataSet(QString::fromLatin1(name));
        if (!d || !d->active() || d->changeCount() == 0)
            continue;
        const QString table = GetModuleTableName(proxy, module, QString::fromLatin1(type));
        step(QStringLiteral("UpdateData"), QStringLiteral("select * from ") + table + QStringLiteral(" where 1=-1"),
             vk::Variant::fromBytes(d->delta()));
    }
    if (!afterSave.isEmpty()) {
        QString check, sql;
        if (!RunAfterSaveRules(module, action, billKey, check, sql, notices, host))
            return false;
        if (!check.isEmpty())
            step(QStringLiteral("UpdateCheck"), check);
        if (!sql.isEmpty())
            step(QStringLiteral("ExecSQL"), sql);
    }
    // The guards alone change nothing.
    if (kinds.size() == guards)
        return true;
    QString error;
    // A reply given up is asked for again: a plan the server stored is not reported as refused.
    const bool saved =
        proxy.UpDataBillAnswered(AppName == QLatin1String("RILO") ? DBNAME : COMPANIES, vk::Variant::array(kinds),
                                 vk::Variant::array(texts), vk::Variant::array(deltas), error);
    if (!saved)
        vk::messageBox(ChangedMeanwhile(error) ? BillChangedMeanwhile
                       : OutcomeUnknown(error) ? error
                                               : QStringLiteral(u"本单据不能") + action +
                                                     (error.isEmpty() ? QString() : QStringLiteral("\r") + error),
                       vk::CaptionHint, vk::MsgButtons::Ok, vk::MsgIcon::Warning, vk::ModalResult::None, true, this);
    return saved;
}

void TFBILL::ActMrpExecute()
{
    if (TryBeginBusy())
        return;
    const QPointer<TFBILL> alive(this);
    TKQW *proxy = Proxy ? Proxy : ServerProxy;
    vk::DataSet *cds = FindDataSet(QStringLiteral("CDS"));
    if (!proxy || !cds || !cds->active()) {
        EndBusy();
        return;
    }
    // The module's columns stand on every definition row: the first one answers.
    const vk::Field *fidField = cds->findField(QStringLiteral("MRPFID"));
    const vk::Variant fidValue =
        fidField && !cds->isEmpty() ? cds->valueAt(cds->rowAt(0), fidField->index()) : vk::Variant::null();
    const QString fid = QString::number(fidValue.isNullOrUnassigned() ? 0 : fidValue.toInt());
    // A module without an MRP module has nothing to run.
    if (fid.toInt() <= 0) {
        EndBusy();
        return;
    }
    // The run saves the bill: it needs the right to change it.
    vk::Variant messages;
    if (!proxy->CheckRight(VkUser, ModuleIdText, QStringLiteral(u"修改"), messages)) {
        if (alive) {
            EndBusy();
            vk::messageBox(QStringLiteral(u"你没有模块 ") + ModuleIdText + QStringLiteral(u" 的 修改权限!"),
                           vk::CaptionHint, vk::MsgButtons::Ok, vk::MsgIcon::Warning, vk::ModalResult::None, true,
                           this);
        }
        return;
    }
    if (!alive)
        return;
    const vk::Field *vki = Cds1_.findField(QStringLiteral("VKI"));
    const QString billKey = vki && !vki->isNull() ? vki->asString() : QString();
    auto mrp = std::make_unique<TFMRP>(*proxy);
    const QPointer<TFMRP> window(mrp.get());
    bool saveBill = true;
    try {
        const QString header = GetModuleTableNameByFID(*proxy, fid.toInt(), QStringLiteral("FTableName"));
        mrp->Cds1().setData(proxy
                                ->OpenDataDB(COMPANIES, QStringLiteral("SELECT * FROM ") + header +
                                                            QStringLiteral(" WHERE VKI=") + QuotedSql(billKey))
                                .toBytes());
        mrp->setFont(font());
        mrp->FontRatio = FFontRatio();
        mrp->BillMode = windowTitle();
        InitMRPForm(*mrp, *proxy, fid, billKey);
    } catch (const std::exception &e) {
        if (!alive)
            return;
        // Told which module's definition failed: a click that opened nothing told nothing.
        const QString caption = MrpModuleCaption(*proxy, fid);
        if (!alive)
            return;
        EndBusy();
        vk::messageBox(BillBuildErrorText(caption, e), vk::CaptionHint, vk::MsgButtons::Ok, vk::MsgIcon::Warning,
                       vk::ModalResult::None, true, this);
        return;
    }
    if (!alive)
        return;
    try {
        if (vk::DataSet *stock = mrp->FindDataSet(QStringLiteral("TC1718"))) {
            QByteArray rows = mrp->RunQueryBill(QStringLiteral("QueryBill:Zelvo0501K,SetFileds:VKI,"), mrp->Cds1());
            mrp->FStockData = rows.isEmpty() && stock->active() ? stock->data() : rows;
        }
        vk::DataSet &tree = *mrp->DetailDataSet(QStringLiteral("Cdss"));
        // The tree is detached while the rows are filled, then shown once.
        mrp->FCdss->setDataSet(nullptr);
        ResetRequirementRows(tree);
        QString sql = MrpDefinitionText(mrp->FindDataSet(QStringLiteral("CDS")), "MRPSQL");
        if (const qsizetype at = sql.indexOf(QStringLiteral(":VKI")); at >= 0)
            sql.replace(at, 4, QuotedSql(billKey));
        if (!sql.trimmed().isEmpty()) {
            const vk::Variant packet = proxy->OpenDataDB(COMPANIES, sql);
            if (!alive)
                return;
            if (!packet.isBytes()) {
                // The statement refused (a bill of material that loops): ask for the server's reason.
                QString reason;
                proxy->ExecSQLError(QStringLiteral("Use ") + BracketName(COMPANIES) + QLatin1Char('\r') + sql, reason);
                throw std::runtime_error(
                    (reason.isEmpty() ? QStringLiteral(u"物料需求计划的SQL没有返回数据") : reason).toStdString());
            }
            vk::DataSet rows;
            rows.setData(packet.toBytes());
            if (rows.active())
                MergeRequirementRows(tree, rows);
        }
        mrp->FCdss->setDataSet(&tree);
        tree.last();
        if (!alive)
            return;
        const vk::ModalResult result = mrp->showModal();
        if (alive && window && result == vk::ModalResult::Ok) {
            BillLock lock(*this);
            SendMrpBatch(*mrp, billKey);
            if (Cdss_[0].active() && Cdss_[0].findField(QStringLiteral("DLVQTY")) &&
                Cdss_[0].findField(QStringLiteral("QTY")))
                for (const vk::Bookmark b : Cdss_[0].allRows()) {
                    Cdss_[0].gotoBookmark(b);
                    Cdss_[0].edit();
                    Cdss_[0]
                        .fieldByName(QStringLiteral("DLVQTY"))
                        .setValue(Cdss_[0].fieldByName(QStringLiteral("QTY")).value());
                    Cdss_[0].post();
                }
        }
    } catch (const std::exception &e) {
        // The MRP SQL refused the bill of material (a loop): told, and the bill stays as it was.
        saveBill = false;
        if (alive)
            vk::messageBox(QString::fromUtf8(e.what()), vk::CaptionError, vk::MsgButtons::Ok, vk::MsgIcon::Warning,
                           vk::ModalResult::None, true, this);
    }
    mrp.reset();
    if (!alive)
        return;
    EndBusy();
    if (!saveBill)
        return;
    QAction *save = Action(QStringLiteral("ActSave"));
    const bool was = save->isEnabled();
    save->setEnabled(true);
    ActSaveExecute();
    if (alive)
        save->setEnabled(was);
}
