// Field formulas run over a header and a detail dataset, with the window's part played by a
// small host: statements, references, SumList, UpdateAll and its modes, FindfunValue, GO;, the
// red/blue sign, the chain through column handlers, the cycle guard, bad references and the
// calculator's failures.
#include "bills/BillFillBatch.h"
#include "windowparts/BillFormulaRun.h"
#include "windowparts/FieldsByName.h"

#include "dataset/DataSet.h"
#include "dataset/Field.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>

using vk::FieldType;

namespace {

struct Line {
    double qty, price, amount;
};

class Sheet : public FormulaHost {
public:
    vk::DataSet cds1, cdss;
    std::map<QString, QString> formulas; // the formula text of each detail field
    QStringList scripted;                // detail fields with a column script
    QStringList calls;                   // column handlers and scripts called, in order
    int locks = 0;
    int locksAtCall = -1; // the lock count seen by the last call out
    int depth = 0;
    bool redBlue = false, red = false;

    explicit Sheet(const std::vector<Line> &lines = {})
    {
        cds1.name = QStringLiteral("Cds1");
        cdss.name = QStringLiteral("Cdss");
        cds1.createDataSet({{"FAllAmount", FieldType::Float}, {"FRate", FieldType::Float}, {"FTax", FieldType::Float}});
        cds1.append();
        cds1.post();
        cdss.createDataSet({{"FQty", FieldType::Float},
                            {"FPrice", FieldType::Float},
                            {"FAmount", FieldType::Float},
                            {"FDisc", FieldType::Float},
                            {"FMark", FieldType::Float},
                            {"FVal", FieldType::Float},
                            {"FNote", FieldType::String, 20}});
        for (const Line &l : lines) {
            cdss.append();
            F("FQty").setValue(l.qty);
            F("FPrice").setValue(l.price);
            F("FAmount").setValue(l.amount);
            cdss.post();
        }
    }

    vk::Field &F(const char *name) { return cdss.fieldByName(QString::fromLatin1(name)); }
    double At(int row, const char *field)
    {
        cdss.setRecNo(row);
        return F(field).asFloat();
    }
    double Header(const char *field) { return cds1.fieldByName(QString::fromLatin1(field)).asFloat(); }

    // The user types text into a field of a line (1-based).
    bool Type(int row, const QString &field, const QString &text)
    {
        cdss.setRecNo(row);
        return Typed(field, text);
    }
    bool Typed(const QString &field, const QString &text)
    {
        DetailFormulaEdit e;
        e.ds = &cdss;
        e.field = cdss.findField(field);
        e.formula = formulas[field];
        e.redBlue = redBlue;
        e.red = red;
        ColumnEdit edit;
        edit.text = text;
        FormulaDepth guard(depth);
        return RunDetailFormulas(*this, e, edit);
    }

    vk::DataSet *FormulaDataSet(const QString &name) override
    {
        return name == QLatin1String("Cds1") ? &cds1 : name == QLatin1String("Cdss") ? &cdss : nullptr;
    }
    bool HasColumnHandler(vk::DataSet &ds, const QString &field) override
    {
        return &ds == &cdss && (formulas.count(field) || scripted.contains(field));
    }
    void CallColumnHandler(vk::DataSet &, const QString &field, ColumnEdit &edit) override
    {
        calls << field + QLatin1Char('=') + edit.text;
        locksAtCall = locks;
        if (formulas.count(field))
            Typed(field, edit.text);
    }
    QString FieldFormula(vk::DataSet &ds, const QString &field) override
    {
        return &ds == &cdss && formulas.count(field) ? formulas[field] : QString();
    }
    long double ColumnTotal(vk::DataSet &ds, const QString &field) override
    {
        const vk::Field &f = ds.fieldByName(field);
        long double sum = 0;
        for (int p = 0; p < ds.recordCount(); ++p)
            sum += ds.state() == vk::DataSetState::Edit && p == ds.recNo() - 1
                       ? f.asFloat()
                       : ds.valueAt(ds.rowAt(p), f.index()).toDouble();
        return sum;
    }
    void RecalcFooters(vk::DataSet &) override {}
    bool HasColumnScript(vk::DataSet &, const QString &field) override { return scripted.contains(field); }
    void RunColumnScript(vk::DataSet &, const QString &field, ColumnEdit &edit) override
    {
        calls << QStringLiteral("GO ") + field + QLatin1Char('=') + edit.text;
        locksAtCall = locks;
    }
    void Lock() override { ++locks; }
    void UnLock() override { --locks; }
};

} // namespace

