// The demo's 销售订单 under "变更": the change mode entered from its button,
// a stored version picked in its drop-down and shown read-only, the live bill
// brought back by "查询返回", also while another desktop stores a new version;
// a bill without versions and a module without key fields say so and load nothing.
#include "BillAnswerFixture.h"

#include "bills/BillVersionLoad.h"
#include "connection/LoginContext.h"
#include "dataset/Field.h"
#include "grid/DataGrid.h"

#include <QApplication>
#include <QMenu>
#include <QTest>

namespace {

// The key of a 销售订单 with stored versions. The version tests pick from it, and the tests below
// store a version "001" of it. PlainOrder below is an order with no version rows, so its pick
// reports that there is nothing to show.
const QString ChangedOrder = QStringLiteral("{E2015522-40CB-ACD0-249A-45845DBE3023}");
const QString PlainOrder = QStringLiteral("{5685D624-04FC-D555-5DAF-106DB8DEE081}");

// Builds on BillAnswers. The tests drive it through chosen (the version the pick answers with),
// offered and preselected (what the pick showed), onPick, onBill, and the lists of boxes and
// captions shown.
class BillVersions : public BillAnswers {
protected:
    // Opens the 销售订单 list on the bill and runs the steps in its "修改" window.
    void ModifyOrder(TFMain &main, const QString &key, const std::function<void(TFBILL &)> &steps)
    {
        // Each test opens its own list on its own desktop, so the ASSERTs here return from this
        // helper before any bill is opened.
        TFChild *orders = OpenList(main, QStringLiteral(u"Zelvo0301 销售订单;标准单据"));
        ASSERT_NE(orders, nullptr);
        ASSERT_TRUE(LocateText(orders->Cds1, QStringLiteral("VKI"), key));
        // The hook fires while the "修改" click below is being handled. That is why it can take the
        // steps by reference. It always ends with ActClose, so the window is gone when this helper
        // returns.
        onBill = [&](TFBILL &bill) {
            steps(bill);
            QTest::mouseClick(BillButton(bill, "ActClose"), Qt::LeftButton);
        };
        QTest::mouseClick(ListButton(*orders, QStringLiteral(u"修改")), Qt::LeftButton);
        // Exactly one bill window must have opened. If none did, the last message box usually says
        // why, so it is printed with the failure.
        ASSERT_EQ(shownBills.size(), 1u) << (boxes.empty() ? std::string("no box") : boxes.back().toStdString());
    }
    // "变更查询" and "查询返回" are not buttons of their own. They are items in the drop-down menu of the
    // ActBEdit ("变更") button.
    static QAction *DropDownItem(TFBILL &bill, const QString &caption)
    {
        return MenuItem(BillButton(bill, "ActBEdit"), caption);
    }
    // Both a missing field and a null value give an empty string. This lets the live header, which
    // has no FVersion column, be compared with an empty QString.
    static QString Text(const vk::DataSet &ds, const char *field)
    {
        const vk::Field *f = ds.findField(QString::fromLatin1(field));
        return f && !f->isNull() ? f->asString() : QString();
    }
    // Expects the bill to define the named action. Only its enabled state is read, not whether it
    // is visible.
    static bool Enabled(TFBILL &bill, const char *action)
    {
        return bill.Action(QString::fromLatin1(action))->isEnabled();
    }
};

} // namespace

