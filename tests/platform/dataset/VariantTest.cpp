// Variant kinds, the OLE conversion rules and their failures, OLE dates and exact decimals.
#include "dataset/FieldType.h"
#include "dataset/Variant.h"
#include "support/ZoneRule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using namespace vk;

// A default Variant is unassigned, which is not null. Unassigned reads as 0 and as empty text;
// null reads as empty text too, but raises when read as a number (next test).
TEST(Variant, UnassignedAndNullAreApart)
{
    Variant u, n = Variant::null();
    EXPECT_TRUE(u.isUnassigned());
    EXPECT_FALSE(u.isNull());
    EXPECT_TRUE(n.isNull());
    EXPECT_NE(u, n);
    EXPECT_EQ(u.toInt64(), 0);
    EXPECT_EQ(u.toString(), QString());
    EXPECT_EQ(n.toString(), QString());
}

// toInt is reported as a conversion into Int64, so the message names Int64 even though the call is
// toInt.
TEST(Variant, NullReadAsNumberRaisesClearError)
{
    Variant n = Variant::null();
    try {
        n.toInt();
        FAIL() << "no error";
    } catch (const VariantError &e) {
        EXPECT_STREQ(e.what(), "Could not convert variant of type (Null) into type (Int64)");
    }
    EXPECT_THROW(n.toDouble(), VariantError);
    EXPECT_THROW(n.toBool(), VariantError);
    EXPECT_THROW(n.toDateTime(), VariantError);
    EXPECT_THROW(n.toCurrency(), VariantError);
}

