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
#include <QTest>
#include <QToolBar>
#include <QToolButton>

namespace {

class BillScriptRoad : public ModuleServer {};

QToolButton *Button(TFChild &list, const QString &caption)
{
    for (QToolButton *b : list.ToolBar1->findChildren<QToolButton *>())
        if (b->defaultAction() && b->defaultAction()->text().startsWith(caption))
            return b;
    return nullptr;
}

} // namespace

TEST_F(BillScriptRoad, AnItemCodeTypedIntoANewLineFillsItsPriceAndNote)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *orders = OpenList(main, QStringLiteral(u"Zelvo0201 采购订单;标准单据"));
    ASSERT_NE(orders, nullptr);
    const double listPrice =
        d.proxy->GetVarDB(COMPANIES, QStringLiteral("select FPrice from Item where FNumber='I0002'")).toDouble();
    ASSERT_GT(listPrice, 0);
    bool shown = false;
    QString item, note;
    double price = -1;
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
        grid.setFocus();
        QTest::keyClick(&grid, Qt::Key_Down); // the first line
        const int column = grid.columns().indexOfField(QStringLiteral("FItem"));
        EXPECT_GE(column, 0);
        EXPECT_EQ(grid.model()->rowCount(), 1);
        grid.setCurrentCell(0, column);
        QTest::keyClick(&grid, Qt::Key_I); // opens the cell's editor with the key
        QWidget *editor = QApplication::focusWidget();
        EXPECT_NE(editor, &grid);
        if (editor && editor != &grid) {
            QTest::keyClicks(editor, QStringLiteral("0002"));
            QTest::keyClick(editor, Qt::Key_Return); // picks the listed item
            QTest::keyClick(editor, Qt::Key_Return); // leaves the cell: the grid stores it when events run
        }
        vk::DataSet &stored = *grid.dataSet();
        WaitFor([&] { return !stored.fieldByName(QStringLiteral("FItem")).asString().isEmpty(); }, 5000);
        vk::DataSet &lines = *grid.dataSet();
        item = lines.fieldByName(QStringLiteral("FItem")).asString();
        const vk::Variant p = lines.fieldByName(QStringLiteral("FPrice")).value();
        price = p.isNullOrUnassigned() ? -1 : p.toDouble();
        note = lines.fieldByName(QStringLiteral("FNote")).asString();
        bill->Action(QStringLiteral("ActClose"))->trigger();
        return bill->modalResult();
    });
    QToolButton *add = Button(*orders, QStringLiteral(u"添加"));
    ASSERT_NE(add, nullptr);
    QTest::mouseClick(add, Qt::LeftButton);
    ASSERT_TRUE(shown) << (boxes.empty() ? std::string() : boxes.back().toStdString());
    EXPECT_EQ(item, QStringLiteral("I0002"));
    EXPECT_DOUBLE_EQ(price, listPrice);
    EXPECT_EQ(note, QStringLiteral(u"按合同交货"));
}
