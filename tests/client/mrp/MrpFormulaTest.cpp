// The MRP window's reduced formula runs over plain datasets: a typed number's statements
// (own-row targets that leave the typed text alone, "UpdateAll:" over every row without modes,
// a total written without handlers, no "GO;") and the field-change run.
#include "windowparts/BillFormulaRun.h"

#include "dataset/DataSet.h"
#include "dataset/Field.h"

#include <gtest/gtest.h>

#include <map>

using vk::FieldType;

namespace {

class Plan : public FormulaHost {
public:
    vk::DataSet cds1, rows;
    std::map<QString, QString> formulas; // the formula text of each row field
    QStringList handled;                 // row fields with a column handler
    QStringList calls;

    explicit Plan(const std::vector<std::pair<double, double>> &lines)
    {
        cds1.name = QStringLiteral("Cds1");
        rows.name = QStringLiteral("Cdss3");
        cds1.createDataSet({{"PLANTOTAL", FieldType::Float}});
        cds1.append();
        cds1.post();
        rows.createDataSet({{"QTY", FieldType::Float}, {"MRPQTY", FieldType::Float}, {"ADDQTY", FieldType::Float}});
        for (const auto &[qty, need] : lines) {
            rows.append();
            rows.fieldByName(QStringLiteral("QTY")).setValue(qty);
            rows.fieldByName(QStringLiteral("MRPQTY")).setValue(need);
            rows.post();
        }
    }
    double At(int row, const char *field)
    {
        rows.setRecNo(row);
        return rows.fieldByName(QString::fromLatin1(field)).asFloat();
    }
    double Total() { return cds1.fieldByName(QStringLiteral("PLANTOTAL")).asFloat(); }
    // A typed text in the planned quantity of a row; edit keeps what the handler leaves.
    bool Type(int row, const QString &text, ColumnEdit &edit)
    {
        rows.setRecNo(row);
        DetailFormulaEdit e;
        e.ds = &rows;
        e.field = rows.findField(QStringLiteral("QTY"));
        e.formula = formulas[QStringLiteral("QTY")];
        e.reduced = true;
        edit.text = text;
        return RunDetailFormulas(*this, e, edit);
    }

    vk::DataSet *FormulaDataSet(const QString &name) override
    {
        return name == QLatin1String("Cds1") ? &cds1 : name == QLatin1String("Cdss3") ? &rows : nullptr;
    }
    bool HasColumnHandler(vk::DataSet &ds, const QString &field) override
    {
        return &ds == &rows ? handled.contains(field) : field == QLatin1String("PLANTOTAL");
    }
    void CallColumnHandler(vk::DataSet &, const QString &field, ColumnEdit &edit) override
    {
        calls << field + QLatin1Char('=') + edit.text;
    }
    QString FieldFormula(vk::DataSet &, const QString &field) override
    {
        return formulas.count(field) ? formulas[field] : QString();
    }
    long double ColumnTotal(vk::DataSet &ds, const QString &field) override { return DataSetColumnTotal(ds, field); }
    void RecalcFooters(vk::DataSet &) override {}
    bool HasColumnScript(vk::DataSet &, const QString &) override { return true; }
    void RunColumnScript(vk::DataSet &, const QString &field, ColumnEdit &) override { calls << "GO " + field; }
    void Lock() override {}
    void UnLock() override {}
};

} // namespace

