// Users, groups and rights administered while the company works: names and
// passwords typed any way, two administrators on one group or one user's
// rights, and a right or a user taken away while that user is logged in.
#include "ShellFixture.h"

#include "connection/LoginContext.h"
#include "connection/Urilologin.h"
#include "protocol/SqlQuote.h"
#include "shell/GroupUserStore.h"
#include "shell/UGuRight.h"
#include "shell/UMain.h"
#include "shell/UNewUser.h"
#include "shell/UUserOption.h"
#include "shell/Ugroupuser.h"

#include <QAction>
#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include <deque>

namespace {

// Types as a user does: ASCII by keys, anything else committed by the input method.
void Type(QWidget *w, const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClicks(w, QString(c));
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(QString(c));
            QApplication::sendEvent(w, &commit);
        }
    }
}

void Press(QWidget *form, const char *button)
{
    auto *b = form->findChild<QPushButton *>(QString::fromLatin1(button));
    ASSERT_NE(b, nullptr) << button;
    QTest::mouseClick(b, Qt::LeftButton);
}

void ShowTab(TFgroupuser *window, int page)
{
    QTabBar *tabs = window->pgc1->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(page).center());
}

// Ticks or clears a right by its name in the rights window's grid, by keys.
void Tick(TFguright &rights, const QString &name, bool chosen)
{
    for (int r = 0; r < rights.dbg1->rowCount(); ++r)
        if (rights.dbg1->item(r, 1)->text() == name) {
            if ((rights.dbg1->item(r, 0)->checkState() == Qt::Checked) != chosen) {
                ClickCell(rights.dbg1, r, 1);
                QTest::keyClick(rights.dbg1, Qt::Key_Left);
                QTest::keyClick(rights.dbg1, Qt::Key_Space);
            }
            return;
        }
    ADD_FAILURE() << "no right " << name.toStdString();
}

void ClickModule(TFguright &rights, const QString &moduleId)
{
    for (QTreeWidgetItemIterator it(rights.dxDBTreeView1); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toString() == moduleId) {
            rights.dxDBTreeView1->scrollToItem(*it);
            QTest::mouseClick(rights.dxDBTreeView1->viewport(), Qt::LeftButton, {},
                              rights.dxDBTreeView1->visualItemRect(*it).center());
            return;
        }
    ADD_FAILURE() << "no module " << moduleId.toStdString();
}

void Pick(QListWidget *list, const QString &startsWith)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text().startsWith(startsWith)) {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(i)).center());
            return;
        }
    ADD_FAILURE() << "no item " << startsWith.toStdString();
}

// In the memberships window: the item moved from the others to the current list, then 保存.
void AddAndSave(QWidget *form, const QString &startsWith)
{
    Pick(form->findChild<QListWidget *>("lst2"), startsWith);
    Press(form, "btn3");
    Press(form, "Acsave");
}

} // namespace

class AdminInUse : public ShellServer {
protected:
    void SetUp() override
    {
        ShellServer::SetUp();
        admin = NewDesktop();
        hook.reset();
        // Each modal window takes the next driver; boxes are answered Yes/OK.
        answers = std::make_unique<vk::ScopedModalHook>([this](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
            if (r.box) {
                boxes.push_back(r.box->text);
                return r.box->buttons == vk::MsgButtons::YesNo ? vk::ModalResult::Yes : vk::ModalResult::Ok;
            }
            if (drivers.empty())
                return vk::ModalResult::Cancel;
            auto drive = std::move(drivers.front());
            drivers.pop_front();
            r.form->show();
            drive(r.form);
            r.form->hide();
            return vk::ModalResult::Cancel;
        });
    }
    void TearDown() override
    {
        second.reset();
        adminMain.reset();
        answers.reset();
        admin = Desktop{};
        other = Desktop{};
        ShellServer::TearDown();
    }

