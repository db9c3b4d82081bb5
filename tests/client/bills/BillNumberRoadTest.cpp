// Bill numbers as clerks meet them, each at a desktop of its own: a new 采购订单
// closed unsaved keeps its number for the next, two new orders saved at once are
// stored under two numbers and free their clerks' reservations, a copy is saved
// under a number of its own, a new 销售订单's number follows the month typed into
// its date, one clerk at two desktops stores two orders under two numbers, a number whose reply is
// lost on its way back is issued once.
#include "BillSaveFixture.h"

#include "CuttingRelay.h"
#include "TcpTestKit.h"

#include "bills/BillNumberRedraw.h"
#include "connection/LoginContext.h"
#include "shell/UMain.h"

#include "grid/editors/DateEditors.h"
#include "support/ActiveWindow.h"

#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <memory>

namespace {

const QString OrderList = QStringLiteral(u"Zelvo0201 采购订单;标准单据");

class BillNumberRoad : public BillListServer {
protected:
    void TearDown() override
    {
        VkUser = QStringLiteral("AD");
        BillListServer::TearDown();
    }
    static QString Number(TFBILL &bill)
    {
        auto *editor = bill.findChild<QLineEdit *>(QStringLiteral("TE2"));
        return editor ? editor->text() : QString();
    }
    // Fills the new order's header and two lines and presses 保存.
    void FillAndSave(TFBILL &bill)
    {
        bill.show();
        FillNewHeader(bill, NewKey());
        AddLine(bill, 1, QStringLiteral("I0001"), 2, 3.5);
        AddLine(bill, 2, QStringLiteral("I0002"), 1, 10);
        QTest::mouseClick(SaveButton(bill), Qt::LeftButton);
    }
    QString Var(const QString &sql)
    {
        const QStringList rows = Rows(sql);
        return rows.isEmpty() ? QString() : rows.front();
    }
    // The counter of the numbers' stamp: the text between the prefix and the last four digits.
    QString Counter(const QString &number)
    {
        return Var(QStringLiteral("select FNO from t_BillTYPENO where FModuleID='Zelvo0201' and FTYPES='%1'")
                       .arg(number.mid(2, number.size() - 6)));
    }
    // Types the date into the order's date editor, year, month and day, leaves the editor by
    // Tab or by a click on the note, and notes the number the order then shows.
    static void TypeDate(TFBILL &bill, const char *year, const char *month, const char *day, bool byTab,
                         QStringList &numbers)
    {
        auto *date = bill.findChild<vk::DbDateTimeEdit *>(QStringLiteral("TE3"));
        auto *note = bill.findChild<QLineEdit *>(QStringLiteral("TE9"));
        ASSERT_NE(date, nullptr);
        ASSERT_NE(note, nullptr);
        date->setFocus();
        ASSERT_TRUE(WaitFor([&] { return date->hasFocus(); }));
        for (auto [section, text] :
             {std::pair{QDateTimeEdit::YearSection, year}, std::pair{QDateTimeEdit::MonthSection, month},
              std::pair{QDateTimeEdit::DaySection, day}}) {
            date->setSelectedSection(section);
            QTest::keyClicks(date, QLatin1String(text));
        }
        if (byTab)
            QTest::keyClick(date, Qt::Key_Tab);
        else
            QTest::mouseClick(note, Qt::LeftButton);
        numbers << bill.Cds1().fieldByName(QStringLiteral("FBillNo")).asString();
    }
    // Two desktops on the server, each with its main window and the list of `entry` open.
    struct TwoDesktops {
        Desktop a, b;
        std::unique_ptr<TFMain> mainA, mainB;
        TFChild *listA = nullptr, *listB = nullptr;
    };
    std::unique_ptr<TwoDesktops> OpenTwo(const QString &entry)
    {
        auto two = std::make_unique<TwoDesktops>(TwoDesktops{NewDesktop(), NewDesktop(), nullptr, nullptr});
        two->mainA = std::make_unique<TFMain>(QStringLiteral("A"), ShellLink{two->a.proxy, two->a.tcp.get()});
        two->mainB = std::make_unique<TFMain>(QStringLiteral("B"), ShellLink{two->b.proxy, two->b.tcp.get()});
        two->mainA->show();
        two->mainB->show();
        two->listA = List(*two->mainA, entry);
        two->listB = List(*two->mainB, entry);
        return two;
    }
    QString Reserved()
    {
        return Rows(QStringLiteral("select FUserID + ':' + FBillNO from t_UserBillNO where FModuleID='Zelvo0201' "
                                   "order by FUserID, FBillNO"))
            .join(QLatin1Char(' '));
    }
};

TEST_F(BillNumberRoad, TwoClerksSavingNewOrdersAtOnceStoreTwoNumbers)
{
    const auto two = OpenTwo(OrderList);
    TFChild *ordersA = two->listA;
    TFChild *ordersB = two->listB;
    ASSERT_NE(ordersA, nullptr);
    ASSERT_NE(ordersB, nullptr);

    // AD opens a new order and closes it unsaved: its number is not used up.
    QString unsaved;
    onBill = [&](TFBILL &bill) {
        unsaved = Number(bill);
        bill.Action(QStringLiteral("ActClose"))->trigger();
    };
    Press(*ordersA, QStringLiteral(u"添加"));
    ASSERT_FALSE(unsaved.isEmpty());
    EXPECT_EQ(Reserved(), QStringLiteral("AD:") + unsaved);

    // AD opens the next; while it is open U01 opens one at the other desktop, and both save.
    QString numberA, numberB, reservedBoth;
    int bills = 0;
    onBill = [&](TFBILL &bill) {
        const QPointer<TFBILL> alive(&bill);
        if (++bills == 2) {
            numberB = Number(bill);
            reservedBoth = Reserved();
            FillAndSave(bill);
        } else {
            numberA = Number(bill);
            VkUser = QStringLiteral("U01");
            Press(*ordersB, QStringLiteral(u"添加"));
            VkUser = QStringLiteral("AD");
            ASSERT_TRUE(alive);
            FillAndSave(*alive);
        }
        if (alive && alive->isVisible())
            alive->Action(QStringLiteral("ActClose"))->trigger();
    };
    boxes.clear();
    Press(*ordersA, QStringLiteral(u"添加"));
    onBill = nullptr;

    EXPECT_EQ(numberA, unsaved);
    EXPECT_FALSE(numberB.isEmpty());
    EXPECT_NE(numberA, numberB);
    EXPECT_EQ(reservedBoth, QStringLiteral("AD:") + numberA + QStringLiteral(" U01:") + numberB);
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), QStringLiteral(u"保存成功！")), 2);
    EXPECT_EQ(Rows(QStringLiteral("select FBillNo from POOrder where FBillNo in ('%1','%2') order by FBillNo")
                       .arg(numberA, numberB)),
              QStringList({std::min(numberA, numberB), std::max(numberA, numberB)}));
    // Each save freed its clerk's reservations; the counter stands after the last number issued.
    EXPECT_EQ(Reserved(), QString());
    EXPECT_EQ(Counter(numberA).toInt(), std::max(numberA, numberB).right(4).toInt() + 1);
}

