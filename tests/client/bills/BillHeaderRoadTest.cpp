// The header of a 采购订单 opened from its list: a changed bill shows its
// lookups by name as a new one does (and names its editors by their captions), and a refused post of the header (运行MRP
// on a new bill without a supplier) leaves what the user typed in place, so
// the next try passes once the supplier is there. A lost server date leaves the new bill's date
// empty rather than wrong.
#include "BillRoadFixture.h"

#include "dataset/Field.h"
#include "grid/DataGrid.h"
#include "grid/editors/ChoiceEditors.h"
#include "support/AccessibleWalk.h"
#include "support/ActiveWindow.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QLineEdit>
#include <QTest>

#include <algorithm>

namespace {

const QString Orders = QStringLiteral(u"Zelvo0201 采购订单;标准单据");

class BillHeaderRoad : public BillRoad {
protected:
    static QString Var(TKQW &proxy, const QString &sql) { return proxy.GetVarDB(COMPANIES, sql).toString(); }
    static QWidget *Editor(TFBILL &bill, const QString &field)
    {
        for (auto *e : bill.findChildren<QWidget *>())
            if (auto *data = dynamic_cast<vk::DataEditor *>(e); data && data->fieldName() == field)
                return e;
        return nullptr;
    }
    static QString Shown(QWidget *e)
    {
        if (auto *line = qobject_cast<QLineEdit *>(e))
            return line->text();
        if (auto *box = qobject_cast<QAbstractSpinBox *>(e))
            return box->text();
        return QStringLiteral("(none)");
    }
};

} // namespace

TEST_F(BillHeaderRoad, AChangedBillShowsItsLookupsByName)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *orders = OpenList(main, Orders);
    ASSERT_NE(orders, nullptr);
    const QString key = orders->Cds1.fieldByName(QStringLiteral("VKI")).asString();
    Sql("DEMODATA", QStringLiteral("UPDATE POOrder SET FSupplier = 'S001', FDept = 'D01', FEmp = 'E09' WHERE VKI = '") +
                        key + QLatin1Char('\''));
    const std::pair<QString, QString> lookups[] = {
        {QStringLiteral("FSupplier"),
         Var(*d.proxy, QStringLiteral("select FName from Supplier where FNumber = 'S001'"))},
        {QStringLiteral("FDept"), Var(*d.proxy, QStringLiteral("select FName from Dept where FNumber = 'D01'"))},
        {QStringLiteral("FEmp"), Var(*d.proxy, QStringLiteral("select FName from Emp where FNumber = 'E09'"))},
    };
    QStringList shown, accessible;
    onBill = [&](TFBILL &bill) {
        EXPECT_EQ(bill.windowTitle(), QStringLiteral(u"修改"));
        for (const auto &[field, name] : lookups) {
            shown << Shown(Editor(bill, field));
            // Its caption names it for who cannot see the label.
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(Editor(bill, field));
            accessible << (iface ? iface->text(QAccessible::Name) : QString());
        }
        QTest::mouseClick(BillButton(bill, "ActClose"), Qt::LeftButton);
    };
    QTest::mouseClick(ListButton(*orders, QStringLiteral(u"修改")), Qt::LeftButton);
    ASSERT_EQ(shownBills.size(), 1u);
    QStringList names;
    for (const auto &[field, name] : lookups) {
        ASSERT_FALSE(name.isEmpty()) << field.toStdString();
        names << name;
    }
    EXPECT_EQ(shown, names);
    EXPECT_EQ(accessible, (QStringList{QStringLiteral(u"供应商"), QStringLiteral(u"部门"), QStringLiteral(u"业务员")}));
}