    // Two administrators: the first in his main window's menu, the second at
    // another desktop.
    void OpenTwoAdministrators()
    {
        adminMain = std::make_unique<TFMain>(QStringLiteral("A"), ShellLink{admin.proxy, admin.tcp.get()});
        first = OpenFromMenu(*adminMain);
        other = NewDesktop();
        second = std::make_unique<TFgroupuser>(other.proxy);
        second->show();
    }
    // The administrator's window, opened from the main window's menu.
    TFgroupuser *OpenFromMenu(TFMain &main)
    {
        main.show();
        ClickMenuItem(main.menuBar(), QStringLiteral(u"系统"), main.ActRight);
        TFgroupuser *window = nullptr;
        WaitFor([&] { return (window = main.findChild<TFgroupuser *>()) != nullptr; }, 3000);
        return window;
    }
    QString Value(const QString &sql) { return admin.proxy->GetVarDB(COMPANIES, sql).toString(); }
    int Count(const QString &sql) { return admin.proxy->GetVarDB(COMPANIES, sql).toInt(); }
    bool Holds(const QString &user, const QString &module, const QString &right)
    {
        vk::Variant msgs;
        return NewProxy(*admin.tcp)->CheckRight(user, module, right, msgs); // a fresh login's check
    }
    // The login window's check of an id and password as typed; the globals are kept.
    bool LogsIn(const QString &id, const QString &password)
    {
        const QString user = VkUser, name = UserName, app = AppName;
        TFrilologin w(admin.proxy, server->Address());
        w.ComputerName = QStringLiteral("PC-ADMIN");
        w.ExecutableName = QStringLiteral("/opt/zelvo/Zelvo");
        w.Prepare();
        const bool ok = w.CheckLogin(id, password);
        VkUser = user;
        UserName = name;
        AppName = app;
        return ok;
    }

    Desktop admin;
    std::unique_ptr<TFMain> adminMain;
    TFgroupuser *first = nullptr;
    Desktop other;
    std::unique_ptr<TFgroupuser> second;
    std::deque<std::function<void(QWidget *)>> drivers;
    std::unique_ptr<vk::ScopedModalHook> answers;
};

