// The users-and-groups windows driven as an administrator would: refused
// rights do nothing, the reset boxes mask what is typed, the small windows
// report only what the server took.
#include "ShellFixture.h"

#include "connection/LoginContext.h"
#include "protocol/PasswordHash.h"
#include "shell/UGuRight.h"
#include "shell/UNewUser.h"
#include "shell/UUserOption.h"
#include "shell/UMain.h"
#include "shell/Ugroupuser.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>

// The first half runs as U01, who holds no right on the administration module, and the second half
// runs as the administrator. The modal hook answers every box and dialog, so no window blocks the
// run.
TEST_F(ShellServer, AdministrationWindowsActOnlyWithRightsAndMaskPasswords)
{
    Desktop d = NewDesktop();
    // forms counts every modal that is not a message box. masked records, for each input dialog,
    // whether it echoed as a password. typed holds the texts fed to the input dialogs, in order.
    int forms = 0;
    std::vector<bool> masked;
    QStringList typed;
    // Message boxes are kept in boxes and answered Yes when they offer Yes/No, Ok otherwise. Input
    // dialogs take the next entry of typed and are accepted. Any other form is cancelled.
    vk::ScopedModalHook answers([&](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        if (r.box) {
            boxes.push_back(r.box->text);
            return r.box->buttons == vk::MsgButtons::YesNo ? vk::ModalResult::Yes : vk::ModalResult::Ok;
        }
        ++forms;
        if (auto *input = qobject_cast<QInputDialog *>(r.form)) {
            masked.push_back(input->textEchoMode() == QLineEdit::Password);
            // Each input dialog uses up one entry, so a reset that asks twice needs two entries in
            // typed.
            input->setTextValue(typed.takeFirst());
            return vk::ModalResult::Ok;
        }
        return vk::ModalResult::Cancel;
    });

    {
        // VkUser is set before the window is built, so its right checks run as U01. It is set back
        // to AD before the scope ends.
        VkUser = QStringLiteral("U01"); // no right on the administration module
        TFgroupuser window(d.proxy);
        // Both actions are refused before any form opens, so forms stays 0 and boxes holds exactly
        // the two refusals, in trigger order.
        window.Acnew->trigger(); // nothing opens, and the refusal says so
        window.Actpsw->trigger();
        EXPECT_EQ(forms, 0);
        EXPECT_EQ(boxes, (std::vector<QString>{QStringLiteral(u"你没有模块 RILO0101 的 添加权限!"),
                                               QStringLiteral(u"你没有模块 RILO0101 的 密码重置权限!")}));
        VkUser = QStringLiteral("AD");
    }
    // This desktop is built after VkUser is back to AD, so its proxy acts as the administrator.
    Desktop admin = NewDesktop(); // the demo's administrator holds the module's rights
    TFgroupuser window(admin.proxy);
    ASSERT_GE(rowOf(window.dbg1, "AD"), 0);
    EXPECT_EQ(window.dbg1->columnCount(), 4); // no password column

    // A reset of one's own password is refused before any input dialog opens; masked later holds
    // only the two entries from the U01 reset.
    window.dbg1->setCurrentCell(rowOf(window.dbg1, "AD"), 0);
    window.Actpsw->trigger();
    EXPECT_EQ(boxes.back(), QStringLiteral(u"不能为自己重置！"));

    window.dbg1->setCurrentCell(rowOf(window.dbg1, "U01"), 0);
    // The password and its confirmation. Both dialogs must be in password echo mode, which masked
    // checks.
    typed = {"reset1234", "reset1234"};
    window.Actpsw->trigger();
    EXPECT_EQ(boxes.back(), QStringLiteral(u"U01 密码重置成功！"));
    EXPECT_EQ(masked, (std::vector<bool>{true, true}));
    // A row comes back only if the stored hash for U01 matches PasswordLiteral of the new
    // password.
    EXPECT_FALSE(
        admin.proxy
            ->GetVarDB(COMPANIES, "select user_name_s from sysuser where user_id_s='U01' and user_password_s=" +
                                      PasswordLiteral("U01", "reset1234"))
            .toString()
            .isEmpty());
    // Differing entries stop the reset with the mismatch box.
    typed = {"reset1234", "other1234"};
    window.Actpsw->trigger();
    EXPECT_EQ(boxes.back(), QStringLiteral(u"两次密码不同！"));

    Tgroupuser store(*admin.proxy, COMPANIES, DBNAME);
    // TFnewuser works on the store directly, so AcsaveExecute is driven without showing the form.
    TFnewuser newUser(store, CaptionNew);
    newUser.edt_id->setText("U01");
    newUser.edt_name->setText("x");
    newUser.edt_psw->setText("abcd1234");
    // The trailing space makes the confirmation differ, so the save stops at the mismatch box
    // before the id is looked at.
    newUser.edt_psw2->setText("abcd1234 "); // compared untrimmed
    newUser.AcsaveExecute();
    EXPECT_EQ(boxes.back(), QStringLiteral(u"两次密码输入不一致！"));
    // With matching passwords the save reaches the insert, which is refused because U01 already
    // exists in the demo.
    newUser.edt_psw2->setText("abcd1234");
    newUser.AcsaveExecute();
    EXPECT_EQ(boxes.back(), QStringLiteral(u"新建失败用户ＩＤ已存在！"));

    // Rights of a user, saved from the rights window.
    TFguright rights(store, false, "U01", QStringLiteral(u"演示用户"));
    // ShowModule fills dbg1 with the module's three rights: column 0 holds the choice and column 1
    // the right's name.
    rights.ShowModule(FixtureModule);
    ASSERT_EQ(rights.dbg1->rowCount(), 3);
    // Only row 0 is chosen. The server is then asked about that row's name, read back from column
    // 1.
    rights.SetChosen(0, true);
    rights.AcsaveExecute();
    EXPECT_EQ(boxes.back(), QStringLiteral(u"保存成功！"));
    vk::Variant msgs;
    TKQW *check = NewProxy(*admin.tcp);
    EXPECT_TRUE(check->CheckRight("U01", FixtureModule, rights.dbg1->item(0, 1)->text(), msgs));

    // Memberships moved between the lists, then saved.
    ASSERT_TRUE(store.InsertGroup("G5", "five", ""));
    // lst1 lists the groups U01 has joined and lst2 the free ones, as the counts after btn3Click
    // show.
    TFuserOption option(store, false, "U01");
    // joinedBefore is read before the move, so the expected list keeps the memberships the demo
    // already gives U01.
    const QStringList joinedBefore = store.UserGroupLists("U01").first; // the demo's memberships stay
    const int joined = option.lst1->count();
    const int free = option.lst2->count();
    const auto g5 = option.lst2->findItems("G5:five", Qt::MatchExactly);
    ASSERT_EQ(g5.size(), 1);
    // btn3Click moves the current lst2 item into lst1: one more joined group, one fewer free
    // group.
    option.lst2->setCurrentItem(g5.first());
    option.btn3Click();
    EXPECT_EQ(option.lst1->count(), joined + 1);
    EXPECT_EQ(option.lst2->count(), free - 1);
    option.AcsaveExecute();
    EXPECT_EQ(boxes.back(), QStringLiteral(u"保存成功！"));
    QStringList expected = joinedBefore;
    expected << "G5:five";
    QStringList actual = store.UserGroupLists("U01").first;
    // Both lists are sorted, so only the set of memberships is compared, not its order.
    expected.sort();
    actual.sort();
    EXPECT_EQ(actual, expected);
}

