// Values converted row by row inside SQLite (CAST of a column, the columns written by INSERT …
// SELECT and UPDATE … FROM): numbers to decimal and integer types, texts to text types, each
// checked against convertValue on the same stored value, values and errors alike; and an
// operator's exact result converted, checked against the same result kept in a variable first.
#include "TsqlFixture.h"
#include "tsql/Convert.h"
#include "tsql/Decimal.h"

namespace appserver::tsql::test {

namespace {

struct Case {
    const char *column; // of table N
    const char *value;  // as written into it
    const char *to;
};

SqlType typeOf(const QString &name)
{
    SqlType t;
    EXPECT_TRUE(SqlType::parse(name, &t)) << name.toStdString();
    return t;
}

// A result as text at the type's scale (a result row shows a decimal without trailing zeros), or
// the error's number and message.
QString shown(const Value &v, const SqlType &to)
{
    Int128 n = 0;
    if (isExactKind(to) && !v.isText() && decodeScaled(v, to, &n))
        return scaledText(n, to.scale);
    if (isExactKind(to) && v.isText() && parseScaled(v.toString(), to.scale, &n))
        return scaledText(n, to.scale);
    return v.isNull() ? QStringLiteral("<null>") : v.toString();
}

QString failed(const SqlError &e)
{
    return QStringLiteral("%1 %2").arg(e.number).arg(e.message);
}

class RowConvertTest : public TsqlTest {
protected:
    // Table N with the columns (name, type), one row per case: CAST answers as the plain
    // conversion, and a column written from it holds what the plain conversion stores.
    void check(const std::vector<std::pair<const char *, const char *>> &columns, const std::vector<Case> &cases)
    {
        QString create = QStringLiteral("create table N (k int");
        for (const auto &[name, type] : columns)
            create += QStringLiteral(", %1 %2").arg(QString::fromLatin1(name), QString::fromLatin1(type));
        run(create + u')');
        for (const Case &c : cases) {
            const QString column = QString::fromLatin1(c.column), value = QString::fromUtf8(c.value),
                          toName = QString::fromLatin1(c.to);
            SCOPED_TRACE((column + u' ' + value + QStringLiteral(" -> ") + toName).toStdString());
            SqlType from;
            for (const auto &[name, type] : columns)
                if (column == QLatin1String(name))
                    from = typeOf(QString::fromLatin1(type));
            const SqlType to = typeOf(toName);
            Value stored, cast, kept;
            ConvertError castErr, keptErr;
            ASSERT_TRUE(convertValue(Value(value), SqlType::of(FieldKind::String, 100), from, -1, ConvertMode::Store,
                                     &stored, &castErr));
            const QString expectCast = convertValue(stored, from, to, -1, ConvertMode::Convert, &cast, &castErr)
                                           ? shown(cast, to)
                                           : QStringLiteral("%1 %2").arg(castErr.number).arg(castErr.message);
            const QString expectKept = convertValue(stored, from, to, -1, ConvertMode::Store, &kept, &keptErr)
                                           ? shown(kept, to)
                                           : QStringLiteral("%1 %2").arg(keptErr.number).arg(keptErr.message);

            run(QStringLiteral("delete from N insert into N (k, %1) values (1, N'%2')").arg(column, value));
            const BatchResult r = session->execute(QStringLiteral("select cast(%1 as %2) from N").arg(column, toName));
            EXPECT_EQ(r.ok ? shown(r.resultSets.front().rows.at(0).at(0), to) : failed(r.error), expectCast);
            const BatchResult copied = session->execute(
                QStringLiteral("create table #C (k int, x %1) insert into #C (k, x) select k, %2 from N "
                               "update #C set x = N.%2 from #C inner join N on N.k = #C.k select x from #C")
                    .arg(toName, column));
            EXPECT_EQ(copied.ok ? shown(copied.resultSets.back().rows.at(0).at(0), to) : failed(copied.error),
                      expectKept);
            session->execute(QStringLiteral("if object_id('tempdb..#C') is not null drop table #C"));
        }
    }
};

struct OperatorCase {
    const char *left;      // a column of table E
    const char *leftValue; // nullptr: NULL
    const char *op;
    const char *right;
    const char *rightValue;
    const char *to;
};

class OperatorConvertTest : public TsqlTest {
protected:
    // The result or the error of the batch's last result set.
    QString answer(const QString &sql, const SqlType &to)
    {
        const BatchResult r = session->execute(sql);
        session->execute(QStringLiteral("if object_id('tempdb..#C') is not null drop table #C"));
        return r.ok ? shown(r.resultSets.back().rows.at(0).at(0), to) : failed(r.error);
    }