// Each value is read as text, as a 64-bit integer and as a double. Numbers round half to even into
// integers: 2.5 to 2, 3.5 to 4, the currency 125000 (12.5) to 12, and the text 1.5 to 2. true
// reads as -1, and fromOleDate(2.5) is day 2 after 1899-12-30 plus half a day.
TEST(Variant, Conversions)
{
    struct Case {
        Variant v;
        QString text;
        qint64 i;
        double d;
    } cases[] = {
        {true, "True", -1, -1.0},
        {Variant(42), "42", 42, 42.0},
        {2.5, "2.5", 2, 2.5}, // half to even
        {3.5, "3.5", 4, 3.5},
        {Currency::fromScaled(125000), "12.5", 12, 12.5},
        {Bcd::fromString("-0012.3400"), "-12.34", -12, -12.34},
        {Variant(" 17 "), " 17 ", 17, 17.0},
        {Variant("1.5"), "1.5", 2, 1.5},
        {Variant::fromOleDate(2.5), "1900-01-01 12:00:00", 2, 2.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(c.v.toString(), c.text);
        EXPECT_EQ(c.v.toInt64(), c.i);
        EXPECT_DOUBLE_EQ(c.v.toDouble(), c.d);
    }
    // Texts that are no number raise, the empty text included.
    EXPECT_THROW(Variant("abc").toInt(), VariantError);
    EXPECT_THROW(Variant("").toDouble(), VariantError);
    // Texts for the infinities, for NaN with spaces around it and for a value past the double
    // range all raise, whether read as a double or as an integer.
    for (const char *t : {"inf", "-inf", " nan ", "1e400"}) {
        EXPECT_THROW(Variant(t).toDouble(), VariantError) << t;
        EXPECT_THROW(Variant(t).toInt64(), VariantError) << t;
    }
    // 5e18 is below the qint64 limit of about 9.22e18, yet toInt raises, so toInt takes a narrower
    // range than toInt64.
    EXPECT_THROW(Variant(5e18).toInt(), VariantError);
    // Raw bytes have no text reading and raise.
    EXPECT_THROW(Variant::fromBytes("ab").toString(), VariantError);
    // TRUE and 0 read as booleans; any other word raises.
    EXPECT_TRUE(Variant("TRUE").toBool());
    EXPECT_FALSE(Variant("0").toBool());
    EXPECT_THROW(Variant("maybe").toBool(), VariantError);
}

// Numbers are equal across kinds: 1, 1.0 and the currency 10000 (1.0000) are one value, and the
// decimal 1.50 equals the currency 15000. A text never equals a number, even one it reads as.
TEST(Variant, EqualityAndOrder)
{
    EXPECT_EQ(Variant(1), Variant(1.0));
    EXPECT_EQ(Variant(1), Variant(Currency::fromScaled(10000)));
    EXPECT_EQ(Variant(Bcd::fromString("1.50")), Variant(Currency::fromScaled(15000)));
    EXPECT_NE(Variant("1"), Variant(1));
    EXPECT_EQ(Variant::null(), Variant::null());
    // NaN equals nothing, yet compare orders it above every number, 1e308 included, and null below
    // every number.
    EXPECT_NE(Variant(std::nan("")), Variant(5));
    EXPECT_GT(Variant::compare(Variant(std::nan("")), Variant(1e308)), 0);
    EXPECT_LT(Variant::compare(Variant::null(), Variant(-5)), 0);
    EXPECT_LT(Variant::compare(Variant("a"), Variant("b")), 0);
    // compare's third argument makes texts compare ignoring case.
    EXPECT_EQ(Variant::compare(Variant("abc"), Variant("ABC"), true), 0);
    EXPECT_NE(Variant::compare(Variant("abc"), Variant("ABC")), 0);
    // Arrays hold mixed kinds, null included. at() raises past the last item, and two arrays with
    // the same items in the same order are equal.
    Variant arr = Variant::array({1, "x", Variant::null()});
    EXPECT_EQ(arr.arrayCount(), 3);
    EXPECT_EQ(arr.at(1).toString(), "x");
    EXPECT_THROW(arr.at(3), VariantError);
    EXPECT_EQ(arr, Variant::array({1, "x", Variant::null()}));
    // Embedded zero bytes are kept: the two-byte value comes back with size 2.
    EXPECT_EQ(Variant::fromBytes(QByteArray("\x00\x01", 2)).toBytes().size(), 2);
}

// OLE dates count days from 1899-12-30, and the fraction is the time of day, taken without its
// sign. So -1.25 is one day back at 06:00, 1899-12-29, not 1899-12-28 at 18:00. 45292.5 is
// 2024-01-01 at noon.
TEST(OleDate, Conversions)
{
    struct Case {
        double ole;
        QDateTime dt;
    } cases[] = {
        {0.0, QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC)},
        {2.25, QDateTime(QDate(1900, 1, 1), QTime(6, 0), Qt::UTC)},
        {-1.25, QDateTime(QDate(1899, 12, 29), QTime(6, 0), Qt::UTC)},
        {45292.5, QDateTime(QDate(2024, 1, 1), QTime(12, 0), Qt::UTC)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(fromOleDate(c.ole), c.dt) << c.ole;
        EXPECT_DOUBLE_EQ(toOleDate(c.dt), c.ole);
    }
    // 1e300 days is beyond any QDateTime, so fromOleDate gives an invalid value and the Variant
    // reading raises.
    EXPECT_FALSE(fromOleDate(1e300).isValid());
    EXPECT_THROW(Variant(1e300).toDateTime(), VariantError);
    double d = 0;
    // parseOleDateText accepts a date with a time, or slashes with one-digit month and day, and
    // refuses month 13. 12:00 adds 0.5 to 45292.
    EXPECT_TRUE(parseOleDateText("2024-01-01 12:00", d));
    EXPECT_DOUBLE_EQ(d, 45292.5);
    EXPECT_TRUE(parseOleDateText("2024/1/1", d));
    EXPECT_DOUBLE_EQ(d, 45292.0);
    EXPECT_FALSE(parseOleDateText("2024-13-01", d));
    EXPECT_EQ(Variant("2024-01-01").toDate(), QDate(2024, 1, 1));
}

// A stored date is a wall clock: in a zone with daylight saving, the hour the clocks skip, the
// hour they repeat and the days around them keep their date and time through every conversion.
TEST(OleDate, WallClockKeptInADaylightSavingZone)
{
    // The ZoneRule object ZoneRule::kEastern is held while every case runs, since the
    // localFromOleDate checks read the local clock.
    const ZoneRule zone(ZoneRule::kEastern);
    // 2.5/24 of a day is 02:30 and 1.5/24 is 01:30. The last case adds 86399999 of 86400000 ms,
    // giving 23:59:59.999 on 9999-12-31, so times are kept to the millisecond. -693593 is
    // 0001-01-01.
    struct Case {
        double ole;
        QDate date;
        QTime time;
    } cases[] = {
        {46460.0 + 2.5 / 24, QDate(2027, 3, 14), QTime(2, 30)},                           // skipped
        {46460.0, QDate(2027, 3, 14), QTime(0, 0)},                                       // that day's midnight
        {46698.0 + 1.5 / 24, QDate(2027, 11, 7), QTime(1, 30)},                           // repeated
        {46522.5, QDate(2027, 5, 15), QTime(12, 0)},                                      // in summer time
        {45292.5, QDate(2024, 1, 1), QTime(12, 0)},                                       // in winter time
        {-1.25, QDate(1899, 12, 29), QTime(6, 0)},                                        // before day zero
        {0.5, QDate(1899, 12, 30), QTime(12, 0)},                                         // a time alone
        {-693593.0, QDate(1, 1, 1), QTime(0, 0)},                                         // the first day
        {2958465.0 + 86399999.0 / 86400000, QDate(9999, 12, 31), QTime(23, 59, 59, 999)}, // the last
    };
    for (const Case &c : cases) {
        // Each case goes both ways through the plain functions and through Variant: the date and
        // time must come back as written, and the OLE number unchanged.
        const QDateTime dt = fromOleDate(c.ole);
        EXPECT_EQ(dt.date(), c.date) << c.ole;
        EXPECT_EQ(dt.time(), c.time) << c.ole;
        EXPECT_DOUBLE_EQ(toOleDate(dt), c.ole);
        EXPECT_DOUBLE_EQ(toOleDate(c.date, c.time), c.ole);
        const QDateTime read = Variant::fromOleDate(c.ole).toDateTime();
        EXPECT_EQ(read.date(), c.date) << c.ole;
        EXPECT_EQ(read.time(), c.time) << c.ole;
        EXPECT_DOUBLE_EQ(Variant(read).toOleDate(), c.ole);
        // A file time is the instant the local clock shows it (the skipped hour as the zone rule
        // says).
        const QDateTime local = localFromOleDate(c.ole);
        EXPECT_EQ(local.timeSpec(), Qt::LocalTime);
        EXPECT_EQ(local.toLocalTime().date(), c.date) << c.ole;
        // cases[0] is the skipped 02:30, which local time cannot show, so only its date is
        // checked.
        if (c.ole != cases[0].ole) {
            EXPECT_EQ(local.toLocalTime().time(), c.time) << c.ole;
        }
    }
    // Two wall clocks compare as such, whatever the zone's offset on either day.
    EXPECT_LT(fromOleDate(46460.0 + 1.75 / 24), fromOleDate(46460.0 + 2.25 / 24));
    // localFromOleDate gives an invalid value for an out-of-range day, as fromOleDate does.
    EXPECT_FALSE(localFromOleDate(1e300).isValid());
}

// Currency texts keep four decimals, so -0.00005 rounds to -0.0001 with the half going away from
// zero, and the smallest qint64 prints all its digits at that scale. Decimal texts drop trailing
// zeros: 0.000 is 0, and 9.995 rounded to 2 places is 10.
TEST(Decimal, ExactTexts)
{
    EXPECT_EQ(Currency::fromString("-0.00005").toString(), "-0.0001");
    EXPECT_EQ(Currency::fromScaled(std::numeric_limits<qint64>::min()).toString(), "-922337203685477.5808");
    EXPECT_EQ(Bcd::fromScaled(-12345, 3).toString(), "-12.345");
    EXPECT_EQ(Bcd::fromString("0.000").toString(), "0");
    EXPECT_EQ(Bcd::fromString("9.995").rounded(2).toString(), "10");
    EXPECT_LT(Bcd::fromString("-2"), Bcd::fromString("-1.5"));
    EXPECT_LT(Bcd::fromString("1.05"), Bcd::fromString("1.5"));
    // Exponent notation is refused, and fromDouble(0.1) gives 0.1 rather than the double's binary
    // expansion.
    EXPECT_THROW(Bcd::fromString("1e5"), VariantError);
    EXPECT_EQ(Bcd::fromDouble(0.1).toString(), "0.1");
}

// A value written to a decimal field is the value as a decimal rounded to the field's scale,
// whatever kind it comes as, and a decimal already within the scale comes back unchanged.
TEST(Decimal, FieldWritesRoundToTheFieldsScale)
{
    // size is the field's scale. Scale 0 writes the decimal unrounded, so 1.255 stays 1.255 and
    // the currency 12345 (1.2345) stays as it is.
    struct Case {
        Variant v;
        int size;
        const char *text;
    } cases[] = {
        {Bcd::fromString("1.25"), 2, "1.25"},
        {Bcd::fromString("1.255"), 2, "1.26"},
        {Bcd::fromString("-1.255"), 2, "-1.26"},
        {Bcd::fromString("9.995"), 2, "10"},
        {Bcd::fromString("1.255"), 0, "1.255"},
        {Bcd::fromString("12"), 4, "12"},
        {7.5, 2, "7.5"},
        {0.125, 2, "0.13"},
        {-0.125, 2, "-0.13"},
        {1.0 / 3, 4, "0.3333"},
        {Variant(4), 2, "4"},
        {Variant("12.345"), 2, "12.35"},
        {Currency::fromScaled(12345), 2, "1.23"},
        {Currency::fromScaled(12345), 0, "1.2345"},
    };
    // Both decimal field types must give the same result for every case.
    for (const FieldType type : {FieldType::Bcd, FieldType::FmtBcd})
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.size));
            // The reference is the value's own decimal, rounded to the scale when one is set.
            // Halves go away from zero: 0.125 at 2 places is 0.13, and -0.125 is -0.13.
            const Bcd plain = c.size > 0 ? c.v.toBcd().rounded(c.size) : c.v.toBcd();
            const Variant out = coerceToFieldType(type, c.v, c.size);
            ASSERT_EQ(out.type(), VariantType::Bcd);
            EXPECT_EQ(out.toBcd().toString(), QLatin1String(c.text));
            EXPECT_EQ(out.toBcd(), plain);
            // The written value carries its text, and that text equals toString().
            ASSERT_NE(out.heldText(), nullptr);
            EXPECT_EQ(*out.heldText(), out.toString());
        }
    // Null and unassigned both write as null; a text that is no number raises.
    EXPECT_TRUE(coerceToFieldType(FieldType::Bcd, Variant::null(), 2).isNull());
    EXPECT_TRUE(coerceToFieldType(FieldType::Bcd, Variant(), 2).isNull());
    EXPECT_THROW(coerceToFieldType(FieldType::Bcd, Variant("x"), 2), VariantError);
    // Texts are read in place; other kinds have none to give.
    EXPECT_EQ(*Variant(QStringLiteral("物料")).heldText(), QStringLiteral("物料"));
    EXPECT_EQ(Variant(2.5).heldText(), nullptr);
    EXPECT_EQ(Variant::null().heldText(), nullptr);
}