TEST(FormulaText, StatementsTargetsAndModes)
{
    const QList<FormulaStatement> s = ParseFormula(QStringLiteral(
        "FAmount=:FQty *:FPrice ;Cds1!FAllAmount=SumList(FAmount) ;GO;UpdateAll:[RunForFirst]Cdss!FDisc=1;"
        "UpdateAll:Cdss!FMark=2;FLost=3"));
    ASSERT_EQ(s.size(), 5); // the text after the last ";" is no statement
    EXPECT_EQ(s[0].kind, FormulaStatement::Kind::Own);
    EXPECT_EQ(s[0].field, QStringLiteral("FAmount"));
    EXPECT_EQ(s[0].expression, QStringLiteral(":FQty *:FPrice "));
    EXPECT_EQ(s[1].kind, FormulaStatement::Kind::Dataset);
    EXPECT_EQ(s[1].dataset + '!' + s[1].field, QStringLiteral("Cds1!FAllAmount"));
    EXPECT_EQ(s[2].kind, FormulaStatement::Kind::Go);
    EXPECT_EQ(s[3].kind, FormulaStatement::Kind::UpdateAll);
    EXPECT_EQ(s[3].mode, QStringLiteral("RunForFirst"));
    EXPECT_EQ(s[3].dataset, QStringLiteral("Cdss"));
    EXPECT_TRUE(s[4].mode.isEmpty());
    EXPECT_EQ(SumListDestination(QStringLiteral("FDisc=1;Cds1!FAllAmount=SumList(FAmount) ;")),
              QStringLiteral("Cds1!FAllAmount"));
}

// Texts are read once and kept: one read again after others, or one that differs from a kept
// text in a single character, still gives its own statements.
TEST(FormulaText, EachTextGivesItsOwnStatementsWhenReadAgain)
{
    const QString times = QStringLiteral("FAmount=:FQty *:FPrice ;");
    const QString plus = QStringLiteral("FAmount=:FQty +:FPrice ;");
    const QString more = times + QStringLiteral("Cds1!FAllAmount=SumList(FAmount) ;");
    const QList<FormulaStatement> first = ParseFormula(times);
    ASSERT_EQ(ParseFormula(more).size(), 2);
    const QList<FormulaStatement> other = ParseFormula(plus);
    const QList<FormulaStatement> again = ParseFormula(times);
    ASSERT_EQ(first.size(), 1);
    ASSERT_EQ(again.size(), 1);
    ASSERT_EQ(other.size(), 1);
    EXPECT_EQ(again[0].expression, QStringLiteral(":FQty *:FPrice "));
    EXPECT_EQ(again[0].field, first[0].field);
    EXPECT_EQ(other[0].expression, QStringLiteral(":FQty +:FPrice "));
}

// A target's formula asked again and again, among more texts than are kept, gives what the text
// itself gives.
TEST(FormulaText, TheTotalsDestinationIsTheTextsOwnWhenAskedAgain)
{
    const QString texts[] = {QStringLiteral("Cds1!FAllAmount=SumList(FAmount) ;"),
                             QStringLiteral("FAmount=:FQty *:FPrice ;SumList("),
                             QStringLiteral("FDisc=1;Cds1!FAllQty=SumList(FQty) ;"),
                             QStringLiteral("FAllAmount=SumList(FAmount) ;"),
                             QStringLiteral("Cds1!FAllAmount=SumList(FAmount) ;x"),
                             QStringLiteral("FAmount=:FQty *:FPrice ;"),
                             QString(),
                             QStringLiteral("Cds1!FAllAmount=SumList(FAmount) ;"),
                             QStringLiteral("Cds2!FAllAmount=SumList(FAmount) ;")};
    for (int round = 0; round < 3; ++round)
        for (const QString &text : texts) {
            const SumListTarget t = SumListTargetOf(text);
            const QString dest = SumListDestination(text);
            const qsizetype bang = dest.indexOf(QLatin1Char('!'));
            EXPECT_EQ(t.sums, text.contains(QLatin1String("SumList("))) << qPrintable(text);
            if (!t.sums)
                continue;
            EXPECT_EQ(t.destination, dest) << qPrintable(text);
            EXPECT_EQ(t.bang, bang) << qPrintable(text);
            EXPECT_EQ(t.field, dest.mid(bang + 1)) << qPrintable(text);
            if (bang >= 0) {
                EXPECT_EQ(t.dataset, dest.left(bang)) << qPrintable(text);
            }
        }
    const std::pair<const char *, const char *> sums[] = {{"SumList(FAmount) ", "FAmount"},
                                                          {"SumList(FQty) +1", "FQty"},
                                                          {"2*SumList( FDisc ", "FDisc"},
                                                          {":FQty *:FPrice ", ""},
                                                          {"", ""},
                                                          {"SumList(FAmount) *2", "FAmount"},
                                                          {"SumList(FAmounT) ", "FAmounT"}};
    for (int round = 0; round < 3; ++round)
        for (const auto &[expression, field] : sums)
            EXPECT_EQ(SumListField(QString::fromLatin1(expression)), QString::fromLatin1(field)) << expression;
}

