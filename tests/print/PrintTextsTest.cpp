// The text rules of a print: report names, template file names, the format
// rules of the print-count statement and the split of a report's data text.
#include "engine/PrintTexts.h"

#include <gtest/gtest.h>

namespace {

TEST(PrintTexts, ReportNameIsTheCaptionBeforeItsAccelerator)
{
    EXPECT_EQ(ReportNameFromCaption(QStringLiteral(u"打印")), QStringLiteral(u"打印"));
    EXPECT_EQ(ReportNameFromCaption(QStringLiteral(u"打印(&P)")), QStringLiteral(u"打印"));
    EXPECT_EQ(ReportNameFromCaption(QStringLiteral(u"送货单")), QStringLiteral(u"送货单"));
    EXPECT_EQ(ReportTemplateName(QStringLiteral("Zelvo0501"), QStringLiteral(u"送货单")),
              QStringLiteral(u"Zelvo0501送货单.rtm"));
}

TEST(PrintTexts, TemplateNameMustBeOneFileName)
{
    for (const QString &report : {QStringLiteral("a/b"), QStringLiteral("a\\b"), QStringLiteral("/../../x"),
                                  QStringLiteral(".."), QStringLiteral("x..y"), QStringLiteral("x\ty"),
                                  QString(QStringLiteral("x") + QChar(0) + QStringLiteral("y"))})
        EXPECT_TRUE(ReportTemplateName(QStringLiteral("Zelvo0201"), report).isEmpty()) << report.toStdString();
    EXPECT_TRUE(ReportTemplateName(QStringLiteral("../Zelvo0201"), QStringLiteral(u"打印")).isEmpty());
}

TEST(PrintTexts, PrintCountStatementFollowsTheFormatRules)
{
    const QString key = QStringLiteral(" FBillNo='A1'");
    struct Case {
        const char *statement;
        const char *result; // nullptr: refused
        const char *bad;
    } cases[] = {
        {"update C set n=n+1 where%s ", "update C set n=n+1 where FBillNo='A1' ", ""},
        {"update C set n=n+1 where%S", "update C set n=n+1 where FBillNo='A1'", ""},
        {"update C set p='100%%' where%s", "update C set p='100%' where FBillNo='A1'", ""},
        {"update C set n=1", "update C set n=1", ""},
        {"update C set n=%d where%s", nullptr, "%d"},
        {"update C set n=1 where name like '%x%' and%s", nullptr, "%x"},
        {"update C set n=1 where%s and p=100%", nullptr, "%"},
        {"update C set n=1 where%0:s", nullptr, "%0"},
    };
    for (const Case &c : cases) {
        QString out, bad;
        const bool ok = FormatPrintCount(QString::fromLatin1(c.statement), key, &out, &bad);
        EXPECT_EQ(ok, c.result != nullptr) << c.statement;
        if (ok)
            EXPECT_EQ(out, QString::fromLatin1(c.result)) << c.statement;
        else
            EXPECT_EQ(bad, QString::fromLatin1(c.bad)) << c.statement;
    }
}

TEST(PrintTexts, DataTextSplitsIntoCountCompanyDetailsAndMaster)
{
    const QString key = QStringLiteral(" FBillNo='A1'");
    ReportDataText t;
    QString bad;
    ASSERT_TRUE(SplitReportDataText(QStringLiteral("update C set n=n+1 where%s UPDATECOUNT select * from E where%S GO "
                                                   "select * from M where%S"),
                                    key, QStringLiteral(u"采购订单"), &t, &bad));
    EXPECT_TRUE(t.hasPrintCount);
    EXPECT_EQ(t.printCount, QStringLiteral("update C set n=n+1 where FBillNo='A1' "));
    ASSERT_EQ(t.details.size(), 2);
    EXPECT_EQ(t.details[0], QStringLiteral(u"select *,'采购订单' as BillName  from SYSACC "));
    EXPECT_EQ(t.details[1], QStringLiteral("select * from E where FBillNo='A1' "));
    EXPECT_EQ(t.master, QStringLiteral("select * from M where FBillNo='A1'"));

    // Without " GO " only the company row is a detail; without " UPDATECOUNT " there is no count.
    ASSERT_TRUE(SplitReportDataText(QStringLiteral("select * from M where%S"), key, QString(), &t, &bad));
    EXPECT_FALSE(t.hasPrintCount);
    EXPECT_EQ(t.details.size(), 1);
    EXPECT_EQ(t.master, QStringLiteral("select * from M where FBillNo='A1'"));
}

TEST(PrintTexts, DataStatementsKeepEveryPercentButCapitalS)
{
    const QString key = QStringLiteral(" VKI='{1}'");
    ReportDataText t;
    QString bad;
    ASSERT_TRUE(SplitReportDataText(QStringLiteral("select * from M where FName like '%s%' and%S and p like '%d%%'"),
                                    key, QString(), &t, &bad));
    EXPECT_EQ(t.master, QStringLiteral("select * from M where FName like '%s%' and VKI='{1}' and p like '%d%%'"));
}

TEST(PrintTexts, BillTitleCannotChangeTheCompanyStatement)
{
    ReportDataText t;
    QString bad;
    ASSERT_TRUE(SplitReportDataText(QStringLiteral("select * from M"), QString(), QStringLiteral("O'Neil GO %S bill"),
                                    &t, &bad));
    ASSERT_EQ(t.details.size(), 1);
    EXPECT_EQ(t.details[0], QStringLiteral("select *,'O''Neil GO %S bill' as BillName  from SYSACC "));
    EXPECT_EQ(t.master, QStringLiteral("select * from M"));
}

TEST(PrintTexts, BadPrintCountStatementRefusesTheWholeText)
{
    ReportDataText t;
    QString bad;
    EXPECT_FALSE(SplitReportDataText(QStringLiteral("update C set n=%i UPDATECOUNT select * from M"), QString(),
                                     QString(), &t, &bad));
    EXPECT_EQ(bad, QStringLiteral("%i"));
}

} // namespace
