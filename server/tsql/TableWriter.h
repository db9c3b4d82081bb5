// Row writes to one table for applying deltas. The table's shape and the statements are resolved
// once per writer, not per row, and the session keeps its writers for the next delta of the table:
// each row's values are converted to the column types the way INSERT and UPDATE convert them and
// bound straight to the statement prepared for that row shape.
#pragma once

#include "tsql/CatalogueCache.h"
#include "tsql/ResultSet.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <map>
#include <utility>
#include <vector>

struct sqlite3_stmt;

namespace appserver::tsql {

class Engine;

class TableWriter {
public:
    // Values by column, the column given by its index in the table.
    using Cells = std::vector<std::pair<int, Value>>;

    // Made by Session::tableWriter(); valid while its Session lives.
    TableWriter(Engine &engine, TableSchema table);
    ~TableWriter();
    TableWriter(const TableWriter &) = delete;
    TableWriter &operator=(const TableWriter &) = delete;

    const TableSchema &table() const { return table_; }
    // The column's index in the table, -1 when it has none of that name (case-insensitive).
    int columnIndex(const QString &name) const { return table_.columnIndex(name); }
    bool isIdentity(int column) const { return table_.identity[size_t(column)]; }

    // The rows affected, or -1 with `error` set. Identity columns among the values are left to
    // the server; `key` selects rows by equality (a null value matches NULL).
    qint64 insert(const Cells &values, SqlError *error = nullptr);
    qint64 update(const Cells &set, const Cells &key, SqlError *error = nullptr);
    qint64 remove(const Cells &key, SqlError *error = nullptr);

private:
    // A value to bind and the column whose type it takes.
    using Bound = std::vector<std::pair<const Value *, int>>;
    // The key's non-null values to `bound` and its shape (columns, which are null) to `shape`.
    void addKey(const Cells &key, Bound *bound, QByteArray *shape) const;
    // " WHERE …" of a key of that shape, the parameters numbered on from `first`.
    QString keyWhere(const Cells &key, int first) const;
    // The text of the statement for a row shape, made once.
    template <class Make>
    const QString &text(const QByteArray &shape, Make make);
    // Converts the values to their columns' types and runs the shape's statement.
    qint64 run(const QByteArray &shape, const QString &sql, const Bound &bound);

    Engine &engine_;
    TableSchema table_;
    QString target_; // "schema"."name"
    QHash<QByteArray, QString> texts_;
    std::map<QByteArray, sqlite3_stmt *> statements_; // prepared, idle between rows
    std::vector<Value> converted_;                    // reused between rows
};

} // namespace appserver::tsql
