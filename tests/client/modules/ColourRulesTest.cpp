// Cell colour rules: the conditions, the blocks, the colour values and the
// lines the settings dialog writes.
#include "engine/ColourRules.h"
#include "engine/GridExchange.h"
#include "modules/ListLayout.h"

#include "dataset/DataSet.h"
#include "dataset/DateTime.h"
#include "grid/DataGrid.h"
#include "grid/GridColumns.h"

#include <gtest/gtest.h>

#include <QApplication>

namespace {

// The grid and colour tests need a QApplication. The static argc/argv outlive it as Qt requires,
// and an instance made by an earlier test is reused.
void ensureApp()
{
    static int argc = 1;
    static char arg0[] = "test";
    static char *argv[] = {arg0, nullptr};
    if (!QCoreApplication::instance())
        new QApplication(argc, argv);
}

// A fixed day makes the date-relative rules give the same answer on whatever day the test runs;
// dayOffset counts from it.
const QDate Today(2026, 3, 10);
// Colour lines hold Windows colour values, with red in the low byte, so $00FFFF is yellow and
// $0000FF is red.
const QString Yellow = QStringLiteral(u"把颜色设为： $00FFFF");
const QString Red = QStringLiteral(u"把颜色设为： $0000FF");

// The lines are joined by CR LF, as the settings dialog writes them; one case below checks a bare
// LF as well.
QString rule(std::initializer_list<QString> lines)
{
    return QStringList(lines).join(QStringLiteral("\r\n"));
}

// Dates are OLE date numbers, in whole days plus a fraction, so 3.5 lands three and a half days
// after Today.
vk::Variant dayOffset(double days)
{
    return vk::Variant::fromOleDate(vk::toOleDate(Today) + days);
}

// colour is empty where no block of the rule holds.
struct RuleCase {
    const char *what;
    vk::Variant value;
    QString rule;
    std::optional<quint32> colour;
};

} // namespace

