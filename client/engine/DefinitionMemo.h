// Answers of definition statements (a module's key fields, its lookups, its
// rules) kept per server and system database, as the module table names are:
// a save or an audit need not ask them again. Publishing a class forgets
// them. Only answers that came are kept: a failed call is asked again.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>

class DefinitionMemo {
public:
    // The memo of a server's system database, made on first use.
    static std::shared_ptr<DefinitionMemo> Of(const QString &serverAddress, const QString &systemDb);
    // Every server's answers are dropped (a class was published).
    static void ForgetAll();

    // The rows of a statement on a database; nothing when not yet asked.
    std::optional<QList<QStringList>> rows(const QString &database, const QString &sql) const;
    void keepRows(const QString &database, const QString &sql, const QList<QStringList> &rows);
    // A GetList answer ("line\r\n…"); nothing when not yet asked.
    std::optional<QString> list(const QString &sql) const;
    void keepList(const QString &sql, const QString &answer);

private:
    static QString keyOf(const QString &database, const QString &sql) { return database + QLatin1Char('\n') + sql; }
    mutable std::mutex lock_;
    QHash<QString, QList<QStringList>> rows_;
    QHash<QString, QString> lists_;
};
