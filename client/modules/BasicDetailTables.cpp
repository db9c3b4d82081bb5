// The detail tables of a basic-data record, edited in a bill window built from
// the companion module (the module's number followed by "E"): the lines are
// changed there and stored together when the window closes with OK.
#include "modules/BasicExecutor.h"
#include "modules/UChild.h"

#include "bills/BillBuildError.h"
#include "bills/UBill.h"
#include "common/Captions.h"
#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "dataset/Field.h"
#include "engine/BillBuilders.h"
#include "engine/MetadataLookups.h"
#include "forms/MessageBox.h"
#include "serverapi/IKQW.h"
#include "shell/WaitGuard.h"

#include <QAction>

#include <memory>

namespace {

// The changed detail datasets as one batch; false (with the server's error) when it was refused.
bool StoreDetails(TFBILL &bill, TKQW &proxy, const QString &module, QString &error)
{
    vk::VariantList kinds, texts, deltas;
    const std::pair<const char *, const char *> tables[] = {
        {"Cdss3", "FCdss3"}, {"Cdss2", "FCdss2"}, {"Cdss", "FCdss"}};
    for (const auto &[dataSet, type] : tables) {
        vk::DataSet *ds = bill.DetailDataSet(QString::fromLatin1(dataSet));
        if (!ds || !ds->active())
            continue;
        if (ds->state() == vk::DataSetState::Edit || ds->state() == vk::DataSetState::Insert)
            ds->post();
        if (ds->changeCount() == 0)
            continue;
        kinds << vk::Variant(QStringLiteral("UpdateData"));
        texts << vk::Variant(QStringLiteral("select * from ") +
                             GetModuleTableName(proxy, module, QString::fromLatin1(type)) +
                             QStringLiteral(" where FID=-1"));
        deltas << vk::Variant::fromBytes(ds->delta());
    }
    if (kinds.isEmpty())
        return true;
    return proxy.UpDataBillAnswered(AppName == QLatin1String("RILO") ? DBNAME : COMPANIES, vk::Variant::array(kinds),
                                    vk::Variant::array(texts), vk::Variant::array(deltas), error);
}

} // namespace

void BasicDetailTables(TFChild &list, IKQW &proxy, QAction &action)
{
    auto *server = dynamic_cast<TKQW *>(&proxy);
    if (!server) {
        EndBasicRun(list);
        return;
    }
    const TAfterWait after(&list);
    // The lines belong to the companion module's tables: its window loads and stores them.
    const QString companion = list.FModuleID + QLatin1Char('E');
    const QString table = BasicTableName(list, proxy);
    const QString condition = BasicRowCondition(list, proxy);
    if (!after.MayGoOn())
        return;
    if (table.isEmpty() || condition.isEmpty()) {
        EndBasicRun(list);
        return;
    }
    std::unique_ptr<TFBILL> bill(new TFBILL);
    bill->ModuleIdText = companion;
    bill->Proxy = server;
    bill->setWindowTitle(BasicActionCaption(action));
    try {
        bill->Cds1().setData(
            proxy.OpenData(QStringLiteral("select * from ") + table + QStringLiteral(" where ") + condition).toBytes());
        InitBillForm(*bill, companion, *server);
    } catch (const std::exception &e) {
        if (!after.MayGoOn())
            return;
        EndBasicRun(list);
        vk::messageBox(BillBuildErrorText(list.windowTitle(), e), vk::CaptionHint, vk::MsgButtons::Ok,
                       vk::MsgIcon::Warning, vk::ModalResult::None, true, &list);
        return;
    }
    if (!after.MayGoOn())
        return;
    for (const char *name : {"ActRowDel", "ActInsert"}) {
        QAction *line = bill->Action(QString::fromLatin1(name));
        line->setVisible(false);
        line->setEnabled(false);
    }
    const vk::Field *status = bill->Cds1().findField(QStringLiteral("FStatus"));
    if (status && !bill->Cds1().isEmpty() && status->asInteger() > 0)
        bill->Action(QStringLiteral("ActSave"))->setEnabled(false);
    EndBasicRun(list);
    // A refused store keeps the window and the user's lines.
    while (bill->showModal() == vk::ModalResult::Ok) {
        if (!after.MayGoOn())
            return;
        QString error;
        if (StoreDetails(*bill, *server, companion, error)) {
            if (!after.MayGoOn())
                return;
            list.RequeryList();
            break;
        }
        if (!after.MayGoOn())
            return;
        const bool unknown = OutcomeUnknown(error);
        vk::messageBox(unknown ? error
                               : QStringLiteral(u"明细没有保存！") +
                                     (error.isEmpty() ? QString() : QStringLiteral("\r") + error),
                       vk::CaptionHint, vk::MsgButtons::Ok, vk::MsgIcon::Warning, vk::ModalResult::None, true, &list);
        if (unknown)
            break; // stored or not, the lines must not be sent again
    }
    if (!bill->Closed())
        bill->FormClose(vk::ModalResult::Cancel);
}
