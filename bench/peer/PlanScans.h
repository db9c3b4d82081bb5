// The statements the server had SQLite run that walk a table whole: every connection the process
// opens on the server's folder is traced, each new statement text is planned once on its own
// connection, and the texts whose plan scans a table are printed with their time at the end.
#pragma once

#include <sqlite3.h>

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace bench {

class PlanScans {
public:
    // Set BILL_BENCH_SCANS to trace; before the server opens its files.
    static void Start(const QString &folder)
    {
        if (!qEnvironmentVariableIsSet("BILL_BENCH_SCANS"))
            return;
        self().folder_ = folder.toUtf8();
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&Attach));
    }

    // The scanning statements, the slowest first.
    static void Print()
    {
        if (!qEnvironmentVariableIsSet("BILL_BENCH_SCANS"))
            return;
        PlanScans &s = self();
        QMutexLocker lock(&s.mutex_);
        std::vector<const Seen *> scans;
        for (const Seen &seen : s.seen_)
            if (!seen.scans.isEmpty())
                scans.push_back(&seen);
        std::sort(scans.begin(), scans.end(), [](const Seen *a, const Seen *b) { return a->ns > b->ns; });
        std::printf("%zu statement texts run, %zu scan a table\n", size_t(s.seen_.size()), scans.size());
        for (const Seen *seen : scans)
            std::printf("  %8.2f ms in %5d runs  %s\n      %s\n", seen->ns / 1e6, seen->runs,
                        qPrintable(seen->scans.join(QStringLiteral("; "))), seen->text.left(400).constData());
    }

private:
    struct Seen {
        QByteArray text;
        QStringList scans;
        double ns = 0;
        int runs = 0;
    };

    static PlanScans &self()
    {
        static PlanScans s;
        return s;
    }

    static int Attach(sqlite3 *db, char **, const void *)
    {
        const char *file = sqlite3_db_filename(db, "main");
        if (file && QByteArray(file).startsWith(self().folder_))
            sqlite3_trace_v2(db, SQLITE_TRACE_STMT | SQLITE_TRACE_PROFILE, &Trace, nullptr);
        return SQLITE_OK;
    }

    // A table walked whole: a SCAN of a table (not of a subquery, a view's rows or a constant
    // row), or an index SQLite builds for the one statement.
    static bool Walks(const QByteArray &detail)
    {
        if (detail.contains("AUTOMATIC"))
            return true;
        return detail.startsWith("SCAN ") && !detail.startsWith("SCAN CONSTANT") && !detail.startsWith("SCAN (") &&
               !detail.contains("subquery") && !detail.contains("VIRTUAL TABLE");
    }

    static QStringList Plan(sqlite3 *db, const char *sql)
    {
        QStringList out;
        sqlite3_stmt *st = nullptr;
        const QByteArray eqp = QByteArray("EXPLAIN QUERY PLAN ") + sql;
        if (sqlite3_prepare_v2(db, eqp.constData(), int(eqp.size()), &st, nullptr) != SQLITE_OK)
            return out;
        while (sqlite3_step(st) == SQLITE_ROW) {
            const QByteArray detail(reinterpret_cast<const char *>(sqlite3_column_text(st, 3)));
            if (Walks(detail))
                out << QString::fromUtf8(detail);
        }
        sqlite3_finalize(st);
        return out;
    }

    static int Trace(unsigned type, void *, void *p, void *x)
    {
        thread_local bool planning = false;
        if (planning)
            return 0;
        auto *st = static_cast<sqlite3_stmt *>(p);
        const char *sql = sqlite3_sql(st);
        if (!sql || QByteArray(sql).startsWith("EXPLAIN"))
            return 0;
        PlanScans &s = self();
        const QByteArray text(sql);
        if (type == SQLITE_TRACE_STMT) {
            {
                QMutexLocker lock(&s.mutex_);
                if (s.seen_.contains(text))
                    return 0;
            }
            planning = true;
            const QStringList scans = Plan(sqlite3_db_handle(st), sql);
            planning = false;
            QMutexLocker lock(&s.mutex_);
            s.seen_.insert(text, Seen{text, scans});
        } else if (type == SQLITE_TRACE_PROFILE) {
            QMutexLocker lock(&s.mutex_);
            auto it = s.seen_.find(text);
            if (it != s.seen_.end()) {
                it->ns += double(*static_cast<sqlite3_int64 *>(x));
                ++it->runs;
            }
        }
        return 0;
    }

    QByteArray folder_;
    QMutex mutex_;
    QHash<QByteArray, Seen> seen_;
};

} // namespace bench
