// Type-name arguments of the translated SQL's functions are read from SQLite's auxiliary data or
// a per-thread memo keyed by where their text lies: each call must give the type the text itself
// parses to, whatever text lay there before (statements come and go, and SQLite reuses their
// memory).
#include "tsql/SqlFunctionsImpl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace appserver::tsql::test {

namespace {

std::string typeText(const SqlType &t)
{
    return std::to_string(int(t.kind)) + '|' + std::to_string(t.size) + '|' + std::to_string(t.precision) + '|' +
           std::to_string(t.scale) + '|' + (t.fixed ? "fixed" : "");
}

void typeOfArgument(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const std::string text = typeText(typeArg(ctx, argv, 0));
    sqlite3_result_text(ctx, text.c_str(), int(text.size()), SQLITE_TRANSIENT);
}

} // namespace

TEST(TypeArgument, EveryCallGivesTheTypeItsTextParsesTo)
{
    const std::vector<std::string> names = {"int",
                                            "decimal(18,2)",
                                            "decimal(38,10)",
                                            "varchar(38)",
                                            "nvarchar(30)",
                                            "nvarchar(max)",
                                            "varchar(-1)",
                                            "char(6)",
                                            "uniqueidentifier",
                                            "datetime",
                                            "[Decimal](9,1)",
                                            "bit",
                                            "no such type",
                                            "",
                                            "a type name longer than the memo keeps"};
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    sqlite3_create_function(db, "type_of", 1, SQLITE_UTF8, nullptr, typeOfArgument, nullptr, nullptr);
    // Statements made and dropped in turn, one and several arguments each, some rows each: the
    // texts land where others lay before.
    for (int round = 0; round < 200; ++round) {
        std::string sql = "select ";
        std::vector<std::string> asked;
        for (int k = 0; k <= round % 4; ++k) {
            asked.push_back(names[size_t(round * 7 + k * 3) % names.size()]);
            sql += (k ? ", type_of('" : "type_of('") + asked.back() + "')";
        }
        sql += " from (select 1 union all select 2 union all select 3)";
        sqlite3_stmt *st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
        int rows = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            ++rows;
            for (size_t k = 0; k < asked.size(); ++k) {
                SqlType expected;
                SqlType::parse(QString::fromStdString(asked[k]), &expected);
                EXPECT_EQ(reinterpret_cast<const char *>(sqlite3_column_text(st, int(k))), typeText(expected))
                    << sql << " argument " << k;
            }
        }
        EXPECT_EQ(rows, 3) << sql;
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
}

} // namespace appserver::tsql::test
