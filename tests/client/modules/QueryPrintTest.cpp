// The query-analysis list printed through the preview against the appserver
// with the demo business (the step log, the failures that end a print), and
// the user's layout on columns a query run rebuilds.
#include "QueryWindowsFixture.h"

#include "LumenoFixture.h"

#include "grid/GridColumns.h"
#include "grid/GridModel.h"
#include "print/UnitPub.h"

#include <QDir>
#include <QFileInfo>
#include <QToolButton>

using namespace lumeno::testing;

namespace {

// The stock query's bill number, which is also the Moduleid its layout rows in GridSeting are
// stored under.
const QString StockQuery = QStringLiteral("Zelvo0401");
// Print looks for this template beside the program first (Local) and otherwise downloads it from
// the server's files folder (Stored).
const QString TemplateName = QStringLiteral(u"Zelvo0401打印.rtm");

// Adds print helpers to the query-window fixture: paths beside the program, the print log, and a
// probe of the main window's busy mark.
class QueryPrint : public QueryWindows {
protected:
    QString Local(const QString &name) const { return QDir(program.path()).filePath(name); }
    QString Stored() const { return QDir(server->DataDir()).filePath(QStringLiteral("files/") + TemplateName); }
    // The log holds only the last step a print reached, so the tests compare its whole text; a
    // missing file reads as "<no log>" so the mismatch shows.
    QString LogText() const
    {
        QFile log(Local(QStringLiteral("QprintLog.txt")));
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QStringLiteral("<no log>");
    }
    void Print(TFChild &list) { list.findChild<QAction *>(QStringLiteral("TBA8"))->trigger(); }
    // True when the busy mark could be taken, that is, when no print or run still holds it; the
    // mark is released at once, so the probe leaves the window as it found it.
    static bool BusyFree(TFMain &main)
    {
        if (!main.BeginBusy())
            return false;
        main.EndBusy();
        return true;
    }
};

// Field names in the grid's display order, used to see whether the saved column order survived a
// rebuild.
QStringList fieldOrder(const TFChild &list)
{
    QStringList fields;
    for (const vk::GridColumn &c : list.DBGridEh1->columns().all())
        fields << c.fieldName;
    return fields;
}

// The background a colour rule gives the cell of the item's row in the field's column.
QColor background(TFChild &list, const QString &item, const QString &field)
{
    // Moves the dataset onto the item's record so that its bookmark gives the grid row; the colour
    // is read from that row and the field's column index.
    list.Cds1.locate(QStringLiteral("FNumber"), vk::Variant(item));
    const int row = list.Cds1.positionOf(list.Cds1.bookmark());
    return list.DBGridEh1->gridModel()->cellColors(row, list.DBGridEh1->columns().indexOfField(field)).background;
}

} // namespace