// A condition line opens a block, further lines join it as the "and" and "or" cases show, and a
// colour line closes it. The first block whose conditions hold gives the colour, and a colour line
// with no condition before it always holds.
TEST(ColourRules, BlocksConditionsAndRelations)
{
    const QString above100 = rule({QStringLiteral(u"如果 [数量] 大于 (100)"), Yellow});
    const QString between =
        rule({QStringLiteral(u"如果 [数量] 大于 (10)"), QStringLiteral(u"并且 [数量] 小于 (20)"), Yellow});
    const QString oneOrTwo =
        rule({QStringLiteral(u"如果 [数量] 等于 (1)"), QStringLiteral(u"或者 [数量] 等于 (2)"), Yellow});
    const QString twoBlocks =
        rule({QStringLiteral(u"如果 [数量] 大于 (5)"), Red, QStringLiteral(u"如果 [数量] 大于 (1)"), Yellow});
    const QString text = rule({QStringLiteral(u"如果 [名称] 等于 (螺丝 M3)"), Yellow});
    const QString textGreater = rule({QStringLiteral(u"如果 [名称] 大于 (a)"), Yellow});
    const QString dueSoon = rule({QStringLiteral(u"如果 [日期] 未到少于 (3)"), Yellow});
    const QString longPast = rule({QStringLiteral(u"如果 [日期] 过去多于 (30)"), Yellow});
    const QString unknownWord = rule({QStringLiteral(u"如果 [数量] 约等于 (5)"), Yellow});
    const QString broken = rule({QStringLiteral(u"如果 数量 大于 100"), Yellow});
    const QString atLeast =
        rule({QStringLiteral(u"如果 [数量] 大于或等于 (2.5)"), QStringLiteral(u"并且 [数量] 小于或等于 (3)"), Yellow});
    // Relations are strict unless written as inclusive: 100 is not above 100, and 10 and 20 fall
    // outside the between block. Numbers meet only numeric bounds, so a text "5" never does. Texts
    // compare only for exact equality, with case and blanks counted. Date relations count days
    // from Today: 2 days ahead is under 3 and 3.5 is not; 31 days past is over 30 and 29.5 is not.
    // A null cell meets no condition.
    const RuleCase cases[] = {
        {"above the value", 101, above100, 0x00FFFF},
        {"the value itself", 100, above100, std::nullopt},
        {"a double above", 100.5, above100, 0x00FFFF},
        {"money above", vk::Variant::fromCurrency(100.01), above100, 0x00FFFF},
        {"and: inside", 11, between, 0x00FFFF},
        {"and: inside high", 19, between, 0x00FFFF},
        {"and: low edge", 10, between, std::nullopt},
        {"and: high edge", 20, between, std::nullopt},
        {"or: first", 1, oneOrTwo, 0x00FFFF},
        {"or: second", 2, oneOrTwo, 0x00FFFF},
        {"or: neither", 3, oneOrTwo, std::nullopt},
        {"both blocks hold: the first wins", 9, twoBlocks, 0x0000FF},
        {"only the second block holds", 3, twoBlocks, 0x00FFFF},
        {"no block holds", 1, twoBlocks, std::nullopt},
        {"inclusive relations", 2.5, atLeast, 0x00FFFF},
        {"inclusive relations, above", 3.01, atLeast, std::nullopt},
        {"text equal", QStringLiteral(u"螺丝 M3"), text, 0x00FFFF},
        {"text equal counts case", QStringLiteral(u"螺丝 m3"), text, std::nullopt},
        {"text equal counts blanks", QStringLiteral(u"螺丝 M3 "), text, std::nullopt},
        {"text never greater", QStringLiteral("b"), textGreater, std::nullopt},
        {"number against a text value", 5, rule({QStringLiteral(u"如果 [数量] 等于 (五)"), Yellow}), std::nullopt},
        {"a number's text is no number", QStringLiteral("5"), rule({QStringLiteral(u"如果 [数量] 大于 (1)"), Yellow}),
         std::nullopt},
        {"a true/false value compares as text", true, rule({QStringLiteral(u"如果 [有效] 等于 (True)"), Yellow}),
         0x00FFFF},
        {"due: already past", dayOffset(-10), dueSoon, 0x00FFFF},
        {"due: two days ahead", dayOffset(2), dueSoon, 0x00FFFF},
        {"due: three and a half days ahead", dayOffset(3.5), dueSoon, std::nullopt},
        {"past: long ago", dayOffset(-31), longPast, 0x00FFFF},
        {"past: recent", dayOffset(-29.5), longPast, std::nullopt},
        {"past: empty cell", vk::Variant::null(), longPast, std::nullopt},
        {"unknown relation", 5, unknownWord, std::nullopt},
        {"condition without brackets", 500, broken, std::nullopt},
        {"a colour line alone always holds", 0, Red, 0x0000FF},
        {"a lock line only", 500, QStringLiteral(u"~锁定到本列~"), std::nullopt},
        {"lock line among the rules", 500,
         rule({QStringLiteral(u"~锁定到本列~"), QStringLiteral(u"如果 [数量] 大于 (100)"), Red}), 0x0000FF},
        {"blank text", 5, QStringLiteral("  \r\n "), std::nullopt},
        {"decimal colour, blanks before", 1, QStringLiteral(u"把颜色设为：   255"), 255},
        {"zero equals zero", 0, rule({QStringLiteral(u"如果 [数量] 等于 (0)"), Yellow}), 0x00FFFF},
        {"an empty cell is no zero", vk::Variant::null(), rule({QStringLiteral(u"如果 [数量] 等于 (0)"), Yellow}),
         std::nullopt},
        {"an empty cell is below nothing", vk::Variant::null(), rule({QStringLiteral(u"如果 [数量] 小于 (0)"), Yellow}),
         std::nullopt},
        {"a negative amount below a negative value", vk::Variant::fromCurrency(-12.5),
         rule({QStringLiteral(u"如果 [金额] 小于 (-12.49)"), Yellow}), 0x00FFFF},
        {"text ten against nine: texts never order", QStringLiteral("10"),
         rule({QStringLiteral(u"如果 [数量] 小于 (9)"), QStringLiteral(u"或者 [数量] 大于 (9)"), Yellow}),
         std::nullopt},
        {"past: more than a year, across new year", vk::Variant::fromOleDate(vk::toOleDate(QDate(2024, 12, 31))),
         rule({QStringLiteral(u"如果 [日期] 过去多于 (365)"), Yellow}), 0x00FFFF},
        {"past: not quite a year, across new year", vk::Variant::fromOleDate(vk::toOleDate(QDate(2025, 12, 31))),
         rule({QStringLiteral(u"如果 [日期] 过去多于 (365)"), Yellow}), std::nullopt},
        {"newline without carriage return", 101, QStringLiteral(u"如果 [数量] 大于 (100)\n把颜色设为： $FF0000"),
         0xFF0000},
    };
    // Each case runs through both entry points. RuleColor returns the colour or nothing.
    // GetRuleColor writes only when a block holds, so otherwise the 0x123456 already in the
    // variable survives.
    for (const RuleCase &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RuleColor(c.value, c.rule, Today), c.colour);
        quint32 colour = 0x123456;
        GetRuleColor(c.value, c.rule, colour, Today);
        EXPECT_EQ(colour, c.colour.value_or(0x123456));
    }
}

