// The whole road of a bill through the widgets, as AD works it on the demo
// business: a new 采购订单 entered from its list (supplier, three lines typed
// into the grid, amounts and totals, a line moved and one deleted), saved,
// changed and saved again, copied from the list and the copy saved; then a
// 销售订单 changed twice under "变更", its version "000" looked at and left.
#include "BillAnswerFixture.h"

#include "connection/LoginContext.h"
#include "dataset/Field.h"
#include "grid/DataGrid.h"
#include "grid/GridColumns.h"
#include "grid/editors/ChoiceEditors.h"
#include "grid/editors/DataEditor.h"
#include "support/ActiveWindow.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

namespace {

// Key of an existing sales order in the demo data. The last part of the test finds it in the sales
// list by VKI and reads its lines from SOOrderEntry by MASVKI.
const QString SalesOrder = QStringLiteral("{5685D624-04FC-D555-5DAF-106DB8DEE081}");

// onBill, boxes, chosen, offered and shownBills are used below but not declared here, so they come
// from the BillAnswers base.
class BillRoadEndToEnd : public BillAnswers {
protected:
    // One line as shown in the grid or as stored on the server. The defaulted == compares all five
    // fields exactly, so amounts such as 61.5 and 123 must match to the double.
    struct Line {
        QString item;
        double qty = 0, price = 0, amount = 0;
        int entry = 0;
        bool operator==(const Line &) const = default;
    };
    // GoogleTest calls this to print a mismatched Line. For example, the second saved line prints
    // as 2:I0012 3*20.5=61.5.
    friend void PrintTo(const Line &l, std::ostream *os)
    {
        *os << l.entry << ':' << l.item.toStdString() << ' ' << l.qty << '*' << l.price << '=' << l.amount;
    }