TEST_F(BillVersions, ChangeModeThenAStoredVersionReadOnlyThenBackToTheLiveBill)
{
    // A second change was stored too: all three lines at quantity 1.
    Sql(QStringLiteral("DEMODATA"),
        QStringLiteral("INSERT INTO SOOrderVersion (FVersion, VKI, FBillNo, FDate, FCustomer, FStatus, FNote) "
                       "SELECT '001', VKI, FBillNo, FDate, FCustomer, FStatus, N'第二版' FROM SOOrder WHERE VKI = '") +
            ChangedOrder +
            QStringLiteral("'\nINSERT INTO SOOrderEntryVersion (FVersion, VKI, MASVKI, FEntryID, FItem, FQty, FPrice, "
                           "FAmount) SELECT '001', VKI, MASVKI, FEntryID, FItem, 1, FPrice, FPrice FROM SOOrderEntry "
                           "WHERE MASVKI = '") +
            ChangedOrder + QLatin1Char('\''));
    // The version row is inserted before the desktop exists, so the first pick already offers
    // "000" and "001".
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();

    // A snapshot of the window after each step. The window title stands for the mode, and "stamp"
    // records whether Panel3 is shown. The -1 defaults mark a field that was never filled.
    struct Step {
        QString mode;
        bool save = false, rowDel = false, audit = false, back = false, gridReadOnly = false, stamp = false;
        QString note, version;
        int lines = -1;
        double firstQty = -1;
    };
    std::vector<Step> steps;
    // Moves the lines' cursor to the first record as a side effect, so firstQty is always the
    // first line's quantity.
    auto note = [&](TFBILL &bill) {
        Step s;
        s.mode = bill.windowTitle();
        s.save = Enabled(bill, "ActSave");
        s.rowDel = Enabled(bill, "ActRowDel");
        s.audit = Enabled(bill, "ActA");
        s.back = Enabled(bill, "ActBBack");
        s.gridReadOnly = bill.FCdss->isReadOnly();
        s.stamp = !bill.Panel3().isHidden();
        s.note = Text(bill.Cds1(), "FNote");
        s.version = Text(bill.Cds1(), "FVersion");
        vk::DataSet &lines = *bill.DetailDataSet(QStringLiteral("Cdss"));
        s.lines = lines.recordCount();
        lines.first();
        s.firstQty = lines.fieldByName(QStringLiteral("FQty")).asFloat();
        steps.push_back(s);
    };
    // The steps record six snapshots in this order: opened, after "变更", after a cancelled pick,
    // after picking "000", after "变更" pressed again, and after "查询返回".
    ModifyOrder(main, ChangedOrder, [&](TFBILL &bill) {
        ASSERT_TRUE(bill.Action(QStringLiteral("ActBEdit"))->isVisible());
        note(bill);
        QTest::mouseClick(BillButton(bill, "ActBEdit"), Qt::LeftButton);
        note(bill);
        // The pick cancelled: nothing changes.
        chosen.clear();
        DropDownItem(bill, QStringLiteral(u"变更查询"))->trigger();
        note(bill);
        chosen = QStringLiteral("000");
        DropDownItem(bill, QStringLiteral(u"变更查询"))->trigger();
        note(bill);
        // "变更" is no way out of a version.
        QTest::mouseClick(BillButton(bill, "ActBEdit"), Qt::LeftButton);
        note(bill);
        DropDownItem(bill, QStringLiteral(u"查询返回"))->trigger();
        note(bill);
    });
    // The names at the next statement rely on this count and on the order of the note() calls.
    ASSERT_EQ(steps.size(), 6u);
    // No message box appears anywhere on the way, not even when the pick is cancelled.
    EXPECT_TRUE(boxes.empty()) << boxes.front().toStdString();
    EXPECT_EQ(offered, QStringList({QStringLiteral("000"), QStringLiteral("001")}));
    // "001" is the row inserted above. It is newer than "000", so the pick offers it first.
    EXPECT_EQ(preselected, QStringLiteral("001")) << "the newest comes first to hand";

    const Step &opened = steps[0], &change = steps[1], &cancelled = steps[2], &version = steps[3],
               &stillVersion = steps[4], &back = steps[5];
    EXPECT_EQ(opened.mode, QStringLiteral(u"修改"));
    EXPECT_EQ(opened.lines, 3);

    // In "变更" the lines can be edited and saved, but not deleted, and Panel3 shows.
    EXPECT_EQ(change.mode, QStringLiteral(u"变更"));
    EXPECT_TRUE(change.save);
    EXPECT_FALSE(change.rowDel);
    EXPECT_FALSE(change.gridReadOnly) << "销售订单's lines may be changed";
    EXPECT_TRUE(change.stamp);

    EXPECT_EQ(cancelled.mode, QStringLiteral(u"变更"));
    EXPECT_EQ(cancelled.lines, 3);

    // Version "000" holds two lines and the note "变更前". Save, delete and audit are off, and only
    // ActBBack stays on to lead back.
    EXPECT_EQ(version.mode, QStringLiteral(u"变更查询"));
    EXPECT_EQ(version.version, QStringLiteral("000"));
    EXPECT_EQ(version.note, QStringLiteral(u"变更前"));
    EXPECT_EQ(version.lines, 2);
    EXPECT_FALSE(version.save);
    EXPECT_FALSE(version.rowDel);
    EXPECT_FALSE(version.audit);
    EXPECT_TRUE(version.gridReadOnly);
    EXPECT_TRUE(version.back);

    EXPECT_EQ(stillVersion.mode, QStringLiteral(u"变更查询"));
    EXPECT_EQ(stillVersion.version, QStringLiteral("000"));

    // "查询返回" goes back to "修改", not to the "变更" the window was in before the pick. It reloads the
    // live order: three lines, no note, the first at quantity 5, and a read-only grid.
    EXPECT_EQ(back.mode, QStringLiteral(u"修改"));
    EXPECT_EQ(back.lines, 3);
    EXPECT_EQ(back.note, QString());
    EXPECT_EQ(back.version, QString()) << "the live table has no FVersion";
    EXPECT_DOUBLE_EQ(back.firstQty, 5);
    EXPECT_FALSE(back.save);
    EXPECT_TRUE(back.audit);
    EXPECT_TRUE(back.gridReadOnly);
    EXPECT_FALSE(back.back);
}

