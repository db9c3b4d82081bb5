// The session's order of making and ending.
#include "connection/ClientSession.h"

#include "print/UnitPub.h"
#include "connection/UnitLood.h"
#include "connection/VKLondThread.h"
#include "common/MessageNumbers.h"
#include "forms/Messages.h"

#include <cassert>

TClientSession::TClientSession() = default;

TClientSession::~TClientSession()
{
    End();
}

TVKTCPClient &TClientSession::StartClient(const TTcpIntervals &intervals)
{
    assert(!client_ && "one TCP client per session");
    client_ = std::make_unique<TVKTCPClient>(intervals);
    TcpClient = client_.get();
    return *client_;
}

TKQW &TClientSession::StartProxy()
{
    assert(client_ && !proxy_ && "the proxy needs the session's client");
    proxy_ = TKQWRef(new TKQW);
    ServerProxy = proxy_.get();
    return *proxy_.get();
}

void TClientSession::SetSplash(TFLood *splash)
{
    splash_ = splash;
    if (proxy_)
        proxy_->ProgressWindow = splash;
}

VKLondThread &TClientSession::StartProgress()
{
    assert(proxy_ && proxy_->DataContext && !progress_);
    progress_ = std::make_unique<VKLondThread>(splash_.data());
    progress_->start();
    proxy_->ProgressThread = progress_.get();
    proxy_->WaitDisplay->Set(splash_.data(), progress_->receiver());
    proxy_->DataContext->Fields()->ProgressThreadId = progress_->receiver();
    return *progress_;
}

void TClientSession::End()
{
    if (progress_) {
        // Nothing may post to the thread's receiver once it is gone: the
        // connection posts under its lock, and the wait display is cleared.
        if (proxy_) {
            proxy_->WaitDisplay->Clear();
            if (proxy_->DataContext)
                proxy_->DataContext->Fields()->ProgressThreadId = nullptr;
            proxy_->ProgressThread = nullptr;
        }
        // The thread ends itself once it has taken the end message; quitting
        // it from here could stop its loop before the message is taken (or
        // before the loop even runs) and the process would never be asked
        // to end. Its handlers only queue calls, so the wait is short.
        progress_->Terminate();
        vk::postMessage(progress_->receiver(), vk::WM_PROGRESS, vk::ProgressEndProcess, 0);
        progress_->wait();
        progress_.reset();
    }
    delete splash_.data();
    if (proxy_) {
        if (IVK.get() == static_cast<IKQW *>(proxy_.get()))
            IVK.reset();
        proxy_.reset(); // closes its data connection
    }
    ServerProxy = nullptr;
    client_.reset(); // joins the I/O threads
    TcpClient = nullptr;
}
