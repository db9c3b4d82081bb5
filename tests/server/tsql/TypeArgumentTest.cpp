// Type-name arguments of the translated SQL's functions are read from SQLite's auxiliary data or
// a per-thread memo keyed by where their text lies: each call must give the type the text itself
// parses to, whatever text lay there before (statements come and go, and SQLite reuses their
// memory). Several of one call are kept together and must each be their own.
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

// Three type names read together: their types joined by ';'.
void typesOfArguments(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    SqlType types[3];
    typeArgs(ctx, argv, {0, 1, 2}, types);
    const std::string text = typeText(types[0]) + ';' + typeText(types[1]) + ';' + typeText(types[2]);
    sqlite3_result_text(ctx, text.c_str(), int(text.size()), SQLITE_TRANSIENT);
}

std::string parsedText(const std::string &name)
{
    SqlType t;
    SqlType::parse(QString::fromStdString(name), &t);
    return typeText(t);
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
    sqlite3_create_function(db, "types_of", 3, SQLITE_UTF8, nullptr, typesOfArguments, nullptr, nullptr);
    // Statements made and dropped in turn, one and several calls each, some rows each: the texts
    // land where others lay before. Every other call reads three names at once.
    for (int round = 0; round < 200; ++round) {
        std::string sql = "select ";
        std::vector<std::string> expected;
        for (int k = 0; k <= round % 4; ++k) {
            const auto name = [&](int j) { return names[size_t(round * 7 + k * 3 + j * 5) % names.size()]; };
            sql += k ? ", " : "";
            if ((round + k) % 2) {
                sql += "types_of('" + name(0) + "', '" + name(1) + "', '" + name(2) + "')";
                expected.push_back(parsedText(name(0)) + ';' + parsedText(name(1)) + ';' + parsedText(name(2)));
            } else {
                sql += "type_of('" + name(0) + "')";
                expected.push_back(parsedText(name(0)));
            }
        }
        sql += " from (select 1 union all select 2 union all select 3)";
        sqlite3_stmt *st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
        int rows = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            ++rows;
            for (size_t k = 0; k < expected.size(); ++k)
                EXPECT_EQ(reinterpret_cast<const char *>(sqlite3_column_text(st, int(k))), expected[k])
                    << sql << " call " << k;
        }
        EXPECT_EQ(rows, 3) << sql;
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
}

} // namespace appserver::tsql::test
