// Reloading the open bill by its key fields, from the live tables or from the
// history tables ("…Version", one more key column FVersion) of a changed bill.
#include "bills/BillVersionLoad.h"

#include "bills/TFindVersion.h"
#include "common/Captions.h"
#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "engine/BillForm.h"
#include "engine/BillKeyCondition.h"
#include "engine/MetadataLookups.h"
#include "forms/MessageBox.h"
#include "protocol/SqlQuote.h"

#include <QComboBox>
#include <QPointer>

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

const char *const DetailNamesDeepestFirst[6] = {"Cdss6", "Cdss5", "Cdss4", "Cdss3", "Cdss2", "Cdss"};

// The key field of a dataset's rows: "VKI" at the top, else the index field
// at the position its master's key field takes among the link's master fields.
QString LinkKeyField(const vk::DataSet &ds, int depth = 0)
{
    const vk::DataSet *master = ds.masterSource();
    if (!master || depth > 6)
        return QStringLiteral("VKI");
    const QString masterKey = LinkKeyField(*master, depth + 1);
    const QStringList masterFields = ds.masterFields().split(QLatin1Char(';'));
    const QStringList indexFields = ds.indexFieldNames().split(QLatin1Char(';'));
    for (qsizetype i = 0; i < masterFields.size() && i < indexFields.size(); ++i)
        if (masterFields.at(i).trimmed().compare(masterKey, Qt::CaseInsensitive) == 0)
            return indexFields.at(i).trimmed();
    return QStringLiteral("VKI");
}

void SayNoKeyFields(BillForm &bill)
{
    vk::messageBox(QStringLiteral(u"本单据没有关键字段,不能查询!"), vk::CaptionHint, vk::MsgButtons::Ok,
                   vk::MsgIcon::Warning, vk::ModalResult::None, true, &bill.Window());
}

// Loads every open dataset, details first, from its table + suffix under the
// condition. Every table is read before any dataset changes, so a read that
// fails (it throws) leaves the window showing what it showed; a packet that
// will not load puts back the datasets already loaded. False when the window
// went during a server wait.
bool LoadOpenDataSets(const QString &moduleNumber, BillForm &bill, TKQW &proxy, const QString &condition,
                      const QString &suffix)
{
    const QPointer<QWidget> alive(&bill.Window());
    struct Load {
        QString dataSet, type, where;
        QByteArray rows;
    };
    std::vector<Load> loads;
    for (const char *name : DetailNamesDeepestFirst) {
        const QString dataSet = QString::fromLatin1(name);
        const vk::DataSet *ds = bill.DetailDataSet(dataSet);
        if (ds && ds->active())
            loads.push_back({dataSet, QStringLiteral("F") + dataSet, DetailKeyCondition(bill, dataSet, condition), {}});
    }
    if (bill.Cds1().active())
        loads.push_back({QStringLiteral("Cds1"), QStringLiteral("FTableName"), condition, {}});
    for (Load &load : loads) {
        const QString table = GetModuleTableName(proxy, moduleNumber, load.type);
        if (!alive)
            return false;
        const vk::Variant rows =
            proxy.OpenData(QStringLiteral("select * from ") + table + suffix + QStringLiteral(" where ") + load.where);
        if (!alive)
            return false;
        if (table.isEmpty() || !rows.isBytes())
            throw std::runtime_error(QStringLiteral(u"读取单据数据不成功,单据保持原样!").toStdString());
        load.rows = rows.toBytes();
    }
    std::vector<std::pair<vk::DataSet *, QByteArray>> shown;
    try {
        for (const Load &load : loads) {
            vk::DataSet *ds = bill.FindDataSet(load.dataSet);
            if (!ds)
                continue;
            shown.emplace_back(ds, ds->data());
            ds->setData(load.rows);
        }
    } catch (...) {
        for (auto it = shown.rbegin(); it != shown.rend(); ++it)
            it->first->setData(it->second);
        throw;
    }
    return true;
}

} // namespace

QString DetailKeyCondition(BillForm &bill, const QString &dataSetName, const QString &keyCondition)
{
    if (!keyCondition.startsWith(QLatin1String("VKI")))
        return keyCondition;
    const vk::DataSet *ds = bill.DetailDataSet(dataSetName);
    const QString link = ds ? LinkKeyField(*ds) : QStringLiteral("VKI");
    return link.left(std::max<qsizetype>(link.size() - 3, 0)) + keyCondition;
}

bool ReloadBillByKeys(const QString &moduleNumber, BillForm &bill, TKQW &proxy)
{
    const QPointer<QWidget> alive(&bill.Window());
    const QString condition = BillKeyCondition(proxy, moduleNumber, bill.Cds1(), &bill.Window(), KeyFields::AskedAgain);
    if (!alive)
        return false;
    if (condition.isEmpty()) {
        SayNoKeyFields(bill);
        return false;
    }
    return LoadOpenDataSets(moduleNumber, bill, proxy, condition, QString()) && alive;
}

bool LoadBillVersion(const QString &moduleNumber, BillForm &bill, TKQW &proxy)
{
    const QPointer<QWidget> alive(&bill.Window());
    QString condition = BillKeyCondition(proxy, moduleNumber, bill.Cds1(), &bill.Window(), KeyFields::AskedAgain);
    if (!alive)
        return false;
    if (condition.isEmpty()) {
        SayNoKeyFields(bill);
        return false;
    }
    const QString master = GetModuleTableName(proxy, moduleNumber, QStringLiteral("FTableName"));
    vk::DataSet versions;
    versions.setData(proxy
                         .OpenDataDB(COMPANIES, QStringLiteral("SELECT FVersion FROM ") + master +
                                                    QStringLiteral("Version WHERE ") + condition +
                                                    QStringLiteral(" ORDER BY FVersion"))
                         .toBytes());
    if (!alive)
        return false;
    // Owned by the application: the bill window may go while the pick is open.
    auto dialog = std::make_unique<TFindVersion>();
    if (versions.active())
        for (versions.first(); !versions.eof(); versions.next())
            dialog->ComboBox1->addItem(versions.field(0).asString());
    if (dialog->ComboBox1->count() == 0) {
        dialog.reset();
        vk::messageBox(QStringLiteral(u"本单据没有变更记录!"), vk::CaptionHint, vk::MsgButtons::Ok,
                       vk::MsgIcon::Warning, vk::ModalResult::None, true, &bill.Window());
        return false;
    }
    // The newest version comes first to hand.
    dialog->ComboBox1->setCurrentIndex(dialog->ComboBox1->count() - 1);
    const vk::ModalResult result = dialog->showModal();
    const QString chosen = dialog->ComboBox1->currentText();
    dialog.reset();
    if (!alive || result != vk::ModalResult::Ok)
        return false;
    condition += QStringLiteral(" and FVersion=") + QuotedSql(chosen);
    return LoadOpenDataSets(moduleNumber, bill, proxy, condition, QStringLiteral("Version")) && alive;
}