TEST_F(BillHeaderRoad, ARefusedPostLeavesTheHeaderAsTyped)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *orders = OpenList(main, Orders);
    ASSERT_NE(orders, nullptr);
    QString billNo, date, key, refusal;
    QString billNoAfter, dateAfter, posted;
    onBill = [&](TFBILL &bill) {
        bill.show();
        bill.activateWindow();
        EXPECT_TRUE(WaitForActiveWindow(&bill));
        EXPECT_EQ(bill.windowTitle(), QStringLiteral(u"添加"));
        QWidget *number = Editor(bill, QStringLiteral("FBillNo"));
        QWidget *day = Editor(bill, QStringLiteral("FDate"));
        billNo = Shown(number);
        date = Shown(day);
        key = bill.Cds1().fieldByName(QStringLiteral("VKI")).asString();

        // 运行MRP without a supplier: the post is refused and told.
        QAction *pull = bill.Action(QStringLiteral("ActMRP2"));
        ASSERT_TRUE(pull->isVisible());
        QTest::mouseClick(qobject_cast<QToolButton *>(bill.ToolBar1->widgetForAction(pull)), Qt::LeftButton);
        refusal = boxes.empty() ? QString() : boxes.back();
        billNoAfter = Shown(number);
        dateAfter = Shown(day);

        // The supplier picked, the next try passes on what stood there.
        auto *supplier = static_cast<vk::DbLookupCombo *>(Editor(bill, QStringLiteral("FSupplier")));
        ASSERT_NE(supplier, nullptr);
        supplier->setFocus();
        QTest::keyClicks(supplier, QStringLiteral("S025"));
        QTest::keyClick(supplier, Qt::Key_Return);
        QTest::keyClick(supplier, Qt::Key_Return);
        boxes.clear();
        QTest::mouseClick(qobject_cast<QToolButton *>(bill.ToolBar1->widgetForAction(pull)), Qt::LeftButton);
        EXPECT_TRUE(boxes.empty()) << boxes.front().toStdString();
        posted = bill.Cds1().fieldByName(QStringLiteral("FBillNo")).asString() + QLatin1Char('|') +
                 bill.Cds1().fieldByName(QStringLiteral("FSupplier")).asString();
        bill.Action(QStringLiteral("ActClose"))->trigger();
    };
    QTest::mouseClick(ListButton(*orders, QStringLiteral(u"添加")), Qt::LeftButton);
    ASSERT_EQ(shownBills.size(), 1u);
    EXPECT_TRUE(refusal.contains(QStringLiteral(u"供应商")) && refusal.contains(QStringLiteral(u"不可以为空值")))
        << refusal.toStdString();
    ASSERT_FALSE(billNo.isEmpty());
    ASSERT_FALSE(date.isEmpty());
    EXPECT_EQ(billNoAfter, billNo);
    EXPECT_EQ(dateAfter, date);
    EXPECT_EQ(posted, billNo + QStringLiteral("|S025"));
}

// Walking down from a bill window as an assistive tool does: every editor of the header, and a
// line's cell editors opened by a click and F2, are met, each known by its caption. An order opened
// by 修改, a receipt (with its source kind's drop-down) by 添加.
TEST_F(BillHeaderRoad, EveryEditorOfTheBillIsInTheTreeByItsCaption)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    const struct {
        QString list, button;
        QStringList cells; // opened on the first line
    } cases[] = {
        {Orders, QStringLiteral(u"修改"), {QStringLiteral(u"物料"), QStringLiteral(u"数量")}},
        {QStringLiteral(u"Zelvo0202 采购入库;标准单据"), QStringLiteral(u"添加"), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.list.toStdString());
        TFChild *list = OpenList(main, c.list);
        ASSERT_NE(list, nullptr);
        QStringList wrong, cells;
        int editors = 0;
        onBill = [&](TFBILL &bill) {
            bill.show();
            // The main window may take the activation back once: ask until it stays.
            EXPECT_TRUE(WaitFor([&] {
                bill.activateWindow();
                return WaitForActiveWindow(&bill, 100);
            }));
            wrong << vk::test::UnnamedEditors(&bill, &editors);
            vk::DataGrid &grid = *bill.FCdss;
            for (const QString &title : c.cells) {
                int column = 0;
                while (column < grid.model()->columnCount() &&
                       vk::test::BareCaption(grid.model()->headerData(column, Qt::Horizontal).toString()) != title)
                    ++column;
                const QModelIndex cell = grid.model()->index(0, column);
                static_cast<QAbstractItemView &>(grid).scrollTo(cell);
                QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(cell).center());
                QTest::keyClick(&grid, Qt::Key_F2);
                QWidget *editor = QApplication::focusWidget();
                // Its column's title, the required field's mark aside.
                cells << (editor && editor != &grid ? vk::test::BareCaption(vk::test::AccessibleCaption(
                                                          vk::test::AccessibleTree(&bill).objects.value(editor)))
                                                    : QStringLiteral("(no editor)"));
                wrong << vk::test::UnnamedEditors(&bill);
                QTest::keyClick(editor, Qt::Key_Escape);
            }
            QTest::mouseClick(BillButton(bill, "ActClose"), Qt::LeftButton);
        };
        shownBills.clear();
        QTest::mouseClick(ListButton(*list, c.button), Qt::LeftButton);
        ASSERT_EQ(shownBills.size(), 1u);
        EXPECT_GE(editors, 6);
        EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(cells, c.cells);
    }
}