TEST(FormulaText, ReferencesTakeTheirValuesUpToABlankOrTheEnd)
{
    const std::map<QString, QString> values = {{"A", "3"}, {"B", "-2"}, {"E", ""}, {"Cdss!P", "1.5"}};
    auto resolve = [&](const QString &n) -> std::optional<QString> {
        const auto it = values.find(n);
        return it == values.end() ? std::nullopt : std::optional<QString>(it->second);
    };
    const struct {
        const char *in, *out;
    } cases[] = {
        {":A *:B ", "3 *(-2) "},      // negatives in brackets
        {":E +1", "0 +1"},            // an empty value is 0
        {":A *:Cdss!P", "3 *1.5"},    // the end of the text ends a reference
        {"(:A +:A )*2", "(3 +3 )*2"}, // references are replaced from the last
    };
    for (const auto &c : cases)
        EXPECT_EQ(PrepareExpression(QString::fromUtf8(c.in), resolve), QString::fromUtf8(c.out)) << c.in;
    try {
        PrepareExpression(QStringLiteral(":A *:Nope!F "), resolve);
        FAIL();
    } catch (const FormulaDefinitionError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("Nope!F")));
    }
}

TEST(FormulaText, NumbersArePlainDecimalsWithoutTrailingZeros)
{
    const struct {
        long double in;
        const char *out;
    } cases[] = {
        {0, "0"},
        {-0.0L, "0"},
        {7, "7"},
        {-12, "-12"},
        {1e15L, "1000000000000000"},
        {9007199254740991.0L, "9007199254740991"},
        {2.5, "2.5"},
        {-0.125, "-0.125"},
        {0.1, "0.1"},
        {1234567.75, "1234567.75"},
        {1e-11L, "0"},
        {-1e-11L, "0"},
        {1e17L, "100000000000000000"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NumberText(c.in), QString::fromLatin1(c.out)) << double(c.in);
}

TEST(BillFormulas, StatementsWriteTheLineInOrderAndIgnoreTheUnfinishedLast)
{
    const struct {
        const char *formula;
        double price, amount, disc;
    } cases[] = {
        {"FAmount=:FQty *:FPrice ;", 2.5, 7.5, 0},
        {"FAmount=:FQty *:FPrice ;FDisc=:FAmount /10 ;", 2.5, 7.5, 0.75}, // sees the amount just written
        {"FAmount=:FQty *:FPrice ;FDisc=9", 2.5, 7.5, 0},                 // no final ";": not run
        {"FAmount=:FQty *:FPrice ;", -2, -6, 0},                          // 3*(-2), not 3*-2
        {"FAmount=:FQty *:FPrice;", 2, 6, 0},                             // a reference at the end
        {"FAmount=:FQty *:Cdss!FPrice ;", -2, -6, 0},                     // named with its dataset
        {"FAmount=:FQty /:FDisc ;", 2, 3, 0},                             // a zero divisor is skipped
    };
    for (const auto &c : cases) {
        Sheet s({{0, c.price, 0}});
        s.formulas["FQty"] = QString::fromUtf8(c.formula);
        ASSERT_TRUE(s.Type(1, QStringLiteral("FQty"), QStringLiteral("3"))) << c.formula;
        EXPECT_DOUBLE_EQ(s.At(1, "FQty"), 3) << c.formula;
        EXPECT_DOUBLE_EQ(s.At(1, "FAmount"), c.amount) << c.formula;
        EXPECT_DOUBLE_EQ(s.At(1, "FDisc"), c.disc) << c.formula;
        EXPECT_EQ(s.locks, 0);
    }
    Sheet empty({{1, 0, 0}});
    empty.cdss.edit();
    empty.F("FPrice").clear();
    empty.cdss.post();
    empty.formulas["FQty"] = QStringLiteral("FAmount=:FQty *:FPrice +1 ;");
    empty.Type(1, QStringLiteral("FQty"), QStringLiteral("4"));
    EXPECT_DOUBLE_EQ(empty.At(1, "FAmount"), 1); // an empty price enters as 0
}

TEST(BillFormulas, FieldsAreFoundAgainWhenTheFieldListChanges)
{
    // A line's fields are remembered by name between runs: a dataset rebuilt with its fields in
    // another order, or another sheet made in the same place, must be read and written anew.
    const QString formula = QStringLiteral("FAmount=:FQty *:FPrice ;");
    std::optional<Sheet> s(std::in_place, std::vector<Line>{{0, 2, 0}});
    s->formulas["FQty"] = formula;
    ASSERT_TRUE(s->Type(1, QStringLiteral("FQty"), QStringLiteral("3")));
    EXPECT_DOUBLE_EQ(s->At(1, "FAmount"), 6);

    s->cdss.close();
    s->cdss.createDataSet({{"FNote", FieldType::String, 20},
                           {"FAmount", FieldType::Float},
                           {"FPrice", FieldType::Float},
                           {"FQty", FieldType::Float}});
    s->cdss.append();
    s->F("FPrice").setValue(5.0);
    s->cdss.post();
    ASSERT_TRUE(s->Type(1, QStringLiteral("FQty"), QStringLiteral("4")));
    EXPECT_DOUBLE_EQ(s->At(1, "FAmount"), 20);
    EXPECT_DOUBLE_EQ(s->At(1, "FPrice"), 5);
    EXPECT_TRUE(s->F("FNote").isNull());

    s.emplace(std::vector<Line>{{0, 7, 0}});
    s->formulas["FQty"] = formula;
    ASSERT_TRUE(s->Type(1, QStringLiteral("FQty"), QStringLiteral("2")));
    EXPECT_DOUBLE_EQ(s->At(1, "FAmount"), 14);
}

// A formula's names give the fields the dataset's own lookup gives, asked again and again, in
// another case, from more datasets and names than are kept, and after a field list changes.
TEST(BillFormulas, NamesGiveTheFieldsTheDatasetFinds)
{
    vk::FieldDefs defs;
    for (int i = 0; i < 12; ++i)
        defs.push_back({QStringLiteral("F%1").arg(i), FieldType::Float});
    // The same names in another order in each.
    std::vector<std::unique_ptr<vk::DataSet>> sets;
    for (int i = 0; i < 80; ++i) {
        std::rotate(defs.begin(), defs.begin() + 1, defs.end());
        sets.push_back(std::make_unique<vk::DataSet>());
        sets.back()->createDataSet(defs);
    }
    QStringList names;
    for (int i = 0; i < 13; ++i) // one the datasets lack
        names << QStringLiteral("F%1").arg(i) << QStringLiteral("f%1").arg(i);
    // Each name asked of every two datasets in turn, and of the first again: the same text held
    // apart from the name asked before too.
    const auto wrongAnswers = [&] {
        int wrong = 0;
        for (const QString &n : names)
            for (size_t i = 0; i < sets.size(); ++i)
                for (size_t j = i + 1; j < sets.size(); ++j) {
                    const vk::DataSet &a = *sets[i], &b = *sets[j];
                    const QString copy(n.constData(), n.size());
                    wrong += FieldByName(a, n) != a.findField(n);
                    wrong += FieldByName(b, copy) != b.findField(n);
                    wrong += FieldByName(a, n) != a.findField(n);
                }
        return wrong;
    };
    EXPECT_EQ(wrongAnswers(), 0);
    vk::DataSet &first = *sets.front();
    first.close();
    std::reverse(defs.begin(), defs.end());
    first.createDataSet(defs);
    EXPECT_EQ(wrongAnswers(), 0);
}

TEST(BillFormulas, TextThatIsNoNumberChangesNothing)
{
    Sheet s({{1, 2, 2}});
    s.formulas["FQty"] = QStringLiteral("FAmount=:FQty *:FPrice ;");
    EXPECT_FALSE(s.Type(1, QStringLiteral("FQty"), QStringLiteral("abc")));
    EXPECT_DOUBLE_EQ(s.At(1, "FQty"), 1);
    EXPECT_DOUBLE_EQ(s.At(1, "FAmount"), 2);
}

// Every form the cell takes as a number enters the formulas as that number, also where the
// calculator would read its text otherwise ("+5" as 1+5, "1e3" as no number, ".5" after an
// operator as an unknown name); texts the cell refuses change nothing.
TEST(BillFormulas, TypedNumberFormsEnterTheFormulasAsTheNumberStored)
{
    const struct {
        const char *typed;
        double qty;
    } typed[] = {{"+5", 5},    {"1e3", 1000}, {"1E3", 1000},     {"5e-1", 0.5},  {".5", 0.5},
                 {"5.", 5},    {" 5 ", 5},    {"-.5", -0.5},     {"+.25", 0.25}, {"-1E-2", -0.01},
                 {"2.5", 2.5}, {"-3", -3},    {"0.000001", 1e-6}};
    for (const auto &c : typed) {
        Sheet s({{0, 2, 0}});
        s.formulas["FQty"] = QStringLiteral("FAmount=:FPrice *:FQty ;FDisc=:FQty +1 ;");
        ASSERT_TRUE(s.Type(1, QStringLiteral("FQty"), QString::fromLatin1(c.typed))) << c.typed;
        EXPECT_DOUBLE_EQ(s.At(1, "FQty"), c.qty) << c.typed;
        EXPECT_DOUBLE_EQ(s.At(1, "FAmount"), 2 * c.qty) << c.typed;
        EXPECT_DOUBLE_EQ(s.At(1, "FDisc"), c.qty + 1) << c.typed;
    }
    for (const char *refused : {"1,234", "1,234.50", "１２", "0x10", "1e400", "12abc"}) {
        Sheet s({{1, 2, 2}});
        s.formulas["FQty"] = QStringLiteral("FAmount=:FPrice *:FQty ;");
        EXPECT_FALSE(s.Type(1, QStringLiteral("FQty"), QString::fromUtf8(refused))) << refused;
        EXPECT_DOUBLE_EQ(s.At(1, "FQty"), 1) << refused;
        EXPECT_DOUBLE_EQ(s.At(1, "FAmount"), 2) << refused;
    }
}

// 300 lines of 4-decimal quantities and 6-decimal prices, each amount rounded to the cent by its
// formula, the header total kept by SumList: both against whole cents counted in the test.
TEST(BillFormulas, RoundedAmountsOfManyLinesAddUpToTheCentInTheHeader)
{
    std::vector<Line> lines(300, Line{0, 0, 0});
    Sheet s(lines);
    s.formulas["FQty"] = QStringLiteral("FAmount=DROUND(:FQty *:FPrice ,2) ;");
    s.formulas["FAmount"] = QStringLiteral("Cds1!FAllAmount=SumList(FAmount) ;");
    long long totalCents = 0;
    for (int row = 1; row <= 300; ++row) {
        // quantity in ten-thousandths, price in millionths; some products end on half a cent
        const long long qty = (row % 7 == 0 ? -1 : 1) * (10000 + row * 2500);
        const long long price = row % 5 == 0 ? 402000 : 335000 + row * 101;
        s.cdss.setRecNo(row);
        s.cdss.edit();
        s.F("FPrice").setValue(price / 1e6);
        s.cdss.post();
        ASSERT_TRUE(s.Type(row, QStringLiteral("FQty"), QString::number(qty / 1e4, 'f', 4)));
        // qty * price in units of 10^-10, rounded half away from zero to 10^-2
        const __int128 exact = static_cast<__int128>(qty) * price;
        const __int128 half = 50000000;
        const __int128 magnitude = exact < 0 ? -exact : exact;
        const long long cents = static_cast<long long>((magnitude + half) / 100000000) * (exact < 0 ? -1 : 1);
        totalCents += cents;
        EXPECT_EQ(std::llround(s.At(row, "FAmount") * 100), cents) << row;
        EXPECT_NEAR(s.At(row, "FAmount") * 100, static_cast<double>(cents), 1e-6) << row;
    }
    EXPECT_NEAR(s.Header("FAllAmount") * 100, static_cast<double>(totalCents), 1e-4);
}

TEST(BillFormulas, SumListGivesTheColumnTotalWithTheNewValue)
{
    // Typing the amount itself; then a quantity whose amount feeds the header total.
    Sheet s({{1, 10, 10}, {1, 20, 20}, {0, 2, 0}});
    s.formulas["FQty"] = QStringLiteral("FAmount=:FQty *:FPrice ;SumList(");
    s.formulas["FPrice"] = QStringLiteral("FAmount=:FQty *:FPrice ;");
    s.formulas["FAmount"] = QStringLiteral("Cds1!FAllAmount=SumList(FAmount) ;");
    s.Type(2, QStringLiteral("FAmount"), QStringLiteral("25"));
    EXPECT_DOUBLE_EQ(s.Header("FAllAmount"), 35);
    s.Type(3, QStringLiteral("FQty"), QStringLiteral("3"));
    EXPECT_DOUBLE_EQ(s.At(3, "FAmount"), 6);
    EXPECT_DOUBLE_EQ(s.Header("FAllAmount"), 41);
    EXPECT_EQ(s.cdss.state(), vk::DataSetState::Browse); // the line was posted for the total
    s.Type(3, QStringLiteral("FPrice"), QStringLiteral("-1"));
    EXPECT_DOUBLE_EQ(s.At(3, "FAmount"), -3);
    EXPECT_DOUBLE_EQ(s.Header("FAllAmount"), 32);
    EXPECT_TRUE(s.calls.isEmpty()); // own-row writes and Cds1 notify nobody

    // A total sent to a column with a handler goes through that handler as its text.
    Sheet chained({{1, 10, 10}, {0, 2, 0}});
    chained.formulas["FQty"] = QStringLiteral("FAmount=:FQty *:FPrice ;");
    chained.formulas["FAmount"] = QStringLiteral("Cdss!FVal=SumList(FAmount) ;");
    chained.formulas["FVal"] = QStringLiteral("FDisc=:FVal /2 ;");
    chained.Type(2, QStringLiteral("FQty"), QStringLiteral("3"));
    EXPECT_EQ(chained.calls, QStringList{QStringLiteral("FVal=16")});
    EXPECT_DOUBLE_EQ(chained.At(2, "FVal"), 16);
    EXPECT_DOUBLE_EQ(chained.At(2, "FDisc"), 8);
}

TEST(BillFormulas, UpdateAllAndItsModesComputeTheirRows)
{
    const struct {
        const char *formula;
        int lines;
        std::vector<double> disc;
    } cases[] = {
        {"UpdateAll:Cdss!FDisc=:Cdss!FAmount /10 ;", 3, {1, 2, 3}},
        {"UpdateAll:[RunForFirst]Cdss!FDisc=:Cdss!FAmount /10 ;", 3, {1, 0, 0}},
        {"UpdateAll:[RunForaCount]Cdss!FDisc=:Cdss!FAmount /10 ;", 2, {0, 0}},
        {"UpdateAll:[RunForaCount]Cdss!FDisc=:Cdss!FAmount /10 ;", 1, {1}},
    };
    for (const auto &c : cases) {
        std::vector<Line> lines;
        for (int i = 1; i <= c.lines; ++i)
            lines.push_back({1, 1, 10.0 * i});
        Sheet s(lines);
        s.cdss.setRecNo(1);
        s.cds1.edit();
        s.cds1.fieldByName(QStringLiteral("FRate")).setValue(2);
        s.formulas["FQty"] = QString::fromUtf8(c.formula) + QStringLiteral("FPrice=7 ;");
        s.Type(c.lines, QStringLiteral("FQty"), QStringLiteral("5"));
        for (int r = 1; r <= c.lines; ++r)
            EXPECT_DOUBLE_EQ(s.At(r, "FDisc"), c.disc[r - 1]) << c.formula << " row " << r;
        // The statement after UpdateAll still writes the edited line.
        EXPECT_DOUBLE_EQ(s.At(c.lines, "FPrice"), 7) << c.formula;
        EXPECT_DOUBLE_EQ(s.At(1, "FPrice"), c.lines == 1 ? 7 : 1) << c.formula;
    }
}

TEST(BillFormulas, FindfunValueMarksTheLargestOrSmallestLine)
{
    const struct {
        const char *pick;
        std::vector<double> amounts;
        std::vector<double> marks;
    } cases[] = {
        {"Max", {5, 30, 20}, {0, 30, 0}},
        {"Max", {-5, 0, -1}, {0, 0, 0}},  // the extreme stays 0 and marks the first zero line
        {"Min", {0, 30, 20}, {0, 0, 20}}, // zero values are not the smallest
        {"Min", {0, 0, 0}, {0, 0, 0}},    // nothing marked
    };
    for (const auto &c : cases) {
        std::vector<Line> lines;
        for (double a : c.amounts)
            lines.push_back({1, 1, a});
        Sheet s(lines);
        s.cdss.edit();
        s.F("FMark").setValue(99);
        s.cdss.post();
        s.formulas["FQty"] =
            QStringLiteral(
                "UpdateAll:Cdss!FDisc=:Cdss!FAmount *2 FindfunValue(Cdss!FMark,Cdss!FVal,%1,:Cdss!FAmount );")
                .arg(QString::fromLatin1(c.pick));
        s.Type(1, QStringLiteral("FQty"), QStringLiteral("1"));
        for (std::size_t r = 0; r < c.amounts.size(); ++r) {
            const int row = static_cast<int>(r) + 1;
            EXPECT_DOUBLE_EQ(s.At(row, "FMark"), c.marks[r]) << c.pick << " row " << row;
            EXPECT_DOUBLE_EQ(s.At(row, "FVal"), c.amounts[r]) << c.pick;
            EXPECT_DOUBLE_EQ(s.At(row, "FDisc"), 2 * c.amounts[r]) << c.pick;
        }
    }
}

TEST(BillFormulas, WritesChainThroughColumnHandlersOutsideTheLock)
{
    Sheet s({{2, 3, 0}, {1, 1, 0}});
    s.formulas["FQty"] = QStringLiteral("Cdss!FPrice=:FQty +1 ;");
    s.formulas["FPrice"] = QStringLiteral("FAmount=:FQty *:FPrice ;");
    s.Type(1, QStringLiteral("FQty"), QStringLiteral("4"));
    EXPECT_EQ(s.calls, QStringList{QStringLiteral("FPrice=5")});
    EXPECT_EQ(s.locksAtCall, 0);
    EXPECT_DOUBLE_EQ(s.At(1, "FAmount"), 20);

    // UpdateAll notifies numeric columns row by row, after the write.
    Sheet all({{2, 3, 0}, {1, 1, 0}});
    all.formulas["FQty"] = QStringLiteral("UpdateAll:Cdss!FPrice=:Cdss!FQty *10 ;");
    all.formulas["FPrice"] = QStringLiteral("FAmount=:FPrice +1 ;");
    all.Type(1, QStringLiteral("FQty"), QStringLiteral("2"));
    EXPECT_EQ(all.calls, (QStringList{QStringLiteral("FPrice=20"), QStringLiteral("FPrice=10")}));
    EXPECT_DOUBLE_EQ(all.At(1, "FAmount"), 21);
    EXPECT_DOUBLE_EQ(all.At(2, "FAmount"), 11);

    // "GO;" runs the column's script at its place, outside the lock.
    Sheet go({{1, 2, 0}});
    go.scripted << QStringLiteral("FQty");
    go.formulas["FQty"] = QStringLiteral("FAmount=:FQty ;GO;FDisc=1 ;");
    go.Type(1, QStringLiteral("FQty"), QStringLiteral("6"));
    EXPECT_EQ(go.calls, QStringList{QStringLiteral("GO FQty=6")});
    EXPECT_EQ(go.locksAtCall, 0);
    EXPECT_DOUBLE_EQ(go.At(1, "FDisc"), 1);
}

TEST(BillFormulas, RedBillsStoreNegativeQuantitiesAndKeepTheChangeHandler)
{
    const struct {
        bool red;
        const char *typed;
        double qty;
    } cases[] = {{true, "5", -5}, {true, "-5", -5}, {false, "-5", 5}, {false, "5", 5}};
    for (const auto &c : cases) {
        Sheet s({{0, 2, 0}});
        s.redBlue = true;
        s.red = c.red;
        int changes = 0;
        s.F("FQty").setOnChange([&](vk::Field &) { ++changes; });
        s.formulas["FQty"] = QStringLiteral("FAmount=:FQty *:FPrice ;");
        s.Type(1, QStringLiteral("FQty"), QString::fromLatin1(c.typed));
        EXPECT_DOUBLE_EQ(s.At(1, "FQty"), c.qty) << c.typed;
        EXPECT_DOUBLE_EQ(s.At(1, "FAmount"), 2 * c.qty) << c.typed;
        EXPECT_EQ(changes, 1) << c.typed; // the typed value only; the sign is written quietly
        s.cdss.edit();
        s.F("FQty").setValue(1);
        EXPECT_EQ(changes, 2) << "the change handler is attached again";
        s.cdss.cancel();
    }
}

TEST(BillFormulas, BadReferencesAndCyclesEndTheRunWithAMessageAndNoLock)
{
    const struct {
        const char *formula, *named;
    } cases[] = {
        {"FAmount=:FNope *2 ;", "FNope"},
        {"FAmount=:Nope!FQty *2 ;", "Nope!FQty"},
        {"FAmount=:Cdss!FNope *2 ;", "Cdss!FNope"},
        {"Nope!FAmount=1 ;", "Nope"},
        {"Cds1!FNope=1 ;", "FNope"},
        {"UpdateAll:Nope!FDisc=1 ;", "Nope"},
        {"UpdateAll:Cdss!FNope=1 ;", "FNope"},
    };
    for (const auto &c : cases) {
        Sheet s({{1, 2, 0}});
        s.formulas["FQty"] = QString::fromUtf8(c.formula) + QStringLiteral("FDisc=1 ;");
        try {
            s.Type(1, QStringLiteral("FQty"), QStringLiteral("3"));
            ADD_FAILURE() << c.formula;
        } catch (const FormulaDefinitionError &e) {
            EXPECT_TRUE(e.message().contains(QString::fromLatin1(c.named))) << e.what();
        }
        EXPECT_EQ(s.locks, 0) << c.formula;
        EXPECT_DOUBLE_EQ(s.At(1, "FDisc"), 0) << c.formula; // later statements do not run
    }

    Sheet cycle({{1, 2, 0}});
    cycle.formulas["FQty"] = QStringLiteral("Cdss!FPrice=:FQty +1 ;");
    cycle.formulas["FPrice"] = QStringLiteral("Cdss!FQty=:FPrice +1 ;");
    EXPECT_THROW(cycle.Type(1, QStringLiteral("FQty"), QStringLiteral("1")), FormulaDefinitionError);
    EXPECT_EQ(cycle.calls.size(), kFormulaDepthLimit); // the 64th call out finds the limit reached
    EXPECT_EQ(cycle.locks, 0);
    EXPECT_EQ(cycle.depth, 0);
}

TEST(BillFormulas, CalculatorFailuresStopTheRunAndKeepWhatWasWritten)
{
    const char *failing[] = {"FDisc=:FQty MOD :FAmount ;", "FDisc=LN(:FAmount ) ;", "FDisc=1.5e-3 ;"};
    for (const char *f : failing) {
        Sheet s({{1, 2, 0}});
        s.formulas["FQty"] =
            QStringLiteral("FAmount=0 ;FPrice=4 ;") + QString::fromUtf8(f) + QStringLiteral("FNote=1 ;FVal=1 ;");
        EXPECT_THROW(s.Type(1, QStringLiteral("FQty"), QStringLiteral("3")), FormulaCalcFailure) << f;
        EXPECT_EQ(s.locks, 0) << f; // released on the error path itself
        EXPECT_DOUBLE_EQ(s.At(1, "FPrice"), 4) << f;
        EXPECT_DOUBLE_EQ(s.At(1, "FVal"), 0) << f;
    }
}

TEST(BillFormulas, HeaderFormulasWriteTheHeaderOtherDatasetsAndEveryLine)
{
    Sheet s({{1, 2, 0}, {3, 4, 0}});
    s.formulas["FPrice"] = QStringLiteral("FAmount=:FQty *:FPrice ;");
    s.cds1.edit();
    s.cds1.fieldByName(QStringLiteral("FRate")).setValue(0.5);
    bool handled = false;
    RunHeaderFormulas(s, s.cds1, QStringLiteral("FRate"),
                      QStringLiteral("FTax=:FRate *100 ;UpdateAll:Cdss!FPrice=:Cdss!FQty *:FRate ;Cdss!FDisc=:FTax ;"),
                      handled);
    EXPECT_DOUBLE_EQ(s.Header("FTax"), 50);
    EXPECT_DOUBLE_EQ(s.At(1, "FPrice"), 0.5);
    EXPECT_DOUBLE_EQ(s.At(2, "FPrice"), 1.5);
    EXPECT_DOUBLE_EQ(s.At(2, "FAmount"), 4.5); // through the price column's formula
    EXPECT_FALSE(handled);                     // FDisc has no handler
    RunHeaderFormulas(s, s.cds1, QStringLiteral("FRate"), QStringLiteral("Cdss!FPrice=2 ;"), handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(s.locks, 0);
}

// A fill holds a header total back under its field's name as the datasets match names: in any
// case, and only the whole name.
TEST(BillFillBatch, HeldTotalsAreFoundByTheirFieldInAnyCase)
{
    vk::DataSet head, lines;
    head.createDataSet({{"FAllAmount", FieldType::Float}});
    lines.createDataSet({{"FAmount", FieldType::Float}});
    BillFillBatch batch({&head}, {&lines});
    const DeferredTotal total{&lines, QStringLiteral("FAmount"), &head, QStringLiteral("FAllAmount"), QString(), false};
    ASSERT_TRUE(batch.Defer(total));
    const char *names[] = {"FAllAmount",  "fallamount", "FALLAMOUNT", "FAllAmoun", "FAllAmountX",
                           "FAllAmounT ", "FQty",       "",           "GAllAmount"};
    for (const char *name : names) {
        const QString n = QString::fromLatin1(name);
        EXPECT_EQ(batch.Holds(head, n), n.compare(QLatin1String("FAllAmount"), Qt::CaseInsensitive) == 0) << name;
        EXPECT_FALSE(batch.Holds(lines, n)) << name;
    }
    // The same total in another spelling takes the held one's place; another field is held beside it.
    DeferredTotal again = total;
    again.targetField = QStringLiteral("fallAMOUNT");
    ASSERT_TRUE(batch.Defer(again));
    DeferredTotal other = total;
    other.targetField = QStringLiteral("FAllAmount2");
    ASSERT_TRUE(batch.Defer(other));
    const std::vector<DeferredTotal> held = batch.Take();
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held[0], again);
    EXPECT_EQ(held[1], other);
}

// A fill holds back the footers' follow-up of its lines' scrolls: each scrolled line dataset once, the
// last scrolled last; the header's scrolls and those after the lines follow again go on at once.
TEST(BillFillBatch, ScrollsOfTheLinesAreHeldOnceEachUntilTheyFollowAgain)
{
    vk::DataSet head, lines, lines2;
    BillFillBatch batch({&head}, {&lines, &lines2});
    EXPECT_FALSE(batch.HoldScroll(head));
    for (vk::DataSet *ds : {&lines, &lines, &lines2, &lines, &lines, &lines2, &lines2})
        EXPECT_TRUE(batch.HoldScroll(*ds));
    EXPECT_EQ(batch.TakeScrolls(), (std::vector<const vk::DataSet *>{&lines, &lines2}));
    EXPECT_TRUE(batch.TakeScrolls().empty());
    ASSERT_TRUE(batch.HoldScroll(lines));
    batch.ReleaseLines();
    EXPECT_FALSE(batch.HoldScroll(lines2));
    EXPECT_EQ(batch.TakeScrolls(), std::vector<const vk::DataSet *>{&lines});
}
