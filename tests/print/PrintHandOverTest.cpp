// The print hand-over against the in-process appserver with the demo account:
// the demo purchase order printed to PDF through its default template, the
// print-count statement, the template's upload, and failures that end the
// print with a message before any preview.
#include "PrintHandOverFixture.h"

#include "format/ChineseUpperAmount.h"

#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

using namespace lumeno::testing;

namespace {

using namespace print_testing;

TEST_F(PrintHandOver, DemoPurchaseOrderPrintsToPdfThroughItsDefaultTemplate)
{
    GrowBill(20);
    const QString pdf = Local(QStringLiteral("po.pdf"));
    drive_ = [&](QDialog &form) {
        EXPECT_EQ(SaveExcelFile, billNo_);
        answerNextPrintDialog(pdf);
        form.findChild<QToolButton *>(QStringLiteral("spbPreviewPrint"))->click();
    };
    ASSERT_EQ(Print(), PrintOutcome::Shown) << boxes_.join('\n').toStdString();
    EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join('\n').toStdString();
    EXPECT_EQ(PrintCount, 1);
    EXPECT_TRUE(SaveExcelFile.isEmpty());
    EXPECT_EQ(ReportFile, Local(QStringLiteral(u"Zelvo0201打印.rtm")));
    EXPECT_TRUE(QFileInfo::exists(ReportFile)) << "the template came from the server";
    EXPECT_EQ(DataCount, 4) << "the company row, the header and the delivery schedule's two";
    EXPECT_EQ(LTDName, QStringLiteral(u"LTDName:演示公司;"));
    ASSERT_TRUE(QFileInfo::exists(pdf));
    if (!havePdfToText())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";

    const QStringList pages = pdfPages(pdf);
    ASSERT_EQ(pages.size(), 2);
    for (const QString &page : pages) {
        EXPECT_TRUE(page.contains(billNo_)) << page.toStdString();
        EXPECT_TRUE(page.contains(QStringLiteral(u"演示公司")));
        EXPECT_TRUE(page.contains(QStringLiteral(u"采购订单")));
    }
    EXPECT_TRUE(pages[0].contains(QStringLiteral(u"页码 1/2")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral(u"页码 2/2")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("25.00"))) << "line 20: 20 x 1.25";
    const double total =
        proxy_->GetVarDB(Co, QStringLiteral("select sum(FAmount) from POOrderEntry where MASVKI='%1'").arg(vki_))
            .toDouble();
    EXPECT_TRUE(pages[1].contains(vk::amountToChineseUpper(total))) << pages[1].toStdString();
    EXPECT_TRUE(pages[1].contains(QStringLiteral(u"金额大写")));
}

TEST_F(PrintHandOver, EveryDemoBillPrintsWithItsDefaultTemplate)
{
    const QString bills[][2] = {{PurchaseOrder, QStringLiteral("POOrder")},
                                {QStringLiteral("Zelvo0202"), QStringLiteral("POInStock")},
                                {QStringLiteral("Zelvo0301"), QStringLiteral("SOOrder")},
                                {QStringLiteral("Zelvo0302"), QStringLiteral("SOOutStock")}};
    for (const auto &bill : bills) {
        QString pages;
        drive_ = [&](QDialog &form) {
            form.findChild<QToolButton *>(QStringLiteral("spbPreviewLast"))->click();
            pages = form.findChild<QLineEdit *>(QStringLiteral("mskPreviewPage"))->text();
        };
        EXPECT_EQ(Print(bill[0], QStringLiteral(u"打印"),
                        QStringLiteral("select * from %1 where FBillNo=(select min(FBillNo) from %1)").arg(bill[1])),
                  PrintOutcome::Shown)
            << bill[0].toStdString();
        EXPECT_EQ(pages, QStringLiteral("1")) << bill[0].toStdString();
        EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join('\n').toStdString();
        EXPECT_TRUE(QFileInfo::exists(Local(bill[0] + QStringLiteral(u"打印.rtm"))));
    }
}

TEST_F(PrintHandOver, PrintCountStatementRunsOnlyAfterAPrint)
{
    SetReportText(QStringLiteral("update POOrder set FUser=FUser+'*' where%s UPDATECOUNT ") + original_);
    const QString user =
        proxy_->GetVarDB(Co, QStringLiteral("select FUser from POOrder where VKI='%1'").arg(vki_)).toString();
    ASSERT_EQ(Print(), PrintOutcome::Shown) << boxes_.join('\n').toStdString();
    EXPECT_EQ(proxy_->GetVarDB(Co, QStringLiteral("select FUser from POOrder where VKI='%1'").arg(vki_)).toString(),
              user)
        << "closed without printing";
    drive_ = [](QDialog &form) {
        answerNextPrintDialog(QString()); // a cancelled print dialog counts too
        form.findChild<QToolButton *>(QStringLiteral("spbPreviewPrint"))->click();
    };
    ASSERT_EQ(Print(), PrintOutcome::Shown);
    EXPECT_EQ(proxy_->GetVarDB(Co, QStringLiteral("select FUser from POOrder where VKI='%1'").arg(vki_)).toString(),
              user + QLatin1Char('*'));
    EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join('\n').toStdString();
}

TEST_F(PrintHandOver, ChangedTemplateIsUploadedUnlessTheServerHoldsANewerOne)
{
    const QString name = QStringLiteral(u"Zelvo0201打印.rtm");
    auto rewrite = [](const QString &file, const QByteArray &marker, int secondsAhead) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        QByteArray text = f.readAll();
        text.replace("\"version\": 1,", "\"version\": 1, \"name\": \"" + marker + "\",");
        text.replace(QByteArray("\"name\": \"采购订单\","), QByteArray());
        f.resize(0);
        f.write(text);
        f.flush(); // before the time is set, or closing writes it again
        f.setFileTime(QDateTime::currentDateTime().addSecs(secondsAhead), QFileDevice::FileModificationTime);
    };
    drive_ = [&](QDialog &) { rewrite(ReportFile, "mine", 30); };
    ASSERT_EQ(Print(), PrintOutcome::Shown);
    EXPECT_TRUE(UPdateFile);
    QFile stored(Stored(name));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_TRUE(stored.readAll().contains("\"mine\"")) << "the change reached the server";
    stored.close();

