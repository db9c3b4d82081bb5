// The demo's 采购订单 through its widgets: an item code typed into a new line's
// item column runs the column's script, which fills the line's price and note.
#include "ModuleFixture.h"

#include "bills/UBill.h"
#include "connection/LoginContext.h"
#include "dataset/Field.h"
#include "grid/DataGrid.h"
#include "grid/GridColumns.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

namespace {

// Fixture for the script tests, with the module server set up.
class BillScriptRoad : public ModuleServer {};

// First tool button in the list's toolbar whose default action text begins with caption, or
// nullptr if there is none.
QToolButton *Button(TFChild &list, const QString &caption)
{
    for (QToolButton *b : list.ToolBar1->findChildren<QToolButton *>())
        if (b->defaultAction() && b->defaultAction()->text().startsWith(caption))
            return b;
    return nullptr;
}

} // namespace

// In the order window's grid, I0002 typed into the first line with no supplier yields the item's
// own price and a fixed note. After the supplier is set to S002, I0003 yields 77.7, the price of
// the earlier S002 order inserted below.
TEST_F(BillScriptRoad, AnItemCodeTypedIntoANewLineFillsItsPriceAndNote)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *orders = OpenList(main, QStringLiteral(u"Zelvo0201 采购订单;标准单据"));
    ASSERT_NE(orders, nullptr);
    // The item's own price, read from Item in the company database.
    const double listPrice =
        d.proxy->GetVarDB(COMPANIES, QStringLiteral("select FPrice from Item where FNumber='I0002'")).toDouble();
    // A positive price cannot be mistaken for the -1 that marks an empty field below.
    ASSERT_GT(listPrice, 0);
    // This supplier bought the item before, at a price of its own.
    Sql(QStringLiteral("DEMODATA"),
        QStringLiteral("INSERT INTO POOrder (VKI, FBillNo, FDate, FSupplier, FStatus) VALUES "
                       "('{5C1A0B7E-0000-4000-8000-000000000001}', 'LAST-1', GETDATE(), 'S002', 0)\n"
                       "INSERT INTO POOrderEntry (VKI, MASVKI, FEntryID, FItem, FQty, FPrice, FAmount) VALUES "
                       "('{5C1A0B7E-0000-4000-8000-000000000002}', '{5C1A0B7E-0000-4000-8000-000000000001}', 1, "
                       "'I0003', 1, 77.7, 77.7)"));
    // What a line showed after an item was typed; price -1 when the field was null or unassigned.
    struct Line {
        QString item, note;
        double price = -1;
    };
    Line first, second;
    bool shown = false;
    // Every modal request passes through this hook. Boxes are recorded and answered Yes when they
    // ask Yes/No, Ok otherwise. Forms that are not bill windows are cancelled. The bill window is
    // driven here and its modalResult is returned.
    vk::ScopedModalHook watch([&](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        if (r.box) {
            boxes.push_back(r.box->text);
            return r.box->buttons == vk::MsgButtons::YesNo ? vk::ModalResult::Yes : vk::ModalResult::Ok;
        }
        auto *bill = qobject_cast<TFBILL *>(r.form);
        if (!bill)
            return vk::ModalResult::Cancel;
        shown = true;
        bill->show();
        bill->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(bill));
        vk::DataGrid &grid = *bill->FCdss;
        vk::DataSet &lines = *grid.dataSet();
        // indexOfField gives -1 when the grid has no FItem column.
        const int column = grid.columns().indexOfField(QStringLiteral("FItem"));
        EXPECT_GE(column, 0);
        // The item code typed into the first line's item cell, picked and left.
        auto typeItem = [&](const QString &code, Line &seen) {
            grid.setFocus();
            grid.setCurrentCell(0, column);
            QTest::keyClick(&grid, Qt::Key_F2);
            // F2 moves focus into the cell editor, so keys go to the focused widget rather than
            // the grid.
            QWidget *editor = QApplication::focusWidget();
            EXPECT_NE(editor, &grid);
            if (editor && editor != &grid) {
                QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(editor, code);
                QTest::keyClick(editor, Qt::Key_Return); // picks the listed item
                QTest::keyClick(editor, Qt::Key_Return); // leaves the cell: stored when events run
            }
            // Waits up to 5000 ms for FItem to take the code. It does not fail on timeout; the
            // recorded values show what happened.
            WaitFor([&] { return lines.fieldByName(QStringLiteral("FItem")).asString() == code; }, 5000);
            seen.item = lines.fieldByName(QStringLiteral("FItem")).asString();
            const vk::Variant p = lines.fieldByName(QStringLiteral("FPrice")).value();
            seen.price = p.isNullOrUnassigned() ? -1 : p.toDouble();
            seen.note = lines.fieldByName(QStringLiteral("FNote")).asString();
        };
        grid.setFocus();
        // Down on the grid gives the bill its first line, and the grid must show exactly one row.
        QTest::keyClick(&grid, Qt::Key_Down); // the first line
        EXPECT_EQ(grid.model()->rowCount(), 1);
        typeItem(QStringLiteral("I0002"), first);
        // Set directly in the header, so the second item's script sees a supplier.
        bill->Cds1().fieldByName(QStringLiteral("FSupplier")).setValue(vk::Variant(QStringLiteral("S002")));
        typeItem(QStringLiteral("I0003"), second);
        bill->Action(QStringLiteral("ActClose"))->trigger();
        // The form's modalResult is what the hook hands back to the caller.
        return bill->modalResult();
    });
    QToolButton *add = Button(*orders, QStringLiteral(u"添加"));
    ASSERT_NE(add, nullptr);
    // The click opens the bill window modally, and the hook above drives it.
    QTest::mouseClick(add, Qt::LeftButton);
    ASSERT_TRUE(shown) << (boxes.empty() ? std::string() : boxes.back().toStdString());
    // Without a supplier the item's own price; with one, its last price from this supplier.
    EXPECT_EQ(first.item, QStringLiteral("I0002"));
    EXPECT_DOUBLE_EQ(first.price, listPrice);
    EXPECT_EQ(first.note, QStringLiteral(u"按合同交货"));
    EXPECT_EQ(second.item, QStringLiteral("I0003"));
    EXPECT_DOUBLE_EQ(second.price, 77.7);
}