// Order by value, whatever the lengths of the whole and fraction parts and the signs.
TEST(Decimal, OrderFollowsTheValue)
{
    // Each pair is compared both ways and through Variant::compare. Examples: 0.1 against 0.01 is
    // 1 though 0.01 has more fraction digits; 10 against 9.99 is 1 though 9.99 is the longer text;
    // and -10 is below -9.99.
    struct Case {
        const char *a, *b;
        int order;
    } cases[] = {
        {"1.5", "1.5", 0},         {"1.05", "1.5", -1},   {"1.5", "1.49", 1},   {"1.5", "1.50001", -1},
        {"2", "1.999", 1},         {"10", "9.99", 1},     {"0", "0.001", -1},   {"-0.001", "0", -1},
        {"-2", "-1.5", -1},        {"-1.5", "-1.49", -1}, {"-10", "-9.99", -1}, {"-3", "2", -1},
        {"123.456", "123.456", 0}, {"0.1", "0.01", 1},
    };
    for (const Case &c : cases) {
        const Bcd a = Bcd::fromString(QString::fromLatin1(c.a)), b = Bcd::fromString(QString::fromLatin1(c.b));
        // Reduces the three-way result to -1, 0 or 1 so it can be held to the table.
        const int got = (a <=> b) < 0 ? -1 : ((a <=> b) > 0 ? 1 : 0);
        const int back = (b <=> a) < 0 ? -1 : ((b <=> a) > 0 ? 1 : 0);
        EXPECT_EQ(got, c.order) << c.a << " <=> " << c.b;
        EXPECT_EQ(back, -c.order) << c.b << " <=> " << c.a;
        EXPECT_EQ(Variant::compare(Variant(a), Variant(b)), c.order) << c.a << " " << c.b;
    }
}

