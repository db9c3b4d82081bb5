// What the SQLite peer needs of the appserver's files: copies the sqlite3 tool can read (the
// appserver's own collations become SQLite's NOCASE and BINARY, which compare the same for the
// benchmarks' queries) and the stored views a query names, as temporary views of the peer's
// connection.
#pragma once

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QString>

namespace bench {

// Copies DEMODATA.db and DEMOSYS.db into dataDir/tool; returns that folder.
inline QString ToolCopies(const QString &dataDir)
{
    const QString folder = QDir(dataDir).filePath(QStringLiteral("tool"));
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    static const QRegularExpression caseless(QStringLiteral("COLLATE TSQL_CI\\b"));
    static const QRegularExpression other(QStringLiteral("COLLATE TSQL_\\w+"));
    for (const char *db : {"DEMODATA.db", "DEMOSYS.db"}) {
        QProcess dump;
        dump.start(QStringLiteral("sqlite3"),
                   {QDir(dataDir).filePath(QString::fromLatin1(db)), QStringLiteral(".dump")});
        dump.waitForFinished(120000);
        QString text = QString::fromUtf8(dump.readAllStandardOutput());
        text.replace(caseless, QStringLiteral("COLLATE NOCASE"));
        text.replace(other, QStringLiteral("COLLATE BINARY"));
        QProcess load;
        load.start(QStringLiteral("sqlite3"), {QDir(folder).filePath(QString::fromLatin1(db))});
        load.write(text.toUtf8());
        load.closeWriteChannel();
        load.waitForFinished(120000);
    }
    return folder;
}

// "create temp view …" for each stored view ("…_V") of the file that the statements name.
inline QString StoredViews(const QString &dataFile, const QString &sql)
{
    QProcess q;
    q.start(QStringLiteral("sqlite3"), {dataFile, QStringLiteral("select name || char(1) || definition || char(2) "
                                                                 "from __tsql_objects where name like '%\\_V' escape "
                                                                 "'\\'")});
    q.waitForFinished(30000);
    QString views;
    for (const QString &row : QString::fromUtf8(q.readAllStandardOutput()).split(QChar(2), Qt::SkipEmptyParts)) {
        const QString name = row.section(QChar(1), 0, 0).trimmed();
        const QString definition = row.section(QChar(1), 1);
        const qsizetype as = definition.indexOf(QStringLiteral(" AS "));
        if (!name.isEmpty() && as > 0 && sql.contains(QLatin1Char(' ') + name + QLatin1Char(' ')))
            views += QStringLiteral("create temp view %1 as %2; ").arg(name, definition.mid(as + 4));
    }
    return views;
}

} // namespace bench
