// A user works the keys of a new 销售订单 opened from its list: Ctrl+F2 copies a line, F3 fills a
// note at the caret, Ctrl+F9 asks for the item's record window, F7 offers the item list, and the
// salesman's list shows only its department's staff while it is open. Ctrl+F9 copies a line's
// item into a new one; F7 on a new 销售出库's or 销售退货's source kind offers audited bills only;
// the line keys on an empty bill and on its first and last lines.
#include "ModuleFixture.h"

#include "bills/UBill.h"
#include "edit/UEdit.h"
#include "connection/LoginContext.h"
#include "connection/StartupConfig.h"
#include "dataset/Field.h"
#include "grid/DataGrid.h"
#include "grid/editors/ChoiceEditors.h"
#include "grid/editors/TextEditors.h"
#include "support/ActiveWindow.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

namespace {

class BillKeysRoad : public ModuleServer {
protected:
    static void At(vk::DataGrid &grid, const char *field)
    {
        grid.setCurrentCell(grid.currentIndex().row(), grid.columns().indexOfField(QString::fromLatin1(field)));
    }

    // The first column of a query's rows, over the desktop's connection.
    static QStringList Column(TKQW &proxy, const QString &sql)
    {
        vk::DataSet rows;
        rows.setData(proxy.OpenData(sql).toBytes());
        QStringList out;
        for (rows.first(); rows.active() && !rows.eof(); rows.next())
            out << rows.field(0).asString();
        return out;
    }
    // Keys compare as the server compares them: without braces, in any case.
    static QString Key(const QString &key) { return key.toUpper().remove(QLatin1Char('{')).remove(QLatin1Char('}')); }

    // Presses the list's button and runs the steps in the bill window it shows, then closes it
    // (unsaved: the question is answered No). A window the steps open goes to `other`.
    void InBill(TFChild &list, const QString &button, const std::function<void(TFBILL &)> &steps,
                const std::function<vk::ModalResult(QWidget &)> &other)
    {
        bool shown = false;
        watch = std::make_unique<vk::ScopedModalHook>([&](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
            if (r.box) {
                boxes.push_back(r.box->text);
                return r.box->buttons == vk::MsgButtons::YesNo ? vk::ModalResult::No : vk::ModalResult::Ok;
            }
            auto *bill = qobject_cast<TFBILL *>(r.form);
            if (!bill)
                return r.form ? other(*r.form) : vk::ModalResult::Cancel;
            shown = true;
            bill->show();
            bill->activateWindow();
            EXPECT_TRUE(WaitForActiveWindow(bill));
            steps(*bill);
            bill->Action(QStringLiteral("ActClose"))->trigger();
            return bill->modalResult();
        });
        QTest::mouseClick(ListButton(list, button), Qt::LeftButton);
        watch.reset();
        ASSERT_TRUE(shown) << (boxes.empty() ? std::string() : boxes.back().toStdString());
    }

    std::unique_ptr<vk::ScopedModalHook> watch;
};

} // namespace

