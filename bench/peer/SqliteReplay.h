// A bill action's peer built from what the product sent in a capture run: every read, every
// statement of its batches and every row its batches wrote, run by the SQLite library on tool
// copies of the same files in one transaction. Texts are put in SQLite's words; a row write
// (a batch's packet of changed rows) becomes prepared inserts, updates and deletes, resolved
// once per table and run, as the server's table writer does. A statement SQLite cannot run
// is left out and named, so that a reader sees what the peer does not do.
#pragma once

#include "dataset/Packet.h"
#include "dataset/Variant.h"
#include "peer/CapturingProxy.h"
#include "peer/SqliteStatements.h"

#include <sqlite3.h>

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QStringList>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <stdexcept>
#include <vector>

namespace bench {

class SqliteReplay {
public:
    // A step of the replay: a statement, or the changed rows of one table.
    struct Step {
        QString sql;   // empty for rows
        QString table; // rows only
        QStringList fields;
        QList<vk::DeltaChange> changes;
    };
    using Rekey = std::function<QString(const QString &)>;

    // folder holds the tool copies DEMODATA.db and DEMOSYS.db.
    explicit SqliteReplay(const QString &folder)
    {
        if (sqlite3_open_v2(QDir(folder).filePath(QStringLiteral("DEMODATA.db")).toUtf8().constData(), &db_,
                            SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw std::runtime_error("sqlite3: cannot open the copy");
        exec(QStringLiteral("attach '%1' as DEMOSYS").arg(QDir(folder).filePath(QStringLiteral("DEMOSYS.db"))));
        // The appserver keeps its files so; the copies too, so that a commit costs the same on both sides.
        exec(QStringLiteral("PRAGMA main.journal_mode=WAL; PRAGMA main.synchronous=NORMAL; "
                            "PRAGMA DEMOSYS.journal_mode=WAL; PRAGMA DEMOSYS.synchronous=NORMAL"));
    }
    ~SqliteReplay() { sqlite3_close(db_); }
    SqliteReplay(const SqliteReplay &) = delete;
    SqliteReplay &operator=(const SqliteReplay &) = delete;

    // The steps of a capture, every text and string value passed through rekey (the peer's own
    // keys); untimed. Calls that are not statements (a bill number, a right) have no step.
    std::vector<Step> steps(const std::vector<CapturingProxy::Sent> &sent, const Rekey &rekey) const
    {
        std::vector<Step> out;
        for (const CapturingProxy::Sent &s : sent) {
            if (s.kind == QLatin1String("UpDataBill UpdateData")) {
                if (s.delta.isEmpty())
                    continue;
                const vk::Packet delta = vk::readPacket(s.delta);
                Step rows;
                rows.table = TableOf(s.text);
                for (const vk::FieldDef &f : delta.fields)
                    rows.fields << f.name;
                rows.changes = vk::deltaChanges(delta);
                for (vk::DeltaChange &c : rows.changes) {
                    for (vk::Variant &v : c.newValues)
                        if (v.isString())
                            v = vk::Variant(rekey(v.toString()));
                    for (vk::Variant &v : c.oldValues)
                        if (v.isString())
                            v = vk::Variant(rekey(v.toString()));
                }
                out.push_back(std::move(rows));
            } else if (s.kind != QLatin1String("GetBillNo")) {
                for (const QString &one : SqliteStatements(rekey(s.text)))
                    out.push_back({one, {}, {}, {}});
            }
        }
        return out;
    }

    // Leaves out (and names on standard error) the statements SQLite cannot run, tried in a
    // transaction that is rolled back.
    std::vector<Step> runnable(std::vector<Step> all, const char *what)
    {
        std::vector<Step> out;
        exec(QStringLiteral("begin"));
        for (Step &s : all) {
            QString error;
            if (s.sql.isEmpty() ? writeRows(s, &error) : exec(s.sql, &error))
                out.push_back(std::move(s));
            else
                std::fprintf(
                    stderr, "sqlite3 leaves out of the %s: %s (%s)\n", what,
                    qPrintable((s.sql.isEmpty() ? QStringLiteral("rows of ") + s.table : s.sql).simplified().left(160)),
                    qPrintable(error));
        }
        exec(QStringLiteral("rollback"));
        return out;
    }

    // The steps without the statements SQLite cannot even prepare, found without running any:
    // a run before the timed one would warm the peer's pages. Untimed; runnable() names them.
    std::vector<Step> preparable(std::vector<Step> all)
    {
        std::vector<Step> out;
        for (Step &s : all) {
            if (!s.sql.isEmpty()) {
                sqlite3_stmt *stmt = nullptr;
                const QByteArray text = s.sql.toUtf8();
                const bool ok =
                    sqlite3_prepare_v2(db_, text.constData(), int(text.size()), &stmt, nullptr) == SQLITE_OK;
                sqlite3_finalize(stmt);
                if (!ok)
                    continue;
            }
            out.push_back(std::move(s));
        }
        return out;
    }

    // Seconds for the steps in one committed transaction.
    double run(const std::vector<Step> &steps)
    {
        const auto start = std::chrono::steady_clock::now();
        exec(QStringLiteral("begin"));
        for (const Step &s : steps) {
            QString error;
            if (!(s.sql.isEmpty() ? writeRows(s, &error) : exec(s.sql, &error))) {
                exec(QStringLiteral("rollback"));
                throw std::runtime_error("sqlite3 replay: " + error.toStdString());
            }
        }
        exec(QStringLiteral("commit"));
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    // Each step's own time, in a transaction that is rolled back.
    void printTimes(const std::vector<Step> &steps)
    {
        exec(QStringLiteral("begin"));
        for (const Step &s : steps) {
            const auto start = std::chrono::steady_clock::now();
            QString error;
            const bool ok = s.sql.isEmpty() ? writeRows(s, &error) : exec(s.sql, &error);
            std::printf("  sqlite3 %6.2f ms%s: %s\n",
                        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(),
                        ok ? "" : qPrintable(QStringLiteral(" (") + error + QLatin1Char(')')),
                        qPrintable((s.sql.isEmpty() ? QStringLiteral("%1 rows of %2").arg(s.changes.size()).arg(s.table)
                                                    : s.sql)
                                       .simplified()
                                       .left(110)));
        }
        exec(QStringLiteral("rollback"));
    }

    // The first cell of a query's answer as text ("" when none).
    QString value(const QString &query)
    {
        sqlite3_stmt *stmt = nullptr;
        QString out;
        if (sqlite3_prepare_v2(db_, query.toUtf8().constData(), -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            out = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
        return out;
    }

    // Every statement of the text, each read to its end.
    bool exec(const QString &text, QString *error = nullptr)
    {
        const QByteArray utf8 = text.toUtf8();
        const char *tail = utf8.constData();
        while (tail && *tail) {
            sqlite3_stmt *stmt = nullptr;
            if (sqlite3_prepare_v2(db_, tail, -1, &stmt, &tail) != SQLITE_OK)
                return fail(error);
            if (!stmt)
                continue;
            const bool done = stepAll(stmt);
            sqlite3_finalize(stmt);
            if (!done)
                return fail(error);
        }
        return true;
    }

private:
    static QString TableOf(const QString &select)
    {
        static const QRegularExpression from(QStringLiteral("(?i)\\bfrom\\s+(?:\\[?\\w+\\]?\\.dbo\\.)?\\[?(\\w+)\\]?"));
        return from.match(select).captured(1);
    }

    bool fail(QString *error) const
    {
        if (error)
            *error = QString::fromUtf8(sqlite3_errmsg(db_));
        return false;
    }

    bool stepAll(sqlite3_stmt *stmt)
    {
        const int columns = sqlite3_column_count(stmt);
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            for (int c = 0; c < columns; ++c)
                sink_ += size_t(sqlite3_column_bytes(stmt, c)) + (sqlite3_column_text(stmt, c) ? 1 : 0);
        return rc == SQLITE_DONE;
    }

    void bind(sqlite3_stmt *stmt, int at, const vk::Variant &v, int scale)
    {
        if (scale >= 0 && v.isNumeric()) {
            sqlite3_bind_int64(stmt, at, std::llround(v.toDouble() * std::pow(10.0, scale)));
            return;
        }
        switch (v.type()) {
        case vk::VariantType::Unassigned:
        case vk::VariantType::Null: sqlite3_bind_null(stmt, at); break;
        case vk::VariantType::Bool:
        case vk::VariantType::Int: sqlite3_bind_int64(stmt, at, v.toInt64()); break;
        case vk::VariantType::Double:
        case vk::VariantType::Currency:
        case vk::VariantType::Bcd: sqlite3_bind_double(stmt, at, v.toDouble()); break;
        case vk::VariantType::DateTime: {
            const QByteArray text = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")).toUtf8();
            sqlite3_bind_text(stmt, at, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            break;
        }
        case vk::VariantType::Bytes: {
            const QByteArray bytes = v.toBytes();
            sqlite3_bind_blob(stmt, at, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray text = v.toString().toUtf8();
            sqlite3_bind_text(stmt, at, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
        }
    }

    // The server keeps an exact number (decimal, money) as its value times 10^scale; -1 for others.
    static int ScaleOf(const QString &type)
    {
        static const QRegularExpression decimal(
            QStringLiteral("(?i)^(?:decimal|numeric)\\s*\\(\\s*(\\d+)\\s*,\\s*(\\d+)\\s*\\)"));
        static const QRegularExpression money(QStringLiteral("(?i)^(?:small)?money\\b"));
        if (const auto m = decimal.match(type); m.hasMatch() && m.captured(1).toInt() <= 18)
            return m.captured(2).toInt();
        return money.match(type).hasMatch() ? 4 : -1;
    }

    // The table's columns with their scales, and its key (VKI when it declares none).
    void shape(const QString &table, QStringList &columns, QList<int> &scales, QStringList &key)
    {
        sqlite3_stmt *stmt = nullptr;
        const QByteArray q = ("PRAGMA table_info(" + table + ")").toUtf8();
        sqlite3_prepare_v2(db_, q.constData(), -1, &stmt, nullptr);
        while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
            const QString name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1)));
            columns << name;
            scales << ScaleOf(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 2))));
            if (sqlite3_column_int(stmt, 5) > 0)
                key << name;
        }
        sqlite3_finalize(stmt);
        if (key.isEmpty() && columns.contains(QStringLiteral("VKI"), Qt::CaseInsensitive))
            key << QStringLiteral("VKI");
    }

    // The changed rows through statements prepared once for this write.
    bool writeRows(const Step &s, QString *error)
    {
        QStringList columns, key;
        QList<int> scales;
        shape(s.table, columns, scales, key);
        const auto scaleOf = [&](const QString &name) {
            const qsizetype at = columns.indexOf(name, Qt::CaseInsensitive);
            return at < 0 ? -1 : scales[at];
        };
        std::vector<int> keyFields;
        for (const QString &k : key)
            keyFields.push_back(int(s.fields.indexOf(k)));
        std::map<QString, sqlite3_stmt *> prepared;
        const auto statement = [&](const QString &sql) -> sqlite3_stmt * {
            auto &slot = prepared[sql];
            if (!slot)
                sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &slot, nullptr);
            return slot;
        };
        bool ok = true;
        for (const vk::DeltaChange &c : s.changes) {
            QStringList names;
            std::vector<vk::Variant> values;
            std::vector<int> valueScales;
            for (qsizetype f = 0; f < s.fields.size(); ++f) {
                if (!columns.contains(s.fields[f], Qt::CaseInsensitive))
                    continue;
                const bool take =
                    c.kind == vk::RowState::Inserted ? !c.newValues.value(f).isNullOrUnassigned() : c.isChanged(int(f));
                if (take && c.kind != vk::RowState::Deleted) {
                    names << s.fields[f];
                    values.push_back(c.newValues.value(f));
                    valueScales.push_back(scaleOf(s.fields[f]));
                }
            }
            QString sql;
            if (c.kind == vk::RowState::Inserted) {
                sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                          .arg(s.table, names.join(QStringLiteral(", ")),
                               QStringList(names.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
            } else {
                if (c.kind == vk::RowState::Modified && names.isEmpty())
                    continue;
                QStringList where;
                for (const QString &k : key)
                    where << k + QStringLiteral(" = ?");
                for (qsizetype k = 0; k < key.size(); ++k) {
                    values.push_back(keyFields[size_t(k)] >= 0 ? c.oldValues.value(keyFields[size_t(k)])
                                                               : vk::Variant());
                    valueScales.push_back(scaleOf(key[k]));
                }
                sql = c.kind == vk::RowState::Modified
                          ? QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                                .arg(s.table, names.join(QStringLiteral(" = ?, ")) + QStringLiteral(" = ?"),
                                     where.join(QStringLiteral(" AND ")))
                          : QStringLiteral("DELETE FROM %1 WHERE %2").arg(s.table, where.join(QStringLiteral(" AND ")));
            }
            sqlite3_stmt *stmt = statement(sql);
            if (!stmt) {
                ok = fail(error);
                break;
            }
            for (size_t i = 0; i < values.size(); ++i)
                bind(stmt, int(i) + 1, values[i], valueScales[i]);
            const bool done = stepAll(stmt);
            sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
            if (!done) {
                ok = fail(error);
                break;
            }
        }
        for (auto &[sql, stmt] : prepared)
            sqlite3_finalize(stmt);
        return ok;
    }

    sqlite3 *db_ = nullptr;
    size_t sink_ = 0;
};

} // namespace bench
