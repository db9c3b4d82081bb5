// A logged-out client beside an in-process appserver with the demo account:
// the global TCP client and a proxy connected to the server, the modal hook
// recording every message box, and a few extra users for the login's cases.
#pragma once

#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "connection/UnitTCPClient.h"
#include "demo/DemoAccount.h"
#include "forms/ModalHook.h"
#include "support/TestAppServer.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QStringList>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

// Users the tests add: disabled, with no enabled flag, with a weak password.
inline const QString DisabledUser = QStringLiteral("U92"); // the demo has its own U02
inline const QString NullFlagUser = QStringLiteral("U03");
inline const QString WeakUser = QStringLiteral("U04");
inline const QString FixturePassword = QStringLiteral("pass1234");
inline const QString WeakPassword = QStringLiteral("abc1234");

void EnsureTestApp();

// One message box as the hook saw it.
struct SeenBox {
    QString text;
    QString caption;
    vk::MsgButtons buttons;
    vk::MsgIcon icon;
    vk::ModalResult defaultButton;
};

class LoginServer : public ::testing::Test {
public:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

protected:
    void SetUp() override;
    void TearDown() override;

    // Answers boxes with `boxAnswer` (recording them) and forms with `onForm`.
    void Answer(vk::ModalResult boxAnswer, std::function<vk::ModalResult(QDialog *)> onForm = {});
    QStringList BoxTexts() const;

    static appserver::testing::TestAppServer *server;
    static appserver::demo::DemoAccount account;
    TKQW *proxy = nullptr;
    std::vector<SeenBox> boxes;
    std::unique_ptr<vk::ScopedModalHook> hook;
};

// A press and release at the middle of a button, through the event filters as a user's click.
void ClickAsUser(QPushButton *button);

// Clears the login-context globals.
void ClearLoginContext();