// A new bill from its list: 源单类型 set with the arrows, F7 offers the open lines of audited source
// bills only: a 销售出库 the orders' lines not yet delivered, a 销售退货 (its customer typed first)
// the customer's delivery lines not yet returned. The customer has an unaudited delivery as well.
TEST_F(BillKeysRoad, TheSourcePickerOffersOnlyAuditedBillsOpenLines)
{
    struct Case {
        const char16_t *list, *kind;
        const char *customer; // typed into 客户 first, when the list is the customer's
        const char *lines;    // the open lines' keys, %1 the status test
    };
    const Case cases[] = {
        {u"Zelvo0302 销售出库;标准单据", u"销售订单", nullptr,
         "SELECT e.VKI FROM SOOrderEntry e INNER JOIN SOOrder h ON h.VKI = e.MASVKI WHERE h.FStatus %1 AND NOT EXISTS "
         "(SELECT 1 FROM SOOutStockEntry r WHERE r.FOrderInterID = e.VKI)"},
        {u"Zelvo0304 销售退货;标准单据", u"销售出库", "C004",
         "SELECT e.VKI FROM SOOutStockEntry e INNER JOIN SOOutStock h ON h.VKI = e.MASVKI WHERE h.FCustomer = 'C004' "
         "AND h.FStatus %1 AND NOT EXISTS (SELECT 1 FROM SOReturnEntry r WHERE r.FOrderInterID = e.VKI)"},
    };
    // C004's audited delivery gets an unaudited one beside it.
    Sql(QStringLiteral("DEMODATA"), QStringLiteral("UPDATE SOOutStock SET FCustomer = 'C004' WHERE VKI = "
                                                   "'{C9D22950-EB25-F8A1-FC2E-6A591CE3BC0C}' AND FStatus = 0"));
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    for (const Case &c : cases) {
        const QString kindName = QString::fromUtf16(c.kind);
        SCOPED_TRACE(kindName.toStdString());
        TFChild *list = OpenList(main, QString::fromUtf16(c.list));
        ASSERT_NE(list, nullptr);
        const auto openLines = [&](const char *status) {
            QStringList keys;
            for (const QString &k : Column(*d.proxy, QString::fromLatin1(c.lines).arg(QLatin1String(status))))
                keys << Key(k);
            keys.sort();
            return keys;
        };
        const QStringList audited = openLines("= 1");
        const QStringList notAudited = openLines("<> 1");
        ASSERT_FALSE(audited.isEmpty());
        ASSERT_FALSE(notAudited.isEmpty());

        bool picker = false;
        QStringList offered;
        boxes.clear();
        InBill(
            *list, QStringLiteral(u"添加"),
            [&](TFBILL &bill) {
                if (c.customer) {
                    auto *customer = bill.findChild<vk::DbLookupCombo *>(QStringLiteral("TE4"));
                    ASSERT_NE(customer, nullptr);
                    customer->setFocus();
                    // The code typed finds the customer; Enter takes it, the next Enter leaves.
                    QTest::keyClicks(customer, QString::fromLatin1(c.customer));
                    QTest::keyClick(customer, Qt::Key_Return);
                    QTest::keyClick(customer, Qt::Key_Return);
                    ASSERT_EQ(bill.Cds1().fieldByName(QStringLiteral("FCustomer")).asString(),
                              QString::fromLatin1(c.customer));
                }
                auto *kind = bill.findChild<vk::DbComboBox *>(QStringLiteral("TE11"));
                ASSERT_NE(kind, nullptr);
                kind->setFocus();
                for (int i = 0; i < kind->count() && kind->currentText() != kindName; ++i)
                    QTest::keyClick(kind, Qt::Key_Down);
                ASSERT_EQ(kind->currentText(), kindName);
                QTest::keyClick(kind, Qt::Key_F7);
            },
            [&](QWidget &form) {
                // The picker: its rows are read, and it is left without a pick.
                if (auto *picked = form.findChild<TFChild *>()) {
                    picker = true;
                    for (picked->Cds1.first(); !picked->Cds1.eof(); picked->Cds1.next())
                        offered << Key(picked->Cds1.fieldByName(QStringLiteral("VKI")).asString());
                    offered.sort();
                }
                return vk::ModalResult::Cancel;
            });
        ASSERT_TRUE(picker) << (boxes.empty() ? std::string() : boxes.back().toStdString());
        EXPECT_EQ(offered, audited);
        for (const QString &key : notAudited)
            EXPECT_FALSE(offered.contains(key)) << key.toStdString();
    }
}

