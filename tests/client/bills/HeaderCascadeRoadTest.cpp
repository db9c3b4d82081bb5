// Header values typed as a clerk types them and left every way a clerk leaves an editor:
// 销售订单's date flows into its lines' delivery dates, 生产任务单's warehouse into its lines and on
// into its materials, once each, with the value typed; 采购订单's number refuses another order's.
// The database holds what the window shows.
#include "BillSaveFixture.h"

#include "grid/DataGrid.h"
#include "grid/GridColumns.h"
#include "grid/editors/DataEditor.h"
#include "grid/editors/DateEditors.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <algorithm>

namespace {

const QString kSalesOrder = QStringLiteral("{E2015522-40CB-ACD0-249A-45845DBE3023}"); // three lines
const QString kAsk = QStringLiteral(u"是否更新明细表！");

enum class Leave { Enter, Tab, BackTab, ClickLine, ClickSave };

const char *Name(Leave l)
{
    constexpr const char *names[] = {"Enter", "Tab", "Shift+Tab", "click on a line", "click 保存"};
    return names[static_cast<int>(l)];
}

constexpr Leave kWays[] = {Leave::Enter, Leave::Tab, Leave::BackTab, Leave::ClickLine, Leave::ClickSave};

class HeaderCascadeRoad : public BillListServer {
protected:
    // Opens the bill of the key from its list by 修改 and runs the steps while it is shown.
    void InBill(const QString &module, const QString &key, const std::function<void(TFBILL &)> &steps,
                const QString &button = QStringLiteral(u"修改"))
    {
        Desktop d = NewDesktop();
        TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
        main.show();
        TFChild *list = List(main, module);
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(key.isEmpty() || Select(*list, key)) << key.toStdString();
        int opened = 0;
        onBill = [&](TFBILL &bill) {
            ++opened;
            bill.show();
            bill.activateWindow();
            ASSERT_TRUE(WaitForActiveWindow(&bill));
            steps(bill);
            if (bill.isVisible())
                bill.Action(QStringLiteral("ActClose"))->trigger();
        };
        QTest::mouseClick(ListButton(*list, button), Qt::LeftButton);
        onBill = {};
        EXPECT_EQ(opened, 1);
    }