// A copy of a stored order starts with a number of its own and is saved under it; the next new
// order gets a further one.
TEST_F(BillNumberRoad, ACopiedOrderIsStoredUnderANumberOfItsOwn)
{
    const QString source = Var(QStringLiteral("select top 1 VKI from POOrder order by FBillNo"));
    const QString sourceNumber = Var(QStringLiteral("select FBillNo from POOrder where VKI='%1'").arg(source));
    ASSERT_FALSE(sourceNumber.isEmpty());
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *orders = List(main, OrderList);
    ASSERT_NE(orders, nullptr);
    ASSERT_TRUE(Select(*orders, source));
    QString copied, copiedKey, next;
    onBill = [&](TFBILL &bill) {
        bill.show();
        copied = Number(bill);
        copiedKey = bill.Cds1().fieldByName(QStringLiteral("VKI")).asString();
        QTest::mouseClick(SaveButton(bill), Qt::LeftButton);
        bill.Action(QStringLiteral("ActClose"))->trigger();
    };
    boxes.clear();
    Press(*orders, QStringLiteral(u"复制"));
    ASSERT_FALSE(copied.isEmpty());
    EXPECT_NE(copied, sourceNumber);
    EXPECT_NE(std::find(boxes.begin(), boxes.end(), QStringLiteral(u"保存成功！")), boxes.end());
    EXPECT_EQ(Var(QStringLiteral("select FBillNo from POOrder where VKI='%1'").arg(copiedKey)), copied);
    EXPECT_EQ(Var(QStringLiteral("select FBillNo from POOrder where VKI='%1'").arg(source)), sourceNumber);

    onBill = [&](TFBILL &bill) {
        next = Number(bill);
        bill.Action(QStringLiteral("ActClose"))->trigger();
    };
    Press(*orders, QStringLiteral(u"添加"));
    EXPECT_FALSE(next.isEmpty());
    EXPECT_NE(next, copied);
}