    // Another user's newer copy arrives while this preview is open: it is kept.
    drive_ = [&](QDialog &) {
        rewrite(ReportFile, "again", 60);
        rewrite(Stored(name), "theirs", 3600);
    };
    ASSERT_EQ(Print(), PrintOutcome::Shown);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_TRUE(stored.readAll().contains("\"theirs\""));
    EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join('\n').toStdString();
}

TEST_F(PrintHandOver, FailuresEndThePrintWithAMessageAndNoPreview)
{
    // The server's template replaced, and the copy this desktop kept dropped, so that it is fetched.
    QFile stored(Stored(QStringLiteral(u"Zelvo0201打印.rtm")));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    const QByteArray template_ = stored.readAll();
    stored.close();
    QByteArray original;
    auto storeTemplate = [&](const QByteArray &text) {
        QFile::remove(Local(QStringLiteral(u"Zelvo0201打印.rtm")));
        QFile f(Stored(QStringLiteral(u"Zelvo0201打印.rtm")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    struct Case {
        const char *what;
        std::function<void()> prepare;
        QString module, caption;
        const char16_t *message;
    } cases[] = {
        {"a data statement that gives no packet",
         [&] { SetReportText(QStringLiteral("select * from NoSuchTable where%S GO ") + original_); }, PurchaseOrder,
         QStringLiteral(u"打印"), u"没有返回数据"},
        {"a print-count statement with an unknown format",
         [&] { SetReportText(QStringLiteral("update POOrder set FUser='%d' UPDATECOUNT ") + original_); },
         PurchaseOrder, QStringLiteral(u"打印"), u"“%d”"},
        {"a template the server does not hold", [&] { SetReportText(original_, QStringLiteral(u"对账单")); },
         PurchaseOrder, QStringLiteral(u"对账单(&S)"), u"Zelvo0201对账单.rtm"},
        {"a report without a data text", [] {}, PurchaseOrder, QStringLiteral(u"无此报表"), u"无此报表"},
        {"a report name that leaves the folder", [] {}, PurchaseOrder, QStringLiteral("/../../etc/x"),
         u"不是一个文件名"},
        {"an empty template on the server", [&] { storeTemplate(QByteArray()); }, PurchaseOrder,
         QStringLiteral(u"打印"), u"Zelvo0201打印.rtm"},
        {"a template naming a field the bill lacks",
         [&] { storeTemplate(original.replace("\"field\": \"备注\"", "\"field\": \"无此字段\"")); }, PurchaseOrder,
         QStringLiteral(u"打印"), u"无此字段"},
    };
    for (const Case &c : cases) {
        original = template_;
        storeTemplate(template_);
        SetReportText(original_);
        c.prepare();
        boxes_.clear();
        previews_ = 0;
        EXPECT_EQ(Print(c.module, c.caption), PrintOutcome::Failed) << c.what;
        EXPECT_EQ(previews_, 0) << c.what;
        ASSERT_EQ(boxes_.size(), 1) << c.what;
        EXPECT_TRUE(boxes_[0].contains(QString::fromUtf16(c.message))) << c.what << ": " << boxes_[0].toStdString();
    }
    // A module that is no standard bill is refused without a word.
    boxes_.clear();
    EXPECT_EQ(Print(QStringLiteral("Zelvo0102")), PrintOutcome::Refused);
    EXPECT_TRUE(boxes_.isEmpty());
    EXPECT_EQ(previews_, 0);
}

} // namespace
