// Copies of appserver's database files that plain SQLite can write: the
// sqlite3 tool cannot load the server's own collations, so the copies' columns
// compare without case by NOCASE and with case by BINARY, which means the same
// for the statements the benchmarks run.
#pragma once

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace bench {

inline QString ToolCopies(const QString &dataDir, const QStringList &databases)
{
    const QString folder = QDir(dataDir).filePath(QStringLiteral("tool"));
    QDir().mkpath(folder);
    static const QRegularExpression caseless(QStringLiteral("COLLATE TSQL_CI\\b"));
    static const QRegularExpression other(QStringLiteral("COLLATE TSQL_\\w+"));
    for (const QString &db : databases) {
        QProcess dump;
        dump.start(QStringLiteral("sqlite3"),
                   {QDir(dataDir).filePath(db + QStringLiteral(".db")), QStringLiteral(".dump")});
        dump.waitForFinished(120000);
        QString text = QString::fromUtf8(dump.readAllStandardOutput());
        text.replace(caseless, QStringLiteral("COLLATE NOCASE"));
        text.replace(other, QStringLiteral("COLLATE BINARY"));
        QProcess load;
        load.start(QStringLiteral("sqlite3"), {QDir(folder).filePath(db + QStringLiteral(".db"))});
        load.write(text.toUtf8());
        load.closeWriteChannel();
        load.waitForFinished(120000);
    }
    return folder;
}

} // namespace bench