// A clerk types another month's date into a new 销售订单 and leaves the editor: the number
// follows the date; typed back, the month's own number comes back; saved, the order keeps it and the
// clerk's reservations are freed.
TEST_F(BillNumberRoad, ANewSalesOrderTakesTheNumberOfTheMonthTypedIn)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *orders = List(main, QStringLiteral(u"Zelvo0301 销售订单;标准单据"));
    ASSERT_NE(orders, nullptr);
    QStringList numbers;
    QString key, title;
    int questions = -1;
    onBill = [&](TFBILL &bill) {
        bill.show();
        bill.activateWindow();
        ASSERT_TRUE(WaitForActiveWindow(&bill));
        numbers << bill.Cds1().fieldByName(QStringLiteral("FBillNo")).asString();
        boxes.clear();
        TypeDate(bill, "2031", "11", "30", true, numbers);
        TypeDate(bill, "2032", "01", "02", false, numbers);
        TypeDate(bill, "2031", "11", "15", true, numbers);
        questions = int(std::count(boxes.begin(), boxes.end(), QStringLiteral(u"是否更新明细表！")));
        key = bill.Cds1().fieldByName(QStringLiteral("VKI")).asString();
        bill.Cds1().fieldByName(QStringLiteral("FCustomer")).setValue(vk::Variant(QStringLiteral("C001")));
        AddLine(bill, 1, QStringLiteral("I0001"), 2, 3.5);
        QTest::mouseClick(SaveButton(bill), Qt::LeftButton);
        title = bill.windowTitle();
        bill.Action(QStringLiteral("ActClose"))->trigger();
    };
    Press(*orders, QStringLiteral(u"添加"));
    ASSERT_EQ(numbers.size(), 4) << numbers.join(' ').toStdString();
    EXPECT_EQ(numbers.mid(1), QStringList({QStringLiteral("XS2031110001"), QStringLiteral("XS2032010001"),
                                           QStringLiteral("XS2031110001")}))
        << numbers.join(' ').toStdString();
    EXPECT_EQ(questions, 3); // one question a date left
    EXPECT_EQ(title, QStringLiteral(u"修改"));
    EXPECT_EQ(Rows(QStringLiteral("select FBillNo + ' ' + CONVERT(varchar(10), FDate, 121) from SOOrder where "
                                  "VKI='%1'")
                       .arg(key)),
              QStringList{QStringLiteral("XS2031110001 2031-11-15")});
    // Counted only for the months entered, not for the dates passed through while typing.
    EXPECT_EQ(Rows(QStringLiteral("select FTYPES + ':' + CONVERT(varchar(10), FNO) from t_BillTYPENO where "
                                  "FModuleID='Zelvo0301' and FTYPES like '203%' order by FTYPES"))
                  .join(QLatin1Char(' ')),
              QStringLiteral("203111:2 203201:2"));
    EXPECT_EQ(Var(QStringLiteral("select count(*) from t_UserBillNO where FModuleID='Zelvo0301'")),
              QStringLiteral("0"));
}

