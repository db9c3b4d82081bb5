// The desktop session a client benchmark sets up before its first window: the demo administrator
// signed in to the demo company, a proxy on its own data connection to the test server, and the
// answers its modal hook gives to message boxes.
#pragma once

#include "connection/Delay.h"
#include "connection/LoginContext.h"
#include "connection/UnitLood.h"
#include "connection/UnitServer.h"
#include "connection/UnitTCPClient.h"
#include "connection/VKLondThread.h"
#include "common/MessageNumbers.h"
#include "forms/Messages.h"
#include "forms/ModalHook.h"
#include "support/TestAppServer.h"

#include <QPointer>
#include <QString>

#include <cstdio>
#include <memory>
#include <optional>

namespace bench {

// The login's globals as signing in leaves them; `named` also gives the user's name, which the
// windows that write a maker or a checker need.
inline void SignInDemo(bool named = false)
{
    VkUser = QStringLiteral("AD");
    if (named)
        UserName = QStringLiteral(u"系统管理员");
    AppName = QStringLiteral("Zelvo");
    SDBNAME = QStringLiteral("0001");
    DBNAME = QStringLiteral("DEMOSYS");
    COMPANIES = QStringLiteral("DEMODATA");
    UseCOMPANIES = COMPANIES;
}

// A client that sends texts and notices at once, as the runs time the calls rather than the pacing.
inline TTcpIntervals NoSendDelays()
{
    TTcpIntervals intervals;
    intervals.SendTextDelay = 0;
    intervals.NoticeDelay = 0;
    return intervals;
}

// A new proxy (held once: the caller releases it) on a data connection of tcp to the server; an
// empty database leaves the proxy's own.
template <class Proxy = TKQW>
Proxy *ConnectProxy(TVKTCPClient &tcp, const appserver::testing::TestAppServer &server, const QString &database = {})
{
    auto *proxy = new Proxy;
    proxy->AddRef();
    proxy->Address = server.Address();
    if (!database.isEmpty())
        proxy->DatabaseName = database;
    proxy->DataContext = tcp.AddDataConnection(QStringLiteral("127.0.0.1"), server.Port());
    return proxy;
}

// The desktop as it stands once the user is signed in, for benches that time calls as users meet
// them: the main window lets the wait pump all events (so a call makes no input filter of its own),
// and the splash, turned progress strip on its thread, takes each call's busy cursor and wait
// notice. The benches link no shell, so the pump is switched on as the main window's creation does.
// A call off the GUI thread then sends its cursor to the strip, which lives on the GUI thread: that
// thread must go on taking events meanwhile, as the program's does (never block it on a join).
class AfterLogin {
public:
    explicit AfterLogin(TKQW &proxy)
        : proxy_(proxy)
        , strip_(new TFLood)
        , thread_(std::make_unique<VKLondThread>(strip_.data()))
    {
        SetDelayPumpSwitch([] { return true; });
        strip_->MakeProgressStrip();
        thread_->start();
        proxy_.WaitDisplay->Set(strip_.data(), thread_->receiver());
        proxy_.DataContext->Fields()->ProgressThreadId = thread_->receiver();
    }
    ~AfterLogin()
    {
        proxy_.WaitDisplay->Clear();
        proxy_.DataContext->Fields()->ProgressThreadId = nullptr;
        SetDelayPumpSwitch(nullptr);
        // The strip's thread ends on its end message, which would end the process too.
        const VKLondThread::ExitHook previous = VKLondThread::SetExitHook([](int) {});
        thread_->Terminate();
        vk::postMessage(thread_->receiver(), vk::WM_PROGRESS, vk::ProgressEndProcess, 0);
        thread_->wait();
        thread_.reset();
        VKLondThread::SetExitHook(previous);
        delete strip_.data();
    }
    // The receiver of the strip's thread.
    QObject *StripThread() const { return thread_->receiver(); }
    AfterLogin(const AfterLogin &) = delete;
    AfterLogin &operator=(const AfterLogin &) = delete;

private:
    TKQW &proxy_;
    QPointer<TFLood> strip_;
    std::unique_ptr<VKLondThread> thread_;
};

// How a bench answers message boxes: a question (Yes/No) gets `question`, any other box `other`.
// A box printed to stderr shows that a run went astray; some benches expect their questions.
struct BoxAnswers {
    vk::ModalResult question = vk::ModalResult::Ok;
    vk::ModalResult other = vk::ModalResult::Ok;
    bool printQuestions = true;
    bool printOthers = true;
    const char *label = "box";
};

inline vk::ModalResult AnswerBox(const vk::MessageBoxRequest &box, const BoxAnswers &answers)
{
    const bool question = box.buttons == vk::MsgButtons::YesNo;
    if (question ? answers.printQuestions : answers.printOthers)
        std::fprintf(stderr, "%s: %s\n", answers.label, qPrintable(box.text));
    return question ? answers.question : answers.other;
}

// A modal hook answering boxes as above and any modal window with `window`.
inline vk::ModalHook AnswerModals(BoxAnswers answers = {}, vk::ModalResult window = vk::ModalResult::Ok)
{
    return [answers, window](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        return r.box ? AnswerBox(*r.box, answers) : window;
    };
}

} // namespace bench