// "系统 → 用户组" on the demo as its administrator: a group picked, a module
// right ticked in the tree's module and saved; an ordinary user is told no.
TEST_F(ShellServer, GroupRightIsGrantedThroughTheMenuTreeAndGrid)
{
    hook.reset();
    // driveRights is empty until it is set below. Until then the hook cancels a rights form like
    // any other form.
    std::function<void(TFguright &)> driveRights;
    vk::ScopedModalHook answers([&](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        if (r.box) {
            boxes.push_back(r.box->text);
            return vk::ModalResult::Ok;
        }
        // The rights form is shown while it is driven, so mouse and key events reach visible
        // widgets. It is then hidden and accepted.
        if (auto *rights = qobject_cast<TFguright *>(r.form); rights && driveRights) {
            rights->show();
            driveRights(*rights);
            rights->hide();
            return vk::ModalResult::Ok;
        }
        return vk::ModalResult::Cancel;
    });

    // As U01 the menu action is refused with a box, and no TFgroupuser child is created.
    VkUser = QStringLiteral("U01");
    {
        Desktop u = NewDesktop();
        TFMain main(QStringLiteral("A"), ShellLink{u.proxy, u.tcp.get()});
        main.show();
        ClickMenuItem(main.menuBar(), QStringLiteral(u"系统"), main.ActRight);
        // WaitFor polls for up to 3000 ms, because the box may arrive after ClickMenuItem returns.
        EXPECT_TRUE(WaitFor([this] { return !boxes.empty(); }, 3000));
        EXPECT_EQ(boxes, std::vector<QString>{QStringLiteral(u"你没有权限进入 RILO0101 用户组")});
        EXPECT_EQ(main.findChild<TFgroupuser *>(), nullptr);
    }
    VkUser = QStringLiteral("AD");
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral("A"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    ClickMenuItem(main.menuBar(), QStringLiteral(u"系统"), main.ActRight);
    TFgroupuser *window = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (window = main.findChild<TFgroupuser *>()) != nullptr; }, 3000));

    // The groups tab, the demo's purchase group.
    QTabBar *tabs = window->pgc1->tabBar();
    // Clicking the centre of tab 1 selects the groups tab. The Acenabled caption shows whether the
    // switch took effect.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    ASSERT_EQ(window->Acenabled->text(), QStringLiteral(u"删除"));
    const int g01 = rowOf(window->dbg2, "G01");
    ASSERT_GE(g01, 0);
    // Clicking G01's row makes it the current group, which the rights form then shows in Luserid.
    ClickCell(window->dbg2, g01, 1);

    // 销售订单 is not the group's yet; "浏览" is ticked in its rights and saved.
    const QString saleOrder = QStringLiteral("Zelvo0301");
    bool shown = false;
    // This runs inside the modal hook while the rights form is open. An ASSERT failing here only
    // leaves the lambda, so shown tells the caller whether it ran to the end.
    driveRights = [&](TFguright &rights) {
        EXPECT_EQ(rights.Luserid->text(), QStringLiteral("G01"));
        QTreeWidgetItem *module = nullptr;
        // The module's id is held in column 0 under Qt::UserRole. The loop keeps the last match.
        for (QTreeWidgetItemIterator it(rights.dxDBTreeView1); *it; ++it)
            if ((*it)->data(0, Qt::UserRole).toString() == saleOrder)
                module = *it;
        ASSERT_NE(module, nullptr) << "the module tree lacks " << saleOrder.toStdString();
        ASSERT_NE(module->parent(), nullptr); // under its menu group
        // Scrolling first keeps visualItemRect inside the viewport, so the click lands on the
        // item.
        rights.dxDBTreeView1->scrollToItem(module);
        QTest::mouseClick(rights.dxDBTreeView1->viewport(), Qt::LeftButton, {},
                          rights.dxDBTreeView1->visualItemRect(module).center());
        int browse = -1;
        for (int r = 0; r < rights.dbg1->rowCount(); ++r)
            if (rights.dbg1->item(r, 1)->text() == QStringLiteral(u"浏览"))
                browse = r;
        ASSERT_GE(browse, 0);
        EXPECT_EQ(rights.dbg1->item(browse, 0)->checkState(), Qt::Unchecked);
        // The click lands in column 1, Left moves to the check column 0, and Space toggles its
        // state from unchecked to checked.
        ClickCell(rights.dbg1, browse, 1);
        QTest::keyClick(rights.dbg1, Qt::Key_Left);
        QTest::keyClick(rights.dbg1, Qt::Key_Space);
        EXPECT_EQ(rights.dbg1->item(browse, 0)->checkState(), Qt::Checked);
        // The save button is found by its object name.
        QTest::mouseClick(rights.findChild<QPushButton *>(QStringLiteral("Acsave")), Qt::LeftButton);
        shown = true;
    };
    // Acright opens the rights form modally, and the hook hands it to driveRights.
    ClickAction(window, window->Acright);
    ASSERT_TRUE(shown);
    EXPECT_EQ(boxes.back(), QStringLiteral(u"保存成功！"));
    // A count of 1 means exactly one groupright row for G01, this module and right id 1. The
    // module is matched through module_Newid in the DEMOSYS module table.
    EXPECT_EQ(d.proxy
                  ->GetVarDB(COMPANIES, "select count(*) from groupright g inner join [DEMOSYS].dbo.module m on "
                                        "m.module_Newid = g.module_Newid where g.sysgroup_id_s = 'G01' and "
                                        "m.module_id_s = '" +
                                            saleOrder + "' and g.modright_rightid_n = 1")
                  .toInt(),
              1);
    vk::Variant msgs;
    // The server's check for U01 now answers yes for the browse right on this module.
    EXPECT_TRUE(NewProxy(*d.tcp)->CheckRight("U01", saleOrder, QStringLiteral(u"浏览"), msgs));

    // Esc closes the window, not the main window.
    window->dbg2->setFocus();
    // Esc in the grid closes only the TFgroupuser child. WaitFor gives its removal up to 3000 ms,
    // and the main window stays visible.
    QTest::keyClick(window->dbg2, Qt::Key_Escape);
    EXPECT_TRUE(WaitFor([&] { return main.findChild<TFgroupuser *>() == nullptr; }, 3000));
    EXPECT_TRUE(main.isVisible());
}