TEST(ColourRules, AColourThatIsNoNumberIsReportedOnlyWhereItIsReached)
{
    // The first block carries a colour that is not a number; the last line is a red colour line
    // with no condition of its own.
    const QString bad = rule({QStringLiteral(u"如果 [数量] 大于 (100)"), QStringLiteral(u"把颜色设为： $GG00FF"), Red});
    // 101 meets the first condition, so its colour is read and the read throws.
    EXPECT_THROW(RuleColor(101, bad, Today), ColourRuleError);
    // A block that does not hold never reads its colour; the next block still answers.
    EXPECT_EQ(RuleColor(5, bad, Today), 0x0000FFu);
    // BadColourLine checks every colour line whether or not its block would hold. It returns the
    // first line it cannot read, or an empty string when all of them read.
    EXPECT_EQ(BadColourLine(bad), QStringLiteral(u"把颜色设为： $GG00FF"));
    EXPECT_EQ(BadColourLine(rule({QStringLiteral(u"如果 [数量] 大于 (100)"), Red})), QString());
    // A missing value, a bare $, a decimal too large for 32 bits, a nine-digit hex value and a
    // word all count as bad.
    for (const char *text :
         {"把颜色设为：", "把颜色设为： $", "把颜色设为： 99999999999", "把颜色设为： $1FFFFFFFF", "把颜色设为： red"})
        EXPECT_FALSE(BadColourLine(QString::fromUtf8(text)).isEmpty()) << text;
}

TEST(ColourRules, WindowsColourValuesHoldRedInTheLowByte)
{
    EXPECT_EQ(ColorFromWindows(0x0000FF), QColor(Qt::red));
    EXPECT_EQ(ColorFromWindows(0xFF0000), QColor(Qt::blue));
    EXPECT_EQ(ColorFromWindows(0x00FFFF), QColor(Qt::yellow));
    // The low byte is red: 0x123456 gives red 0x56, green 0x34 and blue 0x12, and WindowsColorOf
    // turns that back into 0x123456.
    EXPECT_EQ(ColorFromWindows(0x123456), QColor(0x56, 0x34, 0x12));
    EXPECT_EQ(WindowsColorOf(QColor(0x56, 0x34, 0x12)), 0x123456u);
    EXPECT_EQ(ColourLine(Qt::yellow), QStringLiteral(u"把颜色设为： $00FFFF"));
    // ColourLine writes six uppercase hex digits in the Windows order: red 0A, green B0 and blue
    // C0 give $C0B00A.
    EXPECT_EQ(ColourLine(QColor(0x0A, 0xB0, 0xC0)), QStringLiteral(u"把颜色设为： $C0B00A"));
    EXPECT_EQ(ColourConditionLine(QStringLiteral(u"如果"), QStringLiteral(u"数量"), QStringLiteral(u"大于"),
                                  QStringLiteral("100")),
              QStringLiteral(u"如果 [数量] 大于 (100)"));
    // What the dialog writes, the rule reads back.
    const QString written = ColourConditionLine(QStringLiteral(u"如果"), QStringLiteral(u"数量"),
                                                QStringLiteral(u"小于或等于"), QStringLiteral("-2")) +
                            QStringLiteral("\r\n") + ColourLine(QColor(0x0A, 0xB0, 0xC0));
    // -3 is at or below -2, so the written block holds and returns the colour as a Windows value.
    EXPECT_EQ(RuleColor(-3, written, Today), 0xC0B00Au);
}