// Ctrl+F9 on a line's item of a 销售订单 opened by 修改: the record window shows a copy of that item;
// saved under a code of its own it is a new item, and the line takes it.
TEST_F(BillKeysRoad, CtrlF9CopiesTheLinesItemIntoANewItem)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *orders = OpenList(main, QStringLiteral(u"Zelvo0301 销售订单;标准单据"));
    ASSERT_NE(orders, nullptr);
    const QString order = QStringLiteral("{E2015522-40CB-ACD0-249A-45845DBE3023}"); // not audited, first line I0055
    ASSERT_TRUE(orders->Cds1.locate(QStringLiteral("VKI"), vk::Variant(order)));
    const QString name =
        d.proxy->GetVarDB(COMPANIES, QStringLiteral("select FName from Item where FNumber='I0055'")).toString();
    ASSERT_FALSE(name.isEmpty());

    QString copiedName, lineItem;
    InBill(
        *orders, QStringLiteral(u"修改"),
        [&](TFBILL &bill) {
            vk::DataGrid *grid = bill.FCdss;
            const int item = grid->columns().indexOfField(QStringLiteral("FItem"));
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                              grid->visualRect(grid->model()->index(0, item)).center());
            EXPECT_TRUE(WaitFor([&] { return bill.FActiveGrid == grid; }));
            EXPECT_EQ(grid->dataSet()->fieldByName(QStringLiteral("FItem")).asString(), QStringLiteral("I0055"));
            QTest::keyClick(grid, Qt::Key_F9, Qt::ControlModifier);
            lineItem = grid->dataSet()->fieldByName(QStringLiteral("FItem")).asString();
        },
        [&](QWidget &form) {
            auto *edit = qobject_cast<TFEdit *>(&form);
            if (!edit)
                return vk::ModalResult::Cancel;
            edit->show();
            edit->activateWindow();
            vk::DbTextEdit *code = nullptr, *named = nullptr;
            for (vk::DbTextEdit *e : edit->findChildren<vk::DbTextEdit *>()) {
                if (e->fieldName() == QLatin1String("FNumber"))
                    code = e;
                if (e->fieldName() == QLatin1String("FName"))
                    named = e;
            }
            EXPECT_TRUE(code && named);
            if (!code || !named)
                return vk::ModalResult::Cancel;
            copiedName = named->text();
            // A code of its own, typed and left by Tab, then 保存.
            QTest::mouseClick(code, Qt::LeftButton);
            code->setFocus(Qt::MouseFocusReason);
            EXPECT_TRUE(WaitFor([&] { return code->hasFocus(); }));
            code->selectAll();
            QTest::keyClicks(code, QStringLiteral("X0001"));
            QTest::keyClick(code, Qt::Key_Tab);
            QTest::mouseClick(edit->ToolBar1->widgetForAction(edit->ActSave), Qt::LeftButton);
            if (edit->isVisible()) // refused: the window goes without a copy
                edit->ActClose->trigger();
            return edit->modalResult();
        });
    EXPECT_EQ(copiedName, name);
    EXPECT_EQ(d.proxy->GetVarDB(COMPANIES, QStringLiteral("select FName from Item where FNumber='X0001'")).toString(),
              name);
    EXPECT_EQ(lineItem, QStringLiteral("X0001"));
}

TEST_F(BillKeysRoad, TheKeysOfASalesOrder)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *orders = OpenList(main, QStringLiteral(u"Zelvo0301 销售订单;标准单据"));
    ASSERT_NE(orders, nullptr);
    ASSERT_TRUE(orders->Cds1.active());

    bool shown = false;
    QStringList pickWindows;
    watch = std::make_unique<vk::ScopedModalHook>([&](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        if (r.box) {
            boxes.push_back(r.box->text);
            return r.box->buttons == vk::MsgButtons::YesNo ? vk::ModalResult::No : vk::ModalResult::Ok;
        }
        auto *bill = qobject_cast<TFBILL *>(r.form);
        if (!bill) {
            // The list offered for a pick is cancelled.
            pickWindows << (r.form ? QString::fromLatin1(r.form->metaObject()->className()) : QString());
            return vk::ModalResult::Cancel;
        }
        shown = true;
        bill->show();
        bill->activateWindow();
        EXPECT_TRUE(WaitForActiveWindow(bill));
        vk::DataGrid *grid = bill->FCdss;
        vk::DataSet &ds = *grid->dataSet();
        grid->setFocus();
        EXPECT_TRUE(WaitFor([&] { return bill->FActiveGrid == grid; }));

        QTest::keyClick(grid, Qt::Key_Down); // the first line
        ds.fieldByName(QStringLiteral("FItem")).setValue(QStringLiteral("I0010"));
        ds.fieldByName(QStringLiteral("FQty")).setValue(3);
        ds.post();

        // Ctrl+F2: a new line like the current one, numbered on.
        QTest::keyClick(grid, Qt::Key_F2, Qt::ControlModifier);
        EXPECT_EQ(ds.state(), vk::DataSetState::Insert);
        EXPECT_EQ(ds.fieldByName(QStringLiteral("FItem")).asString(), QStringLiteral("I0010"));
        ds.post();
        EXPECT_EQ(ds.recordCount(), 2);
        EXPECT_EQ(ds.fieldByName(QStringLiteral("FEntryID")).asInteger(), 2);

        // F3 in the note: the header's note goes in at the caret.
        bill->Cds1().fieldByName(QStringLiteral("FNote")).setValue(QStringLiteral("H1"));
        At(*grid, "FNote");
        grid->setFocus();
        QTest::keyClicks(grid, QStringLiteral("a"));
        auto *line = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        EXPECT_NE(line, nullptr);
        if (line) {
            QTest::keyClicks(line, QStringLiteral("b"));
            line->setCursorPosition(1);
            QTest::keyClick(line, Qt::Key_F3);
            EXPECT_EQ(ds.fieldByName(QStringLiteral("FNote")).asString(), QStringLiteral("a[H1]b"));
            QTest::keyClick(line, Qt::Key_Return);
        }

        // Ctrl+F9 on the item: the item's record window opens on a copy (cancelled here).
        At(*grid, "FItem");
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_F9, Qt::ControlModifier);
        // F7 on the item offers the item list.
        bill->activateWindow();
        grid->setFocus();
        At(*grid, "FItem");
        QTest::keyClick(grid, Qt::Key_F7);

        // The salesman's list shows department D01 only while open.
        auto *salesman = bill->findChild<vk::DbLookupCombo *>(QStringLiteral("TE6"));
        EXPECT_NE(salesman, nullptr);
        if (salesman) {
            vk::DataSet *staff = salesman->lookup().list;
            const int all = staff->recordCount();
            salesman->showDropDown();
            EXPECT_EQ(staff->recordCount(), 3); // E01, E05, E09
            salesman->closeDropDown();
            EXPECT_EQ(staff->recordCount(), all);
        }
        bill->Action(QStringLiteral("ActClose"))->trigger();
        return bill->modalResult();
    });
    QTest::mouseClick(ListButton(*orders, QStringLiteral(u"添加")), Qt::LeftButton);
    ASSERT_TRUE(shown);
    const QStringList said(boxes.begin(), boxes.end());
    ASSERT_EQ(pickWindows.size(), 2) << pickWindows.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(pickWindows.front(), QStringLiteral("TFEdit"));
}

