#include "dataset/DataSet.h"
#include "exchange/ExchangeError.h"
#include "exchange/GridImport.h"

#include <gtest/gtest.h>

#include <ostream>

static void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

using namespace vk;

namespace {

struct Items {
    DataSet units, ds;
    ExchangeColumns columns;
    QStringList progress;

    Items()
    {
        units.createDataSet({{"ID", FieldType::Integer}, {"NAME", FieldType::String, 10}});
        units.appendRecord({1, "kg"});
        units.appendRecord({2, "pcs"});
        ds.createDataSet({{"CODE", FieldType::String, 10},
                          {"NAME", FieldType::String, 20},
                          {"QTY", FieldType::Float},
                          {"KIND", FieldType::Integer},
                          {"UNITID", FieldType::Integer},
                          {"NOTE", FieldType::String, 20}});
        columns = {col("CODE", "编号"), col("NAME", "名称"),   col("QTY", "数量"),
                   col("KIND", "类别"), col("UNITID", "单位"), col("NOTE", "备注")};
        columns[3].pickList = {"原料", "成品"};
        columns[3].keyList = {"0", "1"};
        columns[4].listDataSet = &units;
        columns[4].listKeyFields = "ID";
        columns[4].listDisplayField = "NAME";
        columns[4].keyFieldNames = "UNITID";
        columns[5].readOnly = true;
    }
    static ExchangeColumn col(const QString &field, const QString &caption)
    {
        ExchangeColumn c;
        c.fieldName = field;
        c.caption = caption;
        return c;
    }
    ProgressLine line()
    {
        return [this](int row, int count) { progress << QStringLiteral("%1/%2").arg(row).arg(count); };
    }
    QString at(int recNo, const char *field)
    {
        ds.setRecNo(recNo);
        return ds.fieldByName(field).asString();
    }
};

SheetData sheet(const QList<VariantList> &rows)
{
    SheetData s;
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            if (!rows[r][c].isUnassigned())
                s.set(r + 1, c + 1, rows[r][c]);
    return s;
}

} // namespace

TEST(SheetImport, RowsByTitles)
{
    Items t;
    const SheetData s = sheet({{"名称", "编号", "单位", "类别", "备注", "其他", "数量"},
                               {"螺丝", "001", "kg", "成品", "x", "y", 2.5},
                               {"螺母", 2.0, "箱", "半成品", "x", "y", "abc"}});
    EXPECT_EQ(importSheetRows(s, t.ds, t.columns, t.line()), 2);
    ASSERT_EQ(t.ds.recordCount(), 2);
    EXPECT_EQ(t.at(1, "CODE"), "001");
    EXPECT_EQ(t.at(1, "NAME"), "螺丝");
    EXPECT_EQ(t.at(1, "UNITID"), "1"); // a drop-down list's text stored as its key
    EXPECT_EQ(t.at(1, "KIND"), "1");   // a pick-list text stored as its key
    EXPECT_EQ(t.at(1, "QTY"), "2.5");
    EXPECT_EQ(t.at(1, "NOTE"), "");                   // read-only columns are never written
    EXPECT_EQ(t.at(2, "CODE"), "2");                  // numbers go into text fields as their text
    EXPECT_TRUE(t.ds.fieldByName("UNITID").isNull()); // a text the list does not show: no key
    EXPECT_TRUE(t.ds.fieldByName("KIND").isNull());   // nor in the pick list: emptied
    EXPECT_TRUE(t.ds.fieldByName("QTY").isNull());    // a value the field refuses stays with its cell
    EXPECT_EQ(t.progress, QStringList({"1/2", "2/2"}));
}

TEST(SheetImport, ListTextsGiveTheKeyOfTheFirstShownRowAsASearchDoes)
{
    Items t;
    t.units.appendRecord({3, "kg"});  // the same text again
    t.units.appendRecord({4, "box"}); // hidden below
    t.units.setFilter("ID <> 4");
    t.units.setFiltered(true);
    const SheetData s = sheet({{"单位"}, {"kg"}, {"pcs"}, {"box"}, {"kg"}});
    EXPECT_EQ(importSheetRows(s, t.ds, t.columns), 4);
    EXPECT_EQ(t.at(1, "UNITID"), "1");
    EXPECT_EQ(t.at(2, "UNITID"), "2");
    EXPECT_EQ(t.at(3, "UNITID"), ""); // a row the list does not show
    EXPECT_EQ(t.at(4, "UNITID"), "1");
}

