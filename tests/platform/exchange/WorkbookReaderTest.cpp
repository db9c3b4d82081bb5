#include "exchange/ExchangeError.h"
#include "exchange/WorkbookReader.h"

#include "XlsxFixture.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vk;

TEST(XlsxReader, ReadsTypedCells)
{
    const QByteArray book = fixture::workbook(
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
        "<c r=\"C1\" t=\"inlineStr\"><is><t>内联</t></is></c><c r=\"D1\" t=\"b\"><v>1</v></c></row>"
        "<row r=\"3\"><c r=\"A3\"><v>12.5</v></c><c r=\"B3\" s=\"1\"><v>45366</v></c>"
        "<c r=\"C3\" s=\"2\"><v>45366.5</v></c><c r=\"D3\" s=\"3\"><v>7</v></c>"
        "<c r=\"E3\" t=\"str\"><f>A3*2</f><v>=HYPERLINK(1)</v></c><c r=\"F3\" s=\"1\"/>"
        "<c r=\"G3\" t=\"e\"><v>#N/A</v></c></row>",
        "<si><t>编号</t></si><si><r><t>Na</t></r><r><t xml:space=\"preserve\">me </t></r><rPh><t>x</t></rPh></si>");
    const SheetData s = readXlsxBytes(book);
    EXPECT_EQ(s.name, "Data");
    EXPECT_EQ(s.rowCount(), 3);
    EXPECT_EQ(s.columnCount(), 7); // the styled empty F3 holds no value, G3 does
    EXPECT_EQ(s.cell(1, 1), Variant("编号"));
    EXPECT_EQ(s.cell(1, 2), Variant("Name "));
    EXPECT_EQ(s.cell(1, 3), Variant("内联"));
    EXPECT_EQ(s.cell(1, 4), Variant(true));
    EXPECT_TRUE(s.cell(2, 1).isUnassigned());
    EXPECT_EQ(s.cell(3, 1), Variant(12.5));
    EXPECT_TRUE(s.cell(3, 2).isDateTime());
    EXPECT_EQ(s.text(3, 2), "2024-03-15");
    EXPECT_EQ(s.text(3, 3), "2024-03-15 12:00:00");
    EXPECT_EQ(s.cell(3, 4), Variant(7.0));             // a number format that is no date
    EXPECT_EQ(s.cell(3, 5), Variant("=HYPERLINK(1)")); // a formula's cached text, never the formula
    EXPECT_EQ(s.cell(3, 7), Variant("#N/A"));
}

TEST(XlsxReader, DateSystem1904)
{
    const SheetData s =
        readXlsxBytes(fixture::workbook("<row r=\"1\"><c r=\"A1\" s=\"1\"><v>0</v></c></row>", {}, true));
    EXPECT_EQ(s.text(1, 1), "1904-01-01");
}

TEST(XlsxReader, CellsWithoutReferencesFollowOneAnother)
{
    const SheetData s =
        readXlsxBytes(fixture::workbook("<row><c><v>1</v></c><c><v>2</v></c></row><row><c><v>3</v></c></row>"));
    EXPECT_EQ(s.cell(1, 2), Variant(2.0));
    EXPECT_EQ(s.cell(2, 1), Variant(3.0));
}

TEST(XlsxReader, RefusesDamagedWorkbooks)
{
    const QByteArray good = fixture::workbook("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>");
    const struct {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"no zip", "PK\x03\x04 not really"},
        {"truncated", good.left(good.size() / 2)},
        {"no workbook part", fixture::zipParts({{"xl/worksheets/data.xml", "<worksheet/>"}})},
        {"sheet part missing", fixture::zipParts({{"xl/workbook.xml", fixture::workbookXml()},
                                                  {"xl/_rels/workbook.xml.rels", fixture::kRels}})},
        {"bad xml", fixture::workbook("<row r=\"1\"><c r=\"A1\"><v>1</v></row>")},
        {"bad reference", fixture::workbook("<row r=\"1\"><c r=\"1A\"><v>1</v></c></row>")},
        {"beyond the last column", fixture::workbook("<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>")},
        {"beyond the last row", fixture::workbook("<row r=\"1048577\"><c><v>1</v></c></row>")},
        {"number that is none", fixture::workbook("<row r=\"1\"><c r=\"A1\"><v>1x</v></c></row>")},
        {"missing shared text",
         fixture::workbook("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>3</v></c></row>", "<si><t>a</t></si>")},
        {"entity bomb",
         fixture::workbook("<!DOCTYPE x [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">"
                           "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                           "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
                           "<row r=\"1\"><c r=\"A1\" t=\"str\"><v>&c;&c;&c;&c;&c;&c;&c;&c;&c;</v></c></row>")},
    };
    for (const auto &c : cases)
        EXPECT_THROW(readXlsxBytes(c.bytes), ExchangeError) << c.what;
}

TEST(XlsxReader, FileErrorsNameTheFile)
{
    try {
        readWorkbookFile("/nonexistent/book.xlsx");
        FAIL();
    } catch (const ExchangeError &e) {
        EXPECT_TRUE(e.message().contains("/nonexistent/book.xlsx")) << e.message().toStdString();
    }
}

TEST(XlsReader, ReadsTheFirstWorksheet)
{
    const SheetData s = readWorkbookFile(QStringLiteral(EXCHANGE_TEST_DATA "/sample.xls"));
    EXPECT_EQ(s.name, "明细");
    EXPECT_EQ(s.rowCount(), 3);
    EXPECT_EQ(s.text(1, 2), "名称");
    EXPECT_EQ(s.cell(2, 1), Variant("001"));
    EXPECT_EQ(s.cell(2, 3), Variant(12.5));
    EXPECT_EQ(s.text(2, 4), "2024-03-15");
    EXPECT_EQ(s.text(3, 4), "1999-12-31");
}