// The keys of a new 销售订单's lines: on the empty grid F3, Ctrl+F2, Up, Delete and F7 add nothing;
// Insert on the first line and on the last puts the new line before it;
// Ctrl+F2 on the first line copies it to the end. The saved lines keep the grid's order as 1..n.
TEST_F(BillKeysRoad, KeysOnAnEmptyBillAndOnItsFirstAndLastLines)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *orders = OpenList(main, QStringLiteral(u"Zelvo0301 销售订单;标准单据"));
    ASSERT_NE(orders, nullptr);
    int emptyAfterKeys = -1;
    QStringList seen;
    QString key;
    InBill(
        *orders, QStringLiteral(u"添加"),
        [&](TFBILL &bill) {
            vk::DataGrid *grid = bill.FCdss;
            vk::DataSet &ds = *grid->dataSet();
            const auto lines = [&] {
                QStringList out;
                for (int i = 0; i < ds.recordCount(); ++i)
                    out << ds.valueAt(ds.rowAt(i), ds.fieldByName(QStringLiteral("FItem")).index()).toString() +
                               QLatin1Char(':') +
                               ds.valueAt(ds.rowAt(i), ds.fieldByName(QStringLiteral("FEntryID")).index()).toString();
                return out.join(QLatin1Char(' '));
            };
            const auto fill = [&](const char *item) {
                ds.fieldByName(QStringLiteral("FItem")).setValue(QString::fromLatin1(item));
                ds.fieldByName(QStringLiteral("FQty")).setValue(1);
            };
            grid->setFocus();
            ASSERT_TRUE(WaitFor([&] { return bill.FActiveGrid == grid; }));
            At(*grid, "FNote");
            QTest::keyClick(grid, Qt::Key_F3);
            QTest::keyClick(grid, Qt::Key_F2, Qt::ControlModifier);
            QTest::keyClick(grid, Qt::Key_Up);
            QTest::keyClick(grid, Qt::Key_Delete);
            At(*grid, "FItem");
            QTest::keyClick(grid, Qt::Key_F7);
            emptyAfterKeys = ds.recordCount();
            if (ds.state() == vk::DataSetState::Insert)
                ds.cancel();
            // Two lines by Down, then Insert on the first and on the last.
            QTest::keyClick(grid, Qt::Key_Down);
            fill("I0010");
            QTest::keyClick(grid, Qt::Key_Down);
            fill("I0020");
            QTest::keyClick(grid, Qt::Key_Up);
            QTest::keyClick(grid, Qt::Key_Up);
            seen << lines();
            QTest::keyClick(grid, Qt::Key_Insert);
            fill("I0030");
            QTest::keyClick(grid, Qt::Key_Down);
            seen << lines();
            while (ds.recNo() < ds.recordCount())
                QTest::keyClick(grid, Qt::Key_Down);
            QTest::keyClick(grid, Qt::Key_Insert);
            fill("I0040");
            QTest::keyClick(grid, Qt::Key_Up);
            seen << lines();
            while (ds.recNo() > 1)
                QTest::keyClick(grid, Qt::Key_Up);
            QTest::keyClick(grid, Qt::Key_F2, Qt::ControlModifier);
            // Left by a click on the first line.
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                              grid->visualRect(grid->model()->index(0, grid->currentColumn())).center());
            seen << lines();
            auto *customer = bill.findChild<vk::DbLookupCombo *>(QStringLiteral("TE4"));
            ASSERT_NE(customer, nullptr);
            customer->setFocus();
            QTest::keyClicks(customer, QStringLiteral("C001"));
            QTest::keyClick(customer, Qt::Key_Return);
            QTest::mouseClick(bill.ToolBar1->widgetForAction(bill.Action(QStringLiteral("ActSave"))), Qt::LeftButton);
            key = bill.Cds1().fieldByName(QStringLiteral("VKI")).asString();
        },
        [&](QWidget &) { return vk::ModalResult::Cancel; });
    EXPECT_EQ(emptyAfterKeys, 0);
    EXPECT_EQ(seen, QStringList({QStringLiteral("I0010:1 I0020:2"), QStringLiteral("I0030:1 I0010:2 I0020:3"),
                                 QStringLiteral("I0030:1 I0010:2 I0040:3 I0020:4"),
                                 QStringLiteral("I0030:1 I0010:2 I0040:3 I0020:4 I0030:5")}))
        << (boxes.empty() ? std::string() : boxes.back().toStdString());
    EXPECT_EQ(Column(*d.proxy, QStringLiteral("SELECT FItem + ':' + CAST(FEntryID AS varchar(5)) FROM SOOrderEntry "
                                              "WHERE MASVKI = '") +
                                   key + QStringLiteral("' ORDER BY FEntryID"))
                  .join(QLatin1Char(' ')),
              seen.back());
}