TEST_F(QueryPrint, TheStockQueryPrintsTheRowsItShowsThroughItsDefaultTemplate)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    // The answer holds while params lives; assigning a new one changes what the next parameter
    // dialog receives.
    auto params = AnswerParams(QString());
    TFChild *stock = OpenStockQuery(main);
    ASSERT_NE(stock, nullptr);
    // Reads the last item, then the first, leaving the cursor on the first row.
    stock->Cds1.last();
    const QString lastItem = stock->Cds1.fieldByName(QStringLiteral("FItem")).asString();
    stock->Cds1.first();
    const QString firstItem = stock->Cds1.fieldByName(QStringLiteral("FItem")).asString();

    const QString pdf = Local(QStringLiteral("stock.pdf"));
    bool freeWhileShown = false;
    // Runs while the modal preview is open, so the print's globals can be checked as the preview
    // sees them.
    drivePreview = [&](QDialog &form) {
        EXPECT_EQ(LogText(), QStringLiteral(u"准备显示\n"));
        EXPECT_EQ(DataCount, 0);
        EXPECT_TRUE(SaveExcelFile.isEmpty()) << "the rows carry no bill number";
        EXPECT_EQ(LTDName, QStringLiteral("LTDName:") + AcctName + QLatin1Char(';'));
        // The modal preview does not hold the busy mark.
        freeWhileShown = BusyFree(main);
        // Armed before the click, so the print dialog the button opens writes to this PDF instead
        // of a printer.
        answerNextPrintDialog(pdf);
        form.findChild<QToolButton *>(QStringLiteral("spbPreviewPrint"))->click();
    };
    Print(*stock);
    EXPECT_EQ(previews, 1);
    EXPECT_TRUE(boxes.empty()) << boxes.back().toStdString();
    EXPECT_TRUE(freeWhileShown);
    EXPECT_TRUE(BusyFree(main));
    EXPECT_EQ(LogText(), QStringLiteral(u"准备显示\n"));
    // After the print, the template has been downloaded beside the program; the second print below
    // uses that copy.
    EXPECT_EQ(ReportFile, Local(TemplateName));
    EXPECT_TRUE(QFileInfo::exists(ReportFile)) << "the template came from the server";

    // Every row the list shows, over pages that carry the title and their numbers.
    ASSERT_TRUE(QFileInfo::exists(pdf));
    // The page texts are checked only where a PDF-to-text tool exists; otherwise only the file's
    // existence is checked.
    if (havePdfToText()) {
        const QStringList pages = pdfPages(pdf);
        ASSERT_GE(pages.size(), 2);
        EXPECT_TRUE(pages.front().contains(QStringLiteral(u"库存查询")));
        EXPECT_TRUE(pages.front().contains(firstItem));
        const QString all = pages.join(QLatin1Char('\n'));
        EXPECT_TRUE(all.contains(lastItem));
        EXPECT_TRUE(all.contains(QStringLiteral(u"合计")));
        // The last page shows its own number over the count, e.g. three pages end with "页码 3/3".
        EXPECT_TRUE(pages.back().contains(QStringLiteral(u"页码 %1/%1").arg(pages.size())));
    }

    // Again with the template at hand, for one item only.
    drivePreview = nullptr;
    params = AnswerParams(firstItem);
    stock->findChild<QAction *>(QStringLiteral("TBA2"))->trigger();
    // The rerun finishes asynchronously, so the test waits until the list holds the one item asked
    // for.
    ASSERT_TRUE(WaitFor([&] { return stock->Cds1.recordCount() == 1; }));
    // The preview receives exactly the bytes of the rows on show, here the single row.
    drivePreview = [&](QDialog &) { EXPECT_EQ(Data.toBytes(), stock->Cds1.data()); };
    Print(*stock);
    EXPECT_EQ(previews, 2);
    EXPECT_EQ(LogText(), QStringLiteral(u"准备显示\n"));
    EXPECT_TRUE(boxes.empty());
}

// Each failure leaves its own last step in the log: 开始 for an empty list, 下载不了 when no template is
// found, 初始化BPL for a template that cannot be read.
TEST_F(QueryPrint, APrintThatCannotGoOnSaysWhyAndTheLogNamesTheStepReached)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    auto params = AnswerParams(QStringLiteral("no such item"));
    TFChild *stock = OpenStockQuery(main);
    ASSERT_NE(stock, nullptr);

    // An empty list prints nothing and says nothing.
    ASSERT_EQ(stock->Cds1.recordCount(), 0);
    Print(*stock);
    EXPECT_EQ(LogText(), QStringLiteral(u"开始\n"));
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(BusyFree(main));

    // A template neither at hand nor on the server.
    params = AnswerParams(QString());
    stock->findChild<QAction *>(QStringLiteral("TBA2"))->trigger();
    ASSERT_TRUE(WaitFor([&] { return stock->Cds1.recordCount() > 0; }));
    // Removing the server copy leaves the print nowhere to fetch the template from.
    ASSERT_TRUE(QFile::remove(Stored()));
    Print(*stock);
    EXPECT_EQ(LogText(), QStringLiteral(u"下载不了\n"));
    // boxes is not cleared between steps, so the count grows: one message here, two after the
    // damaged template.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes.back().contains(TemplateName)) << boxes.back().toStdString();
    EXPECT_TRUE(BusyFree(main));

    // A damaged template at hand: the preview cannot be made from it.
    QFile damaged(Local(TemplateName));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // Cut off mid-object, so the template cannot be parsed.
    damaged.write("{\"format\": \"zelvo-report\", \"version\": 1, \"bands\": ");
    damaged.close();
    Print(*stock);
    EXPECT_EQ(LogText(), QStringLiteral(u"初始化BPL\n"));
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_TRUE(boxes.back().startsWith(QStringLiteral(u"打印失败："))) << boxes.back().toStdString();
    // No preview opens in any step of this test.
    EXPECT_EQ(previews, 0);
    EXPECT_TRUE(BusyFree(main));
}