// Typing S003 into the header's supplier lookup copies that supplier's address into FNote. Typing
// another order's number into the number editor raises one box and keeps the window's own number.
TEST_F(BillScriptRoad, AChosenSupplierFillsTheNoteAndATakenNumberIsRefused)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *orders = OpenList(main, QStringLiteral(u"Zelvo0201 采购订单;标准单据"));
    ASSERT_NE(orders, nullptr);
    const QString address =
        d.proxy->GetVarDB(COMPANIES, QStringLiteral("select FAddress from Supplier where FNumber='S003'")).toString();
    // The smallest stored number, so it belongs to another order.
    const QString taken = d.proxy->GetVarDB(COMPANIES, QStringLiteral("select min(FBillNo) from POOrder")).toString();
    ASSERT_FALSE(address.isEmpty());
    ASSERT_FALSE(taken.isEmpty());
    QString supplier, note, numberBefore, numberAfter;
    bool shown = false;
    vk::ScopedModalHook watch([&](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        if (r.box) {
            boxes.push_back(r.box->text);
            // Every box here is answered Ok.
            return vk::ModalResult::Ok;
        }
        auto *bill = qobject_cast<TFBILL *>(r.form);
        if (!bill)
            return vk::ModalResult::Cancel;
        shown = true;
        bill->show();
        bill->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(bill));
        vk::DataSet &h = bill->Cds1();
        // The supplier typed into the header's lookup and picked from its list.
        auto *combo = bill->findChild<QLineEdit *>(QStringLiteral("TE4"));
        EXPECT_NE(combo, nullptr);
        if (combo) {
            combo->setFocus();
            QTest::keyClick(combo, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(combo, QStringLiteral("S003"));
            QTest::keyClick(combo, Qt::Key_Return);
            // Waits up to 5000 ms for the lookup to store the picked supplier.
            WaitFor([&] { return h.fieldByName(QStringLiteral("FSupplier")).asString() == QLatin1String("S003"); },
                    5000);
        }
        supplier = h.fieldByName(QStringLiteral("FSupplier")).asString();
        note = h.fieldByName(QStringLiteral("FNote")).asString();
        // Another order's number typed over this one's.
        numberBefore = h.fieldByName(QStringLiteral("FBillNo")).asString();
        auto *number = bill->findChild<QLineEdit *>(QStringLiteral("TE2"));
        EXPECT_NE(number, nullptr);
        if (number) {
            number->setFocus();
            QTest::keyClick(number, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(number, taken);
            QTest::keyClick(number, Qt::Key_Return);
            // Waits for the refusal box rather than for a field value.
            WaitFor([&] { return !boxes.empty(); }, 5000);
        }
        numberAfter = h.fieldByName(QStringLiteral("FBillNo")).asString();
        bill->Action(QStringLiteral("ActClose"))->trigger();
        return bill->modalResult();
    });
    QToolButton *add = Button(*orders, QStringLiteral(u"添加"));
    ASSERT_NE(add, nullptr);
    QTest::mouseClick(add, Qt::LeftButton);
    ASSERT_TRUE(shown);
    EXPECT_EQ(supplier, QStringLiteral("S003"));
    EXPECT_EQ(note, address);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.front(), QStringLiteral(u"本参数重复不可使用！"));
    EXPECT_FALSE(numberBefore.isEmpty());
    // The refused number did not stay: FBillNo is what it was before typing.
    EXPECT_EQ(numberAfter, numberBefore);
}