// A new order's 日期 ("Today()"): a lost server answer is asked again; when none comes the date
// stays empty (not 1899-12-30), the user is told once, and 保存 refuses the empty required date.
TEST_F(BillHeaderRoad, TheTodayDefaultAsksAgainWhenAnAnswerIsLost)
{
    // A server whose next `lost` date answers come back empty, as when a reply is lost.
    struct LosingDates : TKQW {
        int lost = 0;
        double GetServerDate() override { return lost > 0 && lost-- > 0 ? 0 : TKQW::GetServerDate(); }
    };
    const QString untold = QStringLiteral(u"取不到服务器日期，日期默认值没有填写。");
    const QString orderCount = QStringLiteral("SELECT COUNT(*) FROM POOrder");
    for (const int lost : {1, 3}) {
        SCOPED_TRACE("lost " + std::to_string(lost));
        auto *losing = new LosingDates;
        Desktop d = NewDesktop(losing);
        const double today = losing->GetServerDate();
        ASSERT_GT(today, 0);
        TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
        main.show();
        TFChild *orders = OpenList(main, Orders);
        ASSERT_NE(orders, nullptr);
        const QString before = Var(*d.proxy, orderCount);
        boxes.clear();
        shownBills.clear();
        vk::Variant date;
        QString shown;
        std::vector<QString> told, refused;
        onBill = [&](TFBILL &bill) {
            bill.show();
            bill.activateWindow();
            EXPECT_TRUE(WaitForActiveWindow(&bill));
            date = bill.Cds1().fieldByName(QStringLiteral("FDate")).value();
            shown = Shown(Editor(bill, QStringLiteral("FDate")));
            told = boxes;
            // The supplier picked, so only the date can stand in the way of 保存.
            auto *supplier = static_cast<vk::DbLookupCombo *>(Editor(bill, QStringLiteral("FSupplier")));
            ASSERT_NE(supplier, nullptr);
            supplier->setFocus();
            QTest::keyClicks(supplier, QStringLiteral("S025"));
            QTest::keyClick(supplier, Qt::Key_Tab);
            boxes.clear();
            if (lost == 3)
                QTest::mouseClick(BillButton(bill, "ActSave"), Qt::LeftButton);
            refused = boxes;
            answer = vk::ModalResult::No;
            QTest::mouseClick(BillButton(bill, "ActClose"), Qt::LeftButton);
        };
        losing->lost = lost;
        QTest::mouseClick(ListButton(*orders, QStringLiteral(u"添加")), Qt::LeftButton);
        answer = vk::ModalResult::Yes;
        ASSERT_EQ(shownBills.size(), 1u);
        if (lost < 3) {
            EXPECT_EQ(date.isNullOrUnassigned() ? 0.0 : date.toOleDate(), today);
            EXPECT_FALSE(shown.trimmed().isEmpty());
            EXPECT_EQ(std::count(told.begin(), told.end(), untold), 0);
        } else {
            EXPECT_TRUE(date.isNullOrUnassigned()) << date.toString().toStdString();
            EXPECT_EQ(std::count(told.begin(), told.end(), untold), 1);
            ASSERT_EQ(refused.size(), 1u);
            EXPECT_TRUE(refused.front().contains(QStringLiteral(u"日期")) &&
                        refused.front().contains(QStringLiteral(u"不可以为空值")))
                << refused.front().toStdString();
        }
        EXPECT_FALSE(shown.contains(QStringLiteral("1899"))) << shown.toStdString();
        EXPECT_EQ(Var(*d.proxy, orderCount), before);
    }
}