TEST(MrpFormulas, ATypedNumberRunsTheReducedStatements)
{
    const struct {
        const char *qty, *addQty; // the formula texts of QTY and ADDQTY
        const char *typed;
        bool number;
        double qty1, add1, add2, total;
        const char *text;  // the handler's text afterwards
        const char *calls; // column handlers and scripts called
    } cases[] = {
        // An own-row target is written; the typed text stays the handler's.
        {"ADDQTY=:QTY -:MRPQTY ;", "", "12", true, 12, 2, 0, 0, "12", ""},
        {"QTY=:QTY *2 ;", "", "5", true, 10, 0, 0, 0, "5", ""},
        // "UpdateAll:" every row, each through its column's handler when it has one.
        {"UpdateAll:Cdss3!ADDQTY=:Cdss3!QTY -:Cdss3!MRPQTY ;", "", "12", true, 12, 2, -3, 0, "12", ""},
        // An own-row target whose own text totals it: the total goes straight to the header.
        {"ADDQTY=:QTY -:MRPQTY ;", "Cds1!PLANTOTAL=SumList(ADDQTY);", "15", true, 15, 5, 0, 5, "15", ""},
        // A dataset target with a handler goes through it, as in the bill.
        {"Cds1!PLANTOTAL=SumList(QTY);", "", "7", true, 7, 0, 0, 9, "7", "PLANTOTAL=9"},
        // No "GO;" here.
        {"GO;ADDQTY=1 ;", "", "3", true, 3, 1, 0, 0, "3", ""},
        // An empty reference counts 0.
        {"ADDQTY=:QTY -:ADDQTY ;", "", "4", true, 4, 4, 0, 0, "4", ""},
        // Not a number: nothing written, no statement run.
        {"ADDQTY=1 ;", "", "abc", false, 1, 0, 0, 0, "abc", ""},
        {"ADDQTY=1 ;", "", "", false, 1, 0, 0, 0, "", ""},
    };
    for (const auto &c : cases) {
        Plan p({{1, 10}, {2, 5}});
        p.handled << QStringLiteral("ADDQTY");
        p.formulas[QStringLiteral("QTY")] = QString::fromUtf8(c.qty);
        if (*c.addQty)
            p.formulas[QStringLiteral("ADDQTY")] = QString::fromUtf8(c.addQty);
        ColumnEdit edit;
        EXPECT_EQ(p.Type(1, QString::fromUtf8(c.typed), edit), c.number) << c.qty;
        EXPECT_DOUBLE_EQ(p.At(1, "QTY"), c.qty1) << c.qty;
        EXPECT_DOUBLE_EQ(p.At(1, "ADDQTY"), c.add1) << c.qty;
        EXPECT_DOUBLE_EQ(p.At(2, "ADDQTY"), c.add2) << c.qty;
        EXPECT_DOUBLE_EQ(p.Total(), c.total) << c.qty;
        EXPECT_EQ(edit.text, QString::fromUtf8(c.text)) << c.qty;
        // "UpdateAll:" hands each row's number to the column's handler.
        const QString expected = QString::fromUtf8(c.calls);
        if (QByteArray(c.qty).startsWith("UpdateAll"))
            EXPECT_EQ(p.calls.join(','), QStringLiteral("ADDQTY=2,ADDQTY=-3")) << c.qty;
        else
            EXPECT_EQ(p.calls.join(','), expected) << c.qty;
    }
}

TEST(MrpFormulas, BracketedModesAreNoPartOfTheReducedForm)
{
    Plan p({{1, 10}});
    p.formulas[QStringLiteral("QTY")] = QStringLiteral("UpdateAll:[RunForFirst]Cdss3!ADDQTY=1;");
    ColumnEdit edit;
    EXPECT_THROW(p.Type(1, QStringLiteral("3"), edit), FormulaDefinitionError);
    EXPECT_DOUBLE_EQ(p.At(1, "QTY"), 3); // the typed number stays
}

TEST(MrpFormulas, AFieldChangeRunsOwnRowAndDatasetTargetsWithoutHandlers)
{
    const struct {
        const char *formula;
        double add1, add2, total;
    } cases[] = {
        {"ADDQTY=:QTY -:MRPQTY ;", -6, 0, 0},
        {"Cds1!PLANTOTAL=:QTY *2 ;", 0, 0, 8},
        // The total of the column, the changed row's value included; the row is posted for it.
        {"Cds1!PLANTOTAL=SumList(QTY);ADDQTY=SumList(QTY)-:QTY ;", 2, 0, 6},
        // Other statements are not the field change's.
        {"UpdateAll:Cdss3!ADDQTY=5 ;GO;ADDQTY=1 ;", 1, 0, 0},
        // A negative value enters bracketed.
        {"ADDQTY=0-:MRPQTY ;", -10, 0, 0},
    };
    for (const auto &c : cases) {
        Plan p({{1, 10}, {2, 5}});
        p.handled << QStringLiteral("ADDQTY");
        p.rows.first();
        p.rows.edit();
        p.rows.fieldByName(QStringLiteral("QTY")).setValue(4.0);
        RunFieldChangeFormulas(p, p.rows, QString::fromUtf8(c.formula));
        EXPECT_NE(p.rows.state(), vk::DataSetState::Browse) << c.formula; // back in edit
        p.rows.post();
        EXPECT_DOUBLE_EQ(p.At(1, "ADDQTY"), c.add1) << c.formula;
        EXPECT_DOUBLE_EQ(p.At(2, "ADDQTY"), c.add2) << c.formula;
        EXPECT_DOUBLE_EQ(p.Total(), c.total) << c.formula;
        EXPECT_TRUE(p.calls.isEmpty()) << c.formula;
    }
}
