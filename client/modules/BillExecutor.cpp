// Opening bills from a standard-bill list: the frame (busy mark, right,
// record-lock test, the bill key condition) and the opener of the bill window.
#include "modules/BillExecutor.h"

#include "modules/UChild.h"

#include "bills/UBill.h"
#include "common/Captions.h"
#include "connection/Delay.h"
#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "dataset/Field.h"
#include "engine/BillBuilders.h"
#include "engine/MetadataLookups.h"
#include "forms/MessageBox.h"
#include "protocol/CallText.h"
#include "serverapi/IKQW.h"
#include "shell/ProxyWait.h"

#include <QAction>
#include <QPointer>

namespace {

constexpr int kNew = 3;
constexpr int kModify = 4;
const QString ZeroGuid = QStringLiteral("{00000000-0000-0000-0000-000000000000}");

QString ActionCaption(const QAction *action)
{
    const QString text = action->text();
    const qsizetype at = text.indexOf(QLatin1Char('('));
    return at < 0 ? text : text.left(at);
}

QString Holder(IKQW &proxy, const QString &sql)
{
    const vk::Variant v = proxy.GetVarDB(COMPANIES, sql);
    return v.isNullOrUnassigned() ? QString() : v.toString().trimmed();
}

// Who holds the bill or one of its detail rows; empty when nobody does.
QString LockHolder(IKQW &proxy, const QString &module, const QString &key)
{
    QString holder = Holder(proxy, QStringLiteral("SELECT FUserID from VKILock WHERE LockVKI=") + QuotedSql(key) +
                                       QStringLiteral(" or VKI=") + QuotedSql(key));
    if (!holder.isEmpty())
        return holder;
    const QStringList tables =
        proxy.GetList(
                 QStringLiteral(
                     "SELECT AA FROM (SELECT DISTINCT CASE WHEN TClassBillEntry.FTableType = 'FCdss' THEN "
                     "TClassBill.FCdss WHEN (FCdss2Enabled=1 and TClassBillEntry.FTableType = 'FCdss2') THEN "
                     "TClassBill.FCdss2 WHEN (FCdss3Enabled=1 and TClassBillEntry.FTableType = 'FCdss3') THEN "
                     "TClassBill.FCdss3 WHEN (FCdss4Enabled=1 and TClassBillEntry.FTableType = 'FCdss4') THEN "
                     "TClassBill.FCdss4 WHEN (FCdss5Enabled=1 and TClassBillEntry.FTableType = 'FCdss5') THEN "
                     "TClassBill.FCdss5 WHEN (FCdss6Enabled=1 and TClassBillEntry.FTableType = 'FCdss6') THEN "
                     "TClassBill.FCdss6 END as AA , TClassBillEntry.FTableType FROM TClassBill INNER JOIN "
                     "TClassBillEntry ON TClassBill.FID = TClassBillEntry.FID where TClassBill.FNumber=") +
                 QuotedSql(module) + QStringLiteral(") as T where not AA is null"))
            .split(QRegularExpression(QStringLiteral("\r\n|\r|\n")), Qt::SkipEmptyParts);
    QString where;
    for (const QString &table : tables)
        where += QStringLiteral(" OR LockVKI in (select VKI from ") + table.trimmed() +
                 QStringLiteral(" where MASVKI=") + QuotedSql(key) + QLatin1Char(')');
    if (where.isEmpty())
        return {};
    return Holder(proxy, QStringLiteral("SELECT FUserID from VKILock where") + where.mid(3));
}

// The WHERE text selecting the list's current bill in its master table.
QString BillKeyCondition(IKQW &proxy, const QString &module, const vk::DataSet &rows)
{
    const QStringList keys =
        proxy.GetList(QStringLiteral(" SELECT CASE WHEN TClassBillEntry.FDataType in "
                                     "('String','ComboBox','DateTime','LookUP','uniqueidentifier') THEN 'String' else "
                                     "TClassBillEntry.FDataType End +' '+TClassBillEntry.FFiled FROM TClassBillEntry "
                                     "INNER JOIN TClassBill ON TClassBillEntry.FID = TClassBill.FID WHERE     "
                                     "(TClassBillEntry.FIsSetFiled = 1) AND (TClassBill.FNumber = N") +
                      QuotedSql(module) + QStringLiteral(") and TClassBillEntry.FTableType='FTableName'"))
            .split(QRegularExpression(QStringLiteral("\r\n|\r|\n")), Qt::SkipEmptyParts);
    QString text;
    for (const QString &line : keys) {
        const QString kind = line.section(QLatin1Char(' '), 0, 0);
        const QString field = line.section(QLatin1Char(' '), 1).trimmed();
        const vk::Field *f = rows.findField(field);
        const QString value = f && !rows.isEmpty() ? f->asString() : QString();
        // Numbers stand bare only when they are numbers; anything else is quoted.
        bool number = false;
        value.toDouble(&number);
        text += QStringLiteral(" and ") + field + QLatin1Char('=') +
                (kind == QLatin1String("String") || !number ? QuotedSql(value) : value);
    }
    return text.isEmpty() ? text : text.mid(4);
}

void Inform(TFChild &list, const QString &text)
{
    vk::messageBox(text, vk::CaptionHint, vk::MsgButtons::Ok, vk::MsgIcon::Information, vk::ModalResult::None, true,
                   &list);
}

// Builds and shows the window; false when the build failed (reported).
void OpenBill(TFChild &list, TFBILL *bill, bool mayModify)
{
    QPointer<TFChild> guard(&list);
    ProxyWait::Hide();
    list.EndBusy();
    const vk::ModalResult result = bill->showModal();
    if (!bill->Closed())
        bill->FormClose(result);
    if (!guard) {
        delete bill;
        return;
    }
    (void)mayModify;
    if (bill->FDataChanged && !list.FAutoRefresh) {
        list.RetakeBusy();
        list.RequeryList();
        list.EndBusy();
    }
    delete bill;
}

} // namespace