TEST(ColourRules, TheExportFillsCellsByTheColumnsRules)
{
    // The QApplication must exist before any grid widget is built.
    ensureApp();
    vk::DataSet ds;
    ds.createDataSet({{"QTY", vk::FieldType::Integer}});
    vk::DataGrid grid;
    vk::GridColumn qty(QStringLiteral("QTY"));
    qty.colorRule = rule({QStringLiteral(u"如果 [数量] 大于 (100)"), Red});
    // Two columns show the same field, and only the first has a rule.
    grid.columns().setAll({qty, vk::GridColumn(QStringLiteral("QTY"))});
    grid.setDataSet(&ds);
    // Only a column with a rule gets a cellColor callback. The callback returns an invalid colour
    // where no block holds, since 100 is not above 100.
    const vk::ExchangeColumns columns = vk::exchangeColumnsOf(grid);
    ASSERT_EQ(columns.size(), 2);
    ASSERT_TRUE(columns[0].cellColor);
    EXPECT_EQ(columns[0].cellColor(vk::Variant(101)), QColor(Qt::red));
    EXPECT_FALSE(columns[0].cellColor(vk::Variant(100)).isValid());
    EXPECT_FALSE(columns[1].cellColor);
    // Detaches the data set from the grid before both go out of scope.
    grid.setDataSet(nullptr);
}

TEST(ColourRules, AListCellTakesTheRowColourRedForNegativesAndTheRuleBackground)
{
    ensureApp();
    vk::DataSet ds;
    ds.createDataSet(
        {{"NAME", vk::FieldType::String, 10}, {"QTY", vk::FieldType::Float}, {"FRowColor", vk::FieldType::Integer}});
    // Row a has the row colour 0xFF0000 (blue as a Windows value) and a negative quantity; row b
    // has no row colour and a quantity above the rule's bound.
    ds.appendRecord({QStringLiteral("a"), -2.0, 0xFF0000});
    ds.appendRecord({QStringLiteral("b"), 150.0, vk::Variant::null()});
    vk::DataGrid grid;
    vk::GridColumn qty(QStringLiteral("QTY"));
    qty.colorRule = rule({QStringLiteral(u"如果 [数量] 大于 (100)"), Yellow});
    grid.columns().setAll({vk::GridColumn(QStringLiteral("NAME")), qty});
    grid.setDataSet(&ds);
    // The model asks this handler for each cell's colours, and ListCellColors decides them from
    // the grid and the cell.
    grid.setCellColorHandler([&](const vk::CellInfo &cell) { return ListCellColors(grid, cell); });
    const vk::GridModel &model = *grid.gridModel();
    // The row's colour for text, overruled by red for a negative number.
    EXPECT_EQ(model.cellColors(0, 0).foreground, QColor(Qt::blue));
    EXPECT_EQ(model.cellColors(0, 1).foreground, QColor(Qt::red));
    // -2 is not above 100, so row a's quantity gets no rule background.
    EXPECT_FALSE(model.cellColors(0, 1).background.isValid());
    // A null row colour leaves the text colour unset.
    EXPECT_FALSE(model.cellColors(1, 0).foreground.isValid());
    // 150 is above 100, so the rule's yellow fills only the column that carries the rule.
    EXPECT_EQ(model.cellColors(1, 1).background, QColor(Qt::yellow));
    EXPECT_FALSE(model.cellColors(1, 0).background.isValid());
    grid.setDataSet(nullptr);
}
