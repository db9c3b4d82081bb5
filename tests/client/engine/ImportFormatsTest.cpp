// The application's own import formats: the import layouts of fixed-layout text files, the
// two-level bill workbook, and the progress line's text.
#include "dataset/DataSet.h"
#include "engine/BillSheetImport.h"
#include "engine/GridProgress.h"
#include "engine/ImportLayout.h"
#include "exchange/ExchangeError.h"

#include "text/Gb18030.h"

#include <gtest/gtest.h>

using namespace vk;

namespace {

// Builds an ExchangeColumn pairing a dataset field with the caption the sheet's title row must
// carry for that field.
ExchangeColumn col(const QString &field, const QString &caption)
{
    ExchangeColumn c;
    c.fieldName = field;
    c.caption = caption;
    return c;
}

// Turns zero-based test rows into one-based SheetData cells, so rows[0][2] lands in cell (1, 3);
// an unassigned Variant leaves its cell unset, while an empty string is stored as a value.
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

// ModListRow and BeginRow are line numbers, InputListNames and ListLongs are slash-separated
// lists, and parsing stops at the closing ");" so the trailing "tail" is ignored.
TEST(SpecText, ParsesTheHint)
{
    const TextImportSpec s = TextImportSpec::parse(
        "InportFormAllTxt(FileFilter:TXT|*.txt,InputListNames:A/B/C,ModListRow:2,BeginRow:3,FindStAl:0,"
        "EndRowStr:合计,ModListFun:Fixed,ListLongs:5/12/20,);tail");
    EXPECT_EQ(s.fileFilter, "TXT|*.txt");
    EXPECT_EQ(s.names, QStringList({"A", "B", "C"}));
    EXPECT_EQ(s.ends, QList<int>({5, 12, 20}));
    EXPECT_EQ(s.endRowStr, "合计");
    // A non-numeric ModListRow, or a non-numeric entry among the ListLongs, must make parse throw
    // rather than yield a partial spec.
    EXPECT_THROW(TextImportSpec::parse("InportFormAllTxt(InputListNames:A,ModListRow:x,BeginRow:1,FindStAl:0,);"),
                 ExchangeError);
    EXPECT_THROW(TextImportSpec::parse("InportFormAllTxt(InputListNames:A/B,ModListRow:1,BeginRow:1,FindStAl:0,"
                                       "ListLongs:4/x,);"),
                 ExchangeError);
    // "Field" is found inside "SumField:", so that earlier match supplies the value X.
    EXPECT_EQ(paramValue("SumField:X,Field:Y,", "Field"), "X"); // the first occurrence counts
    EXPECT_EQ(paramValue("Key:open", "Key"), "");               // no comma, no value
}

// Fixed lengths count bytes: a Chinese character takes two.
TEST(SpecText, FixedLengthsInBytesUpToTheEndMarker)
{
    // With ListLongs 5/12/20 as byte end offsets, "螺丝A1234567 3.5" cuts into bytes 0-5 ("螺丝" takes
    // 4 bytes and "A" one), 5-12 ("1234567 ", trimmed) and 12-20 ("3.5", formatted as 0.00 to
    // "3.50").
    TextImportSpec layout = TextImportSpec::parse(
        "InportFormAllTxt(InputListNames:A/B/C,ModListRow:1,BeginRow:2,FindStAl:0,EndRowStr:END,"
        "InputNameSNoFormat:[A|0.0][C|0.00],FindTextToMainField:[1/NO/FINDSTRING/No:/FINDSTRING/;]"
        "[1/WHO/1/1/0/3][1/LOST/FINDSTRING/zz/0/4],ModListFun:X,ListLongs:5/12/20,);");
    const QByteArray file = toGb18030(QStringLiteral("WHOM No:B-17; title\n"
                                                     "螺丝A1234567 3.5\n"
                                                     "\n"
                                                     "abcde  x     12   \n"
                                                     "END of data\n"
                                                     "after\t1\t2\n"
                                                     "last line"));
    const TextImportData d = readSpecText(file, layout);
    ASSERT_EQ(d.rows.size(), 2);
    EXPECT_EQ(d.rows[0], QStringList({"螺丝A", "1234567", "3.50"})); // the first field is never reformatted
    EXPECT_EQ(d.rows[1], QStringList({"abcde", "x", "12.00"}));
    EXPECT_EQ(d.lineNumbers, QList<int>({2, 4}));
    // FINDSTRING start and end; a fixed start and length; a start marker not in the line stores nothing.
    EXPECT_EQ(d.masterValues, (QList<QPair<QString, QString>>{{"NO", "B-1"}, {"WHO", "WHO"}}));
}

// FindStr names the separator whose positions in the title line (ModListRow:2) set the field ends,
// so no ListLongs is needed; "A1   螺母   7    " then cuts into "A1   ", "螺母   " (4+3 bytes) and "7
// " before trimming.
TEST(SpecText, BoundariesFoundInTheTitleLine)
{
    const TextImportSpec layout = TextImportSpec::parse(
        "InportFormAllTxt(InputListNames:Code/Name/Qty,ModListRow:2,BeginRow:3,FindStAl:0,ModListFun:FindStr,"
        "EndRowStr:,);FindStr:|,");
    // Separators at bytes 5, 12 and 17 of the title line end the fields.
    const QByteArray file =
        toGb18030(QStringLiteral("header\n编号|名称  |数量|\nA1   螺母   7    \nB22  x      10   \n"));
    const TextImportData d = readSpecText(file, layout);
    ASSERT_EQ(d.rows.size(), 2);
    EXPECT_EQ(d.rows[0], QStringList({"A1", "螺母", "7"}));
    EXPECT_EQ(d.rows[1], QStringList({"B22", "x", "10"}));
}

// The first line is a valid row, yet the whole call throws on "abc" in the 0.00 field, so the
// caller gets no rows at all.
TEST(SpecText, ValueThatIsNoNumberIsRefusedBeforeAnythingIsStored)
{
    const TextImportSpec layout = TextImportSpec::parse(
        "InportFormAllTxt(InputListNames:A/B,ModListRow:0,BeginRow:1,FindStAl:0,InputNameSNoFormat:[B|0.00],"
        "ModListFun:X,ListLongs:2/6,);");
    EXPECT_THROW(readSpecText("1 2.5\n2 abc\n", layout), ExchangeError);
}

// Row 1 tags each column as master (MAS) or detail (D), row 2 holds the captions matched against
// the ExchangeColumns, and data starts at row 3; a master record starts each time BILLNO changes,
// while a repeated key only overwrites the master fields.
TEST(SheetImport, TwoLevelSheetStartsAnUpperRecordOnANewValue)
{
    DataSet master, detail;
    master.createDataSet({{"BILLNO", FieldType::String, 10}, {"MEMO", FieldType::String, 20}});
    detail.createDataSet({{"ITEM", FieldType::String, 10}, {"QTY", FieldType::Float}});
    const ExchangeColumns mc = {col("BILLNO", "单号"), col("MEMO", "摘要")};
    const ExchangeColumns dc = {col("ITEM", "物料"), col("QTY", "数量")};
    const SheetData s = sheet({{"MAS", "MAS", "D", "D"},
                               {"单号", "摘要", "物料", "数量"},
                               {"B1", "first", "I1", 1.0},
                               {"B1", "", "I2", 2.0},
                               {"B2", "second", "I3", 3.0},
                               {Variant(), "", "I4", 4.0}});
    importSheetBill(s, master, mc, detail, dc);
    EXPECT_EQ(master.state(), DataSetState::Browse); // the empty key posted B2 and started nothing
    ASSERT_EQ(master.recordCount(), 2);
    master.first();
    EXPECT_EQ(master.fieldByName("BILLNO").asString(), "B1");
    EXPECT_EQ(master.fieldByName("MEMO").asString(), ""); // row 4's empty memo overwrote it
    master.next();
    EXPECT_EQ(master.fieldByName("MEMO").asString(), "second");
    // All four data rows become detail records, including I4 on the row whose key cell is unset.
    EXPECT_EQ(detail.recordCount(), 4);
}

// A total of -1 drops the "共N行" part of the text.
TEST(ProgressText, RowAndCountOrTheRowAlone)
{
    EXPECT_EQ(progressText(3, 10), u"正在操作第3行共10行"_qs);
    EXPECT_EQ(progressText(3, -1), u"正在操作第3行"_qs);
}
