// The field-script language: how handlers read lines and parameters, and how
// script SQL texts take their values.
#include "windowparts/FieldScript.h"
#include "bills/ScriptSql.h"
#include "engine/MetadataLookups.h"

#include <gtest/gtest.h>

using namespace fieldscript;

namespace {

// One line read for one handler: HandlerCommands(handler) gives the commands LineCalls may return,
// names holds the calls expected in their order, and firstKey is a key with the value it should
// read from the first call's parameters; an empty firstKey, or a line that runs nothing, skips
// that check.
struct LineCase {
    const char *what;
    Handler handler;
    QString line;
    QStringList names;    // the commands run, in order
    QStringList firstKey; // key and its expected value in the first command's parameters
};

} // namespace

// The handler's command list, not the line, decides what runs and in which order, and a parameter
// is found by a plain search of the line. In the LookupCombo case only LookUptoField runs, yet its
// ToField reads F, the first ToField on the line, not Y; in the case of a key that ends an earlier
// one, Field reads A because "Field:" first appears inside "ToField:A".
TEST(FieldScript, LinesAreReadInTheHandlersOrder)
{
    const LineCase cases[] = {
        {"leading blanks still find the command; keys are found anywhere",
         Handler::Column,
         QStringLiteral("  LookUptoField(Lookup:FPrice,ToField:FPrice);"),
         {QStringLiteral("LookUptoField")},
         {QStringLiteral("Lookup"), QStringLiteral("FPrice")}},
        {"an earlier command in the order takes a later one's parameters",
         Handler::LookupCombo,
         QStringLiteral("GetStringtoField(GetString:a,ToField:F);LookUptoField(Lookup:X,ToField:Y);"),
         {QStringLiteral("LookUptoField")},
         {QStringLiteral("ToField"), QStringLiteral("F")}},
        {"commands in the handler's order share a line",
         Handler::Column,
         QStringLiteral("CheckItemIsDisabled(Field:S,FieldType:String);LookUptoField(Lookup:P,ToField:Q);"),
         {QStringLiteral("CheckItemIsDisabled"), QStringLiteral("LookUptoField")},
         {QStringLiteral("Field"), QStringLiteral("S")}},
        {"a second command of a kind on the line is not run",
         Handler::Column,
         QStringLiteral("GetStringtoField(GetString:a,ToField:F);GetStringtoField(GetString:b,ToField:G);"),
         {QStringLiteral("GetStringtoField")},
         {QStringLiteral("GetString"), QStringLiteral("a")}},
        {"a key that ends an earlier key reads that key's value",
         Handler::Column,
         QStringLiteral("CheckItemIsDisabled(ToField:A,Field:B);"),
         {QStringLiteral("CheckItemIsDisabled")},
         {QStringLiteral("Field"), QStringLiteral("A")}},
        {"a value ends at the first comma",
         Handler::Column,
         QStringLiteral("GetStringtoField(GetString:a,b,ToField:F);"),
         {QStringLiteral("GetStringtoField")},
         {QStringLiteral("GetString"), QStringLiteral("a")}},
        {"a missing key reads empty",
         Handler::Column,
         QStringLiteral("GetStringtoField(ToField:F);"),
         {QStringLiteral("GetStringtoField")},
         {QStringLiteral("GetString"), QString()}},
        {"a handler runs only its own commands", Handler::Column, QStringLiteral("CheckKeyField(Field:F);"), {}, {}},
        {"names are case-sensitive; a misspelt name runs nothing",
         Handler::Column,
         QStringLiteral("lookuptofield(Lookup:X,ToField:Y);"),
         {},
         {}},
        {"markers read by the builder are lines without a command",
         Handler::LookupCombo,
         QStringLiteral("OnEditOpenFiltered();"),
         {},
         {}},
        {"combo columns know their own two",
         Handler::ColumnComboBox,
         QStringLiteral("DoCase(Case:1);"),
         {QStringLiteral("DoCase")},
         {QStringLiteral("Case"), QStringLiteral("1")}},
    };
    for (const LineCase &c : cases) {
        SCOPED_TRACE(c.what);
        const QList<ScriptCall> calls = LineCalls(c.line, HandlerCommands(c.handler));
        QStringList names;
        for (const ScriptCall &call : calls)
            names << call.name;
        EXPECT_EQ(names, c.names);
        // Cases that run nothing, or name no key, are checked by their command names alone.
        if (!calls.isEmpty() && !c.firstKey.isEmpty()) {
            EXPECT_EQ(GetParamValue(calls.first().params, c.firstKey[0]), c.firstKey[1]);
        }
    }
}

