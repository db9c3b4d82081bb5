// Files a user picks as a workbook that are none, or are damaged, and texts a workbook must carry
// through its escapes.
#include "XlsxFixture.h"

#include "dataset/DataSet.h"
#include "exchange/ExchangeError.h"
#include "exchange/WorkbookReader.h"
#include "exchange/XlsxWriter.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vk;

// Each is refused with a message that names the file, whatever its name says it is.
TEST(WorkbookOddFiles, FilesThatAreNoWorkbookAreRefusedByName)
{
    QTemporaryDir dir;
    QByteArray compound("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    QByteArray sectors = compound + QByteArray(504, '\0') + QByteArray(4096, '\xFF');
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"empty.xlsx", {}},
        {"empty.xls", {}},
        {"tab text.xls", "编号\t名称\r\nA1\t螺丝\r\n"},
        {"web page.xls", "<html><table><tr><td>A1</td></tr></table></html>"},
        {"unicode text.xls", QByteArray("\xFF\xFE", 2) + QByteArray("A\0\t\0B\0", 6)},
        {"compound header only.xls", compound},
        {"compound garbage.xls", sectors},
        {"zip header only.xlsx", "PK\x03\x04"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath(QString::fromUtf8(c.name));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        try {
            readWorkbookFile(file);
            ADD_FAILURE() << "read";
        } catch (const ExchangeError &e) {
            EXPECT_TRUE(e.message().contains(file)) << e.message().toStdString();
        }
    }
}

// Texts that XML cannot carry as they are travel as the workbook's "_xHHHH_" escapes: an exported
// text reads back the same, and a spreadsheet's escapes (a line break in a cell is "_x000D_\n")
// are read as the characters they stand for.
TEST(WorkbookOddFiles, TextsWithCharactersXmlCannotHoldReadBackTheSame)
{
    QTemporaryDir dir;
    const QStringList texts = {
        QStringLiteral("备注第一行\r\n第二行"),
        QString::fromLatin1("a\x01z\x0b\x1f!"),
        QStringLiteral("_x0041_ stays as typed, _x005F_ too"),
        QStringLiteral("a_b _x12_ _xZZZZ_ _x0041"),
        QStringLiteral("before") + QChar(0xFFFE) + QChar(0xFFFF) + QStringLiteral("after"),
    };
    DataSet ds;
    ds.createDataSet({{"NOTE", FieldType::String, 200}});
    for (const QString &t : texts)
        ds.appendRecord({t});
    ExchangeColumn note;
    note.fieldName = "NOTE";
    note.caption = "备注_x0041_";
    const QString file = dir.filePath("notes.xlsx");
    writeXlsx(file, ds, {note});
    const SheetData sheet = readXlsxFile(file);
    EXPECT_EQ(sheet.cell(1, 1).toString(), note.caption);
    for (int i = 0; i < texts.size(); ++i)
        EXPECT_EQ(sheet.cell(i + 2, 1).toString(), texts[i]) << i;

    const SheetData excel = readXlsxBytes(fixture::workbook(
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"inlineStr\"><is><t>x_x0009_y</t></is></c></row>",
        "<si><t>line one_x000D_\nline two</t></si>"));
    EXPECT_EQ(excel.cell(1, 1).toString(), QStringLiteral("line one\r\nline two"));
    EXPECT_EQ(excel.cell(1, 2).toString(), QStringLiteral("x\ty"));
}
