// The dashboard's customer pie over odd sales: none, one, zero and negative
// amounts, a customer with a very long name, and a reload asked for while the
// main window waits for the server. The pie and its grid show exactly the
// rows, and nothing is told.
#include "ModuleFixture.h"

#include "connection/LoginContext.h"
#include "modules/dashboard/UFormChart.h"
#include "shell/UMain.h"

#include <QComboBox>
#include <QImage>
#include <QListWidget>
#include <QPieSeries>
#include <QPieSlice>
#include <QTableWidget>
#include <QTimer>

namespace {

struct Sale {
    QString customer;
    double amount;
};

class DashboardOddData : public ModuleServer {
protected:
    TFormChart *open(TFMain &main)
    {
        main.ChildExecute(QStringLiteral(u"Zelvo0501 经营图表;经营图表"));
        QMdiSubWindow *sub = main.MdiArea->activeSubWindow();
        return sub ? qobject_cast<TFormChart *>(sub->widget()) : nullptr;
    }
    // The sales orders become exactly these, dated today.
    void SetSales(const std::vector<Sale> &sales)
    {
        Sql("DEMODATA", "DELETE FROM SOOrder");
        int n = 0;
        for (const Sale &s : sales)
            Sql("DEMODATA", QStringLiteral("INSERT INTO SOOrder (VKI, FBillNo, FDate, FCustomer, FStatus, FAllAmount) "
                                           "VALUES (NEWID(), 'T%1', GETDATE(), '%2', 0, %3)")
                                .arg(++n)
                                .arg(s.customer)
                                .arg(s.amount));
    }
};

QString NameOf(TKQW &proxy, const QString &customer)
{
    return proxy.GetVarDB(COMPANIES, "SELECT FName FROM Customer WHERE FNumber = '" + customer + "'").toString();
}

} // namespace

TEST_F(DashboardOddData, ThePieAndItsGridShowExactlyTheRowsOfOddSales)
{
    const QString longName = QString(80, QChar(u'长')); // as long as a name may be
    Sql("DEMODATA", "INSERT INTO Customer (VKI, FNumber, FName) VALUES (NEWID(), 'CLONG', N'" + longName + "')");
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFormChart *form = open(main);
    ASSERT_NE(form, nullptr);
    form->ComboBox3->setCurrentIndex(1); // 本年
    form->ChartListBox1->setCurrentRow(0);
    QPieSeries *pie = form->GridSeries();
    ASSERT_NE(pie, nullptr);
    boxes.clear();

    struct Case {
        const char *what;
        std::vector<Sale> sales;
        // (customer, or "" for the rest, amount) in the order shown
        std::vector<Sale> shown;
    };
    const Case cases[] = {
        {"no sales", {}, {}},
        {"one sale", {{"C001", 100}}, {{"C001", 100}}},
        {"zero and negative", {{"C003", -40}, {"C001", 100}, {"C002", 0}}, {{"C001", 100}, {"C002", 0}, {"C003", -40}}},
        {"a long name", {{"CLONG", 5}, {"C001", 5}}, {{"CLONG", 5}, {"C001", 5}}},
        {"a negative among the rest",
         {{"C001", 7}, {"C002", 6}, {"C003", 5}, {"C004", 4}, {"C005", 3}, {"C006", 2}, {"C007", -3}},
         {{"C001", 7}, {"C002", 6}, {"C003", 5}, {"C004", 4}, {"C005", 3}, {"", -1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetSales(c.sales);
        // The user asks for the top 10 and back to the top 5: each loads the pie.
        form->ComboBox2->setCurrentIndex(1);
        form->ComboBox2->setCurrentIndex(0);
        const QList<QPieSlice *> slices = pie->slices();
        ASSERT_EQ(slices.size(), qsizetype(c.shown.size()));
        ASSERT_EQ(form->ChartGrid1->rowCount(), int(c.shown.size()));
        for (int i = 0; i < int(c.shown.size()); ++i) {
            const QString label =
                c.shown[i].customer.isEmpty() ? QStringLiteral(u"其它") : NameOf(*d.proxy, c.shown[i].customer);
            EXPECT_EQ(slices[i]->label(), label) << i;
            // A negative amount is listed as it is and draws no wedge.
            EXPECT_DOUBLE_EQ(slices[i]->value(), std::max(c.shown[i].amount, 0.0)) << i;
            EXPECT_EQ(form->ChartGrid1->item(i, 0)->text(), label) << i;
            EXPECT_EQ(form->ChartGrid1->item(i, 1)->text(), QString::number(c.shown[i].amount, 'f', 2)) << i;
        }
        // It draws whatever the values.
        EXPECT_FALSE(form->grab().toImage().isNull());
    }
    EXPECT_EQ(NameOf(*d.proxy, "CLONG"), longName);
    EXPECT_TRUE(boxes.empty()) << boxes.back().toStdString();
}

// The top-N choice changed while the main window sits in a slow server call:
// the pie loads once the user's choice can be served, and the window is usable.
TEST_F(DashboardOddData, APieReloadAskedDuringAServerWaitEndsWithTheChosenRows)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFormChart *form = open(main);
    ASSERT_NE(form, nullptr);
    form->ComboBox3->setCurrentIndex(5); // 近90日
    form->ChartListBox1->setCurrentRow(0);
    QPieSeries *pie = form->GridSeries();
    ASSERT_NE(pie, nullptr);
    ASSERT_EQ(pie->count(), 6);

    QTimer::singleShot(50, form, [&] { form->ComboBox2->setCurrentIndex(1); }); // 前 10 名
    const vk::Variant slow = d.proxy->GetVarDB(
        DBNAME, "SELECT COUNT(*) * 0 + 7 FROM sysright a, sysright b, sysright c, sysright d, sysright e");
    EXPECT_EQ(slow.toInt(), 7);
    EXPECT_TRUE(WaitFor([&] { return pie->count() == 11; }));
    EXPECT_EQ(form->ChartGrid1->rowCount(), 11);
    EXPECT_TRUE(boxes.empty()) << boxes.back().toStdString();
    ASSERT_TRUE(main.BeginBusy());
    main.EndBusy();
}