// Texts already in the normal form are taken as they are; any other is normalised or refused.
TEST(Decimal, TextsReadAsNormalised)
{
    // A null out marks a text that must be refused.
    const struct {
        const char *in, *out; // out null: refused
    } cases[] = {
        {"0", "0"},         {"-0", "0"},      {"-0.0", "0"},      {"00", "0"},    {"007.50", "7.5"},
        {"12.500", "12.5"}, {"12.5", "12.5"}, {"-12.5", "-12.5"}, {"0.5", "0.5"}, {"-0.05", "-0.05"},
        {".5", "0.5"},      {"1.", "1"},      {"+3", "3"},        {" 4 ", "4"},   {"10", "10"},
        {"1e5", nullptr},   {"", nullptr},    {"-", nullptr},     {".", nullptr}, {"1.2.3", nullptr},
        {"--1", nullptr},   {"1,5", nullptr}, {"０", nullptr},
    };
    // Accepted: leading zeros, trailing fraction zeros, a sign on zero (-0 and -0.0 give 0), a
    // point with digits on one side only, a plus sign and spaces around. Refused: exponents, a
    // comma, two signs, two points, a sign or point alone, and the full-width digit zero.
    for (const auto &c : cases) {
        const QString in = QString::fromUtf8(c.in);
        if (!c.out) {
            EXPECT_THROW(Bcd::fromString(in), VariantError) << c.in;
            continue;
        }
        EXPECT_EQ(Bcd::fromString(in).toString(), QString::fromLatin1(c.out)) << c.in;
    }
    // At most 64 digits are held. 64 nines are kept. 0. with 63 nines is 64 digits counting the
    // whole 0, and prints as 65 characters. 0. with 64 nines, 65 nines, and 1. with 64 nines are
    // each 65 digits and refused.
    const QString digits64(64, u'9'), digits65(65, u'9');
    EXPECT_EQ(Bcd::fromString(digits64).toString(), digits64);
    EXPECT_EQ(Bcd::fromString(QStringLiteral("0.") + digits64.mid(1)).toString().size(), 65);
    EXPECT_THROW(Bcd::fromString(QStringLiteral("0.") + digits64), VariantError); // the whole 0 counts
    EXPECT_THROW(Bcd::fromString(digits65), VariantError);
    EXPECT_THROW(Bcd::fromString(QStringLiteral("1.") + digits64), VariantError);
}