bool IsBillOpening(int code)
{
    return code == kNew || code == kModify;
}

void ExecuteBillS(TFChild &list, IKQW &proxy, QAction *action)
{
    Delay(100);
    if (list.BeginBusy())
        return;
    const int code = action->data().toInt();
    const QString right = action->toolTip();
    const QString module = list.FModuleID;
    ProxyWait wait;
    vk::Variant msgs;
    bool mayModify = proxy.CheckRight(VkUser, module, right, msgs);
    if (!mayModify && code != kModify) {
        ProxyWait::Hide();
        list.EndBusy();
        Inform(list, QStringLiteral(u"你没有模块 ") + module + QStringLiteral(u" 的 ") + right + QStringLiteral(u"权限!"));
        return;
    }
    QString key;
    if (code == kModify) {
        if (!list.Cds1.active() || list.Cds1.isEmpty()) {
            ProxyWait::Hide();
            list.EndBusy();
            return;
        }
        if (const vk::Field *vki = list.Cds1.findField(QStringLiteral("VKI"))) {
            key = vki->asString();
            if (mayModify) {
                const QString holder = LockHolder(proxy, module, key);
                if (!holder.isEmpty() && holder != VkUser) {
                    const vk::ModalResult answer = vk::messageBox(
                        QStringLiteral(u"本单据被 ") + holder + QStringLiteral(u" 锁定不能 ") + right +
                            QStringLiteral(u"!\r是否进入浏览模式？"),
                        vk::CaptionHint, vk::MsgButtons::YesNo, vk::MsgIcon::Question, vk::ModalResult::Yes, true, &list);
                    if (answer != vk::ModalResult::Yes) {
                        ProxyWait::Hide();
                        list.EndBusy();
                        return;
                    }
                    mayModify = false;
                } else {
                    const QString insert = QStringLiteral("INSERT INTO VKILock(VKI, LockVKI, FUserID, FModuleID, LockTime)VALUES(") +
                                           QuotedSql(key) + QLatin1Char(',') + QuotedSql(key) + QLatin1Char(',') +
                                           QuotedSql(VkUser) + QLatin1Char(',') + QuotedSql(module) +
                                           QStringLiteral(",getdate())");
                    if (!proxy.ExecSQLDB(COMPANIES, insert)) {
                        // Someone took the lock between the test and the insert: ask about them.
                        const QString now = LockHolder(proxy, module, key);
                        if (!now.isEmpty() && now != VkUser) {
                            const vk::ModalResult answer = vk::messageBox(
                                QStringLiteral(u"本单据被 ") + now + QStringLiteral(u" 锁定不能 ") + right +
                                    QStringLiteral(u"!\r是否进入浏览模式？"),
                                vk::CaptionHint, vk::MsgButtons::YesNo, vk::MsgIcon::Question, vk::ModalResult::Yes,
                                true, &list);
                            if (answer != vk::ModalResult::Yes) {
                                ProxyWait::Hide();
                                list.EndBusy();
                                return;
                            }
                            mayModify = false;
                        }
                    }
                }
            }
        } else {
            key = ZeroGuid;
        }
    }
    const QString condition = list.Cds1.active() ? BillKeyCondition(proxy, module, list.Cds1) : QString();
    if (!ServerProxy) {
        ProxyWait::Hide();
        list.EndBusy();
        return;
    }
    const QString master = GetModuleTableName(*ServerProxy, module, QStringLiteral("FTableName"));
    auto *bill = new TFBILL;
    bill->ModuleIdText = module;
    bill->setWindowTitle(code == kNew ? ActionCaption(action) : ActionCaption(action));
    try {
        if (code == kNew) {
            bill->Cds1().setData(proxy.OpenData(QStringLiteral("select * from ") + master +
                                                QStringLiteral(" where 1=-1")).toBytes());
        } else {
            bill->Cds1().setData(proxy.OpenDataDB(AppName == QLatin1String("RILO") ? DBNAME : COMPANIES,
                                                  QStringLiteral("select * from ") + master +
                                                      QStringLiteral(" where ") + condition)
                                     .toBytes());
            if (const vk::Field *status = bill->Cds1().findField(QStringLiteral("FStatus"));
                status && !bill->Cds1().isEmpty() && status->asInteger() > 0) {
                for (const char *name : {"ActSave", "ActInput", "ActSumtoBill"})
                    bill->Action(QString::fromLatin1(name))->setEnabled(false);
                if (status->asInteger() != 5)
                    bill->Panel3().show();
            }
        }
        if (!mayModify && code == kModify) {
            for (const char *name : {"ActSave", "ActInput", "ActSumtoBill", "ActRowDel", "ActInsert", "ActInputEdit",
                                     "ActPrior", "ActNext", "ActA"})
                bill->Action(QString::fromLatin1(name))->setEnabled(false);
            bill->setWindowTitle(QStringLiteral(u"浏览"));
        }
        InitBillForm(*bill, module);
    } catch (const std::exception &e) {
        // Nothing half-built stays: the window goes, the marks end.
        delete bill;
        ProxyWait::Hide();
        list.EndBusy();
        vk::messageBox(QStringLiteral(u"系统模块") + list.windowTitle() +
                           QStringLiteral(u"配置错误请与系统管理员联系！\r") + QString::fromUtf8(e.what()),
                       vk::CaptionHint, vk::MsgButtons::Ok, vk::MsgIcon::Warning, vk::ModalResult::None, true, &list);
        return;
    }
    if (!mayModify && code == kModify)
        bill->setWindowTitle(QStringLiteral(u"浏览"));
    OpenBill(list, bill, mayModify);
}