TEST_F(QueryPrint, TheSavedLayoutAppliesToColumnsRebuiltByAQueryRun)
{
    // Without parameters or entry rows, the query runs as soon as its window opens and its columns
    // follow the fields.
    Sql("DEMOSYS", QStringLiteral("DELETE FROM sysQueryParam WHERE FBillNo = N'Zelvo0401'"));
    Sql("DEMOSYS", QStringLiteral("DELETE FROM sysQueryEntry WHERE FInterID = 1"));
    Sql("DEMOSYS", QStringLiteral("UPDATE sysQuery SET FSQLString = N'SELECT FNumber, FName FROM Item WHERE FNumber "
                                  "<= ''I0003'' ORDER BY FNumber' WHERE FBillNo = N'Zelvo0401'"));
    // AD's layout of the query: the name first and wider, the number red for one item.
    const QString row = QStringLiteral("INSERT INTO GridSeting (UserID, Moduleid, FromType, GridName, FieldName, "
                                       "DisplayName, FIndex, FWidth, ColIndex, UserRight, FDisplay, FSetDisplayColor) "
                                       "VALUES ('AD', '%1', N'查询分析', 'DBGridEh1', %2)")
                            .arg(StockQuery);
    // FName goes first (ColIndex 0) at width 150; FNumber second, carrying a rule whose lines are
    // joined by CR LF.
    Sql("DEMODATA", row.arg(QStringLiteral("'FName', N'名称', 0, 150, 0, 1, 1, NULL")));
    Sql("DEMODATA", row.arg(QStringLiteral(u"'FNumber', N'编码', 1, 80, 1, 1, 1, "
                                           u"N'如果 [编码] 等于 (I0002)' + CHAR(13) + CHAR(10) + "
                                           u"N'把颜色设为： $0000FF'")));
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    auto params = AnswerParams(QString());
    TFChild *stock = OpenStockQuery(main);
    ASSERT_NE(stock, nullptr);
    // Only I0001 to I0003 match the query.
    ASSERT_EQ(stock->Cds1.recordCount(), 3);

    // The saved layout: FName, then FNumber, FName 150 wide, I0002's number cell red, and I0001's
    // left uncoloured, an invalid QColor.
    auto expectLayout = [&](int columns) {
        ASSERT_EQ(stock->DBGridEh1->columns().count(), columns);
        EXPECT_EQ(fieldOrder(*stock).mid(0, 2), (QStringList{QStringLiteral("FName"), QStringLiteral("FNumber")}));
        EXPECT_EQ(stock->DBGridEh1->columns().at(0).width, 150);
        EXPECT_EQ(background(*stock, QStringLiteral("I0002"), QStringLiteral("FNumber")), QColor(Qt::red));
        EXPECT_FALSE(background(*stock, QStringLiteral("I0001"), QStringLiteral("FNumber")).isValid());
    };
    expectLayout(2);

    // A run whose fields differ rebuilds the columns; the layout holds again.
    Sql("DEMOSYS", QStringLiteral("UPDATE sysQuery SET FSQLString = N'SELECT FUnit, FNumber, FName FROM Item WHERE "
                                  "FNumber <= ''I0003'' ORDER BY FNumber' WHERE FBillNo = N'Zelvo0401'"));
    stock->findChild<QAction *>(QStringLiteral("TBA2"))->trigger();
    // Three columns mean the rebuilt result has arrived.
    ASSERT_TRUE(WaitFor([&] { return stock->DBGridEh1->columns().count() == 3; }));
    expectLayout(3);
    EXPECT_TRUE(boxes.empty());
}