    static QWidget *HeaderEditor(TFBILL &bill, const char *field)
    {
        for (QWidget *w : bill.findChildren<QWidget *>())
            if (auto *e = dynamic_cast<vk::DataEditor *>(w); e && e->fieldName() == QLatin1String(field))
                return w;
        return nullptr;
    }
    static void ClickCell(vk::DataGrid &grid, int row, const char *field)
    {
        const QRect cell = grid.visualRect(grid.model()->index(row, grid.columns().indexOfField(QLatin1String(field))));
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
        QCoreApplication::processEvents();
    }
    // Leaves the editor the way given, then saves by the toolbar's button (once for a click on it).
    static void LeaveAndSave(TFBILL &bill, QWidget &editor, Leave way, const char *lineField)
    {
        switch (way) {
        case Leave::Enter: QTest::keyClick(&editor, Qt::Key_Return); break;
        case Leave::Tab: QTest::keyClick(&editor, Qt::Key_Tab); break;
        case Leave::BackTab: QTest::keyClick(&editor, Qt::Key_Backtab, Qt::ShiftModifier); break;
        case Leave::ClickLine: ClickCell(*bill.FCdss, 0, lineField); break;
        case Leave::ClickSave: break;
        }
        QCoreApplication::processEvents();
        QTest::mouseClick(SaveButton(bill), Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    // The values of a field over every row of a dataset, in row order.
    static QStringList Column(vk::DataSet &ds, const char *field)
    {
        QStringList values;
        for (int row = 1; row <= ds.recordCount(); ++row) {
            ds.setRecNo(row);
            values << ds.fieldByName(QLatin1String(field)).asString().left(10);
        }
        return values;
    }
    int Asked(std::size_t from) const { return int(std::count(boxes.begin() + from, boxes.end(), kAsk)); }
};

} // namespace

// A date typed into a stored 销售订单 and left by any key or click: the lines' delivery dates follow
// the date typed, after one question, and the order is stored as the window shows it.
TEST_F(HeaderCascadeRoad, ATypedDateFlowsIntoEveryLineOnceHoweverItIsLeft)
{
    int n = 0;
    for (Leave way : kWays) {
        SCOPED_TRACE(Name(way));
        const QString day = QStringLiteral("%1").arg(10 + ++n, 2, 10, QLatin1Char('0'));
        const QString typed = QStringLiteral("2031-06-") + day;
        const std::size_t from = boxes.size();
        QStringList shownLines, shownHeader;
        InBill(QStringLiteral(u"Zelvo0301 销售订单;标准单据"), kSalesOrder, [&](TFBILL &bill) {
            auto *date = qobject_cast<vk::DbDateTimeEdit *>(HeaderEditor(bill, "FDate"));
            ASSERT_NE(date, nullptr);
            // A click lands on the text inside the editor, as the user's pointer does.
            auto *text = date->findChild<QLineEdit *>();
            ASSERT_NE(text, nullptr);
            QTest::mouseClick(text, Qt::LeftButton);
            date->setFocus(Qt::MouseFocusReason);
            ASSERT_TRUE(WaitFor([&] { return date->hasFocus(); }));
            for (auto [section, text] : {std::pair{QDateTimeEdit::YearSection, QStringLiteral("2031")},
                                         std::pair{QDateTimeEdit::MonthSection, QStringLiteral("06")},
                                         std::pair{QDateTimeEdit::DaySection, day}}) {
                date->setSelectedSection(section);
                QTest::keyClicks(date, text);
            }
            LeaveAndSave(bill, *date, way, "FNote");
            shownLines = Column(*bill.FCdss->dataSet(), "FDeliveryDate");
            shownHeader << bill.Cds1().fieldByName(QStringLiteral("FDate")).asString().left(10)
                        << bill.Cds1().fieldByName(QStringLiteral("FBillNo")).asString();
        });
        EXPECT_NE(std::find(boxes.begin() + from, boxes.end(), QStringLiteral(u"保存成功！")), boxes.end())
            << QStringList(boxes.begin() + from, boxes.end()).join(QLatin1Char('/')).toStdString();
        EXPECT_EQ(Asked(from), 1)
            << QStringList(boxes.begin() + from, boxes.end()).join(QLatin1Char('/')).toStdString();
        EXPECT_EQ(shownLines, QStringList({typed, typed, typed}));
        EXPECT_EQ(Rows(QStringLiteral("select CONVERT(varchar(10), FDeliveryDate, 121) from SOOrderEntry where "
                                      "MASVKI='%1' order by FEntryID")
                           .arg(kSalesOrder)),
                  QStringList({typed, typed, typed}));
        EXPECT_EQ(Rows(QStringLiteral("select CONVERT(varchar(10), FDate, 121) + '|' + FBillNo from SOOrder where "
                                      "VKI='%1'")
                           .arg(kSalesOrder)),
                  QStringList{shownHeader.join(QLatin1Char('|'))});
    }
}

// A warehouse typed into a stored 生产任务单's header and left by any key or click: after one
// question every line takes the warehouse typed, and every material follows its line's.
TEST_F(HeaderCascadeRoad, ATypedWarehouseFlowsIntoTheLinesAndOnIntoTheMaterials)
{
    const QString task = NewKey();
    Sql(QStringLiteral("DEMODATA"),
        QStringLiteral("INSERT INTO PPTask (VKI, FBillNo, FDate, FStock, FStatus, FUser) VALUES ('%1', 'TSTOCK', "
                       "GETDATE(), 'W01', 0, N'系统管理员')\n"
                       "INSERT INTO PPTaskEntry (VKI, MASVKI, FEntryID, FItem, FQty, FStock) VALUES (NEWID(), '%1', 1, "
                       "'I0010', 10, 'W01')\n"
                       "INSERT INTO PPTaskEntry (VKI, MASVKI, FEntryID, FItem, FQty, FStock) VALUES (NEWID(), '%1', 2, "
                       "'I0011', 4, 'W01')\n"
                       "INSERT INTO PPTaskMaterial (VKI, MASVKI, FEntryID, FItem, FQty, FStock) VALUES (NEWID(), "
                       "'%1', 1, 'I0001', 20, 'W01')\n"
                       "INSERT INTO PPTaskMaterial (VKI, MASVKI, FEntryID, FItem, FQty, FStock) VALUES (NEWID(), "
                       "'%1', 2, 'I0002', 8, 'W01')\n")
            .arg(task));
    int n = 0;
    for (Leave way : kWays) {
        SCOPED_TRACE(Name(way));
        const QString typed = ++n % 2 ? QStringLiteral("W03") : QStringLiteral("W02");
        const std::size_t from = boxes.size();
        QStringList shown;
        InBill(QStringLiteral(u"Zelvo0602 生产任务单;标准单据"), task, [&](TFBILL &bill) {
            auto *stock = qobject_cast<QLineEdit *>(HeaderEditor(bill, "FStock"));
            ASSERT_NE(stock, nullptr);
            QTest::mouseClick(stock, Qt::LeftButton);
            stock->setFocus(Qt::MouseFocusReason);
            ASSERT_TRUE(WaitFor([&] { return stock->hasFocus(); }));
            stock->selectAll();
            QTest::keyClicks(stock, typed);
            LeaveAndSave(bill, *stock, way, "FQty");
            shown << bill.Cds1().fieldByName(QStringLiteral("FStock")).asString()
                  << Column(*bill.FCdss->dataSet(), "FStock") << Column(*bill.FCdss2->dataSet(), "FStock");
        });
        EXPECT_NE(std::find(boxes.begin() + from, boxes.end(), QStringLiteral(u"保存成功！")), boxes.end())
            << QStringList(boxes.begin() + from, boxes.end()).join(QLatin1Char('/')).toStdString();
        EXPECT_EQ(Asked(from), 1);
        const QStringList all(5, typed);
        EXPECT_EQ(shown, all);
        QStringList stored = Rows(QStringLiteral("select FStock from PPTask where VKI='%1'").arg(task));
        for (const char *table : {"PPTaskEntry", "PPTaskMaterial"})
            stored << Rows(QStringLiteral("select FStock from %1 where MASVKI='%2' order by FEntryID")
                               .arg(QLatin1String(table), task));
        EXPECT_EQ(stored, all);
    }
}

// Another order's number typed into a new 采购订单 and left by any key or click: refused once, the
// order keeps the number it opened with, and it is stored under that number, as its window shows.
TEST_F(HeaderCascadeRoad, ATakenNumberIsRefusedHoweverItIsLeft)
{
    const QStringList taken = Rows(QStringLiteral("select min(FBillNo) from POOrder"));
    ASSERT_EQ(taken.size(), 1);
    for (Leave way : kWays) {
        SCOPED_TRACE(Name(way));
        const std::size_t from = boxes.size();
        QString opened, shown, key;
        InBill(
            QStringLiteral(u"Zelvo0201 采购订单;标准单据"), QString(),
            [&](TFBILL &bill) {
                bill.Cds1().fieldByName(QStringLiteral("FSupplier")).setValue(vk::Variant(QStringLiteral("S001")));
                AddLine(bill, 1, QStringLiteral("I0001"), 2, 3.5);
                auto *number = qobject_cast<QLineEdit *>(HeaderEditor(bill, "FBillNo"));
                ASSERT_NE(number, nullptr);
                opened = number->text();
                QTest::mouseClick(number, Qt::LeftButton);
                number->setFocus(Qt::MouseFocusReason);
                ASSERT_TRUE(WaitFor([&] { return number->hasFocus(); }));
                number->selectAll();
                QTest::keyClicks(number, taken[0]);
                LeaveAndSave(bill, *number, way, "FQty");
                shown = number->text();
                key = bill.Cds1().fieldByName(QStringLiteral("VKI")).asString();
            },
            QStringLiteral(u"添加"));
        const std::vector<QString> said(boxes.begin() + from, boxes.end());
        EXPECT_EQ(std::count(said.begin(), said.end(), QStringLiteral(u"本参数重复不可使用！")), 1);
        EXPECT_NE(std::find(said.begin(), said.end(), QStringLiteral(u"保存成功！")), said.end())
            << QStringList(said.begin(), said.end()).join(QLatin1Char('/')).toStdString();
        EXPECT_FALSE(opened.isEmpty());
        EXPECT_EQ(shown, opened);
        EXPECT_EQ(Rows(QStringLiteral("select FBillNo from POOrder where VKI='%1'").arg(key)), QStringList{opened});
        EXPECT_EQ(Rows(QStringLiteral("select count(*) from POOrder where FBillNo='%1'").arg(taken[0])),
                  QStringList{QStringLiteral("1")});
    }
}