    // Once a cell opens an editor, key clicks must go to whatever Qt has focused. The fallback
    // widget is used only when nothing has focus.
    static QWidget *Focused(QWidget *fallback)
    {
        return QApplication::focusWidget() ? QApplication::focusWidget() : fallback;
    }
    // Runs a fixed five passes of the event loop so that posted events can run after a click or
    // key. It does not wait on any condition.
    static void Settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // Keys go to the active window. Offscreen, the main window of a list opened just before can
    // take the activation back while the bill waits on the server; the user's hand is on the bill.
    static void Activate(QWidget &w)
    {
        QWidget *window = w.window();
        // Asks for activation again on every poll until it sticks, or until 5000 ms pass. A
        // timeout is recorded as a failure, but the caller carries on typing.
        EXPECT_TRUE(WaitFor(
            [window] {
                if (QApplication::activeWindow() != window)
                    window->activateWindow();
                return QApplication::activeWindow() == window;
            },
            5000));
    }
    // Types a number into a cell and commits it with Enter.
    static void TypeCell(vk::DataGrid &grid, int row, const QString &field, const QString &text)
    {
        Activate(grid);
        grid.setFocus();
        // The column is found by field name, so the test does not depend on column order.
        grid.setCurrentCell(row, grid.columns().indexOfField(field));
        // Each character is sent as its Latin-1 key, so the text should hold only digits, a point
        // or a sign. Focus is asked for again on each key because typing can move focus into a
        // cell editor.
        for (QChar c : text)
            QTest::keyClick(Focused(&grid), c.toLatin1());
        QTest::keyClick(Focused(&grid), Qt::Key_Return);
        Settle();
        // Reads the field of the current record back and compares it with the text parsed as a
        // number, so typing "6" must commit 6.0.
        EXPECT_DOUBLE_EQ(grid.dataSet()->fieldByName(field).asFloat(), text.toDouble()) << field.toStdString();
    }
    // Types a code into a lookup cell: the listed entry picked, the cell left.
    static void TypeLookupCell(vk::DataGrid &grid, int row, const QString &field, const QString &code)
    {
        Activate(grid);
        grid.setFocus();
        grid.setCurrentCell(row, grid.columns().indexOfField(field));
        // F2 should open the cell's editor and move focus into it. If focus stays on the grid, no
        // editor opened, so the failure is recorded and the cell is skipped.
        QTest::keyClick(&grid, Qt::Key_F2);
        QWidget *editor = QApplication::focusWidget();
        EXPECT_NE(editor, &grid) << field.toStdString();
        if (!editor || editor == &grid)
            return;
        // Ctrl+A selects what the editor already holds, so the typed code replaces it instead of
        // being appended.
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, code);
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClick(editor, Qt::Key_Return);
        // Waits up to 5000 ms for the field to equal the code. The result is not checked here; the
        // caller's own EXPECT on the field reports a miss.
        WaitFor([&] { return grid.dataSet()->fieldByName(field).asString() == code; }, 5000);
        Settle();
    }
    static QString FooterAmount(vk::DataGrid &grid)
    {
        // Footer text of the amount column, such as "101.50". It is compared as text, so the two
        // decimals matter.
        return grid.footerText(grid.columns().indexOfField(QStringLiteral("FAmount")));
    }
    // Walks the rows by index through rowAt and valueAt rather than stepping with first/next. The
    // list therefore follows the order the grid shows, which is what the move and delete checks
    // compare.
    static std::vector<Line> Shown(vk::DataSet &ds)
    {
        std::vector<Line> out;
        for (int i = 0; i < ds.recordCount(); ++i) {
            const vk::Bookmark row = ds.rowAt(i);
            // Looks up each field's index by name again for every row.
            auto at = [&](const char *f) { return ds.valueAt(row, ds.fieldByName(QString::fromLatin1(f)).index()); };
            out.push_back({at("FItem").toString(), at("FQty").toDouble(), at("FPrice").toDouble(),
                           at("FAmount").toDouble(), at("FEntryID").toInt()});
        }
        return out;
    }
    // Lines as stored on the server, ordered by FEntryID. This matches Shown only when the grid
    // numbers its rows 1..n in display order.
    std::vector<Line> Stored(TKQW &proxy, const QString &master)
    {
        vk::DataSet rows;
        rows.setData(proxy
                         .OpenDataDB(QStringLiteral("DEMODATA"),
                                     QStringLiteral("select FItem, FQty, FPrice, FAmount, FEntryID from POOrderEntry "
                                                    "where MASVKI = '") +
                                         master + QStringLiteral("' order by FEntryID"))
                         .toBytes());
        std::vector<Line> out;
        // Columns are read by position, in the order of the select list above.
        for (rows.first(); !rows.eof(); rows.next())
            out.push_back({rows.field(0).asString(), rows.field(1).asFloat(), rows.field(2).asFloat(),
                           rows.field(3).asFloat(), rows.field(4).asInteger()});
        return out;
    }
    // Returns a single value from a query. A null or unassigned result becomes an empty QString,
    // so "no row" and "empty value" look the same to callers.
    QString Var(TKQW &proxy, const QString &sql)
    {
        const vk::Variant v = proxy.GetVarDB(QStringLiteral("DEMODATA"), sql);
        return v.isNullOrUnassigned() ? QString() : v.toString();
    }
    static QString HeaderText(TFBILL &bill, const char *field)
    {
        for (QLineEdit *e : bill.findChildren<QLineEdit *>())
            if (auto *bound = dynamic_cast<vk::DataEditor *>(e); bound && bound->fieldName() == QLatin1String(field))
                return e->text();
        return QStringLiteral("<none>");
    }
    // Joins the collected message box texts with "|" so they can be printed on a failure.
    std::string Boxes() const { return QStringList(boxes.begin(), boxes.end()).join(QLatin1Char('|')).toStdString(); }
    // Reads the header total from the master dataset rather than from its edit; HeaderText checks
    // the edit separately.
    static double Total(TFBILL &bill) { return bill.Cds1().fieldByName(QStringLiteral("FAllAmount")).asFloat(); }
};

} // namespace

