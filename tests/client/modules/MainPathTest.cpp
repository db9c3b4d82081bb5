// The main window's main road, as a user takes it: the menus and the module
// bar with their pictures, a module opened from the bar, the list closed with
// Esc, and Esc again for the exit question.
#include "ModuleFixture.h"

#include "shell/PumpMessages.h"
#include "shell/UMessage.h"
#include "grid/DataGrid.h"
#include "support/ActiveWindow.h"

#include <QApplication>
#include <QMenuBar>
#include <QTest>
#include <QToolButton>

TEST_F(ModuleServer, MainRoadFromTheBarToTheExitQuestion)
{
    Desktop d = NewDesktop();
    TFMain window(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    window.show();
    window.activateWindow();
    ASSERT_TRUE(WaitForActiveWindow(&window));
    ASSERT_TRUE(WaitFor([&] { return window.MessageThreadObject() && window.Message()->isVisible(); }));

    // Menus and bar show, with pictures.
    EXPECT_FALSE(window.ActClose->icon().isNull());
    EXPECT_FALSE(window.mxOutlookBarPro1->MyJobButton()->icon().isNull());
    QToolButton *items = BarButton(*window.mxOutlookBarPro1, QStringLiteral("Zelvo0102"));
    ASSERT_NE(items, nullptr);
    EXPECT_FALSE(items->icon().isNull());
    EXPECT_EQ(window.mxOutlookBarPro1->Header(1)->height(), 22); // 10 - (-12)

    // A click on the bar opens the list.
    QTest::mouseClick(items, Qt::LeftButton);
    TFChild *list = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        QMdiSubWindow *sub = window.MdiArea->activeSubWindow();
        list = sub ? qobject_cast<TFChild *>(sub->widget()) : nullptr;
        return list && list->Cds1.active();
    }));
    // Its windows carry the program's icon, not the toolkit's.
    EXPECT_EQ(window.MdiArea->activeSubWindow()->windowIcon().cacheKey(), window.windowIcon().cacheKey());

    // Loading a packet runs no other window's messages.
    std::vector<bool> pumping;
    list->Cds1.afterScroll = [&](vk::DataSet &) { pumping.push_back(CanPumpMessages()); };
    list->RequeryList();
    ASSERT_TRUE(WaitFor([&] { return !pumping.empty(); }));
    EXPECT_EQ(std::count(pumping.begin(), pumping.end(), true), 0);
    list->Cds1.afterScroll = {};
    EXPECT_TRUE(CanPumpMessages());

    // Esc in the list closes it, frame and all.
    const QPointer<TFChild> gone(list);
    list->DBGridEh1->setFocus();
    QTest::keyClick(list->DBGridEh1, Qt::Key_Escape);
    ASSERT_TRUE(WaitFor([&] { return !gone; }));
    ASSERT_TRUE(WaitFor([&] { return window.MdiArea->subWindowList().size() == 1; }));
    EXPECT_EQ(window.MdiArea->subWindowList().front()->widget(), static_cast<QWidget *>(window.Message()));
    EXPECT_FALSE(window.ShutDown());

    // Esc once more: the exit question, answered Yes.
    boxes.clear();
    window.Message()->setFocus();
    QTest::keyClick(window.Message(), Qt::Key_Escape);
    ASSERT_TRUE(WaitFor([&] { return window.ShutDown(); }));
    EXPECT_EQ(boxes, std::vector<QString>{QStringLiteral(u"是否退出系统Y/N?")});
}
