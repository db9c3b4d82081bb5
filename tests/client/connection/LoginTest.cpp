// The login window against the demo account: the account list, the remembered
// choice, the check with its messages, and the login-context text.
#include "LoginFixture.h"

#include "connection/UPasswordChange.h"
#include "connection/Urilologin.h"
#include "protocol/CallText.h"
#include "protocol/SqlQuote.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

class Login : public LoginServer {
protected:
    // A prepared login window of a computer of its own.
    std::unique_ptr<TFrilologin> Window(const QString &computer, const QString &address = QString())
    {
        auto w = std::make_unique<TFrilologin>(proxy, address.isEmpty() ? server->Address() : address);
        w->ComputerName = computer;
        w->ExecutableName = "/opt/zelvo/Zelvo";
        w->Prepare();
        return w;
    }
    // Types an id and password and presses OK; true when the window closed with OK.
    bool Press(TFrilologin &w, const QString &id, const QString &password)
    {
        w.setResult(0);
        w.edt1->setText(id);
        w.edt2->setText(password);
        w.btn_OK->click();
        return w.result() == int(vk::ModalResult::Ok);
    }
    QString LoginCa(const QString &column, const QString &computer)
    {
        return proxy
            ->GetVarDB("VK", "select " + column + " from [VK].dbo.LoginCa where ComputerName=" + QuotedSql(computer))
            .toString();
    }
};

TEST_F(Login, FirstStartListsTheAccountAndRemembersTheComputer)
{
    auto w = Window("PC-FIRST");
    ASSERT_EQ(w->ComboBox1->count(), 1);
    EXPECT_EQ(w->ComboBox1->itemText(0), QStringLiteral(u"0001 演示账套"));
    EXPECT_EQ(w->ComboBox1->currentIndex(), 0);
    EXPECT_EQ(w->edt1->text(), "");
    EXPECT_EQ(LoginCa("Indexs", "PC-FIRST"), "0") << "the computer's row is made on the spot";
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Login, CheckRefusesWithTheRightMessage)
{
    auto w = Window("PC-CHECK");
    struct Case {
        QString id, password, message;
    };
    const Case cases[] = {
        {"", "x", QStringLiteral(u"请输入用户ＩＤ！")},
        {"   ", "x", QStringLiteral(u"请输入用户ＩＤ！")},
        {"AD", "  ", QStringLiteral(u"请输入用户密码！")},
        {"AD", "wrong-password1", QStringLiteral(u"用户ＩＤ与用户密码有误！请正确输入！")},
        {"NOBODY", "admin123", QStringLiteral(u"用户ＩＤ与用户密码有误！请正确输入！")},
        {"'or'1'='1", "x' or '1'='1", QStringLiteral(u"用户ＩＤ与用户密码有误！请正确输入！")},
        {DisabledUser, FixturePassword, QStringLiteral(u"用户已被禁用！")},
    };
    for (const auto &c : cases) {
        boxes.clear();
        EXPECT_FALSE(Press(*w, c.id, c.password)) << c.id.toStdString();
        ASSERT_EQ(BoxTexts(), QStringList{c.message}) << c.id.toStdString();
        EXPECT_EQ(boxes[0].caption, QStringLiteral(u"提示"));
        EXPECT_EQ(boxes[0].icon, vk::MsgIcon::Warning);
        EXPECT_EQ(w->edt2->text(), c.password.trimmed().isEmpty() || c.id.trimmed().isEmpty() ? c.password : "")
            << "a failed check empties the password";
    }
    EXPECT_TRUE(VkUser.isEmpty());
}

TEST_F(Login, UserWithoutEnabledFlagLogsIn)
{
    auto w = Window("PC-NULL");
    EXPECT_TRUE(Press(*w, NullFlagUser, FixturePassword)) << BoxTexts().join("|").toStdString();
    EXPECT_EQ(VkUser, NullFlagUser);
}

TEST_F(Login, SuccessFillsTheContextAndIsRemembered)
{
    auto w = Window("PC-OK");
    // Blanks around the id and the password are not part of them; the id's stored spelling wins.
    ASSERT_TRUE(Press(*w, " ad ", " " + account.admin.password + " ")) << BoxTexts().join("|").toStdString();
    w->PostLogin();
    EXPECT_EQ(VkUser, "AD");
    EXPECT_EQ(LoginContextText(),
              QStringLiteral(u"VkUser:AD;AcctName:演示公司;ProPsString:;UserName:系统管理员;AppName:Zelvo;Lis:;"
                             u"AccName:0001 演示账套;COMPANIES:DEMODATA;SDBNAME:0001;DBNAME:DEMOSYS;"
                             u"UseCOMPANIES:DEMODATA;"));
    EXPECT_EQ(proxy->GetLoginContext(), LoginContextText());
    EXPECT_EQ(LoginCa("UserId", "PC-OK"), "AD");
    EXPECT_EQ(LoginCa("Indexs", "PC-OK"), "0");

    // The next start on this computer preselects account and user, and the password gets the focus.
    auto again = Window("PC-OK");
    EXPECT_EQ(again->edt1->text(), "AD");
    EXPECT_EQ(again->ComboBox1->currentIndex(), 0);
}

// A proxy whose reads of the remembered choice fail, recording what it executes.
class LoginCaUnreadable : public TKQW {
public:
    vk::Variant GetVarDB(const QString &db, const QString &sql) override
    {
        if (sql.contains("LoginCa"))
            throw std::runtime_error("connection lost");
        return TKQW::GetVarDB(db, sql);
    }
    bool ExecSQLDB(const QString &db, const QString &sql) override
    {
        executed << sql;
        return TKQW::ExecSQLDB(db, sql);
    }
    QStringList executed;
};