// Numbers to and from decimals give what their 15-digit texts give: whole numbers, halves, cents,
// the edges of the digits and values no short decimal holds.
// Texts already written the normal way are kept; texts one step from it are still rewritten.
TEST(Decimal, TextsAreNormalisedWhateverTheirShape)
{
    // Spaces on either side are dropped, -007.10 becomes -7.1, and 100.001 is kept whole.
    const std::pair<const char *, const char *> cases[] = {
        {"0", "0"},       {"-12.5", "-12.5"},    {"3", "3"},    {"0.05", "0.05"},
        {"-0.5", "-0.5"}, {"-0", "0"},           {"-0.0", "0"}, {"00", "0"},
        {"012", "12"},    {"1.50", "1.5"},       {"1.", "1"},   {".5", "0.5"},
        {"+7", "7"},      {" 7", "7"},           {"7 ", "7"},   {"-007.10", "-7.1"},
        {"10", "10"},     {"100.001", "100.001"}};
    for (const auto &[text, normal] : cases)
        EXPECT_EQ(Bcd::fromString(QString::fromLatin1(text)).toString(), QLatin1String(normal)) << text;
    // Also refused: a trailing sign, a letter after a digit, a sign before a lone point, and a
    // hexadecimal prefix.
    for (const char *bad : {"", "-", ".", "1.2.3", "1-", "--1", "1a", "-.", "0x1"})
        EXPECT_THROW(Bcd::fromString(QString::fromLatin1(bad)), VariantError) << bad;
    EXPECT_EQ(Bcd::fromString(QString(64, u'9')).toString(), QString(64, u'9'));
    EXPECT_THROW(Bcd::fromString(QString(65, u'9')), VariantError);
}