// Choosing a sales order in a new 分码出库 rebuilds its lines from the order's open lines and
// titles the size columns with the order's sizes.
TEST_F(BillKeysRoad, ChoosingAnOrderBuildsSizeLines)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *deliveries = OpenList(main, QStringLiteral(u"Zelvo0303 分码出库;标准单据"));
    ASSERT_NE(deliveries, nullptr);
    ASSERT_TRUE(deliveries->Cds1.active());

    bool shown = false;
    QStringList lines, titles;
    watch = std::make_unique<vk::ScopedModalHook>([&](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        if (r.box) {
            boxes.push_back(r.box->text);
            return r.box->buttons == vk::MsgButtons::YesNo ? vk::ModalResult::No : vk::ModalResult::Ok;
        }
        auto *bill = qobject_cast<TFBILL *>(r.form);
        if (!bill)
            return vk::ModalResult::Cancel;
        shown = true;
        bill->show();
        bill->activateWindow();
        EXPECT_TRUE(WaitForActiveWindow(bill));
        auto *order = bill->findChild<vk::DbLookupCombo *>(QStringLiteral("TE4"));
        EXPECT_NE(order, nullptr);
        if (!order)
            return vk::ModalResult::Cancel;
        order->setFocus();
        QTest::keyClick(order, Qt::Key_Down, Qt::AltModifier); // the list of orders
        EXPECT_TRUE(order->isDroppedDown());
        for (int i = 0; i < 50 && order->dropDown()->currentKey().toString() != QLatin1String("1"); ++i)
            QTest::keyClick(order, Qt::Key_Down);
        QTest::keyClick(order, Qt::Key_Return);
        vk::DataSet &ds = *bill->FCdss->dataSet();
        for (int i = 0; i < ds.recordCount(); ++i) {
            auto value = [&](const char *f) {
                return ds.valueAt(ds.rowAt(i), ds.fieldByName(QString::fromLatin1(f)).index()).toString();
            };
            lines << value("FItem") + QLatin1Char(':') + value("FQty") + QLatin1Char(':') + value("FQty1") +
                         QLatin1Char(':') + value("FNote");
        }
        for (const char *f : {"FQty1", "FQty2", "FQty3", "FQty4"}) {
            const int at = bill->FCdss->columns().indexOfField(QString::fromLatin1(f));
            titles << bill->FCdss->columns().at(at).title + (bill->FCdss->columns().at(at).readOnly ? "" : "*");
        }
        bill->Action(QStringLiteral("ActClose"))->trigger();
        return bill->modalResult();
    });
    QTest::mouseClick(ListButton(*deliveries, QStringLiteral(u"添加")), Qt::LeftButton);
    ASSERT_TRUE(shown);
    // The order's line without an open quantity stays out; the editable quantity starts at 0.
    EXPECT_EQ(lines, (QStringList{QStringLiteral(u"I0010:0::加急"), QStringLiteral("I0030:0::")}));
    EXPECT_EQ(titles, (QStringList{QStringLiteral(u"尺码|S*"), QStringLiteral(u"尺码|M*"), QStringLiteral(u"尺码|L*"),
                                   QStringLiteral("XL*")}));
}