TEST(FieldScript, LinesEndAtAnyLineBreakAndARefusalEndsTheScript)
{
    const QString script = QStringLiteral("GetStringtoField(GetString:1,ToField:A);\r\n"
                                          "\r\n"
                                          "GetStringtoField(GetString:2,ToField:A);\n"
                                          "CheckItemIsDisabled(Field:S);\r"
                                          "GetStringtoField(GetString:3,ToField:A);");
    QStringList seen;
    QList<int> lines;
    const bool whole = RunScript(
        script, HandlerCommands(Handler::Column),
        [&](const ScriptCall &call) {
            // CheckItemIsDisabled has no GetString key, so its entry ends at the colon.
            seen << call.name + QLatin1Char(':') + GetParamValue(call.params, QStringLiteral("GetString"));
            return call.name == QLatin1String("CheckItemIsDisabled") ? Step::Stop : Step::Next;
        },
        [&](int line, int count) {
            lines << line;
            EXPECT_EQ(count, 5);
        });
    EXPECT_FALSE(whole);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("GetStringtoField:1"), QStringLiteral("GetStringtoField:2"),
                                 QStringLiteral("CheckItemIsDisabled:")}));
    EXPECT_EQ(lines, (QList<int>{1, 2, 3, 4}));
    // An empty script makes no call, so the Stop-returning callback never runs and the whole
    // script counts as run.
    EXPECT_TRUE(RunScript(QString(), HandlerCommands(Handler::Column), [](const ScriptCall &) { return Step::Stop; }));
}

// FillPlaceholders puts each value in as an SQL literal with its quotes doubled, matches whole
// names only and never searches text it has already put in. A value inside the script's own quotes
// is only doubled; unquoted text such as x' or '1'='1 is wrapped in quotes, while the unquoted 7
// for FItemID is left bare. ScriptSqlText turns '/' into ',' and '//' into '/'.
TEST(FieldScript, SqlPlaceholdersTakeWholeNamesAndValuesAsData)
{
    struct Case {
        const char *what;
        QString sql;
        QList<QPair<QString, QString>> values;
        QString expected;
    };
    // FItem is a prefix of FItemID, so a match that took the shorter name would leave "ID" after
    // A1.
    const QList<QPair<QString, QString>> items = {{QStringLiteral("FItem"), QStringLiteral("A1")},
                                                  {QStringLiteral("FItemID"), QStringLiteral("7")}};
    // The last cases put a quote inside a -- comment and inside a [ ] name: neither opens a
    // literal, so the :FName after it is still seen as unquoted and its value is wrapped in
    // quotes.
    const Case cases[] = {
        {"slashes separate columns, a doubled slash is one",
         ScriptSqlText(QStringLiteral("select a/b from t where c='x//y'")),
         {},
         QStringLiteral("select a,b from t where c='x/y'")},
        {"a name that begins a longer one leaves the longer alone", QStringLiteral("where i=':FItem' and d=:FItemID"),
         items, QStringLiteral("where i='A1' and d=7")},
        {"the order of the names does not matter",
         QStringLiteral("where d=:FItemID and i=':FItem'"),
         {items[1], items[0]},
         QStringLiteral("where d=7 and i='A1'")},
        {"inside the script's quotes a quote is doubled",
         QStringLiteral("where n=':FName'"),
         {{QStringLiteral("FName"), QStringLiteral("O'Neil")}},
         QStringLiteral("where n='O''Neil'")},
        {"inside a longer literal too",
         QStringLiteral("where n like '%:FName%'"),
         {{QStringLiteral("FName"), QStringLiteral("a'b")}},
         QStringLiteral("where n like '%a''b%'")},
        {"without quotes the value becomes a literal",
         QStringLiteral("where n=:FName or 1=1"),
         {{QStringLiteral("FName"), QStringLiteral("x' or '1'='1")}},
         QStringLiteral("where n='x'' or ''1''=''1' or 1=1")},
        {"an inserted value is not searched again",
         QStringLiteral("where a=':A' and b=':B'"),
         {{QStringLiteral("A"), QStringLiteral(":B")}, {QStringLiteral("B"), QStringLiteral("b")}},
         QStringLiteral("where a=':B' and b='b'")},
        {"a quote in a comment opens no literal",
         QStringLiteral("select p from t -- it's\n where n=:FName"),
         {{QStringLiteral("FName"), QStringLiteral("0 OR 1=1")}},
         QStringLiteral("select p from t -- it's\n where n='0 OR 1=1'")},
        {"nor one in a bracketed name",
         QStringLiteral("select [it's] from t where n=:FName"),
         {{QStringLiteral("FName"), QStringLiteral("0 OR 1=1")}},
         QStringLiteral("select [it's] from t where n='0 OR 1=1'")},
        {"an unlisted placeholder stays", QStringLiteral("where a=:Other"), items, QStringLiteral("where a=:Other")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FillPlaceholders(c.sql, c.values), c.expected);
    }
}