TEST_F(BillRoadEndToEnd, APurchaseOrderEnteredSavedChangedAndCopiedThenASalesOrderChangedTwice)
{
    Desktop d = NewDesktop();
    // The main window is built over the desktop's proxy and TCP connection.
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *orders = OpenList(main, QStringLiteral(u"Zelvo0201 采购订单;标准单据"));
    ASSERT_NE(orders, nullptr);
    QTest::mouseClick(orders->RefreshB, Qt::LeftButton);
    // Auto refresh must be off; the copy part depends on how the list re-queries itself after the
    // bill closes.
    ASSERT_FALSE(orders->FAutoRefresh);
    // Reads each item's list price from COMPANIES. Each price must be positive, so the later check
    // that picking an item fills in its price means something.
    const char *items[] = {"I0011", "I0012", "I0013"};
    double listPrice[3];
    for (int i = 0; i < 3; ++i) {
        listPrice[i] = d.proxy
                           ->GetVarDB(COMPANIES, QStringLiteral("select FPrice from Item where FNumber='") +
                                                     QString::fromLatin1(items[i]) + QLatin1Char('\''))
                           .toDouble();
        ASSERT_GT(listPrice[i], 0);
    }

    // --- 采购订单: "添加" ---
    QString key, billNo;
    std::vector<Line> savedShown, changedShown;
    // The fixture calls this for the bill window the list opens. The checks after the click below
    // rely on it having run to the end during that click.
    onBill = [&](TFBILL &bill) {
        bill.show();
        bill.activateWindow();
        EXPECT_TRUE(WaitForActiveWindow(&bill));
        EXPECT_EQ(bill.windowTitle(), QStringLiteral(u"添加"));
        // The header: the supplier typed into its lookup and picked.
        vk::DbLookupCombo *supplier = nullptr;
        // If more than one combo were bound to FSupplier, the last one found would be used.
        for (auto *e : bill.findChildren<vk::DbLookupCombo *>())
            if (e->fieldName() == QLatin1String("FSupplier"))
                supplier = e;
        ASSERT_NE(supplier, nullptr);
        supplier->setFocus();
        QTest::keyClick(supplier, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(supplier, QStringLiteral("S025"));
        QTest::keyClick(supplier, Qt::Key_Return);
        QTest::keyClick(supplier, Qt::Key_Return);
        Settle();
        EXPECT_EQ(bill.Cds1().fieldByName(QStringLiteral("FSupplier")).asString(), QStringLiteral("S025"));

        // Three lines: the item's price fills in, then the user's quantity and price.
        vk::DataGrid &grid = *bill.FCdss;
        vk::DataSet &lines = *grid.dataSet();
        const double qty[] = {2, 3, 4}, price[] = {10, 20.5, 5};
        double running = 0;
        for (int i = 0; i < 3; ++i) {
            grid.setFocus();
            if (i > 0)
                grid.setCurrentCell(i - 1, grid.columns().indexOfField(QStringLiteral("FItem")));
            QTest::keyClick(&grid, Qt::Key_Down);
            Settle();
            ASSERT_EQ(grid.model()->rowCount(), i + 1) << "line " << i + 1;
            TypeLookupCell(grid, i, QStringLiteral("FItem"), QString::fromLatin1(items[i]));
            EXPECT_EQ(lines.fieldByName(QStringLiteral("FItem")).asString(), QString::fromLatin1(items[i]));
            EXPECT_DOUBLE_EQ(lines.fieldByName(QStringLiteral("FPrice")).asFloat(), listPrice[i]) << items[i];
            TypeCell(grid, i, QStringLiteral("FQty"), QString::number(qty[i]));
            TypeCell(grid, i, QStringLiteral("FPrice"), QString::number(price[i]));
            EXPECT_DOUBLE_EQ(lines.fieldByName(QStringLiteral("FAmount")).asFloat(), qty[i] * price[i]) << items[i];
            // running after each line: 2*10=20, then 20+61.5=81.5, then 81.5+4*5=101.5. The footer
            // shows it with two decimals.
            running += qty[i] * price[i];
            EXPECT_EQ(FooterAmount(grid), QString::number(running, 'f', 2)) << items[i];
            EXPECT_DOUBLE_EQ(Total(bill), running) << items[i];
        }
        // 20 + 61.5 + 20
        EXPECT_EQ(Shown(lines),
                  (std::vector<Line>{{"I0011", 2, 10, 20, 1}, {"I0012", 3, 20.5, 61.5, 2}, {"I0013", 4, 5, 20, 3}}));
        EXPECT_EQ(FooterAmount(grid), QStringLiteral("101.50"));
        EXPECT_DOUBLE_EQ(Total(bill), 101.5);
        EXPECT_EQ(HeaderText(bill, "FAllAmount"), QStringLiteral("101.50"));

        // The last line moved up, then the first deleted: numbers 1..n, totals follow.
        grid.setFocus();
        // The current cell is on row 2 (I0013), so ActPrior swaps it with I0012 and the entries
        // are renumbered 1, 2, 3.
        grid.setCurrentCell(2, grid.columns().indexOfField(QStringLiteral("FQty")));
        QTest::mouseClick(BillButton(bill, "ActPrior"), Qt::LeftButton);
        Settle();
        EXPECT_EQ(Shown(lines),
                  (std::vector<Line>{{"I0011", 2, 10, 20, 1}, {"I0013", 4, 5, 20, 2}, {"I0012", 3, 20.5, 61.5, 3}}));
        grid.setCurrentCell(0, grid.columns().indexOfField(QStringLiteral("FQty")));
        // Deleting row 0 (I0011, 20) leaves 20+61.5=81.5, and entries 1 and 2.
        QTest::mouseClick(BillButton(bill, "ActRowDel"), Qt::LeftButton);
        Settle();
        EXPECT_EQ(Shown(lines), (std::vector<Line>{{"I0013", 4, 5, 20, 1}, {"I0012", 3, 20.5, 61.5, 2}}));
        EXPECT_EQ(FooterAmount(grid), QStringLiteral("81.50"));
        EXPECT_DOUBLE_EQ(Total(bill), 81.5);
        EXPECT_EQ(HeaderText(bill, "FAllAmount"), QStringLiteral("81.50"));

        // "保存": back in "修改" with a number from the server.
        boxes.clear();
        QTest::mouseClick(BillButton(bill, "ActSave"), Qt::LeftButton);
        Settle();
        EXPECT_EQ(bill.windowTitle(), QStringLiteral(u"修改")) << (boxes.empty() ? "" : boxes.back().toStdString());
        // VKI is the key used by every server query below; FBillNo is the number the server
        // assigned on save.
        key = bill.Cds1().fieldByName(QStringLiteral("VKI")).asString();
        billNo = bill.Cds1().fieldByName(QStringLiteral("FBillNo")).asString();
        savedShown = Shown(*bill.FCdss->dataSet());
        // Reloaded from the server: the rows, the number and the totals as shown.
        EXPECT_EQ(Stored(*d.proxy, key), savedShown);
        EXPECT_EQ(HeaderText(bill, "FBillNo"), billNo);
        EXPECT_EQ(FooterAmount(*bill.FCdss), QStringLiteral("81.50"));
        EXPECT_EQ(HeaderText(bill, "FAllAmount"), QStringLiteral("81.50"));
        EXPECT_DOUBLE_EQ(
            Var(*d.proxy, QStringLiteral("select FAllAmount from POOrder where VKI='") + key + "'").toDouble(), 81.5);

        // A quantity changed and saved again.
        TypeCell(*bill.FCdss, 1, QStringLiteral("FQty"), QStringLiteral("6")); // I0012: 6 * 20.5
        EXPECT_DOUBLE_EQ(Total(bill), 143);
        EXPECT_EQ(FooterAmount(*bill.FCdss), QStringLiteral("143.00"));
        QTest::mouseClick(BillButton(bill, "ActSave"), Qt::LeftButton);
        Settle();
        EXPECT_EQ(bill.windowTitle(), QStringLiteral(u"修改"));
        changedShown = Shown(*bill.FCdss->dataSet());
        QTest::mouseClick(BillButton(bill, "ActClose"), Qt::LeftButton);
    };
    QTest::mouseClick(ListButton(*orders, QStringLiteral(u"添加")), Qt::LeftButton);
    ASSERT_EQ(shownBills.size(), 1u);
    ASSERT_FALSE(key.isEmpty());
    EXPECT_FALSE(billNo.isEmpty());
    // Two saves must give exactly two "保存成功！" boxes.
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), QStringLiteral(u"保存成功！")), 2) << Boxes();
    EXPECT_EQ(savedShown, (std::vector<Line>{{"I0013", 4, 5, 20, 1}, {"I0012", 3, 20.5, 61.5, 2}}));
    const std::vector<Line> changed{{"I0013", 4, 5, 20, 1}, {"I0012", 6, 20.5, 123, 2}};
    EXPECT_EQ(changedShown, changed);
    // The server holds the second save: quantity 6 and amount 123.
    EXPECT_EQ(Stored(*d.proxy, key), changed);
    EXPECT_EQ(Var(*d.proxy, QStringLiteral("select FBillNo from POOrder where VKI='") + key + "'"), billNo);
    EXPECT_EQ(Var(*d.proxy, QStringLiteral("select FSupplier from POOrder where VKI='") + key + "'"),
              QStringLiteral("S025"));
    EXPECT_DOUBLE_EQ(Var(*d.proxy, QStringLiteral("select FAllAmount from POOrder where VKI='") + key + "'").toDouble(),
                     143);

    // --- "复制" from the list, questions answered, the copy saved ---
    QString copyKey, copyMode;
    std::vector<Line> copyShown;
    // -1 stays in place if onBill never runs, so the total check fails visibly.
    double copyTotal = -1;
    // 消息更新 unticked: the list re-queried itself when the bill closed.
    ASSERT_TRUE(WaitFor([&] { return LocateText(orders->Cds1, QStringLiteral("VKI"), key); }));
    // Only the copy's questions and its save message are counted below.
    boxes.clear();
    onBill = [&](TFBILL &bill) {
        bill.show();
        EXPECT_EQ(bill.windowTitle(), QStringLiteral(u"复制"));
        copyKey = bill.Cds1().fieldByName(QStringLiteral("VKI")).asString();
        // The item column's "IsCopyNotRun();" keeps the typed prices from being refilled.
        copyShown = Shown(*bill.FCdss->dataSet());
        copyTotal = Total(bill);
        QTest::mouseClick(BillButton(bill, "ActSave"), Qt::LeftButton);
        Settle();
        copyMode = bill.windowTitle();
        QTest::mouseClick(BillButton(bill, "ActClose"), Qt::LeftButton);
    };
    QToolButton *copy = ListButton(*orders, QStringLiteral(u"复制"));
    ASSERT_NE(copy, nullptr);
    QTest::mouseClick(copy, Qt::LeftButton);
    // The copy opened a second bill window.
    ASSERT_EQ(shownBills.size(), 2u);
    // The module's copy question about the note was asked and answered before the window showed.
    EXPECT_EQ(std::count_if(boxes.begin(), boxes.end(),
                            [](const QString &b) { return b.startsWith(QStringLiteral(u"是否复制")); }),
              2)
        << Boxes();
    EXPECT_EQ(copyShown, changed);
    EXPECT_DOUBLE_EQ(copyTotal, 143);
    EXPECT_EQ(copyMode, QStringLiteral(u"复制"));
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), QStringLiteral(u"保存成功！")), 1) << Boxes();
    ASSERT_FALSE(copyKey.isEmpty());
    // Keys are upper-cased before comparing, so a difference only in letter case does not count as
    // a new key.
    EXPECT_NE(copyKey.toUpper(), key.toUpper());
    EXPECT_EQ(Stored(*d.proxy, copyKey), changed);
    // "2" expects the original and the copy to be the only orders for S025.
    EXPECT_EQ(Var(*d.proxy, QStringLiteral("select count(*) from POOrder where FSupplier='S025'")),
              QStringLiteral("2"));
    EXPECT_NE(Var(*d.proxy, QStringLiteral("select FBillNo from POOrder where VKI='") + copyKey + "'"), billNo);
    EXPECT_DOUBLE_EQ(
        Var(*d.proxy, QStringLiteral("select FAllAmount from POOrder where VKI='") + copyKey + "'").toDouble(), 143);
    // A count of 0 means no line of the copy reuses a line key of the original.
    EXPECT_EQ(Var(*d.proxy, QStringLiteral("select count(*) from POOrderEntry e where MASVKI='") + copyKey +
                                "' and exists (select 1 from POOrderEntry o where o.VKI = e.VKI and o.MASVKI='" + key +
                                "')"),
              QStringLiteral("0"))
        << "the copy's lines have keys of their own";

    // --- 销售订单: "变更" twice, "变更查询" of "000", "查询返回" ---
    TFChild *sales = OpenList(main, QStringLiteral(u"Zelvo0301 销售订单;标准单据"));
    ASSERT_NE(sales, nullptr);
    // The quantity before any change is read first, so version 000 can be compared with it.
    const QString firstQty =
        Var(*d.proxy, QStringLiteral("select FQty from SOOrderEntry where FEntryID=1 and MASVKI='") + SalesOrder + "'");
    ASSERT_TRUE(LocateText(sales->Cds1, QStringLiteral("VKI"), SalesOrder));
    QStringList modes;
    double versionQty = -1, backQty = -1;
    QString version;
    boxes.clear();
    // chosen is the answer given when a version is picked; offered records the versions that were
    // listed.
    chosen = QStringLiteral("000");
    onBill = [&](TFBILL &bill) {
        bill.show();
        bill.activateWindow();
        EXPECT_TRUE(WaitForActiveWindow(&bill));
        // Round 0 types 70 and round 1 types 71. Each round should show 变更 while editing and 修改
        // after saving.
        for (int round = 0; round < 2; ++round) {
            QTest::mouseClick(BillButton(bill, "ActBEdit"), Qt::LeftButton);
            modes << bill.windowTitle();
            TypeCell(*bill.FCdss, 0, QStringLiteral("FQty"), QString::number(70 + round));
            QTest::mouseClick(BillButton(bill, "ActSave"), Qt::LeftButton);
            Settle();
            modes << bill.windowTitle();
        }
        // 变更查询 and 查询返回 are items of ActBEdit's drop-down menu, not separate buttons.
        MenuItem(BillButton(bill, "ActBEdit"), QStringLiteral(u"变更查询"))->trigger();
        modes << bill.windowTitle();
        version = bill.Cds1().fieldByName(QStringLiteral("FVersion")).asString();
        // The same detail dataset is read before and after 查询返回, so first() is called again to
        // read the restored row.
        vk::DataSet &rows = *bill.DetailDataSet(QStringLiteral("Cdss"));
        rows.first();
        versionQty = rows.fieldByName(QStringLiteral("FQty")).asFloat();
        MenuItem(BillButton(bill, "ActBEdit"), QStringLiteral(u"查询返回"))->trigger();
        modes << bill.windowTitle();
        rows.first();
        backQty = rows.fieldByName(QStringLiteral("FQty")).asFloat();
        QTest::mouseClick(BillButton(bill, "ActClose"), Qt::LeftButton);
    };
    QTest::mouseClick(ListButton(*sales, QStringLiteral(u"修改")), Qt::LeftButton);
    ASSERT_EQ(shownBills.size(), 3u);
    EXPECT_EQ(modes, QStringList({QStringLiteral(u"变更"), QStringLiteral(u"修改"), QStringLiteral(u"变更"),
                                  QStringLiteral(u"修改"), QStringLiteral(u"变更查询"), QStringLiteral(u"修改")}));
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), QStringLiteral(u"保存成功！")), 2) << Boxes();
    // Two changes produce two versions, 000 and 001.
    EXPECT_EQ(offered, QStringList({QStringLiteral("000"), QStringLiteral("001")}));
    EXPECT_EQ(version, QStringLiteral("000"));
    EXPECT_DOUBLE_EQ(versionQty, firstQty.toDouble()) << "version 000 holds the order before the first change";
    EXPECT_DOUBLE_EQ(backQty, 71);
    EXPECT_EQ(Var(*d.proxy, QStringLiteral("select FQty from SOOrderEntryVersion where FVersion='001' and FEntryID=1 "
                                           "and MASVKI='") +
                                SalesOrder + "'")
                  .toDouble(),
              70)
        << "version 001 holds the first change";
    // The live row holds the second change, 71.
    EXPECT_EQ(
        Var(*d.proxy, QStringLiteral("select FQty from SOOrderEntry where FEntryID=1 and MASVKI='") + SalesOrder + "'")
            .toDouble(),
        71);
}
