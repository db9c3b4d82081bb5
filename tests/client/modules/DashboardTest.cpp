// The business dashboard opened from the main window against the appserver
// with the demo business: what it draws and what its series hold.
#include "ModuleFixture.h"

#include "connection/LoginContext.h"
#include "dataset/Packet.h"
#include "modules/ChildForm.h"
#include "modules/dashboard/UFormChart.h"
#include "shell/ModuleOpener.h"
#include "shell/UMain.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QDateEdit>
#include <QImage>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPieSeries>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolBox>

#include <algorithm>
#include <functional>

namespace {

// ChildExecute takes the module text; the title checks below show the part before the semicolon
// used as the window caption.
const QString DashboardText = QStringLiteral(u"Zelvo0501 经营图表;经营图表");

// The helpers query the demo company directly, so the expected values do not come from the form
// under test.
class Dashboard : public ModuleServer {
protected:
    // The active MDI sub-window's widget is returned as a chart form, or null when there is no
    // active window or its widget is another form.
    static TFormChart *open(TFMain &main)
    {
        main.ChildExecute(DashboardText);
        QMdiSubWindow *sub = main.MdiArea->activeSubWindow();
        return sub ? qobject_cast<TFormChart *>(sub->widget()) : nullptr;
    }

    // Rows of a query as (text of column 0, number of column 1).
    static QList<QPair<QString, double>> rowsOf(TKQW &proxy, const QString &sql)
    {
        QList<QPair<QString, double>> out;
        // OpenDataDB returns a data packet as bytes. Anything else is reported with its SQL and
        // yields no rows.
        const vk::Variant data = proxy.OpenDataDB(COMPANIES, sql);
        EXPECT_TRUE(data.isBytes()) << sql.toStdString();
        if (!data.isBytes())
            return out;
        for (const vk::PacketRow &r : vk::readPacket(data.toBytes()).rows)
            out.append({r.values.value(0).toString(), r.values.value(1).toDouble()});
        return out;
    }

    // The twelve months of a year's amounts of a bill, summed over its lines.
    static QList<double> monthsOf(TKQW &proxy, int year, const QString &header, const QString &lines)
    {
        // GROUP BY returns only months that have bills, so the other months keep zero; MONTH is
        // 1-based, hence the -1 when storing.
        QList<double> months(12, 0.0);
        const QString sql = "SELECT MONTH(h.FDate), SUM(e.FAmount) FROM " + lines + " e INNER JOIN " + header +
                            " h ON h.VKI = e.MASVKI WHERE YEAR(h.FDate) = " + QString::number(year) +
                            " GROUP BY MONTH(h.FDate)";
        for (const auto &[month, amount] : rowsOf(proxy, sql))
            months[month.toInt() - 1] = amount;
        return months;
    }

    static QString caption(const TFormChart &form, int page, int button)
    {
        // Buttons are indexed in the order findChildren returns them; an index past the end gives
        // an empty caption.
        const auto buttons = form.mxOutlookBarPro1->widget(page)->findChildren<QPushButton *>();
        return buttons.value(button) ? buttons.value(button)->text() : QString();
    }

    static bool sameNumbers(const QList<double> &a, const QList<double> &b)
    {
        // The lists must have equal lengths and every pair must be within half a cent.
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(), [](double x, double y) { return std::abs(x - y) < 0.005; });
    }

    // Share of pixels that differ from the corner pixel.
    static double inkOf(const QImage &image)
    {
        // The corner pixel is taken as the background. The result is the share of pixels that
        // differ from it, so 0.02 means 2%.
        const QRgb background = image.pixel(0, 0);
        qint64 ink = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                ink += image.pixel(x, y) != background;
        return double(ink) / (double(image.width()) * image.height());
    }
};

} // namespace