TEST(SheetImport, WithoutTitlesTheWritableColumnsTakeTheSheetColumnsInOrder)
{
    Items t;
    t.columns[1].readOnly = true; // NAME is skipped: CODE, QTY, KIND, UNITID take columns 1-4
    const SheetData s = sheet({{"A1", 3.0, "原料"}, {"A2", 4.0}});
    EXPECT_EQ(importSheetRows(s, t.ds, t.columns), 2);
    EXPECT_EQ(t.at(1, "CODE"), "A1");
    EXPECT_EQ(t.at(1, "QTY"), "3");
    EXPECT_EQ(t.at(1, "KIND"), "0");
    EXPECT_EQ(t.at(2, "NAME"), "");
}

TEST(SheetImport, ScriptsHearTheKeyOfAListText)
{
    Items t;
    QList<Variant> heard;
    t.columns[4].onUpdateData = [&](const Variant &key) { heard << key; };
    importSheetRows(sheet({{"单位"}, {"pcs"}}), t.ds, t.columns);
    EXPECT_EQ(heard, QList<Variant>({Variant(2)}));
}

TEST(SheetImport, EditsFoundByKey)
{
    Items t;
    t.ds.appendRecord({"001", "old", 1.0, 0, 1, "n1"});
    t.ds.appendRecord({"002", "old", 1.0, 0, 1, "n2"});
    const SheetData s =
        sheet({{"编号", "名称", "备注", "数量"}, {"002", "new", "changed", 9.0}, {"999", "x", "x", 1.0}});
    EXPECT_EQ(importSheetEdits(s, "CODE", "/QTY/", t.ds, t.columns, t.line()), 1);
    EXPECT_EQ(t.ds.recordCount(), 2);
    EXPECT_EQ(t.at(2, "NAME"), "new");
    EXPECT_EQ(t.at(2, "QTY"), "9");
    EXPECT_EQ(t.at(2, "NOTE"), "n2"); // read-only and not listed
    EXPECT_EQ(t.at(1, "NAME"), "old");
    EXPECT_EQ(importSheetEdits(s, "CODE", "/NOTE/", t.ds, t.columns), 1);
    EXPECT_EQ(t.at(2, "NOTE"), "changed");
    EXPECT_EQ(importSheetEdits(s, "NOSUCH", "", t.ds, t.columns), -1);
}

TEST(TextGridImport, SpecFileFillsTheUpperRecordAndAppendsRows)
{
    Items t;
    DataSet bill;
    bill.createDataSet({{"NO", FieldType::String, 10}});
    TextImportData data;
    data.names = {"编号", "数量", "类别"};
    data.rows = {{"A", "1.50", "成品"}, {"B", "", "?"}};
    data.lineNumbers = {3, 4};
    data.masterValues = {{"NO", "B-1"}};
    t.ds.setMasterSource(&bill);
    EXPECT_THROW(importTextRows(data, t.ds, t.columns, true), ExchangeError); // upper record not edited
    EXPECT_EQ(t.ds.recordCount(), 0);
    bill.append();
    EXPECT_EQ(importTextRows(data, t.ds, t.columns, true, t.line()), 2);
    EXPECT_EQ(bill.fieldByName("NO").asString(), "B-1");
    EXPECT_EQ(t.progress, QStringList({"3/-1", "4/-1"})); // lines of the file, no count
    data.masterValues = {{"NOSUCH", "x"}};
    EXPECT_THROW(importTextRows(data, t.ds, t.columns, true), ExchangeError);
}

