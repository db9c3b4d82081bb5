// What the printed pages of the demo purchase order say against what the database holds: lines
// over many pages, each printed once, with the grand total and its upper-case words to the cent
// for amounts that are exact only in decimals, returns, zero and very large amounts, and header
// texts typed any way.
#include "PrintHandOverFixture.h"

#include "format/ChineseUpperAmount.h"
#include "format/DecimalDigits.h"
#include "dataset/Field.h"
#include "format/FormatCache.h"
#include "protocol/SqlQuote.h"

#include <QFile>
#include <QHash>
#include <QToolButton>

using namespace print_testing;

namespace {

class PrintedPages : public PrintHandOver {
protected:
    // The order's lines become these amounts, each noted "R" + its number so that the pages can
    // be searched for it.
    void SetLines(const QStringList &amounts)
    {
        Exec(Co, QStringLiteral("delete from POOrderEntry where MASVKI='%1'").arg(vki_));
        for (int i = 0; i < amounts.size(); ++i)
            Exec(Co, QStringLiteral("insert into POOrderEntry (VKI, MASVKI, FEntryID, FItem, FQty, FPrice, FAmount, "
                                    "FNote) values (NEWID(), '%1', %2, 'I0001', 1, %3, %3, 'R%4')")
                         .arg(vki_)
                         .arg(i + 1)
                         .arg(amounts[i])
                         .arg(i + 1, 3, 10, QLatin1Char('0')));
    }
    // The order's line amounts in fen as the database holds them, by the line's note.
    QHash<QString, qint64> StoredCents()
    {
        vk::DataSet lines;
        lines.setData(
            proxy_
                ->OpenDataDB(Co, QStringLiteral("select FNote, FAmount from POOrderEntry where MASVKI='%1'").arg(vki_))
                .toBytes());
        QHash<QString, qint64> cents;
        for (lines.first(); !lines.eof(); lines.next()) {
            const vk::Field &f = lines.fieldByName(QStringLiteral("FAmount"));
            cents[lines.fieldByName(QStringLiteral("FNote")).asString()] =
                vk::formatDisplayValue(f.dataType(), f.value(), QStringLiteral("0.00")).remove(u'.').toLongLong();
        }
        return cents;
    }
    static QString FenShown(qint64 cents)
    {
        return vk::cachedNumberFormat(QStringLiteral("#,##0.00"))
            .formatDecimal(QString::number(cents) + QStringLiteral("e-2"));
    }
    // The pages of the print, as the printer got them.
    QStringList PrintedText()
    {
        const QString pdf = Local(QStringLiteral("pages.pdf"));
        QFile::remove(pdf);
        drive_ = [&](QDialog &form) {
            answerNextPrintDialog(pdf);
            form.findChild<QToolButton *>(QStringLiteral("spbPreviewPrint"))->click();
        };
        EXPECT_EQ(Print(), PrintOutcome::Shown) << boxes_.join('\n').toStdString();
        EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join('\n').toStdString();
        drive_ = nullptr;
        return pdfPages(pdf);
    }
};

TEST_F(PrintedPages, EveryLinePrintsOnceAndTheTotalMatchesTheDatabaseToTheCent)
{
    if (!havePdfToText())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    const QStringList kinds[] = {
        // sums exact only in decimals, a return, zero
        {QStringLiteral("0.1"), QStringLiteral("0.2"), QStringLiteral("1452.675"), QStringLiteral("-3.5"),
         QStringLiteral("0")},
        // a total of 10^13 yuan and more, still inside the upper-case table
        {QStringLiteral("99999999999.99")},
        // a return bill: every amount negative
        {QStringLiteral("-0.1"), QStringLiteral("-0.2"), QStringLiteral("-1452.675")},
    };
    for (const QStringList &kind : kinds) {
        QStringList amounts;
        for (int i = 0; i < 200; ++i)
            amounts << kind[i % kind.size()];
        SetLines(amounts);
        const QStringList pages = PrintedText();
        ASSERT_GT(pages.size(), 5) << kind.join(' ').toStdString();
        const QString all = pages.join(QLatin1Char('\f'));
        for (int i = 1; i <= 200; ++i) {
            const QString note = QStringLiteral("R%1").arg(i, 3, 10, QLatin1Char('0'));
            EXPECT_EQ(all.count(note), 1) << note.toStdString() << " in " << kind.join(' ').toStdString();
        }
        qint64 cents = 0;
        for (const qint64 c : StoredCents())
            cents += c;
        const QString shown = FenShown(cents);
        vk::DecimalDigits total;
        ASSERT_TRUE(vk::DecimalDigits::fromText(QString::number(cents) + QStringLiteral("e-2"), total));
        const QString words = vk::formatChineseUpper(total);
        EXPECT_TRUE(pages.back().contains(shown)) << shown.toStdString() << "\n" << pages.back().toStdString();
        EXPECT_TRUE(pages.back().contains(words)) << words.toStdString() << "\n" << pages.back().toStdString();
    }
}

TEST_F(PrintedPages, BillsWithoutLinesOrWithOneLinePrintTheirHeaderAndTotal)
{
    if (!havePdfToText())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    struct Case {
        QStringList amounts;
        const char *total;
        const char16_t *words;
    } cases[] = {{{}, "0.00", u"整"},
                 {{QStringLiteral("-1005.07")}, "-1,005.07", u"负壹仟零伍元零柒分"},
                 {{QStringLiteral("12345678901234.56")},
                  "12,345,678,901,234.56",
                  u"壹-贰万叁仟肆佰伍拾陆亿柒仟捌佰玖拾万壹仟贰佰叁拾肆元伍角陆分"}};
    for (const Case &c : cases) {
        SetLines(c.amounts);
        const QStringList pages = PrintedText();
        ASSERT_EQ(pages.size(), 1) << c.total;
        EXPECT_TRUE(pages[0].contains(billNo_)) << pages[0].toStdString();
        // the line's price and amount, and the total
        EXPECT_EQ(pages[0].count(QLatin1String(c.total)), c.amounts.isEmpty() ? 1 : 3) << pages[0].toStdString();
        EXPECT_TRUE(pages[0].contains(QString::fromUtf16(c.words))) << pages[0].toStdString();
    }
}

TEST_F(PrintedPages, HeaderTextsPrintAsTyped)
{
    if (!havePdfToText())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    // A bill number holding a quote still finds its own rows; markup prints as its characters.
    const QString number = billNo_ + QStringLiteral("'Q");
    const QString note = QStringLiteral(u"他说\"好\" '单' <b>粗</b> &amp; 中文");
    Exec(Co, QStringLiteral("update POOrder set FBillNo=%1, FNote=%2 where VKI='%3'")
                 .arg(QuotedSql(number), QuotedSql(note), vki_));
    billNo_ = number;
    SetLines({QStringLiteral("12.30")});
    const QStringList pages = PrintedText();
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains(number)) << pages[0].toStdString();
    EXPECT_TRUE(pages[0].contains(note)) << pages[0].toStdString();
    EXPECT_TRUE(pages[0].contains(QStringLiteral("R001"))) << "the line of the bill";
}

