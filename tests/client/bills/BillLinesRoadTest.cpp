// A user adds, moves, inserts and deletes lines of a new 采购订单 opened from
// its list, with the grid's keys and the window's buttons; a picked line of a
// 采购入库 deleted while a long update's watchdog runs.
#include "ModuleFixture.h"

#include "bills/UBill.h"
#include "connection/LoginContext.h"
#include "dataset/Field.h"
#include "grid/DataGrid.h"
#include "support/ActiveWindow.h"

#include <QAction>
#include <QApplication>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <functional>

namespace {

class BillLinesRoad : public ModuleServer {
protected:
    static QToolButton *Button(TFBILL &bill, const char *action)
    {
        return qobject_cast<QToolButton *>(bill.ToolBar1->widgetForAction(bill.Action(QString::fromLatin1(action))));
    }
    // The items of the lines in grid order with their line numbers.
    static QString Lines(vk::DataSet &ds)
    {
        QStringList out;
        for (int i = 0; i < ds.recordCount(); ++i) {
            const vk::Bookmark row = ds.rowAt(i);
            out << ds.valueAt(row, ds.fieldByName(QStringLiteral("FItem")).index()).toString() + QLatin1Char(':') +
                       ds.valueAt(row, ds.fieldByName(QStringLiteral("FEntryID")).index()).toString();
        }
        return out.join(QLatin1Char(' '));
    }
    // What the user types into the new line's cells.
    static void Fill(vk::DataSet &ds, const char *item, double qty)
    {
        ds.fieldByName(QStringLiteral("FItem")).setValue(QString::fromLatin1(item));
        ds.fieldByName(QStringLiteral("FQty")).setValue(qty);
    }

    // Boxes are noted and answered (Yes to questions); the bill window, shown and active, goes to
    // the steps, which leave it.
    void OnBill(const std::function<void(TFBILL *)> &steps)
    {
        watch =
            std::make_unique<vk::ScopedModalHook>([this, steps](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
                if (r.box) {
                    boxes.push_back(r.box->text);
                    return r.box->buttons == vk::MsgButtons::YesNo ? vk::ModalResult::Yes : vk::ModalResult::Ok;
                }
                auto *bill = qobject_cast<TFBILL *>(r.form);
                if (!bill)
                    return vk::ModalResult::Cancel;
                bill->show();
                bill->activateWindow();
                EXPECT_TRUE(WaitForActiveWindow(bill));
                steps(bill);
                return bill->modalResult();
            });
    }

    std::unique_ptr<vk::ScopedModalHook> watch;
};

} // namespace

