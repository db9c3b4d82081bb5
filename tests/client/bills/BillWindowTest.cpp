// The bill window opened from the standard-bill list of the demo's 采购订单:
// new, modify under a record lock, browse, and the lock's release at close.
#include "ModuleFixture.h"

#include "bills/UBill.h"
#include "connection/LoginContext.h"
#include "dataset/Field.h"
#include "grid/DataGrid.h"
#include "grid/GridColumns.h"
#include "grid/editors/TextEditors.h"

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

namespace {

class BillWindow : public ModuleServer {
protected:
    // What the window showed when it came up, read by the hook.
    struct Seen {
        bool shown = false;
        QString mode, billNo, user, date;
        int lines = -1, columns = 0;
        bool saveEnabled = false, insertState = false;
        int locks = -1;
    };

    // Answers the bill window by reading it and pressing "退出"; boxes as the shell fixture does.
    void WatchBill(TKQW *proxy)
    {
        watch = std::make_unique<vk::ScopedModalHook>([this, proxy](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
            if (r.box) {
                boxes.push_back(r.box->text);
                return r.box->buttons == vk::MsgButtons::YesNo ? vk::ModalResult::Yes : vk::ModalResult::Ok;
            }
            auto *bill = qobject_cast<TFBILL *>(r.form);
            if (!bill)
                return vk::ModalResult::Cancel;
            seen.shown = true;
            seen.mode = bill->windowTitle();
            if (auto *e = bill->findChild<QLineEdit *>(QStringLiteral("TE2")))
                seen.billNo = e->text();
            if (auto *e = bill->findChild<QLineEdit *>(QStringLiteral("TE8")))
                seen.user = e->text();
            seen.lines = bill->FCdss->dataSet() ? bill->FCdss->dataSet()->recordCount() : -1;
            seen.columns = bill->FCdss->columns().count();
            seen.saveEnabled = bill->Action(QStringLiteral("ActSave"))->isEnabled();
            seen.insertState = bill->Cds1().state() == vk::DataSetState::Insert;
            seen.locks = proxy->GetVarDB(COMPANIES, QStringLiteral("select count(*) from VKILock")).toInt();
            // The user leaves by "退出" (an unsaved new bill: the question is answered Yes).
            bill->Action(QStringLiteral("ActClose"))->trigger();
            return bill->modalResult();
        });
    }

    QToolButton *Button(TFChild &list, const QString &caption)
    {
        for (QToolButton *b : list.ToolBar1->findChildren<QToolButton *>())
            if (b->defaultAction() && b->defaultAction()->text().startsWith(caption))
                return b;
        return nullptr;
    }

    Seen seen;
    std::unique_ptr<vk::ScopedModalHook> watch;
};

} // namespace

TEST_F(BillWindow, NewBillOpensFromItsButtonWithTheDefinitionsDefaults)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *orders = OpenList(main, QStringLiteral(u"Zelvo0201 采购订单;标准单据"));
    ASSERT_NE(orders, nullptr);
    WatchBill(d.proxy);
    QToolButton *add = Button(*orders, QStringLiteral(u"添加"));
    ASSERT_NE(add, nullptr);
    QTest::mouseClick(add, Qt::LeftButton);
    ASSERT_TRUE(seen.shown) << (boxes.empty() ? std::string() : boxes.back().toStdString());
    EXPECT_EQ(seen.mode, QStringLiteral(u"添加"));
    EXPECT_TRUE(seen.insertState);
    EXPECT_FALSE(seen.billNo.isEmpty());
    EXPECT_EQ(seen.user, UserName);
    EXPECT_EQ(seen.lines, 0);
    EXPECT_GE(seen.columns, 5);
    EXPECT_TRUE(seen.saveEnabled);
    EXPECT_EQ(seen.locks, 0); // a new bill takes no record lock
}

TEST_F(BillWindow, ModifyLocksTheBillUntilCloseAndAnotherUsersLockOffersBrowsing)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *orders = OpenList(main, QStringLiteral(u"Zelvo0201 采购订单;标准单据"));
    ASSERT_NE(orders, nullptr);
    ASSERT_GT(orders->Cds1.recordCount(), 0);
    const QString key = orders->Cds1.fieldByName(QStringLiteral("VKI")).asString();
    const int lines = d.proxy->GetVarDB(COMPANIES, QStringLiteral("select count(*) from POOrderEntry where MASVKI='") +
                                                       key + QStringLiteral("'")).toInt();
    WatchBill(d.proxy);

    QTest::mouseClick(Button(*orders, QStringLiteral(u"修改")), Qt::LeftButton);
    ASSERT_TRUE(seen.shown) << (boxes.empty() ? std::string() : boxes.back().toStdString());
    EXPECT_EQ(seen.mode, QStringLiteral(u"修改"));
    EXPECT_EQ(seen.lines, lines);
    EXPECT_EQ(seen.locks, 1); // the user's own lock while the window is open
    EXPECT_EQ(d.proxy->GetVarDB(COMPANIES, QStringLiteral("select count(*) from VKILock")).toInt(), 0);

    // Another user holds the bill: the question, then the window in "浏览".
    Sql(QStringLiteral("DEMODATA"),
        QStringLiteral("INSERT INTO VKILock(VKI, LockVKI, FUserID, FModuleID, LockTime) VALUES('") + key +
            QStringLiteral("','") + key + QStringLiteral("','U01','Zelvo0201',getdate())"));
    seen = {};
    boxes.clear();
    QTest::mouseDClick(orders->DBGridEh1->viewport(), Qt::LeftButton, {},
                       orders->DBGridEh1->visualRect(orders->DBGridEh1->model()->index(0, 1)).center());
    ASSERT_TRUE(seen.shown);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.front(), QStringLiteral(u"本单据被 U01 锁定不能 修改!\r是否进入浏览模式？"));
    EXPECT_EQ(seen.mode, QStringLiteral(u"浏览"));
    EXPECT_FALSE(seen.saveEnabled);
    // Closing a browsed bill leaves the other user's lock alone.
    EXPECT_EQ(d.proxy->GetVarDB(COMPANIES, QStringLiteral("select count(*) from VKILock")).toInt(), 1);
}