TEST_F(Dashboard, OpensWithTheSampleBillsInItsChartsAndFigures)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.resize(1280, 900);
    main.show();

    TFormChart *form = open(main);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(boxes.empty()) << boxes.back().toStdString();
    EXPECT_EQ(form->windowTitle(), QStringLiteral(u"Zelvo0501 经营图表"));
    EXPECT_EQ(form->Panel3->text(), QStringLiteral(u"Zelvo0501 经营图表"));
    EXPECT_EQ(form->DBChart1->chart()->title(), QStringLiteral(u"本年 销售分析"));

    // Each bar series holds the months of its bill, in the year of the latest
    // sample order (last year early in January).
    const int year = d.proxy->GetVarDB(COMPANIES, "SELECT YEAR(MAX(FDate)) FROM SOOrder").toInt();
    // The year combo counts back from the current year: index 0 is this year, so the difference
    // selects the sample year.
    form->CYear->setCurrentIndex(QDate::currentDate().year() - year);
    const struct {
        const char *series;
        const char *header;
        const char *lines;
    } bills[] = {{"Series1", "SOOrder", "SOOrderEntry"},
                 {"Series2", "SOOutStock", "SOOutStockEntry"},
                 {"PuOrder", "POOrder", "POOrderEntry"},
                 {"PuWare", "POInStock", "POInStockEntry"}};
    double yearTotal = 0;
    for (const auto &b : bills) {
        const QList<double> expected = monthsOf(*d.proxy, year, QLatin1String(b.header), QLatin1String(b.lines));
        EXPECT_TRUE(sameNumbers(form->YearSeriesValues(QLatin1String(b.series)), expected)) << b.series;
        for (double v : expected)
            yearTotal += v;
    }
    // The sample data has amounts in that year, so the comparisons above are not between all-zero
    // lists.
    EXPECT_GT(yearTotal, 0);
    EXPECT_TRUE(form->YearSeriesActive(QStringLiteral("Series1")));
    EXPECT_FALSE(form->YearSeriesActive(QStringLiteral("PuOrder")));

    // Lines of the purchase subject instead of the sales bars.
    form->RadioButton2->click();
    form->ComboBox1->setCurrentIndex(1);
    EXPECT_FALSE(form->YearSeriesActive(QStringLiteral("Series1")));
    EXPECT_TRUE(form->YearSeriesActive(QStringLiteral("Series7")));
    EXPECT_EQ(form->YearSeriesValues(QStringLiteral("Series7")), form->YearSeriesValues(QStringLiteral("PuOrder")));
    EXPECT_TRUE(form->DBChart1->chart()->title().endsWith(QStringLiteral(u" 采购分析")));

    // The month's figures come from the totals query.
    const QString thisMonth = " WHERE CONVERT(varchar(7), FDate, 102) = CONVERT(varchar(7), GETDATE(), 102)";
    // The count of this month's orders must open the caption of the first button on page 2.
    const int orders = d.proxy->GetVarDB(COMPANIES, "SELECT COUNT(*) FROM SOOrder" + thisMonth).toInt();
    EXPECT_TRUE(caption(*form, 2, 0).startsWith(QStringLiteral(u"共 %1 张销售订单，金额：").arg(orders)))
        << caption(*form, 2, 0).toStdString();
    const double payable = d.proxy->GetVarDB(COMPANIES, "SELECT SUM(FAllAmount) FROM POInStock").toDouble();
    const QString payableText = caption(*form, 1, 3);
    ASSERT_TRUE(payableText.startsWith(QStringLiteral(u"应付账款余额："))) << payableText.toStdString();
    // mid(7) skips the seven-character caption prefix, leaving only the number.
    EXPECT_NEAR(payableText.mid(7).toDouble(), payable, 0.005);

    // It draws: the charts are not blank.
    QCoreApplication::processEvents();
    const QImage image = form->grab().toImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_GT(inkOf(form->DBChart1->grab().toImage()), 0.02);
    EXPECT_GT(inkOf(image), 0.02);

    // A second click brings the open dashboard to the front.
    const int windows = int(main.MdiArea->subWindowList().size());
    // A second open returns the same form, and the number of sub-windows does not change.
    EXPECT_EQ(open(main), form);
    EXPECT_EQ(int(main.MdiArea->subWindowList().size()), windows);
}