// A new 分码出库 takes order 1 and then order 2 from the list of orders: its lines and the size
// titles are order 2's, the saved bill holds order 2's line, and the orders' own size and line rows
// stay as they were.
TEST_F(BillKeysRoad, ChoosingASecondOrderRebuildsTheLinesFromIt)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *deliveries = OpenList(main, QStringLiteral(u"Zelvo0303 分码出库;标准单据"));
    ASSERT_NE(deliveries, nullptr);
    const QString orderRows = QStringLiteral(
        "SELECT CAST((SELECT COUNT(*) FROM SizeOutSize) AS varchar(5)) + '/' + CAST((SELECT COUNT(*) FROM "
        "SizeOutOrderLine) AS varchar(5))");
    const QString before = Column(*d.proxy, orderRows).value(0);
    QStringList lines, titles;
    QString key;
    InBill(
        *deliveries, QStringLiteral(u"添加"),
        [&](TFBILL &bill) {
            auto *order = bill.findChild<vk::DbLookupCombo *>(QStringLiteral("TE4"));
            ASSERT_NE(order, nullptr);
            for (const char *chosen : {"1", "2"}) {
                order->setFocus();
                QTest::keyClick(order, Qt::Key_Down, Qt::AltModifier);
                ASSERT_TRUE(order->isDroppedDown());
                for (int i = 0; i < 50 && order->dropDown()->currentKey().toString() != QLatin1String(chosen); ++i)
                    QTest::keyClick(order, Qt::Key_Down);
                QTest::keyClick(order, Qt::Key_Return);
            }
            vk::DataSet &ds = *bill.FCdss->dataSet();
            for (int i = 0; i < ds.recordCount(); ++i)
                lines << ds.valueAt(ds.rowAt(i), ds.fieldByName(QStringLiteral("FItem")).index()).toString();
            for (const char *f : {"FQty1", "FQty2"})
                titles << bill.FCdss->columns().at(bill.FCdss->columns().indexOfField(QString::fromLatin1(f))).title;
            QTest::mouseClick(bill.ToolBar1->widgetForAction(bill.Action(QStringLiteral("ActSave"))), Qt::LeftButton);
            key = bill.Cds1().fieldByName(QStringLiteral("VKI")).asString();
        },
        [](QWidget &) { return vk::ModalResult::Cancel; });
    EXPECT_EQ(lines, QStringList{QStringLiteral("I0040")});
    EXPECT_EQ(titles, (QStringList{QStringLiteral(u"尺码|36"), QStringLiteral(u"尺码|38")}));
    EXPECT_EQ(
        Column(*d.proxy, QStringLiteral("SELECT FItem FROM SizeOutEntry WHERE MASVKI = '") + key + QLatin1Char('\'')),
        QStringList{QStringLiteral("I0040")})
        << (boxes.empty() ? std::string() : boxes.back().toStdString());
    EXPECT_EQ(Column(*d.proxy, orderRows).value(0), before);
}