TEST_F(Login, FailedReadOfTheRememberedChoiceMakesNoRow)
{
    auto *p = new LoginCaUnreadable;
    p->Address = server->Address();
    p->ConnectPauseMs = 0;
    p->Connect();
    p->AddRef();
    {
        TFrilologin w(p, server->Address());
        w.ComputerName = "PC-LOST";
        w.Prepare();
        EXPECT_EQ(w.ComboBox1->count(), 1);
        EXPECT_EQ(w.ComboBox1->currentIndex(), 0);
        EXPECT_EQ(w.edt1->text(), "");
        EXPECT_TRUE(p->executed.isEmpty()) << p->executed.join("|").toStdString();
    }
    p->Release();
    EXPECT_EQ(LoginCa("Indexs", "PC-LOST"), "") << "no row for the computer";
}

TEST_F(Login, RememberedIndexBeyondTheListSelectsTheFirstAccount)
{
    Window("PC-FAR");
    ASSERT_TRUE(
        proxy->ExecSQLDB("VK", "update [VK].dbo.LoginCa set Indexs=5,UserId='U01' where ComputerName='PC-FAR'"));
    auto w = Window("PC-FAR");
    EXPECT_EQ(w->ComboBox1->currentIndex(), 0);
    EXPECT_EQ(w->edt1->text(), "U01");
    EXPECT_TRUE(Press(*w, account.user.id, account.user.password)) << BoxTexts().join("|").toStdString();
}

TEST_F(Login, ApplicationNameDecidesTheDatabasesAndCompany)
{
    auto w = Window("PC-APP");
    w->ExecutableName = "/opt/zelvo/RILO";
    ASSERT_TRUE(Press(*w, "AD", account.admin.password));
    EXPECT_EQ(AppName, "RILO");
    EXPECT_EQ(UseCOMPANIES, account.systemDatabase);

    w->ExecutableName = "/opt/zelvo/Other.exe";
    ASSERT_TRUE(Press(*w, "AD", account.admin.password));
    w->PostLogin();
    EXPECT_EQ(AppName, "Other");
    EXPECT_EQ(UseCOMPANIES, account.companyDatabase);
    EXPECT_EQ(AcctName, "") << "no project row: an empty company name";
}

TEST_F(Login, ServerFilterForCnHostsIsQuoted)
{
    ASSERT_TRUE(proxy->ExecSQLDB(
        "VK", QStringLiteral(u"insert into VKREP (VKID, VKREPNAME) values (7, 'DEMOSYS')\n"
                             u"insert into VKDATA (VKID, VKDATABASE, REPID, ServerName)"
                             u" values (7, 'DEMODATA', 7, 'ERP.EXAMPLE.CN')\n"
                             u"insert into VKDATADESC (DATALGID, LGID, NDESC) values (7, 1, N'七号')")));
    auto cn = Window("PC-CN", "erp.example.cn:4848");
    ASSERT_EQ(cn->ComboBox1->count(), 1);
    EXPECT_EQ(cn->ComboBox1->itemText(0), QStringLiteral(u"0007 七号"));
    ASSERT_TRUE(Press(*cn, "AD", account.admin.password));
    EXPECT_EQ(SDBNAME, "0007");

    auto all = Window("PC-ALL");
    EXPECT_EQ(all->ComboBox1->count(), 2);

    // A quote in the host stays inside the text: no account matches, none is dropped by a broken query.
    auto odd = Window("PC-ODD", "o'x.cn:4848");
    EXPECT_EQ(odd->ComboBox1->count(), 0);
    EXPECT_TRUE(proxy->ExecSQLDB("VK", "delete from VKDATADESC where DATALGID=7\ndelete from VKDATA where VKID=7\n"
                                       "delete from VKREP where VKID=7"));
}

TEST_F(Login, WeakPasswordOffersTheChangeAndLogsInAfterIt)
{
    auto w = Window("PC-WEAK");
    // No: the window stays open.
    Answer(vk::ModalResult::No);
    EXPECT_FALSE(Press(*w, WeakUser, WeakPassword));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral(u"你录入的密码小于8位！\r是否更改?"));
    EXPECT_EQ(boxes[0].caption, QStringLiteral(u"退出"));
    EXPECT_EQ(boxes[0].buttons, vk::MsgButtons::YesNo);
    EXPECT_EQ(boxes[0].icon, vk::MsgIcon::Question);
    EXPECT_EQ(boxes[0].defaultButton, vk::ModalResult::No);

    // Yes: the change window opens for the id as typed; a new password is saved.
    boxes.clear();
    QString shownId;
    Answer(vk::ModalResult::Yes, [&](QDialog *form) {
        auto *change = qobject_cast<TFormlogin *>(form);
        EXPECT_NE(change, nullptr);
        shownId = change->Edit2->text();
        change->Edit4->setText(WeakPassword);
        change->Edit1->setText("better123");
        change->Edit3->setText("better123");
        change->btnOK->click();
        return vk::ModalResult(change->result());
    });
    EXPECT_FALSE(Press(*w, " " + WeakUser, WeakPassword));
    EXPECT_EQ(shownId, " " + WeakUser);
    EXPECT_EQ(BoxTexts(),
              (QStringList{QStringLiteral(u"你录入的密码小于8位！\r是否更改?"), QStringLiteral(u"保存成功！")}));

    Answer(vk::ModalResult::Ok);
    EXPECT_TRUE(Press(*w, WeakUser, "better123")) << BoxTexts().join("|").toStdString();
}

} // namespace