TEST_F(BillLinesRoad, LinesAddedMovedInsertedAndDeletedKeepTheirNumbers)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *orders = OpenList(main, QStringLiteral(u"Zelvo0201 采购订单;标准单据"));
    ASSERT_NE(orders, nullptr);

    QStringList seen; // the grid's lines after each step
    QSet<QString> keys;
    bool shown = false;
    OnBill([&](TFBILL *bill) {
        shown = true;
        vk::DataGrid *grid = bill->FCdss;
        vk::DataSet &ds = *grid->dataSet();
        grid->setFocus();
        EXPECT_TRUE(WaitFor([&] { return bill->FActiveGrid == grid; }));

        // Down in the empty grid starts the first line, Down on the last line the next.
        for (const char *item : {"I0010", "I0020", "I0030"}) {
            QTest::keyClick(grid, Qt::Key_Down);
            EXPECT_EQ(ds.state(), vk::DataSetState::Insert) << item;
            keys << ds.fieldByName(QStringLiteral("VKI")).asString();
            Fill(ds, item, 2);
        }
        QTest::mouseClick(Button(*bill, "ActPrior"), Qt::LeftButton); // posts line 3, moves it up
        seen << Lines(ds) << ds.fieldByName(QStringLiteral("FItem")).asString();
        QTest::mouseClick(Button(*bill, "ActNext"), Qt::LeftButton);
        seen << Lines(ds);
        ds.first();
        QTest::mouseClick(Button(*bill, "ActInsert"), Qt::LeftButton); // a line before the first
        keys << ds.fieldByName(QStringLiteral("VKI")).asString();
        Fill(ds, "I0040", 1);
        QTest::mouseClick(Button(*bill, "ActInsert"), Qt::LeftButton); // an editing grid only posts
        seen << Lines(ds);
        ds.setRecNo(3);
        QTest::mouseClick(Button(*bill, "ActRowDel"), Qt::LeftButton);
        seen << Lines(ds);
        ds.last();
        QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier); // the grid's own delete, after its question
        seen << Lines(ds);
        bill->Action(QStringLiteral("ActClose"))->trigger();
    });
    QTest::mouseClick(ListButton(*orders, QStringLiteral(u"添加")), Qt::LeftButton);
    ASSERT_TRUE(shown);
    EXPECT_EQ(seen,
              QStringList({QStringLiteral("I0010:1 I0030:2 I0020:3"), QStringLiteral("I0030"),
                           QStringLiteral("I0010:1 I0020:2 I0030:3"), QStringLiteral("I0040:1 I0010:2 I0020:3 I0030:4"),
                           QStringLiteral("I0040:1 I0010:2 I0030:3"), QStringLiteral("I0040:1 I0010:2")}));
    // Every line got its own key from the server's pool.
    EXPECT_EQ(keys.size(), 4);
    EXPECT_FALSE(keys.contains(QString()));
}

// A line picked from a source row goes while a long update's watchdog runs: its record lock is
// released, and the watchdog, paused for the delete, goes on from a fresh stamp rather than
// counting the delete's wait against the update.
TEST_F(BillLinesRoad, DeletingAPickedLineReleasesItsLockAndPausesTheWatchdog)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *orders = OpenList(main, QStringLiteral(u"Zelvo0202 采购入库;标准单据"));
    ASSERT_NE(orders, nullptr);
    const QString source = QStringLiteral("{5A000000-0000-4000-8000-000000000001}");
    bool shown = false, running = false;
    qint64 staleStamp = 0, stampAfter = 0;
    int locksBefore = -1, locksAfter = -1;
    OnBill([&](TFBILL *bill) {
        shown = true;
        vk::DataGrid *grid = bill->FCdss;
        vk::DataSet &ds = *grid->dataSet();
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Down);
        Fill(ds, "I0010", 2);
        ds.fieldByName(QStringLiteral("FSrurceVKI")).setValue(source);
        ds.post();
        const QString key = bill->Cds1().fieldByName(QStringLiteral("VKI")).asString();
        Sql(QStringLiteral("DEMODATA"),
            QStringLiteral("INSERT INTO VKILock(VKI, LockVKI, FUserID, FModuleID, LockTime) VALUES('") + key +
                QStringLiteral("','") + source + QStringLiteral("','AD','Zelvo0202',getdate())"));
        locksBefore = d.proxy->GetVarDB(COMPANIES, QStringLiteral("select count(*) from VKILock")).toInt();
        // A long update's watchdog runs, its last step long ago.
        staleStamp = TFBILL::TickCount() - 15000;
        bill->FLongUpStamp = staleStamp;
        bill->Timer1->start();
        QTest::mouseClick(Button(*bill, "ActRowDel"), Qt::LeftButton);
        running = bill->Timer1->isActive();
        stampAfter = bill->FLongUpStamp;
        locksAfter = d.proxy->GetVarDB(COMPANIES, QStringLiteral("select count(*) from VKILock")).toInt();
        bill->Timer1->stop();
        bill->Action(QStringLiteral("ActClose"))->trigger();
    });
    QTest::mouseClick(ListButton(*orders, QStringLiteral(u"添加")), Qt::LeftButton);
    ASSERT_TRUE(shown);
    EXPECT_EQ(locksBefore, 1);
    EXPECT_EQ(locksAfter, 0);
    EXPECT_TRUE(running);
    EXPECT_GT(stampAfter, staleStamp);
}