// Under system management, 查询定义 (opened from the main window) shows the stored query of 库存查询 with its column and
// parameter rows (the modify takes the record lock over the rows of its system tables); Ctrl+F1 in
// its text runs it once with sample values: the parameter rows are made again from the text, the
// column rows follow the result and "ABC.XML" holds the sample.
TEST_F(BillKeysRoad, CtrlF1SamplesAStoredQuery)
{
    QTemporaryDir program;
    ASSERT_TRUE(program.isValid());
    SetProgramDir(program.path());
    AppName = QStringLiteral("RILO");
    UseCOMPANIES = DBNAME;
    struct Restore {
        ~Restore()
        {
            AppName = QStringLiteral("Zelvo");
            UseCOMPANIES = COMPANIES;
            SetProgramDir(QString());
        }
    } restore;
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *queries = OpenList(main, QStringLiteral(u"Zelvo0408 查询定义;标准单据"));
    ASSERT_NE(queries, nullptr);
    ASSERT_TRUE(queries->Cds1.active());
    ASSERT_TRUE(queries->Cds1.locate(QStringLiteral("FBillNo"), vk::Variant(QStringLiteral("Zelvo0401"))));

    auto fields = [](vk::DataSet &ds, const char *name) {
        QStringList out;
        const int at = ds.fieldByName(QString::fromLatin1(name)).index();
        for (int i = 0; i < ds.recordCount(); ++i)
            out << ds.valueAt(ds.rowAt(i), at).toString();
        return out;
    };
    bool shown = false;
    QStringList storedColumns, storedParams, params, columns;
    watch = std::make_unique<vk::ScopedModalHook>([&](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        if (r.box) {
            boxes.push_back(r.box->text);
            return r.box->buttons == vk::MsgButtons::YesNo ? vk::ModalResult::No : vk::ModalResult::Ok;
        }
        auto *bill = qobject_cast<TFBILL *>(r.form);
        if (!bill)
            return vk::ModalResult::Cancel;
        shown = true;
        bill->show();
        bill->activateWindow();
        EXPECT_TRUE(WaitForActiveWindow(bill));
        storedColumns = fields(*bill->FCdss->dataSet(), "FFiled");
        storedParams = fields(*bill->FCdss2->dataSet(), "FParam");
        vk::DbMemo *memo = nullptr;
        for (vk::DbMemo *m : bill->findChildren<vk::DbMemo *>())
            if (m->fieldName() == QLatin1String("FSQLString"))
                memo = m;
        EXPECT_NE(memo, nullptr);
        if (memo) {
            EXPECT_TRUE(memo->toPlainText().contains(QLatin1String(":ItemNo")));
            memo->setFocus();
            QTest::keyClick(memo, Qt::Key_F1, Qt::ControlModifier);
        }
        params = fields(*bill->FCdss2->dataSet(), "FParam");
        columns = fields(*bill->FCdss->dataSet(), "FFiled");
        // The sampled definition is stored as it stands, through the window's own buttons.
        const auto button = [&](const char *action) {
            return qobject_cast<QToolButton *>(
                bill->ToolBar1->widgetForAction(bill->Action(QString::fromLatin1(action))));
        };
        EXPECT_NE(button("ActSave"), nullptr);
        if (button("ActSave"))
            QTest::mouseClick(button("ActSave"), Qt::LeftButton);
        if (QToolButton *close = button("ActClose"))
            QTest::mouseClick(close, Qt::LeftButton);
        else
            bill->Action(QStringLiteral("ActClose"))->trigger();
        return bill->modalResult();
    });
    QTest::mouseClick(ListButton(*queries, QStringLiteral(u"修改")), Qt::LeftButton);
    ASSERT_TRUE(shown);
    EXPECT_EQ(storedColumns, (QStringList{QStringLiteral("FItem"), QStringLiteral("FItemName"), QStringLiteral("FUnit"),
                                          QStringLiteral("FQty")}));
    EXPECT_EQ(storedParams, (QStringList{QStringLiteral("ItemNo"), QStringLiteral("ToDate")}));
    // The parameters in the order the text names them; the result's fields, Moduleid added.
    EXPECT_EQ(params, (QStringList{QStringLiteral("ToDate"), QStringLiteral("ItemNo")}));
    EXPECT_EQ(columns, (QStringList{QStringLiteral("FItem"), QStringLiteral("FItemName"), QStringLiteral("FUnit"),
                                    QStringLiteral("FQty"), QStringLiteral("Moduleid")}));
    EXPECT_EQ(boxes, std::vector<QString>{QStringLiteral(u"保存成功！")});
    const QString file = QDir(program.path()).filePath(QStringLiteral("ABC.XML"));
    ASSERT_TRUE(QFileInfo::exists(file));
    vk::DataSet sample;
    sample.loadFromFile(file);
    EXPECT_TRUE(sample.active());
    EXPECT_GT(sample.recordCount(), 0);
    EXPECT_NE(sample.findField(QStringLiteral("FQty")), nullptr);
}
