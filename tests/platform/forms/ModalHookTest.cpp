// Message boxes and modal forms answered through the hook, without a screen.
#include "forms/Form.h"
#include "forms/MessageBox.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <memory>
#include <stdexcept>
#include "TestApp.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class NameForm : public vk::Form {
public:
    NameForm()
    {
        edit = new QLineEdit(this);
        edit->setObjectName("edtName");
        ok = new QPushButton("OK", this);
        ok->setObjectName("btnOK");
        connect(ok, &QPushButton::clicked, this, [this] {
            if (edit->text().isEmpty())
                vk::messageBox("empty", QStringLiteral(u"提示"), vk::MsgButtons::Ok, vk::MsgIcon::Warning);
            else
                setModalResult(vk::ModalResult::Ok);
        });
    }
    int shown = 0;
    QLineEdit *edit;
    QPushButton *ok;

protected:
    void formShow() override { ++shown; }
};

TEST(ModalHook, MessageBoxCarriesItsRequestToTheHook)
{
    ensureApp();
    vk::MessageBoxRequest seen;
    vk::ScopedModalHook hook([&](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        seen = *r.box;
        return vk::ModalResult::No;
    });
    auto answer = vk::messageBox(QStringLiteral(u"找不到服务器！\r是否重新设定？"), QStringLiteral(u"退出"),
                                 vk::MsgButtons::YesNo, vk::MsgIcon::Question, vk::ModalResult::No, true);
    EXPECT_EQ(answer, vk::ModalResult::No);
    EXPECT_EQ(seen.caption, QStringLiteral(u"退出"));
    EXPECT_EQ(seen.text, QStringLiteral(u"找不到服务器！\r是否重新设定？"));
    EXPECT_EQ(seen.buttons, vk::MsgButtons::YesNo);
    EXPECT_EQ(seen.icon, vk::MsgIcon::Question);
    EXPECT_EQ(seen.defaultButton, vk::ModalResult::No);
    EXPECT_TRUE(seen.topmost);
}

// A question icon belongs to a box that asks: a notice with only OK shows the information icon.
TEST(ModalHook, OnlyABoxThatAsksShowsTheQuestionIcon)
{
    ensureApp();
    std::vector<vk::MsgIcon> seen;
    vk::ScopedModalHook hook([&](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        seen.push_back(r.box->icon);
        return vk::ModalResult::Ok;
    });
    vk::messageBox(QStringLiteral(u"保存成功！"), QStringLiteral(u"提示"), vk::MsgButtons::Ok, vk::MsgIcon::Question);
    vk::messageBox(QStringLiteral(u"是否删除Y/N?"), QStringLiteral(u"提示"), vk::MsgButtons::YesNo,
                   vk::MsgIcon::Question);
    vk::messageBox(QStringLiteral(u"录入内容不合法！"), QStringLiteral(u"错误"), vk::MsgButtons::Ok,
                   vk::MsgIcon::Warning);
    EXPECT_EQ(seen, (std::vector<vk::MsgIcon>{vk::MsgIcon::Information, vk::MsgIcon::Question, vk::MsgIcon::Warning}));
}

TEST(ModalHook, UnhandledErrorsShowUnderTheApplicationName)
{
    ensureApp();
    vk::MessageBoxRequest seen;
    vk::ScopedModalHook hook([&](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        seen = *r.box;
        return vk::ModalResult::Ok;
    });
    vk::showException(std::runtime_error("Could not convert variant of type (Null) into type (Boolean)"));
    EXPECT_EQ(seen.text, "Could not convert variant of type (Null) into type (Boolean)");
    EXPECT_EQ(seen.caption, QCoreApplication::applicationName());
    EXPECT_EQ(seen.icon, vk::MsgIcon::Error);
    EXPECT_EQ(seen.buttons, vk::MsgButtons::Ok);
}

TEST(ModalHook, ScopedHooksStackAndLeaveInAnyOrder)
{
    ensureApp();
    auto answer = [](vk::ModalResult r) { return [r](vk::ModalRequest &) { return std::optional(r); }; };
    vk::ScopedModalHook outer(answer(vk::ModalResult::Yes));
    {
        vk::ScopedModalHook inner(answer(vk::ModalResult::No));
        EXPECT_EQ(vk::messageBox("x"), vk::ModalResult::No);
    }
    EXPECT_EQ(vk::messageBox("x"), vk::ModalResult::Yes);

    // Replacing a held hook by a new one: the new one is made before the old one goes.
    auto held = std::make_unique<vk::ScopedModalHook>(answer(vk::ModalResult::Retry));
    held = std::make_unique<vk::ScopedModalHook>(answer(vk::ModalResult::Abort));
    EXPECT_EQ(vk::messageBox("x"), vk::ModalResult::Abort);
    held.reset();
    EXPECT_EQ(vk::messageBox("x"), vk::ModalResult::Yes);
}

TEST(ModalHook, HookDrivesAFormAndAnswersItsNestedBoxes)
{
    ensureApp();
    NameForm form;
    QStringList boxes;
    int formRequests = 0;
    vk::ScopedModalHook hook([&](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        if (r.box) {
            boxes << r.box->text;
            return vk::ModalResult::Ok;
        }
        ++formRequests;
        auto *ok = r.form->findChild<QPushButton *>("btnOK");
        ok->click(); // empty name: a box, the form stays open
        EXPECT_EQ(r.form->result(), 0);
        r.form->findChild<QLineEdit *>("edtName")->setText("u1");
        ok->click();
        return static_cast<vk::ModalResult>(r.form->result());
    });
    EXPECT_EQ(form.showModal(), vk::ModalResult::Ok);
    EXPECT_EQ(formRequests, 1);
    EXPECT_EQ(boxes, QStringList{"empty"});
    EXPECT_EQ(form.shown, 1) << "the show handler runs once before the hook sees the form";
}

TEST(ModalHook, FrameCloseIsCancel)
{
    ensureApp();
    NameForm form;
    vk::ScopedModalHook hook([](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        r.form->reject();
        return static_cast<vk::ModalResult>(r.form->result());
    });
    EXPECT_EQ(vk::execModal(&form), vk::ModalResult::Cancel);
}

} // namespace
