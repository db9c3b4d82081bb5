// TableWriter: a delta's rows written through statements resolved once per table and row shape.
#include "tsql/TableWriter.h"
#include "tsql/Convert.h"
#include "tsql/Engine.h"
#include "tsql/StatementClock.h"
#include "tsql/Translator.h"

#include <sqlite3.h>

namespace appserver::tsql {

namespace {

void giveError(SqlError *out, const SqlError &e)
{
    if (out)
        *out = e;
}

// A column in a shape key: its index, and whether its value is null where that changes the text.
void addColumn(QByteArray *shape, int column, bool null = false)
{
    const quint32 v = quint32(column) << 1 | (null ? 1u : 0u);
    shape->append(reinterpret_cast<const char *>(&v), sizeof v);
}

} // namespace

TableWriter::TableWriter(Engine &engine, TableSchema table)
    : engine_(engine)
    , table_(std::move(table))
    , target_(quoteId(table_.schema) + u'.' + quoteId(table_.name))
{}

TableWriter::~TableWriter()
{
    for (const auto &[shape, st] : statements_)
        sqlite3_finalize(st);
}

template <class Make>
const QString &TableWriter::text(const QByteArray &shape, Make make)
{
    auto sql = texts_.constFind(shape);
    if (sql == texts_.constEnd())
        sql = texts_.insert(shape, make());
    return *sql;
}

void TableWriter::addKey(const Cells &key, Bound *bound, QByteArray *shape) const
{
    shape->append('|');
    for (const auto &[column, value] : key) {
        addColumn(shape, column, value.isNull());
        if (!value.isNull())
            bound->emplace_back(&value, column);
    }
}

QString TableWriter::keyWhere(const Cells &key, int first) const
{
    QStringList terms;
    for (const auto &[column, value] : key) {
        const QString col = quoteId(table_.columns[size_t(column)].name);
        if (value.isNull())
            terms << col + QStringLiteral(" IS NULL");
        else
            terms << col + QStringLiteral(" = ?") + QString::number(first++);
    }
    if (terms.isEmpty())
        throw EngineError(50000, QStringLiteral("A key is needed to change rows."), 1);
    return QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND "));
}

qint64 TableWriter::run(const QByteArray &shape, const QString &sql, const Bound &bound)
{
    converted_.resize(bound.size());
    for (size_t i = 0; i < bound.size(); ++i) {
        ConvertError err;
        if (!convertValue(*bound[i].first, SqlType(), table_.columns[size_t(bound[i].second)].type, -1,
                          ConvertMode::Store, &converted_[i], &err))
            throw EngineError(err.number, err.message, 1);
    }
    // Out of the map while it runs: a failed step finalizes it.
    sqlite3_stmt *st = nullptr;
    auto kept = statements_.find(shape);
    if (kept != statements_.end()) {
        st = kept->second;
        statements_.erase(kept);
    } else {
        st = engine_.takeStatement(sql, 1);
    }
    const qint64 n = engine_.runBound(st, converted_, 1);
    statements_.emplace(shape, st);
    return n;
}

qint64 TableWriter::insert(const Cells &values, SqlError *error)
{
    const StatementTimer timer;
    try {
        Bound bound;
        QByteArray shape("I");
        for (const auto &[column, value] : values) {
            if (table_.identity[size_t(column)])
                continue; // the server numbers identity columns
            bound.emplace_back(&value, column);
            addColumn(&shape, column);
        }
        const QString &sql = text(shape, [&]() -> QString {
            QStringList cols, marks;
            for (const auto &[value, column] : bound) {
                cols << quoteId(table_.columns[size_t(column)].name);
                marks << u'?' + QString::number(marks.size() + 1);
            }
            return cols.isEmpty() ? QStringLiteral("INSERT INTO ") + target_ + QStringLiteral(" DEFAULT VALUES")
                                  : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                        .arg(target_, cols.join(u','), marks.join(u','));
        });
        engine_.beginIdentityInsert(table_);
        qint64 n = 0;
        try {
            n = run(shape, sql, bound);
        } catch (...) {
            engine_.identityTarget.clear();
            throw;
        }
        engine_.endIdentityInsert(n);
        return n;
    } catch (const EngineError &e) {
        giveError(error, e);
        return -1;
    }
}

qint64 TableWriter::update(const Cells &set, const Cells &key, SqlError *error)
{
    const StatementTimer timer;
    try {
        Bound bound;
        QByteArray shape("U");
        for (const auto &[column, value] : set) {
            if (table_.identity[size_t(column)])
                continue;
            bound.emplace_back(&value, column);
            addColumn(&shape, column);
        }
        if (bound.empty())
            return 0;
        const size_t sets = bound.size();
        addKey(key, &bound, &shape);
        const QString &sql = text(shape, [&]() -> QString {
            QStringList terms;
            for (size_t i = 0; i < sets; ++i)
                terms << quoteId(table_.columns[size_t(bound[i].second)].name) + QStringLiteral(" = ?") +
                             QString::number(i + 1);
            return QStringLiteral("UPDATE ") + target_ + QStringLiteral(" SET ") + terms.join(u',') +
                   keyWhere(key, int(sets) + 1);
        });
        return run(shape, sql, bound);
    } catch (const EngineError &e) {
        giveError(error, e);
        return -1;
    }
}

qint64 TableWriter::remove(const Cells &key, SqlError *error)
{
    const StatementTimer timer;
    try {
        Bound bound;
        QByteArray shape("D");
        addKey(key, &bound, &shape);
        const QString &sql =
            text(shape, [&]() -> QString { return QStringLiteral("DELETE FROM ") + target_ + keyWhere(key, 1); });
        return run(shape, sql, bound);
    } catch (const EngineError &e) {
        giveError(error, e);
        return -1;
    }
}

} // namespace appserver::tsql
