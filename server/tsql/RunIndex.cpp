// Statement runner: CREATE INDEX. SQL Server names an index within its table, SQLite within the
// database, so the stored name is "<table>.<index>".
#include "tsql/Translator.h"

#include <QSet>
#include <sqlite3.h>

namespace appserver::tsql {

namespace {

QString storedIndexName(const QString &table, const QString &index)
{
    // For example, table "Orders" and index "IX_Date" give "Orders.IX_Date", so two tables can
    // each have an index of the same name.
    return table + u'.' + index;
}

bool indexExists(sqlite3 *db, const QString &schema, const QString &name)
{
    // Looks in the given schema's sqlite_schema, with the name bound as a parameter. A statement
    // that fails to prepare reports "not found".
    sqlite3_stmt *st = nullptr;
    const QByteArray sql =
        QStringLiteral("SELECT 1 FROM %1.sqlite_schema WHERE type='index' AND name=?1").arg(quoteId(schema)).toUtf8();
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK)
        return false;
    const QByteArray key = name.toUtf8();
    sqlite3_bind_text(st, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
    const bool found = sqlite3_step(st) == SQLITE_ROW;
    sqlite3_finalize(st);
    return found;
}

} // namespace

void Engine::runCreateIndex(const CreateIndexStmt &s)
{
    const TableSchema t = table(s.table, s.line);
    QStringList columns;
    QSet<QString> seen;
    // Each listed column must exist (1911). Duplicates are compared upper-cased in the table's own
    // spelling (1909). DESC is taken from the same position in s.descending.
    for (qsizetype i = 0; i < s.columns.size(); ++i) {
        const int k = t.columnIndex(s.columns[i]);
        if (k < 0)
            throw EngineError(
                1911, QStringLiteral("Column name '%1' does not exist in the target table or view.").arg(s.columns[i]),
                s.line);
        const QString name = t.columns[size_t(k)].name;
        if (seen.contains(name.toUpper()))
            throw EngineError(1909,
                              QStringLiteral("Cannot use duplicate column names in index. Column name '%1' listed more "
                                             "than once.")
                                  .arg(name),
                              s.line);
        seen.insert(name.toUpper());
        columns << quoteId(name) + (s.descending[size_t(i)] ? QStringLiteral(" DESC") : QString());
    }
    const QString stored = storedIndexName(t.name, s.name);
    // The check uses the stored name, but the message quotes the index name as it was written.
    if (indexExists(db, t.schema, stored))
        throw EngineError(1913,
                          QStringLiteral("The operation failed because an index or statistics with name '%1' already "
                                         "exists on table '%2'.")
                              .arg(s.name, t.name),
                          s.line);
    // In SQLite's CREATE INDEX only the index name takes a schema; the table is looked up in that
    // same schema, so it is left unqualified.
    exec(QStringLiteral("CREATE %1INDEX %2.%3 ON %4 (%5)")
             .arg(s.unique ? QStringLiteral("UNIQUE ") : QString(), quoteId(t.schema), quoteId(stored), quoteId(t.name),
                  columns.join(u',')),
         s.line);
}

QStringList Engine::tableIndexes(const TableSchema &t)
{
    QStringList out;
    sqlite3_stmt *st = nullptr;
    // "sql IS NOT NULL" leaves out SQLite's automatic indexes for UNIQUE and PRIMARY KEY, which
    // have no stored text.
    const QByteArray sql = QStringLiteral("SELECT sql FROM %1.sqlite_schema WHERE type='index' AND tbl_name=?1 AND sql "
                                          "IS NOT NULL")
                               .arg(quoteId(t.schema))
                               .toUtf8();
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK)
        return out;
    const QByteArray name = t.name.toUtf8();
    sqlite3_bind_text(st, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(st) == SQLITE_ROW) {
        // SQLite keeps the text without the schema: put it back so the index lands beside its table.
        QString text = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        // The schema goes right after the first "INDEX ". For example, "CREATE UNIQUE INDEX
        // \"T.ix\" ON …" becomes "CREATE UNIQUE INDEX \"main\".\"T.ix\" ON …".
        const qsizetype at = text.indexOf(QLatin1String("INDEX "), 0, Qt::CaseInsensitive);
        if (at >= 0)
            text.insert(at + 6, quoteId(t.schema) + u'.');
        out << text;
    }
    sqlite3_finalize(st);
    return out;
}

} // namespace appserver::tsql