TEST_F(BillVersions, PickingAnOlderVersionLoadsItsRowsInEveryTable)
{
    // This second version keeps the live order's three lines with every quantity set to 1. The
    // note "第二版" tells its header apart from version "000".
    Sql(QStringLiteral("DEMODATA"),
        QStringLiteral(
            "INSERT INTO SOOrderVersion (FVersion, VKI, FBillNo, FDate, FCustomer, FNote) SELECT '001', VKI, "
            "FBillNo, FDate, FCustomer, N'第二版' FROM SOOrder WHERE VKI = '") +
            ChangedOrder +
            QStringLiteral("'\nINSERT INTO SOOrderEntryVersion (FVersion, VKI, MASVKI, FEntryID, FItem, FQty) SELECT "
                           "'001', VKI, MASVKI, FEntryID, FItem, 1 FROM SOOrderEntry WHERE MASVKI = '") +
            ChangedOrder + QLatin1Char('\''));
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    QString note;
    int lines = -1;
    double qty = -1;
    // Set before the window opens, so the pick triggered in the steps answers "001".
    chosen = QStringLiteral("001");
    ModifyOrder(main, ChangedOrder, [&](TFBILL &bill) {
        DropDownItem(bill, QStringLiteral(u"变更查询"))->trigger();
        note = Text(bill.Cds1(), "FNote");
        vk::DataSet &rows = *bill.DetailDataSet(QStringLiteral("Cdss"));
        lines = rows.recordCount();
        // The last line is read, so the check covers more than the first record: that line too
        // must come from the version table.
        rows.last();
        qty = rows.fieldByName(QStringLiteral("FQty")).asFloat();
    });
    EXPECT_EQ(note, QStringLiteral(u"第二版"));
    EXPECT_EQ(lines, 3);
    EXPECT_DOUBLE_EQ(qty, 1);
}

// The header's history table goes while the pick is open: its lines were
// read, its header cannot be. The window keeps the live bill in "变更", so a
// save cannot store the history lines as the bill.
TEST_F(BillVersions, AVersionThatLoadsOnlyPartWayLeavesTheBillAsItWas)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    chosen = QStringLiteral("000");
    // onPick runs while the pick dialog is open. The table is dropped after the choice is made but
    // before the version finishes loading.
    onPick = [this] { Sql(QStringLiteral("DEMODATA"), QStringLiteral("DROP TABLE SOOrderVersion")); };
    QString mode;
    bool save = false;
    int lines = -1;
    double firstQty = -1;
    ModifyOrder(main, ChangedOrder, [&](TFBILL &bill) {
        QTest::mouseClick(BillButton(bill, "ActBEdit"), Qt::LeftButton);
        DropDownItem(bill, QStringLiteral(u"变更查询"))->trigger();
        mode = bill.windowTitle();
        save = Enabled(bill, "ActSave");
        vk::DataSet &rows = *bill.DetailDataSet(QStringLiteral("Cdss"));
        lines = rows.recordCount();
        rows.first();
        firstQty = rows.fieldByName(QStringLiteral("FQty")).asFloat();
    });
    // The failed load says so in a box. The window keeps its mode, its enabled save and its live
    // lines: three of them, the first at 5.
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), QStringLiteral(u"读取单据数据不成功,单据保持原样!"));
    EXPECT_EQ(mode, QStringLiteral(u"变更"));
    EXPECT_TRUE(save);
    EXPECT_EQ(lines, 3) << "the live lines, not the two of the version";
    EXPECT_DOUBLE_EQ(firstQty, 5);
}

