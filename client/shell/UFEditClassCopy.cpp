// "转到": the current class's saved definition rows copied into another
// account's system database, chosen from the accounts of the login database.
#include "shell/UFEditClass.h"

#include "connection/LoginContext.h"
#include "dataset/Field.h"
#include "definitions/DefRow.h"
#include "engine/ProxyDefinitionServer.h"
#include "serverapi/IKQW.h"
#include "protocol/SqlQuote.h"

#include <QComboBox>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>

void TFEditClass::loadAccounts()
{
    const vk::Variant accounts = proxy_.OpenData(
        QStringLiteral("SELECT VKREP.VKREPNAME, VKDATADESC.NDESC FROM VK.dbo.VKREP VKREP INNER JOIN  VK.dbo.VKDATA "
                       "VKDATA ON VKREP.VKID = VKDATA.REPID INNER JOIN VK.dbo.VKDATADESC VKDATADESC ON VKDATA.VKID = "
                       "VKDATADESC.DATALGID  WHERE (VKREP.VKREPNAME <> ") +
        QuotedSql(DBNAME) + QStringLiteral(")"));
    // The list shows the database and its account's description; the key is the database.
    auto *model = new QStandardItemModel(0, 2, DBLookupComboboxEh1);
    if (accounts.isBytes()) {
        REP.setData(accounts.toBytes());
        for (REP.first(); !REP.eof(); REP.next()) {
            const QString name = REP.fieldByName(QStringLiteral("VKREPNAME")).asString();
            auto *key = new QStandardItem(name);
            key->setData(name, Qt::UserRole);
            model->appendRow({key, new QStandardItem(REP.fieldByName(QStringLiteral("NDESC")).asString())});
        }
    }
    auto *view = new QTableView(DBLookupComboboxEh1);
    view->horizontalHeader()->hide();
    view->verticalHeader()->hide();
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBLookupComboboxEh1->setModel(model);
    DBLookupComboboxEh1->setView(view);
    DBLookupComboboxEh1->setCurrentIndex(-1);
}

void TFEditClass::ToolButton10Click()
{
    const QString target = DBLookupComboboxEh1->currentData(Qt::UserRole).toString();
    if (ClientDataSet1.isEmpty() || target.isEmpty())
        return;
    const QString fid = QString::number(currentFid());
    const QString db = BracketName(target);
    zelvo::defs::ProxyDefinitionServer server(proxy_);
    QVariant present;
    QString error;
    if (!server.Value(DBNAME,
                      QStringLiteral("select FID from ") + db + QStringLiteral(".dbo.DTClassBill where FID=") + fid,
                      &present, &error)) {
        showProblem(QStringLiteral("转到 %1 失败: %2").arg(target, error));
        return;
    }
    // A class of that number is there already: the target keeps its own.
    if (present.isValid() && !present.isNull())
        return;
    // Both rows in one batch: a refused field copy leaves no class row without its fields.
    if (!server.Exec(DBNAME,
                     QStringLiteral("insert into ") + db +
                         QStringLiteral(".dbo.DTClassBill select * from DTClassBill where FID=") + fid +
                         QStringLiteral("\r\ninsert into ") + db +
                         QStringLiteral(".dbo.DTClassBillEntry select * from DTClassBillEntry where FID=") + fid,
                     &error))
        showProblem(QStringLiteral("转到 %1 失败: %2").arg(target, error));
}