// A page total in the page footer adds up the lines printed on its page, to the fen, and the
// pages' totals come to the grand total.
TEST_F(PrintedPages, PageTotalsAddUpTheLinesOnTheirPage)
{
    if (!havePdfToText())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    const QString name = QStringLiteral(u"Zelvo0201打印.rtm");
    QFile stored(Stored(name));
    ASSERT_TRUE(stored.open(QIODevice::ReadWrite));
    QByteArray text = stored.readAll();
    const QByteArray phone =
        R"({"type": "field", "x": 107, "y": 1, "w": 40, "h": 5, "field": "LTDTel", "font": {"size": 8}, "pipeline": "ppDBPipelin0"})";
    ASSERT_TRUE(text.contains(phone));
    text.replace(
        phone,
        QStringLiteral(
            R"({"type": "sum", "x": 95, "y": 1, "w": 55, "h": 5, "field": "金额", "format": "'本页 '#,##0.00", "font": {"size": 8}})")
            .toUtf8());
    stored.resize(0);
    stored.write(text);
    stored.close();

    QStringList amounts;
    for (int i = 0; i < 200; ++i)
        amounts << QStringList{QStringLiteral("0.1"), QStringLiteral("0.2"), QStringLiteral("99999999999.99"),
                               QStringLiteral("-1452.675")}[i % 4];
    SetLines(amounts);
    const QHash<QString, qint64> cents = StoredCents();
    const QStringList pages = PrintedText();
    ASSERT_GT(pages.size(), 5);
    qint64 all = 0;
    for (const QString &page : pages) {
        qint64 onPage = 0;
        for (auto it = cents.constBegin(); it != cents.constEnd(); ++it)
            if (page.contains(it.key()))
                onPage += it.value();
        all += onPage;
        EXPECT_TRUE(page.contains(QStringLiteral(u"本页 ") + FenShown(onPage)))
            << FenShown(onPage).toStdString() << "\n"
            << page.toStdString();
    }
    EXPECT_TRUE(pages.back().contains(FenShown(all))) << FenShown(all).toStdString();
}

} // namespace