TEST_F(BillVersions, BillWithoutVersionsSaysSoAndStaysAsItWas)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    QString mode;
    int lines = -1;
    // Set only so that a pick would answer if one were shown. offered staying empty proves none
    // was.
    chosen = QStringLiteral("000");
    ModifyOrder(main, PlainOrder, [&](TFBILL &bill) {
        DropDownItem(bill, QStringLiteral(u"变更查询"))->trigger();
        mode = bill.windowTitle();
        lines = bill.DetailDataSet(QStringLiteral("Cdss"))->recordCount();
    });
    EXPECT_TRUE(offered.isEmpty()) << "no pick is shown";
    ASSERT_FALSE(boxes.empty());
    // The box is a tip, captioned "提示", and the window stays in "修改" with its three live lines.
    EXPECT_EQ(boxes.front(), QStringLiteral(u"本单据没有变更记录!"));
    EXPECT_EQ(captions.front(), QStringLiteral(u"提示"));
    EXPECT_EQ(mode, QStringLiteral(u"修改"));
    EXPECT_EQ(lines, 3);
}

TEST_F(BillVersions, ModuleWithoutKeyFieldsLoadsNothingAndSaysSo)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    chosen = QStringLiteral("000");
    std::vector<QString> seen;
    int lines = -1;
    bool reloaded = true;
    // Starts true, so that only the reload's own false result can pass the check below.
    ModifyOrder(main, ChangedOrder, [&](TFBILL &bill) {
        // The definition loses its key fields while the bill is open.
        Sql(QStringLiteral("DEMOSYS"),
            QStringLiteral("UPDATE TClassBillEntry SET FIsSetFiled = 0 WHERE FTableType = 'FTableName' AND FID = "
                           "(SELECT FID FROM TClassBill WHERE FNumber = 'Zelvo0301')"));
        // The last line is changed to 99 and posted. A reload that went through would replace that
        // value with the stored one.
        vk::DataSet &rows = *bill.DetailDataSet(QStringLiteral("Cdss"));
        rows.last();
        rows.edit();
        rows.fieldByName(QStringLiteral("FQty")).setValue(vk::Variant(99));
        rows.post();
        DropDownItem(bill, QStringLiteral(u"变更查询"))->trigger();
        seen.push_back(bill.windowTitle());
        // Calls the reload directly as well as through the menu. Both report the missing key
        // fields, which is why two identical boxes are expected.
        reloaded = ReloadBillByKeys(bill.FModuleID(), bill, *d.proxy);
        lines = rows.recordCount();
        rows.last();
        seen.push_back(rows.fieldByName(QStringLiteral("FQty")).asString());
        // Throws away the posted 99, so closing the window leaves no pending change behind.
        rows.cancelUpdates();
    });
    EXPECT_TRUE(offered.isEmpty());
    EXPECT_FALSE(reloaded);
    ASSERT_GE(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], QStringLiteral(u"本单据没有关键字段,不能查询!"));
    EXPECT_EQ(boxes[1], QStringLiteral(u"本单据没有关键字段,不能查询!"));
    EXPECT_EQ(seen, (std::vector<QString>{QStringLiteral(u"修改"), QStringLiteral("99")}))
        << "the rows stay as they were";
    EXPECT_EQ(lines, 3);
}

