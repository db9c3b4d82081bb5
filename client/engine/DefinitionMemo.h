// Answers of definition statements (a module's key fields, its lookups, its
// rules) kept on the proxy for its system database, as the module table names
// are: a save or an audit need not ask them again. Publishing a class forgets
// them. Only answers that came are kept: a failed call is asked again.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>

class TKQW;

class DefinitionMemo {
public:
    // The proxy's memo of a system database, made on first use (a memo of
    // another system database is dropped).
    static std::shared_ptr<DefinitionMemo> Of(TKQW &proxy, const QString &systemDb);

    // The rows of a statement on a database; nothing when not yet asked.
    std::optional<QList<QStringList>> rows(const QString &database, const QString &sql) const;
    void keepRows(const QString &database, const QString &sql, const QList<QStringList> &rows);
    // A GetList answer ("line\r\n…"); nothing when not yet asked.
    std::optional<QString> list(const QString &sql) const;
    void keepList(const QString &sql, const QString &answer);

private:
    static QString keyOf(const QString &database, const QString &sql) { return database + QLatin1Char('\n') + sql; }
    QString systemDb_;
    mutable std::mutex lock_;
    QHash<QString, QList<QStringList>> rows_;
    QHash<QString, QString> lists_;
};