TEST_F(Dashboard, TopPiesSumTheRestIntoOther)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFormChart *form = open(main);
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->ChartListBox1->count(), 3);

    form->ComboBox3->setCurrentIndex(5); // 近90日: every sample order
    form->ChartListBox1->setCurrentRow(0);
    QPieSeries *pie = form->GridSeries();
    ASSERT_NE(pie, nullptr);
    EXPECT_EQ(pie->name(), QStringLiteral(u"客户订货"));
    EXPECT_TRUE(pie->isVisible());

    QList<QPair<QString, double>> customers = rowsOf(
        *d.proxy, "SELECT c.FName, SUM(h.FAllAmount) FROM SOOrder h INNER JOIN Customer c ON c.FNumber = h.FCustomer "
                  "GROUP BY c.FName");
    // The sort is stable, so customers with equal amounts keep their query order, as the pie's
    // largest-first slices do.
    std::stable_sort(customers.begin(), customers.end(),
                     [](const auto &a, const auto &b) { return a.second > b.second; });
    // More than 10 customers means both the top 5 and the top 10 leave a remainder slice.
    ASSERT_GT(customers.size(), 10);
    const double total = d.proxy->GetVarDB(COMPANIES, "SELECT SUM(FAllAmount) FROM SOOrder").toDouble();

    for (const int n : {5, 10}) {
        // Index 0 is the top 5 and index 1 the top 10; each change reloads the pie.
        form->ComboBox2->setCurrentIndex(n == 5 ? 0 : 1);
        const QList<QPieSlice *> slices = pie->slices();
        ASSERT_EQ(slices.size(), n + 1);
        double top = 0;
        for (int i = 0; i < n; ++i) {
            EXPECT_NEAR(slices[i]->value(), customers[i].second, 0.005) << i;
            top += slices[i]->value();
        }
        EXPECT_EQ(slices[n]->label(), QStringLiteral(u"其它"));
        // The remainder slice holds the total of all orders minus the shown slices.
        EXPECT_NEAR(slices[n]->value(), total - top, 0.005);
        EXPECT_EQ(form->ChartGrid1->rowCount(), n + 1);
        EXPECT_EQ(form->ChartGrid1->item(n, 0)->text(), QStringLiteral(u"其它"));
    }

    // A custom period loads only when its first date changes.
    const double before = pie->sum();
    const QDate today = QDate::currentDate();
    // Index 6 is the custom period: it shows the date pickers and does not reload the pie.
    form->ComboBox3->setCurrentIndex(6);
    EXPECT_FALSE(form->DateTimePicker1->isHidden());
    EXPECT_NEAR(pie->sum(), before, 0.005);
    // Changing only the second date does not reload, so the sum stays the same.
    form->DateTimePicker2->setDate(today.addDays(-200));
    EXPECT_NEAR(pie->sum(), before, 0.005);
    // Changing the first date reloads with both dates, and the range ends before any sample order.
    form->DateTimePicker1->setDate(today.addDays(-300));
    EXPECT_EQ(pie->count(), 0); // no order that old
    form->DateTimePicker2->setDate(today.addDays(1));
    EXPECT_EQ(pie->count(), 0);
    // A range that covers every order again gives the same sum as the 90-day period.
    form->DateTimePicker1->setDate(today.addDays(-100));
    EXPECT_NEAR(pie->sum(), before, 0.005);
    EXPECT_TRUE(boxes.empty()) << boxes.back().toStdString();
}

TEST_F(Dashboard, AQueryErrorIsToldAndTheRestStillShows)
{
    // A yearly query naming a column that does not exist, a totals query
    // without the last figure, and one pie over a missing table.
    Sql("DEMOSYS", "UPDATE sysQuery SET FSQLString = REPLACE(REPLACE(REPLACE(FSQLString, 'SELECT m.X,', "
                   "'SELECT m.X, NoSuchColumn,'), 'AS MonthFhAMT', 'AS MonthFhOther'), "
                   "'FROM SOOutStockEntry e INNER JOIN SOOutStock h', 'FROM NoSuchTable e INNER JOIN SOOutStock h') "
                   "WHERE FBillNo = N'Zelvo0501'");
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFormChart *form = open(main);
    ASSERT_NE(form, nullptr);

    // told searches the message texts the fixture collected while the test ran.
    const auto told = [&](const QString &text) { return std::find(boxes.begin(), boxes.end(), text) != boxes.end(); };
    EXPECT_TRUE(told(QStringLiteral(u"“本年 销售分析”的查询出错，未能取得数据。")));
    // One message names the column alias that the totals query no longer returns.
    EXPECT_TRUE(std::any_of(boxes.begin(), boxes.end(), [](const QString &b) { return b.contains("MonthFhAMT"); }));
    // The failed yearly query leaves its series empty.
    EXPECT_TRUE(form->YearSeriesValues(QStringLiteral("Series1")).isEmpty());
    // The figures before the missing one are filled; the missing one keeps its design caption.
    EXPECT_FALSE(caption(*form, 0, 0).contains(QLatin1Char('-'))) << caption(*form, 0, 0).toStdString();
    EXPECT_FALSE(caption(*form, 2, 4).contains(QLatin1Char('-'))) << caption(*form, 2, 4).toStdString();
    // The figure whose column is missing keeps its dashes.
    EXPECT_EQ(caption(*form, 2, 5), QStringLiteral(u"共 - 张付款单，金额：-"));

    boxes.clear();
    form->ComboBox3->setCurrentIndex(5);
    form->ChartListBox1->setCurrentRow(1);
    // The pie over the missing table reports its error and shows no slices and an empty grid.
    EXPECT_TRUE(told(QStringLiteral(u"“物料销售”的查询出错，未能取得数据。")));
    EXPECT_EQ(form->GridSeries()->count(), 0);
    EXPECT_EQ(form->ChartGrid1->rowCount(), 0);

    // The other pies still load.
    boxes.clear();
    form->ChartListBox1->setCurrentRow(2);
    // The third pie still loads, with no message.
    EXPECT_GT(form->GridSeries()->count(), 0);
    EXPECT_TRUE(boxes.empty());
}
