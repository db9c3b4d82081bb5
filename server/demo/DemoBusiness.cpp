// Adding the demo business through the definition and publishing code.
#include "demo/DemoBusiness.h"

#include "demo/DemoAccount.h"
#include "demo/SessionDefinitionServer.h"
#include "definitions/ClassPublisher.h"
#include "definitions/DefRow.h"
#include "protocol/SqlQuote.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

namespace appserver::demo {
namespace {

// The user the sample bills are entered as.
const QString SampleUser = QStringLiteral("AD");

bool ReadData(const QString &name, const DemoAccount &a, QString *text, QString *error)
{
    QFile file(QStringLiteral(":/demo/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = "cannot read the demo data file " + name;
        return false;
    }
    *text = QString::fromUtf8(file.readAll());
    text->replace(QStringLiteral("{SYS}"), BracketName(a.systemDatabase));
    text->replace(QStringLiteral("{CO}"), BracketName(a.companyDatabase));
    return true;
}

bool Run(tsql::Session &session, const QString &database, const QString &batch, const QString &what, QString *error)
{
    const tsql::BatchResult r = session.execute(batch, database);
    if (!r.ok)
        *error = what + ": " + r.error.text();
    return r.ok;
}

// Batches of a data file, split at lines that hold "GO" alone.
QStringList Batches(const QString &text)
{
    static const QRegularExpression go(QStringLiteral("^\\s*GO\\s*$"), QRegularExpression::MultilineOption);
    QStringList out;
    for (const QString &b : text.split(go))
        if (!b.trimmed().isEmpty())
            out << b;
    return out;
}

// Each {GetBillNo:module} becomes a number issued by the procedure, quoted, and released at
// once as a saved bill releases it.
bool IssueNumbers(tsql::Session &session, const DemoAccount &a, QString *batch, QString *error)
{
    static const QRegularExpression mark(QStringLiteral("\\{GetBillNo:([A-Za-z0-9]+)\\}"));
    for (int guard = 0; guard < 64; ++guard) {
        const QRegularExpressionMatch m = mark.match(*batch);
        if (!m.hasMatch())
            return true;
        const tsql::BatchResult r = session.execute(
            BracketName(a.companyDatabase) + QStringLiteral(".[dbo].[GetBillNo] ") + QuotedSql(a.systemDatabase) +
                QLatin1Char(',') + QuotedSql(m.captured(1)) + QLatin1Char(',') + QuotedSql(SampleUser),
            a.companyDatabase);
        if (!r.ok || r.resultSets.empty() || r.resultSets.front().rows.empty() ||
            r.resultSets.front().rows.front().front().toString().isEmpty()) {
            *error = "no bill number for " + m.captured(1) + (r.ok ? QString() : ": " + r.error.text());
            return false;
        }
        batch->replace(m.capturedStart(), m.capturedLength(),
                       QuotedSql(r.resultSets.front().rows.front().front().toString()));
        // Released as a new bill's save releases it: the next mark of the same batch, whose bill
        // is not stored yet, would otherwise be handed the same reserved number.
        if (!Run(session, a.companyDatabase,
                 QStringLiteral("Delete from t_UserBillNO where FModuleID=") + QuotedSql(m.captured(1)) +
                     QStringLiteral(" and FUserID=") + QuotedSql(SampleUser),
                 QStringLiteral("releasing a sample bill number"), error))
            return false;
    }
    *error = QStringLiteral("too many bill numbers in one sample batch");
    return false;
}

bool Publish(tsql::Session &session, const DemoAccount &a, BusinessReport *report, QString *error)
{
    SessionDefinitionServer server(session);
    zelvo::defs::ClassPublisher publisher(server, a.systemDatabase, a.companyDatabase);
    zelvo::defs::DefRows classes;
    if (!server.Rows(a.systemDatabase,
                     QStringLiteral("select FID, FNumber, FName, FBillType from DTClassBill order by FID"), &classes,
                     error))
        return false;
    publisher.CreateModuleRows(classes);
    QString modules;
    if (!publisher.Refusals().isEmpty() || !ReadData(QStringLiteral("modules.sql"), a, &modules, error) ||
        !Run(session, a.systemDatabase, modules, QStringLiteral("modules.sql"), error)) {
        if (error->isEmpty())
            *error = publisher.Summary();
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    publisher.EnsureSystemTables(a.companyDatabase);
    for (const zelvo::defs::DefRow &c : classes) {
        const int fid = c.integer(QStringLiteral("FID"));
        zelvo::defs::ClassTexts texts;
        if (!publisher.Compile(fid, &texts) || !publisher.StoreTexts(fid, texts))
            break;
    }
    for (const zelvo::defs::DefRow &c : classes)
        publisher.PublishClass(c.integer(QStringLiteral("FID")));
    QString reports;
    if (!ReadData(QStringLiteral("reports.sql"), a, &reports, error) ||
        !Run(session, a.systemDatabase, reports, QStringLiteral("reports.sql"), error))
        return false;
    report->publishMs = timer.elapsed();
    report->classes = static_cast<int>(classes.size());
    report->refusals = publisher.Summary();
    if (!publisher.Refusals().isEmpty()) {
        *error = "publishing the demo classes was refused:\n" + report->refusals;
        return false;
    }
    return true;
}

} // namespace

bool AddDemoBusiness(const QString &dataFolder, const DemoAccount &account, BusinessReport *report, QString *error)
{
    *report = {};
    QElapsedTimer total;
    total.start();
    tsql::Session session(dataFolder, account.systemDatabase);
    if (session.tableInfo(BracketName(account.systemDatabase) + QStringLiteral(".dbo.DTClassBill")))
        return true;
    QString schema, definitions, rights, samples;
    if (!ReadData(QStringLiteral("system-schema.sql"), account, &schema, error) ||
        !ReadData(QStringLiteral("definitions.sql"), account, &definitions, error) ||
        !ReadData(QStringLiteral("rights.sql"), account, &rights, error) ||
        !ReadData(QStringLiteral("samples.sql"), account, &samples, error))
        return false;
    // A company database that holds the business already (its system database was
    // made again) keeps its rights and rows; publishing then finds its tables.
    const bool freshCompany =
        !session.tableInfo(BracketName(account.companyDatabase) + QStringLiteral(".dbo.t_BillNO"));
    if (!Run(session, account.systemDatabase, schema, QStringLiteral("system-schema.sql"), error) ||
        !Run(session, account.systemDatabase, definitions, QStringLiteral("definitions.sql"), error) ||
        !Publish(session, account, report, error))
        return false;
    report->added = true;
    if (!freshCompany) {
        report->totalMs = total.elapsed();
        return true;
    }
    if (!Run(session, account.companyDatabase, rights, QStringLiteral("rights.sql"), error))
        return false;
    int n = 0;
    for (QString batch : Batches(samples)) {
        ++n;
        if (!IssueNumbers(session, account, &batch, error) ||
            !Run(session, account.companyDatabase, batch, QStringLiteral("samples.sql batch %1").arg(n), error))
            return false;
    }
    report->added = true;
    report->totalMs = total.elapsed();
    return true;
}

} // namespace appserver::demo