// Sheets as people and other programs make them: titles with blanks around them, columns in
// another order and extra ones, numbers stored as texts, dates as serial numbers or texts, a
// blank row between the lines.
TEST(SheetImport, SheetsAsOtherProgramsMakeThem)
{
    DataSet ds;
    FieldDefs defs = {{"CODE", FieldType::String, 10},
                      {"QTY", FieldType::Float},
                      {"PRICE", FieldType::Currency},
                      {"AMT", FieldType::Bcd, 2},
                      {"DAY", FieldType::Date}};
    defs[3].precision = 18;
    ds.createDataSet(defs);
    const ExchangeColumns columns = {Items::col("CODE", "编号"), Items::col("QTY", "数量"), Items::col("PRICE", "单价"),
                                     Items::col("AMT", "金额"), Items::col("DAY", "日期")};
    const SheetData s = sheet({{" 日期", "其他", "金额 ", "\t单价", "数量", " 编号 "},
                               {45351.0, "x", "123456789012.34", "1452.675", "0.1", "0001"},
                               {Variant(), " ", Variant(), ""}, // a blank row between lines
                               {"2024-03-01", "y", -0.01, "-12.5", "-3", 5.0},
                               {Variant(), Variant(), Variant(), Variant(), Variant(), "1E5"}});
    ASSERT_EQ(importSheetRows(s, ds, columns), 3);
    const QStringList want[] = {{"0001", "0.1", "1452.675", "123456789012.34", "2024-02-29"},
                                {"5", "-3", "-12.5", "-0.01", "2024-03-01"},
                                {"1E5", "", "", "", ""}};
    for (int r = 1; r <= 3; ++r) {
        ds.setRecNo(r);
        for (int f = 0; f < ds.fieldCount(); ++f)
            EXPECT_EQ(ds.field(f).isNull() ? QString() : ds.field(f).value().toString(), want[r - 1][f])
                << ds.field(f).fieldName().toStdString() << " row " << r;
    }
}

// Values a column cannot take are named with their row, so that the user can be told: a number
// the field refuses, a text no list or pick list shows. Blank cells and known texts are not.
TEST(SheetImport, RefusedValuesAreNamedWithTheirRow)
{
    Items t;
    const SheetData s = sheet({{"编号", "数量", "单位", "类别"},
                               {"A1", "abc", "kg", "成品"},
                               {"A2", 2.0, "箱", "原料"},
                               {"A3", Variant(), "", "半成品"}});
    ImportReport report;
    EXPECT_EQ(importSheetRows(s, t.ds, t.columns, {}, &report), 3);
    QStringList named;
    for (const RefusedCell &c : report.refused)
        named << QStringLiteral("%1 %2 %3").arg(c.row).arg(c.caption, c.text);
    EXPECT_EQ(named, QStringList({"2 数量 abc", "3 单位 箱", "4 类别 半成品"}));
    EXPECT_EQ(t.at(1, "CODE"), "A1"); // the rest of the row comes in
    EXPECT_EQ(report.stoppedAt, 0);

    TextImportData data;
    data.names = {"编号", "数量"};
    data.rows = {{"B1", "1x"}};
    data.lineNumbers = {7};
    report = {};
    importTextRows(data, t.ds, t.columns, false, {}, &report);
    ASSERT_EQ(report.refused.size(), 1);
    EXPECT_EQ(report.refused[0].row, 7);

    t.ds.appendRecord({"E1", "old", 1.0, 0, 1, "n"});
    report = {};
    importSheetEdits(sheet({{"编号", "数量"}, {"E1", "x"}}), "CODE", "", t.ds, t.columns, {}, &report);
    ASSERT_EQ(report.refused.size(), 1);
    EXPECT_EQ(report.refused[0].row, 2);

    // A record the dataset refuses ends the import at its row; what it left out is not listed.
    DataSet codes;
    codes.createDataSet({{"CODE", FieldType::String, 10}, {"QTY", FieldType::Float, 0, true}});
    report = {};
    EXPECT_ANY_THROW(importSheetRows(sheet({{"编号", "数量"}, {"Z1", 1.0}, {"Z2", "y"}, {"Z3", 3.0}}), codes, t.columns,
                                     {}, &report));
    EXPECT_EQ(codes.recordCount(), 1);
    EXPECT_EQ(report.stoppedAt, 3);
    EXPECT_TRUE(report.refused.isEmpty());
}