TEST(Decimal, DoublesMatchTheirTexts)
{
    // The reference text has 15 significant digits: 14 - magnitude decimals, kept between 0 and
    // 30. For 2.675 that is 14 decimals, 2.67500000000000, normalised to 2.675. 1e22 is clamped to
    // 0 decimals; 5e-324 is clamped to 30, giving all zeros, so its decimal is 0.
    std::vector<double> values = {
        0.0,  -0.0, 1.0,      -1.0,    0.5,    0.1,    0.3,       2.675,  1e14, 999999999999999.0, 123456789012345.0,
        1e15, 1e-7, 0.000123, 1.0 / 3, -12.35, 5e-324, 12.345678, 99.995, 0.07, 1234.5678};
    // Each side of every power of ten the decimals are counted from, where a short cut past the
    // logarithm could count one digit too many or too few.
    for (double p = 1; p <= 1e22; p *= 10)
        for (const double v : {p, std::nextafter(p, 0.0), std::nextafter(p, 1e300), p * (1 - 1e-15), p * (1 + 1e-15)})
            values.push_back(v);
    // A fixed seed gives the same values on every run: whole numbers from -1e9 to 1e9 divided by
    // 10^0 to 10^7, and 53-bit integers (rng() >> 11) scaled down by up to 2^-79.
    std::mt19937_64 rng(5);
    for (int i = 0; i < 20000; ++i) {
        const qint64 n = static_cast<qint64>(rng() % 2000000001) - 1000000000;
        values.push_back(static_cast<double>(n) / std::pow(10.0, int(rng() % 8)));
        values.push_back(std::ldexp(static_cast<double>(rng() >> 11), -int(rng() % 80)));
    }
    for (const double v : values) {
        const int magnitude = v == 0 ? 0 : static_cast<int>(std::floor(std::log10(std::fabs(v))));
        const QString text = QString::number(v, 'f', std::clamp(14 - magnitude, 0, 30));
        const Bcd b = Bcd::fromDouble(v);
        ASSERT_EQ(b.toString(), Bcd::fromString(text).toString()) << v;
        // The decimal's double must equal the double its own text parses to.
        ASSERT_EQ(b.toDouble(), b.toString().toDouble()) << v;
    }
    // Decimal texts read back as doubles just as Qt parses them, at 15 and 16 digits and at 1e-15.
    for (const char *t : {"-0.5", "123456789012345", "1234567890123456", "0.000000000000001", "7.25"})
        EXPECT_EQ(Bcd::fromString(t).toDouble(), QString::fromLatin1(t).toDouble()) << t;
}

// A line's numbers are turned into decimals again and again: a value asked for again, among up to
// fifteen others, gives the text it gave the first time, and a value that is no number still raises.
TEST(Decimal, RepeatedDoublesKeepTheirTexts)
{
    // The values include both zeros, 1e15 + 1 (16 digits), 0.1 + 0.2 and the smallest subnormal.
    const double values[] = {2.5,    22.5,  -22.5, 0.0,  -0.0, 1.0 / 3, 1e15 + 1, 0.1 + 0.2,
                             99.995, -1e-7, 1e22,  7.25, 12.0, 5e-324,  0.07,     1234.5678};
    // A window of w values is asked for three rounds, values[(i*7 + round) % w] for each i below
    // w. At w = 7 the index is round for every i, so one value is asked seven times running; at w
    // = 14 two values alternate.
    for (int window = 1; window <= 16; ++window)
        for (int round = 0; round < 3; ++round)
            for (int i = 0; i < window; ++i) {
                const double v = values[(i * 7 + round) % window];
                const int magnitude = v == 0 ? 0 : static_cast<int>(std::floor(std::log10(std::fabs(v))));
                const QString text = QString::number(v, 'f', std::clamp(14 - magnitude, 0, 30));
                ASSERT_EQ(Bcd::fromDouble(v).toString(), Bcd::fromString(text).toString()) << v << " " << window;
            }
    // NaN and both infinities raise, and raise again when asked a second time.
    for (const double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()})
        for (int again = 0; again < 2; ++again)
            EXPECT_THROW(Bcd::fromDouble(bad), VariantError);
}

