// The call-text grammar: building, taking apart (with the oddities some calls
// carry), SQL quoting and wire number texts.
#include "protocol/CallText.h"
#include "protocol/SqlQuote.h"

#include <gtest/gtest.h>

TEST(CallText, BuildsNameKeysAndClose)
{
    EXPECT_EQ(CallText("ExecSQLDB").arg("DBNAME", QStringLiteral("ACC_C")).arg("SQLSTR", QByteArray("AB")).text(),
              QByteArray("ExecSQLDB(DBNAME:ACC_C;;SQLSTR:AB;;);"));
    EXPECT_EQ(CallText("GetServerDate").text(), QByteArray("GetServerDate();"));
}

TEST(CallText, KeysAreFoundOnlyAtArgumentBoundaries)
{
    const struct {
        const char *text;
        const char *key;
        const char *value;
    } cases[] = {
        {"OpenDataDB(DBNAME:VK;;SQLSTR:0A;;);", "DBNAME", "VK"},
        {"OpenDataDB(DBNAME:VK;;SQLSTR:0A;;);", "SQLSTR", "0A"},
        // A plain value that spells another key does not count as that key.
        {"CheckRight(UserID:xModID:9;;ModID:0201;;);", "ModID", "0201"},
        // The bill batch's " ;;;;" between arrays.
        {"UpDataBill(DBNAME:C;;ExecType:E1 ;;;;SQLSTR:S1 ;;;;Delta:D1 ;;);", "SQLSTR", "S1 "},
        {"UpDataBill(DBNAME:C;;ExecType:E1 ;;;;SQLSTR:S1 ;;;;Delta:D1 ;;);", "Delta", "D1 "},
        // The parameterised call's ");" inside its arguments.
        {"OpenDataArrany(COMPANIES:C;;SQLSTR:S;;ParamArr:P;;);;;ValueArr:V;;);", "ValueArr", "V"},
        {"OpenDataArrany(COMPANIES:C;;SQLSTR:S;;ParamArr:P;;);;;ValueArr:V;;);", "ParamArr", "P"},
        {"ExecSQLError(SQLSTR:AA;;ErrorStr:;;);", "ErrorStr", ""},
        {"GetVar(SQLSTR:AA;;);", "DBNAME", ""},
    };
    for (const auto &c : cases) {
        ParsedCall call;
        ASSERT_TRUE(ParseCallText(c.text, call)) << c.text;
        EXPECT_EQ(call.value(c.key), QByteArray(c.value)) << c.text << " " << c.key;
    }
    ParsedCall call;
    EXPECT_FALSE(ParseCallText("no call", call));
    ASSERT_TRUE(ParseCallText("GetServerDate();", call));
    EXPECT_EQ(call.name, QByteArray("GetServerDate"));
    EXPECT_TRUE(call.args.isEmpty());
}

TEST(CallText, QuotesAndNumbers)
{
    EXPECT_EQ(QuotedSql(QStringLiteral("O'Brien''s")), QStringLiteral("'O''Brien''''s'"));
    EXPECT_EQ(QuotedSql(QString()), QStringLiteral("''"));
    EXPECT_EQ(FloatText(45123.5), QByteArray("45123.5"));
    double value = 0;
    EXPECT_TRUE(ParseFloatText(" 45123.25 ", value));
    EXPECT_EQ(value, 45123.25);
    EXPECT_FALSE(ParseFloatText("", value));
    EXPECT_FALSE(ParseFloatText("12,5", value));
}
