// Tab-separated files in the forms users' editors and spreadsheets save them: the encoding and
// the line ends must not change what the file says.
#include "exchange/TextImport.h"

#include "text/Gb18030.h"

#include <QStringEncoder>

#include <gtest/gtest.h>

using namespace vk;

namespace {

QByteArray encoded(const QString &text, QStringConverter::Encoding encoding, bool bom)
{
    QStringEncoder encoder(encoding, bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    return encoder.encode(text);
}

} // namespace

TEST(TextFileForms, EveryEncodingAndLineEndGivesTheSameRows)
{
    const QString lf = u"编号\t名称\t数量\n A1 \t螺丝 M6\t1,041.50\nA2\t垫圈\t-0\n"_qs;
    QString crlf = lf, cr = lf, crcrlf = lf;
    crlf.replace(u'\n', u"\r\n"_qs);
    cr.replace(u'\n', u'\r');
    crcrlf.replace(u'\n', u"\r\r\n"_qs); // CR LF written again in text mode: still one line end
    struct Case {
        const char *form;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"GB18030", toGb18030(lf)},
        {"GB18030, CRLF", toGb18030(crlf)},
        {"GB18030, lone CR", toGb18030(cr)},
        {"GB18030, CR CR LF", toGb18030(crcrlf)},
        {"GB18030, no final line break", toGb18030(lf.chopped(1))},
        {"UTF-8", encoded(crlf, QStringConverter::Utf8, false)},
        {"UTF-8 with BOM", encoded(crlf, QStringConverter::Utf8, true)},
        {"UTF-16LE with BOM (a spreadsheet's Unicode text)", encoded(crlf, QStringConverter::Utf16LE, true)},
        {"UTF-16BE with BOM", encoded(lf, QStringConverter::Utf16BE, true)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.form);
        const TextImportData d = readTabText(c.bytes);
        EXPECT_EQ(d.names, QStringList({u"编号"_qs, u"名称"_qs, u"数量"_qs}));
        EXPECT_EQ(d.rows.size(), 2);
        EXPECT_EQ(d.rows.value(0), QStringList({u"A1"_qs, u"螺丝 M6"_qs, u"1,041.50"_qs}));
        EXPECT_EQ(d.rows.value(1), QStringList({u"A2"_qs, u"垫圈"_qs, u"-0"_qs}));
        EXPECT_EQ(d.lineNumbers, QList<int>({2, 3}));
    }
}

TEST(TextFileForms, OddFilesGiveJustWhatTheyHold)
{
    EXPECT_TRUE(readTabText(QByteArray()).names.isEmpty());
    for (const QByteArray &titleOnly :
         {QByteArray("A\tB"), QByteArray("A\tB\r\n"), QByteArray("A\tB\r\n\r\n\t \r\n")}) {
        const TextImportData d = readTabText(titleOnly);
        EXPECT_EQ(d.names, QStringList({"A", "B"}));
        EXPECT_TRUE(d.rows.isEmpty());
    }
    // A line far longer than usual arrives whole; a NUL byte does not end its value; a quote
    // is a character like any other and joins no lines.
    const QByteArray longValue(1 << 20, 'x');
    const TextImportData d =
        readTabText("A\tB\n" + longValue + "\ty\n" + QByteArray("a\0b\tc\n", 6) + "\"q\t\"1\t2\"\nlast\t\"\n");
    ASSERT_EQ(d.rows.size(), 4);
    EXPECT_EQ(d.rows[0][0].size(), longValue.size());
    EXPECT_EQ(d.rows[1], QStringList({QString::fromLatin1("a\0b", 3), "c"}));
    EXPECT_EQ(d.rows[2], QStringList({"\"q", "\"1"}));
    EXPECT_EQ(d.rows[3], QStringList({"last", "\""}));
}
