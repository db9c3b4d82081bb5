#include "dataset/DataSet.h"
#include "exchange/ExchangeError.h"
#include "exchange/GridImport.h"
#include "exchange/WorkbookReader.h"
#include "exchange/XlsxWriter.h"
#include "exchange/ZipArchive.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vk;

namespace {

ExchangeColumn col(const QString &field, const QString &caption, const QString &format = {})
{
    ExchangeColumn c;
    c.fieldName = field;
    c.caption = caption;
    c.displayFormat = format;
    return c;
}

QByteArray pngBytes()
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

struct Book {
    DataSet ds;
    ExchangeColumns columns;
    QTemporaryDir dir;
    QString file = dir.filePath("out.xlsx");

    Book()
    {
        ds.createDataSet({{"CODE", FieldType::String, 10},
                          {"NAME", FieldType::String, 40000},
                          {"QTY", FieldType::Float},
                          {"DAY", FieldType::Date},
                          {"PIC", FieldType::Graphic},
                          {"SECRET", FieldType::Float}});
        ds.appendRecord(
            {"007", "=HYPERLINK(\"http://x\")", 1234.5, QDate(2024, 3, 15), Variant::fromBytes(pngBytes()), 9.0});
        ds.appendRecord({"010", "螺丝 M6", Variant::null(), QDate(1999, 12, 31), Variant::null(), 8.0});
        columns = {col("CODE", "编号"),
                   col("NAME", "名称"),
                   col("QTY", "数量", "#,##0.00"),
                   col("SECRET", "单价"),
                   col("DAY", "日期", "yyyy-mm-dd"),
                   col("PIC", "图片")};
        columns[3].visible = false;
        columns[3].cellColor = [](const Variant &) { return QColor(Qt::yellow); }; // hidden: colours nothing
        columns[2].cellColor = [](const Variant &v) { return v.isNull() ? QColor() : QColor(0x12, 0x34, 0x56); };
    }
    QByteArray part(const QString &name) const
    {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        return ZipArchive(f.readAll()).read(name, 1 << 24);
    }
};

} // namespace

TEST(XlsxExport, ReimportGivesTheSameValues)
{
    Book b;
    QList<int> progress;
    XlsxExportOptions options;
    options.progress = [&](int done, int count) { progress << done << count; };
    writeXlsx(b.file, b.ds, b.columns, options);
    EXPECT_EQ(progress, QList<int>({1, 2, 2, 2}));
    EXPECT_EQ(b.ds.recNo(), 2); // the cursor ends on the last exported row

    const SheetData sheet = readXlsxFile(b.file);
    EXPECT_EQ(sheet.columnCount(), 5); // the hidden column leaves no gap
    DataSet back;
    back.createDataSet(b.ds.fieldDefs());
    EXPECT_EQ(importSheetRows(sheet, back, b.columns), 2);
    for (int r = 1; r <= 2; ++r) {
        b.ds.setRecNo(r);
        back.setRecNo(r);
        for (const char *f : {"CODE", "NAME", "QTY", "DAY"})
            EXPECT_EQ(back.fieldByName(f).value(), b.ds.fieldByName(f).value()) << f << " row " << r;
    }
}

TEST(XlsxExport, SheetHoldsTypedCellsFormatsMergesAndPictures)
{
    Book b;
    b.columns[0].caption = "货品|编号";
    b.columns[1].caption = "货品|名称";
    XlsxExportOptions options;
    options.borders = true;
    options.pageTitle = "A&B";
    options.onlyRows = true;
    b.ds.first();
    options.rows = {b.ds.bookmark()};
    writeXlsx(b.file, b.ds, b.columns, options);
    const QByteArray sheet = b.part("xl/worksheets/sheet1.xml");
    const QByteArray styles = b.part("xl/styles.xml");
    EXPECT_TRUE(sheet.contains("<mergeCell ref=\"A1:B1\"/>")) << sheet.toStdString();
    EXPECT_TRUE(sheet.contains("<mergeCell ref=\"C1:C2\"/>"));
    EXPECT_FALSE(sheet.contains("<f>")); // data never becomes a formula
    EXPECT_FALSE(sheet.contains("A4"));  // only the one selected row
    EXPECT_TRUE(sheet.contains("<oddHeader>&amp;CA&amp;&amp;B</oddHeader>"));
    EXPECT_TRUE(styles.contains("formatCode=\"#,##0.00\""));
    EXPECT_TRUE(styles.contains("formatCode=\"yyyy\\-mm\\-dd\"") || styles.contains("formatCode=\"yyyy-mm-dd\""))
        << styles.toStdString();
    EXPECT_TRUE(styles.contains("formatCode=\"@\"") || styles.contains("numFmtId=\"49\""));
    EXPECT_TRUE(styles.contains("rgb=\"FF123456\""));
    EXPECT_FALSE(styles.contains("FFFFFF00")); // the hidden column's colour
    EXPECT_TRUE(styles.contains("<left style=\"thin\">"));
    EXPECT_FALSE(b.part("xl/media/image1.png").isEmpty());
    const SheetData back = readXlsxFile(b.file);
    EXPECT_EQ(back.cell(3, 1), Variant("007")); // text with its leading zeros
    EXPECT_EQ(back.cell(3, 3), Variant(1234.5));
    EXPECT_TRUE(back.cell(3, 4).isDateTime());
}