    // CAST of `left op right`, and a column set to it, answer as when the operator's result is
    // first kept in a variable of its own type and converted from there.
    void check(const std::vector<OperatorCase> &cases)
    {
        const std::vector<std::pair<QString, QString>> columns = {
            {QStringLiteral("a"), QStringLiteral("decimal(18,2)")},
            {QStringLiteral("w"), QStringLiteral("decimal(38,4)")},
            {QStringLiteral("d"), QStringLiteral("decimal(10,4)")},
            {QStringLiteral("i"), QStringLiteral("int")},
            {QStringLiteral("m"), QStringLiteral("money")}};
        run(QStringLiteral(
            "create table E (k int, a decimal(18,2), w decimal(38,4), d decimal(10,4), i int, m money)"));
        const auto typeOfColumn = [&](const QString &name) {
            for (const auto &[column, type] : columns)
                if (column == name)
                    return typeOf(type);
            ADD_FAILURE() << name.toStdString();
            return SqlType();
        };
        const auto literal = [](const char *v) {
            return v ? QStringLiteral("'%1'").arg(QLatin1String(v)) : QStringLiteral("null");
        };
        for (const OperatorCase &c : cases) {
            const QString left = QString::fromLatin1(c.left), right = QString::fromLatin1(c.right),
                          op = QString::fromLatin1(c.op), toName = QString::fromLatin1(c.to);
            const QString expr = QStringLiteral("E.%1 %2 E.%3").arg(left, op, right);
            SCOPED_TRACE((expr + QStringLiteral(" -> ") + toName).toStdString());
            const SqlType to = typeOf(toName);
            const QString kept = exactResultType(op.at(0), typeOfColumn(left), typeOfColumn(right)).name();
            run(left == right ? QStringLiteral("delete from E insert into E (k, %1) values (1, %2)")
                                    .arg(left, literal(c.leftValue))
                              : QStringLiteral("delete from E insert into E (k, %1, %2) values (1, %3, %4)")
                                    .arg(left, right, literal(c.leftValue), literal(c.rightValue)));
            const QString viaVariable = QStringLiteral("declare @r %1 select @r = %2 from E ").arg(kept, expr);
            EXPECT_EQ(answer(QStringLiteral("select cast(%1 as %2) from E").arg(expr, toName), to),
                      answer(viaVariable + QStringLiteral("select cast(@r as %1)").arg(toName), to));
            EXPECT_EQ(answer(QStringLiteral("create table #C (k int, x %1) insert into #C (k) values (1) "
                                            "update #C set x = %2 from #C inner join E on E.k = #C.k select x from #C")
                                 .arg(toName, expr),
                             to),
                      answer(viaVariable +
                                 QStringLiteral("create table #C (k int, x %1) insert into #C (k, x) values (1, @r) "
                                                "select x from #C")
                                     .arg(toName),
                             to));
        }
    }
};

} // namespace

TEST_F(OperatorConvertTest, ExactResultsConvertAsFromAVariable)
{
    check({
        {"a", "1.00", "+", "w", "0.0050", "decimal(18,2)"}, // half away from zero
        {"a", "-1.00", "+", "w", "-0.0050", "decimal(18,2)"},
        {"a", "9999999999999999.99", "+", "w", "1", "decimal(18,2)"}, // past the precision
        {"a", "1.25", "+", "w", "1", "decimal(38,6)"},                // scaled up
        {"a", "2.00", "+", "w", "0.75", "int"},                       // cut toward zero
        {"a", "-2.00", "-", "w", "0.75", "int"},
        {"a", "9999999999.00", "+", "w", "0", "int"}, // out of range
        {"a", "5.55", "-", "w", "0.005", "tinyint"},
        {"a", "300.00", "+", "w", "0", "tinyint"},
        {"a", "1.50", "*", "w", "2.0000", "decimal(10,1)"},
        {"a", "1.00", "/", "d", "3.0000", "decimal(18,6)"},
        {"a", "1.00", "/", "d", "0", "decimal(18,2)"}, // the operator's own error
        {"w", "99999999999999999999999999999999.9999", "+", "w", nullptr, "decimal(38,4)"},
        {"a", "12.34", "+", "w", nullptr, "decimal(18,2)"},
        {"m", "12.3456", "*", "i", "3", "decimal(10,2)"},
        {"a", "1.25", "+", "w", "1", "float"}, // other types as the plain conversion
        {"a", "1.25", "+", "w", "1", "money"},
        {"a", "1.25", "+", "w", "1", "varchar(10)"},
        {"a", "1.25", "+", "w", "1", "varchar(2)"},
        {"a", "1.00", "+", "w", "0", "bit"},
    });
}

TEST_F(RowConvertTest, NumbersAsThePlainConversion)
{
    check({{"d18", "decimal(18,2)"},
           {"d38", "decimal(38,4)"},
           {"w", "decimal(38,0)"},
           {"i", "int"},
           {"b", "bigint"},
           {"m", "money"},
           {"t", "tinyint"},
           {"f", "float"},
           {"v", "varchar(20)"}},
          {
              {"d18", "1234.56", "decimal(38,2)"}, // widened: an INTEGER becomes 16 bytes
              {"d18", "-0.05", "decimal(38,6)"},   // and scaled up
              {"d38", "1.0050", "decimal(18,2)"},  // narrowed, half away from zero
              {"d38", "-1.0050", "decimal(18,2)"},
              {"d38", "-99999999999999.9949", "decimal(16,2)"},
              {"d38", "99999999999999.995", "decimal(16,2)"},                   // rounds past the precision
              {"d18", "12345.67", "decimal(5,2)"},                              // overflow
              {"w", "12345678901234567890123456789012345678", "decimal(38,2)"}, // no room to scale up
              {"w", "-99999999999999999999999999999999999999", "decimal(38,0)"},
              {"w", "0", "decimal(1,0)"},
              {"i", "-2147483648", "decimal(12,2)"},
              {"i", "2147483647", "decimal(9,0)"},
              {"b", "9223372036854775807", "decimal(38,10)"},
              {"m", "-922337203685477.5808", "decimal(19,2)"},
              {"m", "12.3456", "decimal(10,3)"},
              {"t", "255", "decimal(3,0)"},
              {"f", "2.5", "decimal(10,2)"},
              {"v", "3.14159", "decimal(10,3)"},
              {"v", "abc", "decimal(10,3)"},
              {"d18", "-1.99", "int"}, // cut toward zero
              {"d38", "2147483647.9999", "int"},
              {"d38", "-2147483649.0000", "int"},
              {"w", "9223372036854775808", "bigint"},
              {"w", "-9223372036854775808", "bigint"},
              {"m", "255.9999", "tinyint"},
              {"i", "300", "tinyint"},
              {"i", "-32769", "smallint"},
              {"b", "-5", "tinyint"},
              {"f", "7.5", "int"},
          });
}

TEST_F(RowConvertTest, TextsAsThePlainConversion)
{
    check({{"v", "varchar(20)"},
           {"n", "nvarchar(20)"},
           {"c", "char(4)"},
           {"d", "datetime"},
           {"g", "uniqueidentifier"},
           {"i", "int"}},
          {
              {"v", "abc", "varchar(3)"},
              {"v", "abcd", "varchar(3)"}, // cut by CAST, refused by a column
              {"v", "ab  ", "varchar(2)"}, // trailing blanks go silently
              {"v", "", "varchar(1)"},
              {"v", "abc", "char(6)"}, // padded
              {"v", "abc", "nvarchar(max)"},
              {"v", "abc", "text"},
              {"n", "中文", "varchar(3)"}, // two bytes a character
              {"n", "中文", "varchar(4)"},
              {"n", "中文字", "nvarchar(2)"},
              {"n", "é", "varchar(1)"},
              {"c", "ab", "varchar(10)"}, // the padding read back
              {"d", "2024-01-02 03:04:05", "varchar(30)"},
              {"g", "{6F9619FF-8B86-D011-B42D-00C04FC964FF}", "varchar(40)"},
              {"i", "42", "varchar(1)"},
              {"i", "42", "nvarchar(5)"},
          });
}

// Integers to bit and to texts (a char/varchar too short shows "*", a Unicode one fails), and
// keys' texts to keys, as the plain conversion gives them.
TEST_F(RowConvertTest, IntegersAndKeysAsThePlainConversion)
{
    check({{"i", "int"},
           {"b", "bigint"},
           {"t", "tinyint"},
           {"s", "smallint"},
           {"x", "bit"},
           {"v", "varchar(40)"},
           {"n", "nvarchar(40)"},
           {"g", "uniqueidentifier"}},
          {
              {"i", "0", "bit"},
              {"i", "5", "bit"},
              {"i", "-1", "bit"},
              {"b", "-9223372036854775808", "bit"},
              {"x", "1", "bit"},
              {"i", "42", "varchar(2)"},
              {"i", "-42", "varchar(2)"},
              {"i", "-2147483648", "varchar(11)"},
              {"b", "9223372036854775807", "varchar(max)"},
              {"b", "-9223372036854775808", "nvarchar(20)"},
              {"t", "255", "nvarchar(2)"},
              {"s", "-7", "text"},
              {"i", "12345", "char(8)"},
              {"x", "1", "varchar(5)"},
              {"v", "{6f9619ff-8b86-d011-b42d-00c04fc964ff}", "uniqueidentifier"},
              {"v", "{6F9619FF-8B86-D011-B42D-00C04FC964FF}", "uniqueidentifier"},
              {"v", "6F9619FF-8B86-D011-B42D-00C04FC964FF", "uniqueidentifier"},
              {"v", " {6F9619FF-8B86-D011-B42D-00C04FC964FF}", "uniqueidentifier"},
              {"v", "{6F9619FF-8B86-D011-B42D-00C04FC964FG}", "uniqueidentifier"},
              {"v", "{6F9619FF+8B86-D011-B42D-00C04FC964FF}", "uniqueidentifier"},
              {"n", "{6F9619FF-8B86-D011-B42D-00C04FC964F中}", "uniqueidentifier"},
              {"g", "{6F9619FF-8B86-D011-B42D-00C04FC964FF}", "uniqueidentifier"},
          });
    // A bit is 0 or 1 inside the statement too, not only once read out.
    run("create table B (i int) insert into B values (0) insert into B values (5) insert into B values (-1)");
    const BatchResult bits = session->execute(QStringLiteral("select sum(cast(cast(i as bit) as int)) from B"));
    ASSERT_TRUE(bits.ok) << bits.error.text().toStdString();
    EXPECT_EQ(bits.resultSets.front().rows.at(0).at(0).toInt(), 2);
}

} // namespace appserver::tsql::test
