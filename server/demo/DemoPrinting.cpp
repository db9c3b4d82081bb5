// The demo's print templates and company row (see DemoPrinting.h).
#include "demo/DemoPrinting.h"

#include "demo/DemoAccount.h"
#include "definitions/DefRow.h"
#include "tsql/Session.h"
#include "protocol/SqlQuote.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace appserver::demo {

namespace {
// The reports with a template of their own: the "打印" report of the standard bills and the
// stock query (resource: the module number), and the "送货单" of 采购订单 and 销售出库.
struct Template {
    const char *module, *report, *resource;
};
const Template Templates[] = {{"Zelvo0201", "打印", "Zelvo0201"},
                              {"Zelvo0202", "打印", "Zelvo0202"},
                              {"Zelvo0301", "打印", "Zelvo0301"},
                              {"Zelvo0302", "打印", "Zelvo0302"},
                              {"Zelvo0401", "打印", "Zelvo0401"},
                              {"Zelvo0201", "送货单", "Zelvo0201送货单"},
                              // 销售出库's "送货单" starts from the layout of its "打印"
                              {"Zelvo0302", "送货单", "Zelvo0302"}};

bool WriteTemplate(const QDir &store, const Template &t, QString *error)
{
    const QString target =
        store.filePath(QString::fromUtf8(t.module) + QString::fromUtf8(t.report) + QStringLiteral(".rtm"));
    if (QFile::exists(target))
        return true;
    QFile source(QStringLiteral(":/demo/templates/") + QString::fromUtf8(t.resource) + QStringLiteral(".rtm"));
    QSaveFile out(target);
    if (!source.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly) || out.write(source.readAll()) < 0 ||
        !out.commit()) {
        *error = "cannot write the print template " + target;
        return false;
    }
    return true;
}
} // namespace

bool AddDemoPrinting(const QString &dataFolder, const DemoAccount &account, bool companyRow, QString *error)
{
    // The server's file store (calls/CallState.cpp): "files" in the data folder.
    const QDir store(QDir(dataFolder).filePath(QStringLiteral("files")));
    if (!QDir().mkpath(store.path())) {
        *error = "cannot create the file store " + store.path();
        return false;
    }
    for (const Template &t : Templates)
        if (!WriteTemplate(store, t, error))
            return false;
    if (!companyRow)
        return true;
    tsql::Session session(dataFolder, account.companyDatabase);
    const tsql::BatchResult r = session.execute(
        QStringLiteral("UPDATE SYSACC SET LTDName = ") + QuotedSql(account.company) +
            QStringLiteral(
                u", LTDAddr = N'上海市浦东新区演示路88号', LTDTel = N'021-5555 0188', LTDFax = N'021-5555 0189'"),
        account.companyDatabase);
    if (!r.ok)
        *error = "SYSACC: " + r.error.text();
    return r.ok;
}

} // namespace appserver::demo
