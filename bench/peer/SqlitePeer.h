// The peer of the list benchmarks: the SQLite library running the same query on
// the same file, every cell read as text (what the sqlite3 tool prints), without
// the tool's process start. Setup statements (attach, temporary views) run once.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace bench {

class SqlitePeer {
public:
    explicit SqlitePeer(const std::string &file)
    {
        if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw std::runtime_error("sqlite3: cannot open " + file);
    }
    ~SqlitePeer() { sqlite3_close(db_); }
    SqlitePeer(const SqlitePeer &) = delete;
    SqlitePeer &operator=(const SqlitePeer &) = delete;

    void setup(const std::string &statements)
    {
        char *error = nullptr;
        if (sqlite3_exec(db_, statements.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string text = error ? error : "?";
            sqlite3_free(error);
            throw std::runtime_error("sqlite3 setup: " + text);
        }
    }

    // Seconds for one run of the query; rows counts what it returned.
    double run(const std::string &query, long *rows = nullptr)
    {
        const auto start = std::chrono::steady_clock::now();
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db_, query.c_str(), int(query.size()), &stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("sqlite3 query: ") + sqlite3_errmsg(db_));
        long count = 0;
        size_t bytes = 0;
        const int columns = sqlite3_column_count(stmt);
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            ++count;
            for (int c = 0; c < columns; ++c) {
                sqlite3_column_text(stmt, c);
                bytes += size_t(sqlite3_column_bytes(stmt, c));
            }
        }
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE)
            throw std::runtime_error(std::string("sqlite3 step: ") + sqlite3_errmsg(db_));
        sink_ += bytes;
        if (rows)
            *rows = count;
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

private:
    sqlite3 *db_ = nullptr;
    size_t sink_ = 0;
};

} // namespace bench