TEST(XlsxExport, UnwritableFileIsNamedInTheError)
{
    Book b;
    const QString path = b.dir.filePath("no/such/folder/out.xlsx");
    try {
        writeXlsx(path, b.ds, b.columns);
        FAIL();
    } catch (const ExchangeError &e) {
        EXPECT_TRUE(e.message().contains(path)) << e.message().toStdString();
    }
    EXPECT_FALSE(QFile::exists(path));
}

// A cell holds at most 32767 bytes of text: a longer one is cut at a whole character.
TEST(XlsxExport, LongTextsAreCutAtAWholeCharacter)
{
    Book b;
    b.ds.first();
    b.ds.edit();
    b.ds.fieldByName("NAME").setValue(QString(20000, QChar(u'货')));
    b.ds.post();
    writeXlsx(b.file, b.ds, b.columns);
    const QString back = readXlsxFile(b.file).text(2, 2);
    EXPECT_EQ(back.size(), 32767 / 3);
    EXPECT_EQ(back, QString(32767 / 3, QChar(u'货')));
}

// Values as bills hold them come back from an exported workbook unchanged: exact decimals,
// negatives, zero, long amounts, codes that look like numbers or dates, texts with quotes, tabs,
// line breaks and commas, Chinese, empty cells and empty dates.
TEST(XlsxExport, ReimportKeepsAwkwardValuesExactly)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("lines.xlsx");
    FieldDefs defs = {{"CODE", FieldType::String, 20}, {"NOTE", FieldType::String, 100}, {"QTY", FieldType::Float},
                      {"PRICE", FieldType::Currency},  {"AMT", FieldType::Bcd, 4},       {"DAY", FieldType::Date},
                      {"WHEN", FieldType::DateTime}};
    defs[4].precision = 18;
    DataSet ds;
    ds.createDataSet(defs);
    const auto bcd = [](const char *text) { return Variant(Bcd::fromString(QString::fromLatin1(text))); };
    const QList<VariantList> rows = {
        {"0001", "He said \"hi\", ok", 0.1, Currency::fromString("1452.675"), bcd("123456789012.345"),
         QDate(2024, 2, 29), QDateTime(QDate(2024, 2, 29), QTime(13, 45, 10))},
        {"1E5", "a\tb\r\nc", -3.0, Currency::fromString("0"), bcd("-0.01"), Variant::null(), Variant::null()},
        {"3-4", "螺丝，M6 “特”", 0.0, Currency::fromString("-12.5"), bcd("999999999999.99"), QDate(1899, 12, 30),
         QDateTime(QDate(2099, 12, 31), QTime(23, 59, 59))},
        {"00123.50", Variant::null(), 1452.675, Variant::null(), bcd("0"), QDate(2000, 1, 1), Variant::null()},
    };
    for (const VariantList &r : rows)
        ds.appendRecord(r);
    ExchangeColumns columns = {col("CODE", "编号"),
                               col("NOTE", "备注"),
                               col("QTY", "数量", "0.00"),
                               col("PRICE", "单价"),
                               col("AMT", "金额", "#,##0.00"),
                               col("DAY", "日期"),
                               col("WHEN", "时间")};
    for (const bool quick : {false, true}) {
        XlsxExportOptions options;
        options.stackedTitles = !quick;
        options.decorate = !quick;
        writeXlsx(file, ds, columns, options);
        DataSet back;
        back.createDataSet(defs);
        ASSERT_EQ(importSheetRows(readXlsxFile(file), back, columns), rows.size());
        for (int r = 1; r <= rows.size(); ++r) {
            ds.setRecNo(r);
            back.setRecNo(r);
            for (int f = 0; f < ds.fieldCount(); ++f)
                EXPECT_EQ(back.field(f).asString(), ds.field(f).asString())
                    << ds.field(f).fieldName().toStdString() << " row " << r << (quick ? " quick" : "");
        }
    }
}