TEST(DateNumberFormat, TellsDatesFromNumbers)
{
    EXPECT_TRUE(isDateNumberFormat(14, {}));
    EXPECT_TRUE(isDateNumberFormat(164, "yyyy-mm-dd"));
    EXPECT_TRUE(isDateNumberFormat(164, "[h]:mm"));
    EXPECT_TRUE(isDateNumberFormat(164, "[$-804]yyyy\"年\"m\"月\""));
    EXPECT_FALSE(isDateNumberFormat(2, {}));
    EXPECT_FALSE(isDateNumberFormat(164, "#,##0.00"));
    EXPECT_FALSE(isDateNumberFormat(164, "0.00\"days\""));
    EXPECT_FALSE(isDateNumberFormat(164, "[Red]0.00"));
    EXPECT_FALSE(isDateNumberFormat(164, "0.00E+00"));
}

// A large worksheet is read in pieces on several threads; what cannot be read so goes through one
// reader. Either way the cells are the same.
TEST(XlsxReader, PiecesGiveWhatOneReaderGives)
{
    QByteArray rows;
    for (int r = 1; r <= 400; ++r)
        rows += QStringLiteral("<row r=\"%1\"><c r=\"A%1\" t=\"s\"><v>%2</v></c><c r=\"B%1\" s=\"1\"><v>%3</v></c>"
                               "<c r=\"C%1\" t=\"inlineStr\"><is><t>t%1</t></is></c></row>")
                    .arg(r)
                    .arg(r % 2)
                    .arg(45000 + r)
                    .toUtf8();
    const QByteArray shared = "<si><t>a</t></si><si><t>b</t></si>";
    const QByteArray cases[] = {
        fixture::workbook(rows, shared),
        fixture::workbook("<row><c><v>1</v></c></row>" + rows, shared),                  // an unnumbered row
        fixture::workbook(rows + "<row r=\"2\"><c r=\"A2\"><v>7</v></c></row>", shared), // a row again, later
    };
    for (const QByteArray &book : cases) {
        const SheetData whole = readXlsxBytes(book, std::numeric_limits<qsizetype>::max());
        const SheetData pieces = readXlsxBytes(book, 0);
        EXPECT_EQ(whole.cellCount(), pieces.cellCount());
        EXPECT_TRUE(whole == pieces);
    }
    EXPECT_EQ(readXlsxBytes(cases[2], 0).cell(2, 1), Variant(7.0));
    const QByteArray cut = fixture::workbook(rows.left(rows.size() / 2), shared);
    EXPECT_THROW(readXlsxBytes(cut, 0), ExchangeError);
}

// A small file that inflates into millions of items, or nests elements without end, is refused
// with a message that names the limit, before a reader holds the items.
TEST(XlsxReader, RefusesWorkbooksBeyondTheReadersLimits)
{
    const QByteArray cell = "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>";
    const struct {
        const char *what;
        QByteArray bytes;
        const char *limit;
    } cases[] = {
        {"millions of empty shared texts", fixture::workbook(cell, QByteArray("<si/>").repeated(4'000'000)),
         "100 times its size"},
        {"a sheet of empty cells far beyond its size",
         fixture::workbook(QByteArray("<row><c/></row>").repeated(1'500'000)), "100 times its size"},
        {"nested elements in a shared text",
         fixture::workbook(cell, "<si>" + QByteArray("<r>").repeated(300) + QByteArray("</r>").repeated(300) + "</si>"),
         "deeper than 256 levels"},
        {"nested elements in the sheet", fixture::workbook(QByteArray("<x>").repeated(5000)), "deeper than 256 levels"},
        // A text counts at every cell that shows it: a megabyte shown in 40 cells is 40 megabytes.
        {"one long shared text in every cell",
         fixture::workbook(QByteArray("<row><c t=\"s\"><v>0</v></c><c t=\"s\"><v>0</v></c></row>").repeated(20),
                           "<si><t>" + QByteArray(1 << 20, 'x') + "</t></si>"),
         "100 times its size"},
    };
    for (const auto &c : cases) {
        // read whole, and cut into pieces read side by side
        for (const qsizetype parallelFrom : {std::numeric_limits<qsizetype>::max(), qsizetype(0)}) {
            try {
                readXlsxBytes(c.bytes, parallelFrom);
                ADD_FAILURE() << c.what << " was read";
            } catch (const ExchangeError &e) {
                EXPECT_TRUE(e.message().contains(QLatin1String(c.limit)))
                    << c.what << ": " << e.message().toStdString();
            }
        }
    }
    // The long text in a few cells is read.
    const SheetData few = readXlsxBytes(fixture::workbook("<row><c t=\"s\"><v>0</v></c><c t=\"s\"><v>0</v></c></row>",
                                                          "<si><t>" + QByteArray(1 << 20, 'x') + "</t></si>"),
                                        0);
    EXPECT_EQ(few.text(1, 2).size(), 1 << 20);
    // Shared texts of the same kind, as many as a real workbook holds, are read.
    const SheetData s = readXlsxBytes(fixture::workbook("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>20000</v></c></row>",
                                                        QByteArray("<si/>").repeated(20'000) + "<si><t>x</t></si>"));
    EXPECT_EQ(s.cell(1, 1), Variant(QStringLiteral("x")));
}