// While A's version pick is open, B changes the same order under "变更" at a desktop of its own and
// saves. A's pick loads the version A chose, as it was stored; "查询返回" shows B's change, and the
// next pick offers B's version as the newest.
TEST_F(BillVersions, AVersionPickedWhileAnotherDesktopStoresANewOneLoadsTheChosenOne)
{
    // Two desktops, each with its own proxy and main window, acting on the same order.
    Desktop a = NewDesktop(), b = NewDesktop();
    TFMain mainA(QStringLiteral("A"), ShellLink{a.proxy, a.tcp.get()});
    TFMain mainB(QStringLiteral("B"), ShellLink{b.proxy, b.tcp.get()});
    mainA.show();
    mainB.show();
    TFChild *ordersB = OpenList(mainB, QStringLiteral(u"Zelvo0301 销售订单;标准单据"));
    ASSERT_NE(ordersB, nullptr);
    ASSERT_TRUE(LocateText(ordersB->Cds1, QStringLiteral("VKI"), ChangedOrder));
    // B enters "变更", types 9 into the first line's FQty and tabs out so the edit is posted. It
    // then saves and closes, and the save stores version "001".
    const auto changeByB = [&](TFBILL &bill) {
        bill.show();
        QTest::mouseClick(BillButton(bill, "ActBEdit"), Qt::LeftButton);
        vk::DataGrid &grid = *bill.FCdss;
        bill.activateWindow();
        // The key clicks go to the focus widget, which is only the grid once B's window is active.
        WaitFor([&] { return QApplication::activeWindow() == &bill; }, 5000);
        grid.setFocus();
        grid.setCurrentCell(0, grid.columns().indexOfField(QStringLiteral("FQty")));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_9);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::mouseClick(BillButton(bill, "ActSave"), Qt::LeftButton);
        QTest::mouseClick(BillButton(bill, "ActClose"), Qt::LeftButton);
    };
    // The second pick in A's steps also fires onPick, so bDone keeps B to one run. bTurn sends the
    // shared onBill hook to B's window while B's "修改" click is handled inside A's pick.
    bool bDone = false, bTurn = false;
    onPick = [&] {
        if (bDone)
            return;
        bDone = bTurn = true;
        QTest::mouseClick(ListButton(*ordersB, QStringLiteral(u"修改")), Qt::LeftButton);
        bTurn = false;
    };
    QStringList firstOffer, secondOffer;
    QString note, backQty;
    int lines = -1;
    chosen = QStringLiteral("000");
    TFChild *ordersA = OpenList(mainA, QStringLiteral(u"Zelvo0301 销售订单;标准单据"));
    ASSERT_NE(ordersA, nullptr);
    ASSERT_TRUE(LocateText(ordersA->Cds1, QStringLiteral("VKI"), ChangedOrder));
    // A picks "000" and records what loads. It then goes back, reads the live first quantity, and
    // makes one more pick, which it cancels, only to see the offered list.
    onBill = [&](TFBILL &bill) {
        if (bTurn) {
            changeByB(bill);
            return;
        }
        DropDownItem(bill, QStringLiteral(u"变更查询"))->trigger();
        firstOffer = offered;
        note = Text(bill.Cds1(), "FNote");
        lines = bill.DetailDataSet(QStringLiteral("Cdss"))->recordCount();
        DropDownItem(bill, QStringLiteral(u"查询返回"))->trigger();
        vk::DataSet &rows = *bill.DetailDataSet(QStringLiteral("Cdss"));
        rows.first();
        backQty = Text(rows, "FQty");
        chosen.clear();
        DropDownItem(bill, QStringLiteral(u"变更查询"))->trigger();
        secondOffer = offered;
        QTest::mouseClick(BillButton(bill, "ActClose"), Qt::LeftButton);
    };
    // The whole exchange between A and B takes place inside this one click.
    QTest::mouseClick(ListButton(*ordersA, QStringLiteral(u"修改")), Qt::LeftButton);
    onBill = nullptr;
    ASSERT_TRUE(bDone);
    // The first offer was built before B's save, so it holds only "000". The second pick lists
    // "001" as well.
    EXPECT_EQ(firstOffer, QStringList{QStringLiteral("000")});
    EXPECT_EQ(note, QStringLiteral(u"变更前"));
    EXPECT_EQ(lines, 2) << "version 000's lines only";
    // 9 is the value B typed, so "查询返回" reloads from the server rather than from what A had
    // loaded.
    EXPECT_EQ(backQty.toDouble(), 9) << (boxes.empty() ? std::string() : boxes.back().toStdString());
    EXPECT_EQ(secondOffer, QStringList({QStringLiteral("000"), QStringLiteral("001")}));
    // B's version holds the order as B found it: its first line at 5, as the live line was.
    EXPECT_EQ(
        a.proxy
            ->GetVarDB(COMPANIES, QStringLiteral("SELECT FQty FROM SOOrderEntryVersion WHERE FVersion = '001' AND "
                                                 "FEntryID = 1 AND MASVKI = '") +
                                      ChangedOrder + QLatin1Char('\''))
            .toString()
            .toDouble(),
        5);
}