// One clerk at two desktops opens a new 销售订单 at each, with the number it opens with or with
// the same month typed into both: the number handed to both goes to the order saved first, the
// other is stored under the next, each once, as its window shows, and no number stays reserved.
TEST_F(BillNumberRoad, OneClerkAtTwoDesktopsStoresTwoOrdersUnderTwoNumbers)
{
    const auto two = OpenTwo(QStringLiteral(u"Zelvo0301 销售订单;标准单据"));
    TFChild *ordersA = two->listA;
    TFChild *ordersB = two->listB;
    ASSERT_NE(ordersA, nullptr);
    ASSERT_NE(ordersB, nullptr);
    for (const bool typed : {false, true}) {
        SCOPED_TRACE(typed ? "a month typed into both" : "the numbers they open with");
        QStringList numbers, keys, shown;
        int bills = 0;
        onBill = [&](TFBILL &bill) {
            const QPointer<TFBILL> alive(&bill);
            const bool first = ++bills == 1;
            bill.show();
            bill.activateWindow();
            ASSERT_TRUE(WaitForActiveWindow(&bill));
            numbers << Number(bill);
            if (typed)
                TypeDate(bill, "2034", "07", first ? "03" : "04", true, numbers);
            // The other desktop takes its order while this one is open.
            if (first)
                Press(*ordersB, QStringLiteral(u"添加"));
            ASSERT_TRUE(alive);
            keys << bill.Cds1().fieldByName(QStringLiteral("VKI")).asString();
            bill.Cds1().edit();
            bill.Cds1().fieldByName(QStringLiteral("FCustomer")).setValue(vk::Variant(QStringLiteral("C001")));
            AddLine(bill, 1, QStringLiteral("I0001"), 2, 3.5);
            QTest::mouseClick(SaveButton(bill), Qt::LeftButton);
            shown << Number(bill);
            if (alive && alive->isVisible())
                alive->Action(QStringLiteral("ActClose"))->trigger();
        };
        boxes.clear();
        Press(*ordersA, QStringLiteral(u"添加"));
        onBill = nullptr;
        ASSERT_EQ(keys.size(), 2);
        // Both windows were handed one number.
        EXPECT_EQ(numbers.at(typed ? 1 : 0), numbers.at(typed ? 3 : 1)) << numbers.join(' ').toStdString();
        EXPECT_EQ(std::count(boxes.begin(), boxes.end(), QStringLiteral(u"保存成功！")), 2);
        // The second desktop saved first and kept it (its entries come first); the first window's
        // order is stored under the next, as it shows.
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(Rows(QStringLiteral("select FBillNo from SOOrder where VKI='%1'").arg(keys[i])),
                      QStringList{shown[i]});
        EXPECT_EQ(shown[0], numbers.at(typed ? 1 : 0));
        EXPECT_NE(shown[1], shown[0]);
        for (const QString &number : shown) {
            EXPECT_TRUE(!typed || number.startsWith(QLatin1String("XS203407"))) << number.toStdString();
            EXPECT_EQ(Var(QStringLiteral("select count(*) from SOOrder where FBillNo='%1'").arg(number)),
                      QStringLiteral("1"));
        }
        EXPECT_EQ(Var(QStringLiteral("select count(*) from t_UserBillNO where FModuleID='Zelvo0301'")),
                  QStringLiteral("0"));
        // Had both saves met in one moment, the later batch refuses the number the earlier stored.
        const DrawnNumber taken{QStringLiteral("FBillNo"), shown[0], QString()};
        QString error;
        EXPECT_FALSE(
            two->a.proxy->UpDataBill(COMPANIES, vk::Variant::array({vk::Variant(QStringLiteral("ExecSQL"))}),
                                     vk::Variant::array({vk::Variant(NumberTakenGuard(
                                         QStringLiteral("SOOrder"), taken, QStringLiteral("VKI='%1'").arg(NewKey())))}),
                                     vk::Variant::array({vk::Variant()}), error));
        EXPECT_TRUE(error.contains(QStringLiteral(u"本参数重复不可使用！"))) << error.toStdString();
        EXPECT_TRUE(
            two->a.proxy->UpDataBill(COMPANIES, vk::Variant::array({vk::Variant(QStringLiteral("ExecSQL"))}),
                                     vk::Variant::array({vk::Variant(NumberTakenGuard(
                                         QStringLiteral("SOOrder"), taken, QStringLiteral("VKI='%1'").arg(keys[0])))}),
                                     vk::Variant::array({vk::Variant()}), error))
            << error.toStdString();
    }
}

