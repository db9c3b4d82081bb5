// The module list and the query parameter dialog driven as a user drives
// them: buttons clicked, keys typed, rows double-clicked, against the
// appserver with the demo business.
#include "QueryWindowsFixture.h"

#include "connection/LoginContext.h"
#include "dataset/Field.h"
#include "forms/Form.h"
#include "forms/ModalHook.h"
#include "grid/DataGrid.h"
#include "modules/UChild.h"
#include "modules/UDialog.h"
#include "modules/UReportParams.h"
#include "shell/ModuleBar.h"
#include "shell/UMain.h"
#include "shell/UMessage.h"

#include <QAction>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

namespace {

class ListWindowPath : public QueryWindows {
protected:
    // Shows a modal form as the user sees it, lets the steps act on it and
    // answers with the result they left.
    static vk::ModalResult Drive(QDialog &form, const std::function<void()> &steps)
    {
        form.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
        steps();
        return static_cast<vk::Form &>(form).modalResult();
    }

    // Clicks the module bar's button of a module (opening its header first).
    static void ClickModule(TFMain &main, const QString &text)
    {
        for (int h = 0; h < main.mxOutlookBarPro1->HeaderCount(); ++h)
            for (QToolButton *button : main.mxOutlookBarPro1->Buttons(h))
                if (button->toolTip() == text) {
                    if (!button->isVisible())
                        QTest::mouseClick(main.mxOutlookBarPro1->Header(h), Qt::LeftButton);
                    ASSERT_TRUE(button->isVisible());
                    QTest::mouseClick(button, Qt::LeftButton);
                    return;
                }
        FAIL() << "no module bar button " << text.toStdString();
    }

    static TFChild *ActiveList(TFMain &main)
    {
        QMdiSubWindow *sub = main.MdiArea->activeSubWindow();
        return sub ? qobject_cast<TFChild *>(sub->widget()) : nullptr;
    }

    static QToolButton *ToolButton(TFChild &list, QAction *action)
    {
        return qobject_cast<QToolButton *>(list.ToolBar1->widgetForAction(action));
    }
};

} // namespace

TEST_F(ListWindowPath, AModuleOpensThroughItsConditionsShowsRowsDrillsAndCloses)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    int conditions = 0;
    vk::ScopedModalHook answers([&](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        if (r.box) {
            boxes.push_back(r.box->text);
            return vk::ModalResult::Ok;
        }
        auto *dialog = qobject_cast<TFDialog *>(r.form);
        if (!dialog)
            return vk::ModalResult::Cancel;
        ++conditions;
        return Drive(*dialog, [&] { QTest::mouseClick(dialog->Button1, Qt::LeftButton); });
    });

    ClickModule(main, QStringLiteral(u"Zelvo0102 物料;基本资料"));
    EXPECT_EQ(conditions, 1);
    TFChild *items = ActiveList(main);
    ASSERT_NE(items, nullptr);
    ASSERT_TRUE(WaitFor([&] { return items->Cds1.active(); }));
    const int all = d.proxy->GetVarDB(COMPANIES, "select count(*) from Item").toInt();
    EXPECT_EQ(items->Cds1.recordCount(), all);
    EXPECT_EQ(items->DBGridEh1->model()->rowCount(), all);
    EXPECT_TRUE(items->DBGridEh1->isEnabled());
    EXPECT_TRUE(items->Panel4->isHidden());

    // A double click on the third row works on that row.
    QAction *modify = items->findChild<QAction *>(QStringLiteral("TBA4"));
    ASSERT_NE(modify, nullptr);
    QSignalSpy modified(modify, &QAction::triggered);
    const QPoint at = items->DBGridEh1->visualRect(items->DBGridEh1->model()->index(2, 1)).center();
    QTest::mouseDClick(items->DBGridEh1->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(items->Cds1.recNo(), 3);
    EXPECT_EQ(modified.count(), 1);

    // "退出" closes the window and its frame.
    QToolButton *quit = ToolButton(*items, items->ActClose);
    ASSERT_NE(quit, nullptr);
    QTest::mouseClick(quit, Qt::LeftButton);
    EXPECT_TRUE(WaitFor([&] {
        // A closed window goes when the loop comes back to it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (QMdiSubWindow *sub : main.MdiArea->subWindowList())
            if (!qobject_cast<TFMessage *>(sub->widget()))
                return false;
        return true;
    }));
    EXPECT_TRUE(main.BeginBusy());
    main.EndBusy();
}

TEST_F(ListWindowPath, TheParameterDialogTakesTypedValuesAndItsButtons)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    const QString item = d.proxy->GetVarDB(COMPANIES, "select min(FItem) from SOOutStockEntry").toString();
    std::function<void(TFTReport &)> act;
    int asked = 0;
    QWidget *focused = nullptr;
    vk::ScopedModalHook answers([&](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        if (r.box) {
            boxes.push_back(r.box->text);
            return vk::ModalResult::Ok;
        }
        auto *dialog = qobject_cast<TFTReport *>(r.form);
        if (!dialog)
            return vk::ModalResult::Cancel;
        ++asked;
        return Drive(*dialog, [&] {
            focused = dialog->focusWidget();
            act(*dialog);
        });
    });

    // The item is typed into the field that has the input, then "确定".
    act = [&](TFTReport &dialog) {
        QTest::keyClicks(dialog.focusWidget(), item);
        QTest::mouseClick(dialog.BtnSave, Qt::LeftButton);
    };
    ClickModule(main, QStringLiteral(u"Zelvo0401 库存查询;查询分析"));
    TFChild *stock = ActiveList(main);
    ASSERT_NE(stock, nullptr);
    ASSERT_TRUE(WaitFor([&] { return stock->Cds1.active(); }));
    EXPECT_EQ(asked, 1);
    // The first parameter had the input when the dialog opened.
    const auto within = [](QWidget *w, const QString &name) {
        for (; w; w = w->parentWidget())
            if (w->objectName() == name)
                return true;
        return false;
    };
    EXPECT_TRUE(within(focused, QStringLiteral("ItemNo")));
    EXPECT_EQ(stock->Cds1.recordCount(), 1);
    EXPECT_EQ(stock->Cds1.fieldByName(QStringLiteral("FItem")).asString(), item);

    // Run again: Enter moves on to the day, "退出" runs nothing and the row stays.
    QWidget *afterEnter = nullptr;
    act = [&](TFTReport &dialog) {
        QTest::keyClick(dialog.focusWidget(), Qt::Key_Return);
        afterEnter = dialog.focusWidget();
        QTest::keyClicks(afterEnter, QStringLiteral("2000"));
        QTest::mouseClick(dialog.BtnClose, Qt::LeftButton);
    };
    QTest::mouseClick(ToolButton(*stock, stock->findChild<QAction *>(QStringLiteral("TBA2"))), Qt::LeftButton);
    EXPECT_TRUE(WaitFor([&] { return asked == 2; }));
    EXPECT_TRUE(within(afterEnter, QStringLiteral("ToDate")));
    QCoreApplication::processEvents();
    EXPECT_EQ(stock->Cds1.recordCount(), 1);

    // Esc leaves the dialog as "退出" does.
    act = [&](TFTReport &dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); };
    QTest::mouseClick(ToolButton(*stock, stock->findChild<QAction *>(QStringLiteral("TBA2"))), Qt::LeftButton);
    EXPECT_TRUE(WaitFor([&] { return asked == 3; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(stock->Cds1.recordCount(), 1);
    EXPECT_TRUE(boxes.empty()) << boxes.back().toStdString();
}
