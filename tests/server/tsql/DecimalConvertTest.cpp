// Numbers converted to decimal and integer types inside SQLite, row by row (the columns of INSERT … SELECT, UPDATE
// … FROM, CAST of a column): checked against convertValue on the same stored value, values and
// errors alike.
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

SqlType typeOf(const char *name)
{
    SqlType t;
    EXPECT_TRUE(SqlType::parse(QString::fromLatin1(name), &t)) << name;
    return t;
}

// What the plain conversion gives: the text of the result, or its error number and message.
QString plainConversion(const QString &value, const SqlType &from, const SqlType &to)
{
    Value stored, out;
    ConvertError err;
    if (!convertValue(Value(value), SqlType::of(FieldKind::String, 100), from, -1, ConvertMode::Store, &stored, &err))
        return QStringLiteral("stored: %1").arg(err.message);
    if (!convertValue(stored, from, to, -1, ConvertMode::Store, &out, &err))
        return QStringLiteral("%1 %2").arg(err.number).arg(err.message);
    if (!isExactKind(to))
        return out.toString();
    Int128 n = 0;
    EXPECT_TRUE(decodeScaled(out, to, &n));
    return scaledText(n, to.scale);
}

} // namespace

TEST_F(TsqlTest, NumbersConvertAsThePlainConversionDoes)
{
    const char *const columns[][2] = {
        {"d18", "decimal(18,2)"}, {"d38", "decimal(38,4)"}, {"w", "decimal(38,0)"}, {"i", "int"},
        {"b", "bigint"},          {"m", "money"},           {"t", "tinyint"},       {"f", "float"},
        {"v", "varchar(20)"}};
    QString create = QStringLiteral("create table N (k int");
    for (const auto &c : columns)
        create += QStringLiteral(", %1 %2").arg(QString::fromLatin1(c[0]), QString::fromLatin1(c[1]));
    run(create + u')');
    const Case cases[] = {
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
    };
    for (const Case &c : cases) {
        const QString column = QString::fromLatin1(c.column), to = QString::fromLatin1(c.to);
        const SqlType from = typeOf([&] {
            for (const auto &col : columns)
                if (column == QLatin1String(col[0]))
                    return col[1];
            return "";
        }());
        const QString expected = plainConversion(QString::fromLatin1(c.value), from, typeOf(c.to));
        SCOPED_TRACE(QStringLiteral("%1 %2 -> %3").arg(column, QString::fromLatin1(c.value), to).toStdString());
        run(QStringLiteral("delete from N insert into N (k, %1) values (1, '%2')")
                .arg(column, QString::fromLatin1(c.value)));
        // Read by CAST, and written into a column of the type by INSERT … SELECT and UPDATE … FROM.
        const BatchResult cast = session->execute(QStringLiteral("select cast(%1 as %2) from N").arg(column, to));
        const BatchResult copied = session->execute(
            QStringLiteral("create table #C (k int, x %1) insert into #C (k, x) select k, %2 from N "
                           "update #C set x = N.%2 from #C inner join N on N.k = #C.k select x from #C drop table #C")
                .arg(to, column));
        for (const BatchResult *r : {&cast, &copied}) {
            // A result row shows a decimal without its trailing zeros: compared at the type's scale.
            QString got = !r->ok ? QStringLiteral("%1 %2").arg(r->error.number).arg(r->error.message)
                                 : r->resultSets.back().rows.at(0).at(0).toString();
            Int128 n = 0;
            if (r->ok && isExactKind(typeOf(c.to)) && parseScaled(got, typeOf(c.to).scale, &n))
                got = scaledText(n, typeOf(c.to).scale);
            EXPECT_EQ(got, expected);
        }
        session->execute(QStringLiteral("if object_id('tempdb..#C') is not null drop table #C"));
    }
}

} // namespace appserver::tsql::test
