// Fixed-layout text files as users' editors save them, and the number texts a layout reformats.
#include "engine/ImportLayout.h"
#include "exchange/ExchangeError.h"

#include "text/Gb18030.h"

#include <QStringEncoder>

#include <gtest/gtest.h>

using namespace vk;

// A layout counts the bytes of the GB18030 text, so a file saved as UTF-8 or UTF-16, or with
// lone CRs, cuts its fields where the GB18030 file does.
TEST(ImportLayoutForms, EncodingsAndLineEndsCutTheSameFields)
{
    const TextImportSpec layout = TextImportSpec::parse(
        "InportFormAllTxt(InputListNames:A/B/C,ModListRow:1,BeginRow:2,FindStAl:0,EndRowStr:合计,"
        "InputNameSNoFormat:[C|0.00],FindTextToMainField:[1/NO/FINDSTRING/单号:/FINDSTRING/;],ModListFun:X,"
        "ListLongs:6/14/20,);");
    const QString text = QStringLiteral("单号:B-17; 供应商\n螺丝A1六角螺母 3.5\n垫圈  x       12\n合计      15.5\n");
    QString cr = text;
    cr.replace(u'\n', u'\r');
    const TextImportData gb = readSpecText(toGb18030(text), layout);
    ASSERT_EQ(gb.rows.size(), 2);
    EXPECT_EQ(gb.rows[0], QStringList({QStringLiteral("螺丝A1"), QStringLiteral("六角螺母"), QStringLiteral("3.50")}));
    EXPECT_EQ(gb.rows[1], QStringList({QStringLiteral("垫圈"), QStringLiteral("x"), QStringLiteral("12.00")}));
    EXPECT_EQ(gb.masterValues, (QList<QPair<QString, QString>>{{"NO", "B-1"}}));
    QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    const struct {
        const char *form;
        QByteArray bytes;
    } cases[] = {
        {"UTF-8", text.toUtf8()},
        {"UTF-16LE with BOM", utf16.encode(text)},
        {"GB18030, lone CR", toGb18030(cr)},
    };
    for (const auto &c : cases) {
        const TextImportData d = readSpecText(c.bytes, layout);
        EXPECT_EQ(d.rows, gb.rows) << c.form;
        EXPECT_EQ(d.lineNumbers, gb.lineNumbers) << c.form;
        EXPECT_EQ(d.masterValues, gb.masterValues) << c.form;
    }
}

// A reformatted field takes what reads as a finite number; anything else refuses the file before
// a row is stored.
TEST(ImportLayoutForms, NumberTextsOfAReformattedField)
{
    const TextImportSpec layout = TextImportSpec::parse(
        "InportFormAllTxt(InputListNames:A/B,ModListRow:0,BeginRow:1,FindStAl:0,InputNameSNoFormat:[B|0.00],"
        "ModListFun:X,ListLongs:2/12,);");
    const struct {
        const char *text;
        const char *formatted; // nullptr: refused
    } cases[] = {
        {" 3 ", "3.00"},    {"-2.5", "-2.50"}, {"1e3", "1000.00"}, {"1,041.50", nullptr},
        {"1e400", nullptr}, {"inf", nullptr},  {"nan", nullptr},   {"12abc", nullptr},
    };
    for (const auto &c : cases) {
        const QByteArray file = "1 " + QByteArray(c.text) + "\n";
        if (!c.formatted) {
            EXPECT_THROW(readSpecText(file, layout), ExchangeError) << c.text;
            continue;
        }
        const TextImportData d = readSpecText(file, layout);
        ASSERT_EQ(d.rows.size(), 1) << c.text;
        EXPECT_EQ(d.rows[0].value(1), QString::fromLatin1(c.formatted)) << c.text;
    }
}