// fromScaled(value, scale) is value × 10^-scale. For example, -120 at scale 3 is -0.120, printed
// -0.12, and 1200 at scale 2 prints 12.
TEST(Decimal, ScaledTextsAreNormalised)
{
    const struct {
        qint64 value;
        int scale;
        const char *text;
    } cases[] = {
        {0, 0, "0"},
        {0, 3, "0"},
        {-5, 0, "-5"},
        {5, 3, "0.005"},
        {1200, 2, "12"},
        {-120, 3, "-0.12"},
        {-12345, 3, "-12.345"},
        {100, 2, "1"},
        {std::numeric_limits<qint64>::min(), 0, "-9223372036854775808"},
        {std::numeric_limits<qint64>::max(), 32, "0.00000000000009223372036854775807"},
        {1, 32, "0.00000000000000000000000000000001"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Bcd::fromScaled(c.value, c.scale).toString(), c.text) << c.value << " " << c.scale;
        // scaledText writes the same text into a buffer of ScaledTextMax chars and returns the
        // length written, which must give the text fromScaled prints.
        char out[Bcd::ScaledTextMax];
        EXPECT_EQ(QByteArray(out, Bcd::scaledText(c.value, c.scale, out)), c.text);
    }
    // Scale 32 is accepted and 33 refused.
    EXPECT_THROW(Bcd::fromScaled(1, 33), VariantError);
}

TEST(Variant, DoubleTextIsQtsFifteenDigitText)
{
    // Short decimals take a way of their own; every number must read as Qt's general text does.
    std::mt19937_64 rng(15);
    // pick(n) gives 0 to n-1 from the seeded generator, so the 300000 values are the same on every
    // run.
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    static const double fixed[] = {0.0,
                                   -0.0,
                                   0.0001,
                                   0.00012,
                                   1e-5,
                                   0.1 + 0.2,
                                   2.5,
                                   -2.5,
                                   1e14 + 0.5,
                                   1e15,
                                   999999999999999.9,
                                   123456789012345.0,
                                   0.30000000000000004,
                                   9.99999999999999e-5,
                                   1.0 / 3,
                                   100,
                                   1e21};
    // The edge values include both zeros and the switch from fixed to exponent form (0.0001 fixed,
    // 1e-5 not). They also cover 15 and 16 significant digits, and 1e15, the first power of ten
    // that 15 digits print in exponent form.
    for (double d : fixed)
        EXPECT_EQ(Variant(d).toString(), QString::number(d, 'g', 15)) << d;
    for (int i = 0; i < 300000; ++i) {
        double d = 0;
        const double tens[] = {1, 10, 100, 1e3, 1e4, 1e6, 1e9, 1e12, 1e15};
        // There are four kinds of double: an integer of up to 17 digits divided by a power of ten;
        // a count of hundredths below 10000; any 64-bit pattern (so NaN, infinities and subnormals
        // too); and a 53-bit integer scaled down by up to 2^-79. One in three is then negated.
        switch (pick(4)) {
        case 0: d = double(qint64(rng() % 100000000000000000ull)) / tens[pick(9)]; break;
        case 1: d = double(pick(1000000)) / 100; break;
        case 2: {
            const quint64 bits = rng();
            std::memcpy(&d, &bits, sizeof d);
            break;
        }
        default: d = std::ldexp(double(rng() >> 11), -pick(80)); break;
        }
        if (pick(3) == 0)
            d = -d;
        ASSERT_EQ(Variant(d).toString(), QString::number(d, 'g', 15)) << d;
    }
}