// A clerk moves a stored 销售订单 to another month, then to a third, and saves: the order
// takes the last month's number, and neither number the window drew stays reserved for the clerk.
TEST_F(BillNumberRoad, AStoredOrderMovedToOtherMonthsLeavesNoNumberReserved)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *orders = List(main, QStringLiteral(u"Zelvo0301 销售订单;标准单据"));
    ASSERT_NE(orders, nullptr);
    const QString key = QStringLiteral("{E2015522-40CB-ACD0-249A-45845DBE3023}");
    ASSERT_TRUE(Select(*orders, key));
    const QString reservedBefore = Var(QStringLiteral("select count(*) from t_UserBillNO where FModuleID='Zelvo0301'"));
    QStringList numbers;
    QString title;
    onBill = [&](TFBILL &bill) {
        bill.show();
        bill.activateWindow();
        ASSERT_TRUE(WaitForActiveWindow(&bill));
        title = bill.windowTitle();
        TypeDate(bill, "2033", "03", "10", true, numbers);
        TypeDate(bill, "2033", "04", "12", false, numbers);
        QTest::mouseClick(SaveButton(bill), Qt::LeftButton);
        bill.Action(QStringLiteral("ActClose"))->trigger();
    };
    Press(*orders, QStringLiteral(u"修改"));
    EXPECT_EQ(title, QStringLiteral(u"修改"));
    EXPECT_EQ(numbers, QStringList({QStringLiteral("XS2033030001"), QStringLiteral("XS2033040001")}))
        << numbers.join(' ').toStdString();
    EXPECT_EQ(Rows(QStringLiteral("select FBillNo + ' ' + CONVERT(varchar(10), FDate, 121) from SOOrder where "
                                  "VKI='%1'")
                       .arg(key)),
              QStringList{QStringLiteral("XS2033040001 2033-04-12")});
    EXPECT_EQ(Rows(QStringLiteral("select FTYPES + ':' + CONVERT(varchar(10), FNO) from t_BillTYPENO where "
                                  "FModuleID='Zelvo0301' and FTYPES like '2033%' order by FTYPES"))
                  .join(QLatin1Char(' ')),
              QStringLiteral("203303:2 203304:2"));
    EXPECT_EQ(Var(QStringLiteral("select count(*) from t_UserBillNO where FModuleID='Zelvo0301'")), reservedBefore);
    EXPECT_EQ(Var(QStringLiteral("select count(*) from t_UserBillNO where FBillNO like 'XS2033%'")),
              QStringLiteral("0"));
}

// The link breaks when the client comes for the number's reply, after the server issued it: the
// resumed call brings that number, counted once and reserved once.
TEST_F(BillNumberRoad, ANumberWhoseReplyIsLostIsIssuedOnce)
{
    tcptest::CuttingRelay::Limits limits;
    limits.MaxPiece = 0;
    tcptest::CuttingRelay relay(server->Port(), 0, limits, 1u);
    relay.CutWhenClientSends("IGETBUF:", 1);
    TVKTCPClient tcp(tcptest::FastIntervals());
    auto *proxy = new TKQW;
    proxy->AddRef();
    proxy->Address = QStringLiteral("127.0.0.1:%1").arg(relay.Port());
    proxy->DataContext = tcp.AddDataConnection(QStringLiteral("127.0.0.1"), relay.Port());
    proxy->ReplyTimeLimitMs = 60000;
    proxies.push_back(proxy);
    const QString before = Reserved();
    const QString number = proxy->GetBillNo(OrderModule, QStringLiteral("U01"));
    EXPECT_EQ(relay.TriggeredCuts(), 1);
    ASSERT_FALSE(number.isEmpty());
    EXPECT_EQ(Reserved(), before.isEmpty() ? QStringLiteral("U01:") + number : before + " U01:" + number);
    EXPECT_EQ(Counter(number).toInt(), number.right(4).toInt() + 1);
    // Asked again, the clerk gets the same number back.
    Desktop d = NewDesktop();
    EXPECT_EQ(d.proxy->GetBillNo(OrderModule, QStringLiteral("U01")), number);
}

} // namespace
