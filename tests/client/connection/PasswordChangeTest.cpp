// The password-change window against the demo account.
#include "LoginFixture.h"

#include "connection/UPasswordChange.h"
#include "protocol/CallText.h"
#include "protocol/PasswordHash.h"
#include "protocol/SqlQuote.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <functional>
#include <utility>

namespace {

// A proxy whose update never succeeds, for the failure message.
class RefusingProxy : public TKQW {
public:
    bool ExecSQL(const QString &) override { return false; }
};

// A proxy that runs another desktop's step just before its next ExecSQL.
class InterleavingProxy : public TKQW {
public:
    std::function<void()> before;
    bool ExecSQL(const QString &sql) override
    {
        if (auto step = std::exchange(before, nullptr))
            step();
        return TKQW::ExecSQL(sql);
    }
};

class PasswordChange : public LoginServer {
protected:
    // A proxy of its own kind, connected to the server; the caller releases it.
    template <class Proxy>
    Proxy *Connected()
    {
        auto *p = new Proxy;
        p->Address = server->Address();
        p->ConnectPauseMs = 0;
        p->Connect();
        p->AddRef();
        return p;
    }
    // Presses OK with the three passwords; true when the window closed with OK.
    bool Change(IKQW *through, const QString &id, const QString &old, const QString &fresh, const QString &confirm)
    {
        TFormlogin w(through);
        w.Edit2->setText(id);
        w.Edit4->setText(old);
        w.Edit1->setText(fresh);
        w.Edit3->setText(confirm);
        w.btnOK->click();
        return w.result() == int(vk::ModalResult::Ok);
    }
    bool Stored(const QString &id, const QString &password)
    {
        return !proxy
                    ->GetVarDB(COMPANIES, "select user_id_s from sysuser where user_id_s=" + QuotedSql(id) +
                                              " and user_password_s=" + PasswordLiteral(id, password))
                    .isNullOrUnassigned();
    }
};

TEST_F(PasswordChange, RefusalsKeepTheWindowOpen)
{
    COMPANIES = account.companyDatabase;
    struct Case {
        QString old, fresh, confirm, message;
    };
    const Case cases[] = {
        {"not-the-password1", "abcd1234", "abcd1234", QStringLiteral(u"旧密码有误！")},
        {FixturePassword, "abcd1234", "abcd1235", QStringLiteral(u"密码与确认不同！！")},
        {FixturePassword, "abc123", "abc123", QStringLiteral(u"你录入的密码小于8位！\r请更改！")},
        {FixturePassword, "abcdefgh", "abcdefgh", QStringLiteral(u"你录入的密码未有包函大写、小写和数字！\r请更改！")},
        // The rule looks at what would be stored: seven characters after trimming.
        {FixturePassword, " abc1234", "abc1234", QStringLiteral(u"你录入的密码小于8位！\r请更改！")},
    };
    for (const auto &c : cases) {
        boxes.clear();
        EXPECT_FALSE(Change(proxy, NullFlagUser, c.old, c.fresh, c.confirm)) << c.message.toStdString();
        ASSERT_EQ(BoxTexts(), QStringList{c.message});
        EXPECT_EQ(boxes[0].caption, QStringLiteral(u"提示"));
        EXPECT_EQ(boxes[0].icon, vk::MsgIcon::Warning);
    }
    EXPECT_TRUE(Stored(NullFlagUser, FixturePassword)) << "nothing changed";
}

TEST_F(PasswordChange, SavedOnlyWhenTheUpdateSucceeded)
{
    COMPANIES = account.companyDatabase;
    auto *refusing = Connected<RefusingProxy>();
    EXPECT_FALSE(Change(refusing, DisabledUser, FixturePassword, "newpass99", "newpass99"));
    refusing->Release();
    EXPECT_EQ(BoxTexts(), QStringList{QStringLiteral(u"保存失败！")});
    EXPECT_TRUE(Stored(DisabledUser, FixturePassword));

    boxes.clear();
    EXPECT_TRUE(Change(proxy, " " + DisabledUser + " ", " " + FixturePassword, " newpass99 ", "newpass99"));
    ASSERT_EQ(BoxTexts(), QStringList{QStringLiteral(u"保存成功！")});
    EXPECT_EQ(boxes[0].icon, vk::MsgIcon::Information);
    EXPECT_TRUE(Stored(DisabledUser, "newpass99"));
    EXPECT_FALSE(Stored(DisabledUser, FixturePassword));
}

// One user changes his password at two desktops at once: the second desktop's
// change lands between the first's old-password check and its update.
TEST_F(PasswordChange, TwoDesktopsAtOnceKeepTheOneReportedSaved)
{
    COMPANIES = account.companyDatabase;
    auto *first = Connected<InterleavingProxy>();
    bool secondSaved = false;
    first->before = [&] { secondSaved = Change(proxy, WeakUser, WeakPassword, "second123", "second123"); };
    const bool firstSaved = Change(first, WeakUser, WeakPassword, "first1234", "first1234");
    first->Release();
    EXPECT_TRUE(secondSaved);
    EXPECT_FALSE(firstSaved);
    EXPECT_EQ(BoxTexts(), (QStringList{QStringLiteral(u"保存成功！"), QStringLiteral(u"旧密码有误！")}));
    EXPECT_TRUE(Stored(WeakUser, "second123")) << "the password the user was told is saved";
    EXPECT_FALSE(Stored(WeakUser, "first1234"));
}

} // namespace

namespace {

// "ID：" and the id beside it read in the normal text colour: the id is
// read-only, not disabled, so neither turns grey on the grey panel.
TEST_F(PasswordChange, IdReadsClearlyOnThePanel)
{
    TFormlogin w(proxy);
    w.Edit2->setText("AD");
    EXPECT_TRUE(w.Label1->isEnabled());
    EXPECT_TRUE(w.Edit2->isEnabled());
    EXPECT_TRUE(w.Edit2->isReadOnly());
    const QColor text = w.Label1->palette().color(QPalette::Active, QPalette::WindowText);
    const QColor panel = w.palette().color(QPalette::Active, QPalette::Window);
    EXPECT_GT(std::abs(qGray(panel.rgb()) - qGray(text.rgb())), 100);
}

} // namespace