// Builds the datasets of a TFBILL by hand, with no server, to check how a key condition on the
// header is rewritten for each detail level.
TEST(BillDetailKeyCondition, TakesTheLinkFieldsPrefixOnlyBeforeAVkiKey)
{
    // Needed before the TFBILL widget is constructed.
    lumeno::testing::ensureApp();
    TFBILL bill;
    vk::DataSet &header = bill.Cds1();
    header.createDataSet({{QStringLiteral("VKI"), vk::FieldType::String, 40}});
    vk::DataSet &lines = *bill.DetailDataSet(QStringLiteral("Cdss"));
    lines.createDataSet({{QStringLiteral("VKI"), vk::FieldType::String, 40},
                         {QStringLiteral("MASVKI"), vk::FieldType::String, 40},
                         {QStringLiteral("FEntryID"), vk::FieldType::Integer}});
    // The lines link to the header as MASVKI = header.VKI.
    lines.setIndexFieldNames(QStringLiteral("MASVKI;FEntryID"));
    lines.setMasterFields(QStringLiteral("VKI"));
    lines.setMasterSource(&header);
    // A second level: the bill by MASVKI, its line by DMASVKI.
    vk::DataSet &plans = *bill.DetailDataSet(QStringLiteral("Cdss2"));
    plans.createDataSet({{QStringLiteral("VKI"), vk::FieldType::String, 40},
                         {QStringLiteral("MASVKI"), vk::FieldType::String, 40},
                         {QStringLiteral("DMASVKI"), vk::FieldType::String, 40}});
    plans.setIndexFieldNames(QStringLiteral("MASVKI;DMASVKI"));
    // Paired in order with the index fields: plans.MASVKI = lines.MASVKI and plans.DMASVKI =
    // lines.VKI. The header key therefore maps to MASVKI.
    plans.setMasterFields(QStringLiteral("MASVKI;VKI"));
    plans.setMasterSource(&lines);
    // A third, linked to its line the other way round: its key comes second.
    vk::DataSet &marks = *bill.DetailDataSet(QStringLiteral("Cdss3"));
    marks.createDataSet({{QStringLiteral("DMASVKI"), vk::FieldType::String, 40},
                         {QStringLiteral("HEADVKI"), vk::FieldType::String, 40}});
    marks.setIndexFieldNames(QStringLiteral("DMASVKI;HEADVKI"));
    // Paired in order: marks.DMASVKI = lines.VKI and marks.HEADVKI = lines.MASVKI. The header key
    // therefore maps to HEADVKI, the second field.
    marks.setMasterFields(QStringLiteral("VKI;MASVKI"));
    marks.setMasterSource(&lines);

    // Traced for "Cdss3": the VKI in "VKI='k'" is the header key, which reaches marks through
    // lines.MASVKI, so the result is "HEADVKI='k'". The rest of a condition after the key is kept
    // as it is. A condition that does not start with a VKI key, or a dataset with no master, comes
    // back unchanged.
    const struct {
        const char *dataSet;
        QString key, expected;
    } cases[] = {
        {"Cdss", QStringLiteral("VKI='k'"), QStringLiteral("MASVKI='k'")},
        {"Cdss", QStringLiteral("VKI='k' and FBillNo='n'"), QStringLiteral("MASVKI='k' and FBillNo='n'")},
        {"Cdss", QStringLiteral("FInterID=12"), QStringLiteral("FInterID=12")},
        {"Cdss2", QStringLiteral("VKI='k'"), QStringLiteral("MASVKI='k'")},
        {"Cdss3", QStringLiteral("VKI='k'"), QStringLiteral("HEADVKI='k'")},
        {"Cdss4", QStringLiteral("VKI='k'"), QStringLiteral("VKI='k'")}, // no master: the key as it is
    };
    // The dataset name goes into the failure message, because several cases share the same key
    // text.
    for (const auto &c : cases)
        EXPECT_EQ(DetailKeyCondition(bill, QString::fromLatin1(c.dataSet), c.key), c.expected) << c.dataSet;
}
