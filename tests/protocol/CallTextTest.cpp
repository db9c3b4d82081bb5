// The call-text grammar: building, taking apart (with the oddities some calls
// carry), SQL quoting and wire number texts.
#include "protocol/CallText.h"
#include "protocol/SqlQuote.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <vector>

TEST(CallText, BuildsNameKeysAndClose)
{
    EXPECT_EQ(CallText("ExecSQLDB").arg("DBNAME", QStringLiteral("ACC_C")).arg("SQLSTR", QByteArray("AB")).text(),
              QByteArray("ExecSQLDB(DBNAME:ACC_C;;SQLSTR:AB;;);"));
    EXPECT_EQ(CallText("GetServerDate").text(), QByteArray("GetServerDate();"));
    // Written in place and taken out, the text is the one text() gives.
    CallText call("UpDataBill");
    call.arg("DBNAME", QByteArray("ACC_C")).raw("Delta:").write([](QByteArray &text) { text += "0A0B"; }).raw(" ;;");
    const QByteArray built = call.text();
    EXPECT_EQ(built, QByteArray("UpDataBill(DBNAME:ACC_C;;Delta:0A0B ;;);"));
    EXPECT_EQ(std::move(call).take(), built);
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

namespace {

// The grammar read the slow, plain way: the first place where key + ":" starts the arguments or
// follows a ';', up to the next ";;".
std::optional<QByteArray> PlainValue(const QByteArray &args, const QByteArray &key)
{
    const QByteArray pattern = key + ':';
    for (qsizetype at = 0; at + pattern.size() <= args.size(); ++at) {
        if ((at == 0 || args[at - 1] == ';') && args.mid(at).startsWith(pattern)) {
            const qsizetype start = at + pattern.size();
            const qsizetype end = args.indexOf(";;", start);
            return args.mid(start, end < 0 ? -1 : end - start);
        }
    }
    return std::nullopt;
}

void ExpectPlainValues(const ParsedCall &call, const std::vector<QByteArray> &keys, const QByteArray &what)
{
    for (const QByteArray &key : keys) {
        const std::optional<QByteArray> plain = PlainValue(call.args, key);
        EXPECT_EQ(call.has(key), plain.has_value()) << what.toStdString() << " key " << key.toStdString();
        EXPECT_EQ(call.value(key), plain.value_or(QByteArray())) << what.toStdString() << " key " << key.toStdString();
        EXPECT_EQ(call.view(key), QByteArrayView(plain.value_or(QByteArray())))
            << what.toStdString() << " key " << key.toStdString();
    }
}

} // namespace

TEST(CallText, NotedKeysAnswerAsThePlainScan)
{
    const std::vector<QByteArray> keys = {"DBNAME", "SQLSTR", "Delta", "ModID", "ID",  "A",        "AB",      "B",
                                          "",       ":",      ";",     "A:",    "A;B", "\xD6\xD0", "ExecType"};
    const QByteArray texts[] = {
        "OpenDataDB(DBNAME:VK;;SQLSTR:0A0B;;);",
        // Repeated keys: the first counts.
        "X(DBNAME:ONE;;DBNAME:TWO;;);",
        // Missing, empty, and the last value without its ";;".
        "X(SQLSTR:;;DBNAME:);",
        "X(DBNAME);",
        "X();",
        "X(:;;;:;;);",
        // A key at the very end, a key as a prefix of another, keys after one ';' in a plain value.
        "X(ModIDx:1;;ModID:2;;ID:3;;A:x;B:y;;AB:z;;;;A",
        "X(A:1;;;B:2;;;;;AB:;;;);",
        // GB18030 two- and four-byte characters in names and values, and damaged bytes.
        "X(DBNAME:\xD6\xD0\xCE\xC4;;\xD6\xD0:\x81\x30\x81\x30;;B:\xFF\x80;\x81;;);",
        "UpDataBill(DBNAME:C;;ExecType:E1 ;;;;SQLSTR:S1 ;;;;Delta:D1 ;;);\r\n",
        "X(A:1;;A;B:2;;A::3;;);",
    };
    for (const QByteArray &text : texts) {
        ParsedCall call;
        ASSERT_TRUE(ParseCallText(text, call)) << text.toStdString();
        ExpectPlainValues(call, keys, text);
        ParsedCall inPlace;
        ASSERT_TRUE(ParseCallTextInPlace(QByteArray(text), inPlace));
        EXPECT_EQ(inPlace.name, call.name);
        EXPECT_EQ(inPlace.args, call.args);
        ExpectPlainValues(inPlace, keys, text);
    }
    // Random texts over the grammar's own characters.
    std::mt19937 random(44);
    const char alphabet[] = {'A', 'B', ':', ';', ';', 'x', '\xD6'};
    for (int round = 0; round < 3000; ++round) {
        QByteArray args;
        const int length = int(random() % 24);
        for (int i = 0; i < length; ++i)
            args += alphabet[random() % sizeof(alphabet)];
        ParsedCall call;
        ASSERT_TRUE(ParseCallText("X(" + args + ");", call));
        ExpectPlainValues(call, keys, args);
    }
    // Arguments set by hand after the parse are read as they are now.
    ParsedCall call;
    ASSERT_TRUE(ParseCallText(QByteArray("X(A:1;;B:2;;);"), call));
    call.args = "B:3;;A:4;;";
    ExpectPlainValues(call, keys, call.args);
    EXPECT_FALSE(ParseCallTextInPlace(QByteArray("no call"), call));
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