// 新建 on each tab with ids and names typed as they come; fields are left by Tab
// and by a click on the next one; then what the tables hold and who logs in.
TEST_F(AdminInUse, NamesAndPasswordsAreStoredAsTypedAndNeverChangeTheStatement)
{
    TFMain main(QStringLiteral("A"), ShellLink{admin.proxy, admin.tcp.get()});
    TFgroupuser *window = OpenFromMenu(main);
    ASSERT_NE(window, nullptr);
    const QString longName(60, QChar(0x957F));
    struct Case {
        bool group;
        QString id, name, password, box, storedId, storedName; // storedId empty: nothing new is stored
    };
    const Case cases[] = {
        {false, " U20 ", QStringLiteral(u" 张 三 "), QStringLiteral(u" 密码 abc12345 "), QStringLiteral(u"新建成功！"),
         "U20", QStringLiteral(u"张 三")},
        {false, "U'21", "O'Brien 50% [x]", "a'b c 12345", QStringLiteral(u"新建成功！"), "U'21", "O'Brien 50% [x]"},
        {false, QStringLiteral(u"张三"), QStringLiteral(u"中文编号"), "pass12345", QStringLiteral(u"新建成功！"),
         QStringLiteral(u"张三"), QStringLiteral(u"中文编号")},
        {false, "u01", "case", "pass12345", QStringLiteral(u"新建失败用户ＩＤ已存在！"), "", ""},
        {false, "U22", "  ", "pass12345", QStringLiteral(u"请输入用户名！"), "", ""},
        {false, "   ", "x", "pass12345", QStringLiteral(u"请输入用户ＩＤ！"), "", ""},
        {false, "U23", longName, "pass12345", QStringLiteral(u"新建失败！"), "", ""},
        {false, "U234567890123456789012", "long id", "pass12345", QStringLiteral(u"新建失败！"), "", ""},
        {true, " G'8 ", QStringLiteral(u" 采购[1]% "), "", QStringLiteral(u"新建成功！"), "G'8",
         QStringLiteral(u"采购[1]%")},
        {true, "g01", "case", "", QStringLiteral(u"新建失败组ＩＤ已存在！"), "", ""},
        {true, "G9", "", "", QStringLiteral(u"请输入组名！"), "", ""},
        {true, "G9", longName, "", QStringLiteral(u"新建失败！"), "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        const QString table = c.group ? "sysgroup" : "sysuser";
        const int before = Count("select count(*) from " + table);
        ShowTab(window, c.group ? 1 : 0);
        boxes.clear();
        drivers.push_back([&](QWidget *form) {
            auto *id = form->findChild<QLineEdit *>("edt_id");
            auto *name = form->findChild<QLineEdit *>("edt_name");
            QTest::mouseClick(id, Qt::LeftButton);
            Type(id, c.id);
            QTest::keyClick(id, Qt::Key_Tab);
            ASSERT_EQ(form->focusWidget(), name);
            Type(name, c.name);
            if (!c.group) {
                auto *psw = form->findChild<QLineEdit *>("edt_psw");
                auto *psw2 = form->findChild<QLineEdit *>("edt_psw2");
                QTest::mouseClick(psw, Qt::LeftButton);
                Type(psw, c.password);
                QTest::keyClick(psw, Qt::Key_Tab);
                Type(psw2, c.password);
            }
            Press(form, "Acsave");
        });
        ClickAction(window, window->Acnew);
        EXPECT_TRUE(drivers.empty());
        EXPECT_EQ(boxes, std::vector<QString>{c.box});
        EXPECT_EQ(Count("select count(*) from " + table), before + (c.storedId.isEmpty() ? 0 : 1));
        if (c.storedId.isEmpty())
            continue;
        const QString idColumn = c.group ? "sysgroup_id_s" : "user_id_s";
        const QString nameColumn = c.group ? "sysgroup_name_s" : "user_name_s";
        const QString where = " from " + table + " where " + idColumn + "=" + QuotedSql(c.storedId);
        EXPECT_EQ(Value("select " + idColumn + where), c.storedId);
        EXPECT_EQ(Value("select " + nameColumn + where), c.storedName);
        QTableWidget *grid = c.group ? window->dbg2 : window->dbg1;
        EXPECT_GE(rowOf(grid, c.storedId), 0) << "the list shows the new row";
    }
    EXPECT_NE(Value("select user_name_s from sysuser where user_id_s='U01'"), "case");

    // Exactly the typed password (blanks around it aside) and nothing else.
    const struct {
        QString id, password;
        bool in;
    } logins[] = {
        {"U20", QStringLiteral(u"密码 abc12345"), true},
        {"U20", QStringLiteral(u" 密码 abc12345 "), true},
        {"U20", QStringLiteral(u"密码abc12345"), false},
        {"U20", QStringLiteral(u"密码 ABC12345"), false},
        {"u20", QStringLiteral(u"密码 abc12345"), true},
        {"U'21", "a'b c 12345", true},
        {"U'21", "a'bc 12345", false},
        {QStringLiteral(u"张三"), "pass12345", true},
        {"U22", "pass12345", false},
    };
    for (const auto &l : logins)
        EXPECT_EQ(LogsIn(l.id, l.password), l.in) << l.id.toStdString() << " / " << l.password.toStdString();
}

// One administrator deletes a group while another has it open: what the
// second then saves must not give anyone rights through the deleted group.
TEST_F(AdminInUse, GroupDeletedWhileAnotherAdministratorEditsItGrantsNothing)
{
    Tgroupuser store(*admin.proxy, COMPANIES, DBNAME);
    ASSERT_TRUE(store.InsertGroup("G7", "seven", ""));
    ASSERT_TRUE(store.InsertGroup("G6", "six", ""));
    ASSERT_TRUE(store.SaveGroupMembers("G7", {"U01:x"}));
    OpenTwoAdministrators();
    ASSERT_NE(first, nullptr);

    auto deleteGroup = [&](const QString &id) {
        ShowTab(first, 1);
        ClickCell(first->dbg2, rowOf(first->dbg2, id), 1);
        ClickAction(first, first->Acenabled);
        EXPECT_EQ(boxes.back(), QStringLiteral(u"删除成功！"));
    };
    // The second's window does this in the small window it opens; the save is refused.
    auto refused = [&](QAction *action, std::function<void(QWidget *)> drive) {
        drivers.push_back(std::move(drive));
        ClickAction(second.get(), action);
        EXPECT_EQ(boxes.back(), QStringLiteral(u"保存失败！"));
    };
    // The second adds AD to G7's members while G7 is deleted.
    ShowTab(second.get(), 1);
    ClickCell(second->dbg2, rowOf(second->dbg2, "G7"), 1);
    refused(second->Acoption, [&](QWidget *form) {
        deleteGroup("G7");
        AddAndSave(form, "AD:");
    });
    // Then grants 添加 to it from the row still on the screen.
    refused(second->Acright, [&](QWidget *form) {
        auto &rights = *qobject_cast<TFguright *>(form);
        ClickModule(rights, FixtureModule);
        Tick(rights, QStringLiteral(u"添加"), true);
        Press(form, "Acsave");
    });
    // And renames it from that row.
    refused(second->Acmod, [&](QWidget *form) {
        auto *name = form->findChild<QLineEdit *>("edt_name");
        QTest::mouseClick(name, Qt::LeftButton);
        name->selectAll();
        Type(name, "renamed");
        Press(form, "Acsave");
    });
    // U01 joins G6 while G6 is deleted.
    ShowTab(second.get(), 0);
    ClickCell(second->dbg1, rowOf(second->dbg1, "U01"), 1);
    refused(second->Acoption, [&](QWidget *form) {
        deleteGroup("G6");
        AddAndSave(form, "G6:");
    });
    EXPECT_TRUE(drivers.empty());

    EXPECT_EQ(Count("select count(*) from sysgroup where sysgroup_id_s in ('G6','G7')"), 0);
    EXPECT_EQ(Count("select count(*) from sysgu where sysgroup_id_s in ('G6','G7')"), 0);
    EXPECT_EQ(Count("select count(*) from groupright where sysgroup_id_s in ('G6','G7')"), 0);
    EXPECT_FALSE(Holds("U01", FixtureModule, QStringLiteral(u"添加")));
    EXPECT_FALSE(Holds("AD", FixtureModule, QStringLiteral(u"添加")));
    // U01's other memberships are as they were.
    EXPECT_GT(Count("select count(*) from sysgu where user_id_s='U01'"), 0);
}

// Two administrators tick different rights of one user on one module, or add
// different members to one group, each in a window opened before the other
// saved: both changes hold.
TEST_F(AdminInUse, TwoAdministratorsGrantingOneUserKeepBothGrants)
{
    OpenTwoAdministrators();
    ASSERT_NE(first, nullptr);
    ClickCell(first->dbg1, rowOf(first->dbg1, "U01"), 1);
    ClickCell(second->dbg1, rowOf(second->dbg1, "U01"), 1);

    // The second opens U01's rights; meanwhile the first opens them too, changes
    // one right and saves; then the second changes his and saves.
    auto bothChange = [&](const QString &firstRight, bool firstChosen, const QString &secondRight, bool secondChosen) {
        drivers.push_back([&](QWidget *form) {
            auto &rights = *qobject_cast<TFguright *>(form);
            ClickModule(rights, FixtureModule);
            drivers.push_back([&](QWidget *inner) {
                auto &theirs = *qobject_cast<TFguright *>(inner);
                ClickModule(theirs, FixtureModule);
                Tick(theirs, firstRight, firstChosen);
                Press(inner, "Acsave");
            });
            ClickAction(first, first->Acright);
            Tick(rights, secondRight, secondChosen);
            Press(form, "Acsave");
        });
        ClickAction(second.get(), second->Acright);
    };
    bothChange(QStringLiteral(u"浏览"), true, QStringLiteral(u"添加"), true);
    EXPECT_TRUE(drivers.empty());
    EXPECT_EQ(boxes, (std::vector<QString>{QStringLiteral(u"保存成功！"), QStringLiteral(u"保存成功！")}));
    EXPECT_TRUE(Holds("U01", FixtureModule, QStringLiteral(u"浏览")));
    EXPECT_TRUE(Holds("U01", FixtureModule, QStringLiteral(u"添加")));
    EXPECT_FALSE(Holds("U01", FixtureModule, QStringLiteral(u"修改")));

    // Both take 浏览 away again at once: it is gone, once, and 添加 stays.
    bothChange(QStringLiteral(u"浏览"), false, QStringLiteral(u"浏览"), false);
    EXPECT_FALSE(Holds("U01", FixtureModule, QStringLiteral(u"浏览")));
    EXPECT_TRUE(Holds("U01", FixtureModule, QStringLiteral(u"添加")));
    EXPECT_EQ(Count("select count(*) from userright where userright_userid_s='U01' and module_Newid='" +
                    ModuleGuidOf(FixtureModule) + "'"),
              1);
    // Both add a different member to one group: both are members.
    Tgroupuser store(*admin.proxy, COMPANIES, DBNAME);
    ASSERT_TRUE(store.InsertGroup("G5", "five", ""));
    for (TFgroupuser *w : {first, second.get()}) {
        ShowTab(w, 1);
        ClickCell(w->dbg2, rowOf(w->dbg2, "G5"), 1);
    }
    drivers.push_back([&](QWidget *form) {
        drivers.push_back([&](QWidget *inner) { AddAndSave(inner, "AD:"); });
        ClickAction(first, first->Acoption);
        AddAndSave(form, "U01:");
    });
    ClickAction(second.get(), second->Acoption);
    EXPECT_EQ(boxes.back(), QStringLiteral(u"保存成功！"));
    EXPECT_EQ(store.GroupMemberLists("G5").first.size(), 2);
}

// A right taken from a user who has the window open refuses his next use of
// it and writes nothing, unless he used it already in this login (the checks
// are remembered until the next login); a user disabled while logged in
// cannot log in again.
TEST_F(AdminInUse, RightTakenOrUserDisabledWhileTheUserWorks)
{
    Tgroupuser store(*admin.proxy, COMPANIES, DBNAME);
    ASSERT_TRUE(store.InsertUser("U30", "worker", "", "work12345"));
    for (const QString &right :
         {QStringLiteral(u"浏览"), QStringLiteral(u"添加"), QStringLiteral(u"删除"), QStringLiteral(u"修改")})
        Grant("U30", "RILO0101", right);
    ASSERT_TRUE(LogsIn("U30", "work12345"));

    VkUser = QStringLiteral("U30");
    Desktop worker = NewDesktop();
    TFMain main(QStringLiteral("A"), ShellLink{worker.proxy, worker.tcp.get()});
    TFgroupuser *window = OpenFromMenu(main);
    ASSERT_NE(window, nullptr);
    // 修改 is used once before it is taken away: its check is remembered for this login.
    int edits = 0;
    const auto countEdit = [&](QWidget *) { ++edits; };
    ClickCell(window->dbg1, rowOf(window->dbg1, "U01"), 1);
    drivers.push_back(countEdit);
    ClickAction(window, window->Acmod);
    VkUser = QStringLiteral("AD");
    // The administrator keeps only 浏览 for U30 on the administration module.
    std::vector<RightChoice> rights = store.UserRightList("U30", "RILO0101");
    for (RightChoice &r : rights)
        r.chosen = r.name == QStringLiteral(u"浏览");
    ASSERT_TRUE(store.SaveUserRights("U30", "RILO0101", rights));

    VkUser = QStringLiteral("U30");
    const int users = Count("select count(*) from sysuser");
    ClickAction(window, window->Acnew);
    EXPECT_EQ(boxes.back(), QStringLiteral(u"你没有模块 RILO0101 的 添加权限!"));
    ClickCell(window->dbg1, rowOf(window->dbg1, "U01"), 1);
    ClickAction(window, window->Acenabled);
    EXPECT_EQ(boxes.back(), QStringLiteral(u"你没有模块 RILO0101 的 删除权限!"));
    drivers.push_back(countEdit);
    ClickAction(window, window->Acmod);
    EXPECT_EQ(edits, 2) << "a right already checked holds until the next login";
    {
        Desktop again = NewDesktop(); // the next login is refused it
        TFgroupuser fresh(again.proxy);
        fresh.show();
        ClickCell(fresh.dbg1, rowOf(fresh.dbg1, "U01"), 1);
        ClickAction(&fresh, fresh.Acmod);
        EXPECT_EQ(boxes.back(), QStringLiteral(u"你没有模块 RILO0101 的 修改权限!"));
        EXPECT_EQ(edits, 2);
    }
    drivers.clear();
    EXPECT_EQ(Count("select count(*) from sysuser"), users);
    EXPECT_EQ(Count("select count(*) from sysuser where user_id_s='U01' and user_enable_bl=1"), 0);
    VkUser = QStringLiteral("AD");

    // Disabled from the administrator's window: the next login is refused.
    TFgroupuser adminWindow(admin.proxy);
    adminWindow.show();
    ClickCell(adminWindow.dbg1, rowOf(adminWindow.dbg1, "U30"), 1);
    ClickAction(&adminWindow, adminWindow.Acenabled);
    EXPECT_EQ(Count("select count(*) from sysuser where user_id_s='U30' and user_enable_bl=1"), 1);
    boxes.clear();
    EXPECT_FALSE(LogsIn("U30", "work12345"));
    EXPECT_EQ(boxes, std::vector<QString>{QStringLiteral(u"用户已被禁用！")});
}

// Ids holding ":" as the memberships window lists them ("id:name"): the member
// or group saved is the one picked, not the one named by the id's first part.
TEST_F(AdminInUse, MembershipOfAnIdHoldingAColonIsTheOnePicked)
{
    Tgroupuser store(*admin.proxy, COMPANIES, DBNAME);
    for (const QString &id : {QStringLiteral("X"), QStringLiteral("X:1")})
        ASSERT_TRUE(store.InsertUser(id, "colon", "", "pass12345"));
    for (const QString &id : {QStringLiteral("G"), QStringLiteral("G:1"), QStringLiteral("G4")})
        ASSERT_TRUE(store.InsertGroup(id, "colon", ""));
    adminMain = std::make_unique<TFMain>(QStringLiteral("A"), ShellLink{admin.proxy, admin.tcp.get()});
    TFgroupuser *window = OpenFromMenu(*adminMain);
    ASSERT_NE(window, nullptr);
    const auto members = [&](const QString &where) { return Count("select count(*) from sysgu where " + where); };

    ShowTab(window, 1);
    ClickCell(window->dbg2, rowOf(window->dbg2, "G4"), 1);
    drivers.push_back([&](QWidget *form) { AddAndSave(form, "X:1:"); });
    ClickAction(window, window->Acoption);
    EXPECT_EQ(members("sysgroup_id_s='G4' and user_id_s='X:1'"), 1);
    EXPECT_EQ(members("sysgroup_id_s='G4' and user_id_s='X'"), 0) << "X is not made a member";

    ShowTab(window, 0);
    ClickCell(window->dbg1, rowOf(window->dbg1, "U01"), 1);
    drivers.push_back([&](QWidget *form) { AddAndSave(form, "G:1:"); });
    ClickAction(window, window->Acoption);
    EXPECT_EQ(members("user_id_s='U01' and sysgroup_id_s='G:1'"), 1);
    EXPECT_EQ(members("user_id_s='U01' and sysgroup_id_s='G'"), 0) << "U01 does not join G";
    // And out again by 删除->.
    drivers.push_back([&](QWidget *form) {
        Pick(form->findChild<QListWidget *>("lst1"), "G:1:");
        Press(form, "btn4");
        Press(form, "Acsave");
    });
    ClickAction(window, window->Acoption);
    EXPECT_TRUE(drivers.empty());
    EXPECT_EQ(members("user_id_s='U01' and sysgroup_id_s like 'G:%'"), 0);
    EXPECT_EQ(boxes, std::vector<QString>(3, QStringLiteral(u"保存成功！")));
}

// A call's plain value ends at the next ";;": a user whose id holds ";;" or ends
// in ";" must not be answered with the rights of the user his id starts with.
TEST_F(AdminInUse, UserIdThatCutsTheCallHoldsNoOneElsesRights)
{
    Tgroupuser store(*admin.proxy, COMPANIES, DBNAME);
    ASSERT_TRUE(Holds("AD", "RILO0101", QStringLiteral(u"授权")));
    for (const QString &id : {QStringLiteral("AD;;x"), QStringLiteral("AD;"), QStringLiteral("AD;;ModID:x")}) {
        SCOPED_TRACE(id.toStdString());
        ASSERT_TRUE(store.InsertUser(id, "cut", "", "pass12345"));
        ASSERT_TRUE(LogsIn(id, "pass12345"));
        for (const QString &right : {QStringLiteral(u"浏览"), QStringLiteral(u"授权"), QStringLiteral(u"密码重置")})
            EXPECT_FALSE(Holds(id, "RILO0101", right)) << right.toStdString();
    }
    // An id with one ";" inside travels whole and holds its own rights.
    ASSERT_TRUE(store.InsertUser("U;31", "semicolon", "", "pass12345"));
    Grant("U;31", "RILO0101", QStringLiteral(u"浏览"));
    EXPECT_TRUE(Holds("U;31", "RILO0101", QStringLiteral(u"浏览")));
    EXPECT_FALSE(Holds("U;31", "RILO0101", QStringLiteral(u"授权")));
}
