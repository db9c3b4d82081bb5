// The wait window of a request and when it shows.
#include "connection/ServerWaitWindow.h"

#include "common/MessageNumbers.h"
#include "connection/ProgressGate.h"
#include "connection/ServerWait.h"
#include "forms/Messages.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TFWaitServer::TFWaitServer(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FWaitServer"));
    setWindowTitle(QStringLiteral(u"提示"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    Label1 = new QLabel(QStringLiteral(u"正在等待服务器响应……"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    btnCancel = new QPushButton(QStringLiteral(u"取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Label2);
    layout->addLayout(buttons);
    connect(btnCancel, &QPushButton::clicked, this, [this] { cancelled_ = true; });
    // The only control that takes input while the request waits.
    MarkUsableWhileWaiting(this);
    ShowSeconds(0);
}

void TFWaitServer::ShowSeconds(qint64 seconds)
{
    // Giving up ends the wait only: what the server already runs still runs.
    Label2->setText(QStringLiteral(u"已等待 %1 秒。按“取消”不再等待（服务器已开始的操作不会撤销）。").arg(seconds));
}

void TFWaitServer::closeEvent(QCloseEvent *event)
{
    cancelled_ = true;
    event->ignore(); // the request takes the window down when it ends
}

TServerWaitNotice::TServerWaitNotice(QObject *strip, int afterMs)
    : strip_(strip)
    , afterMs_(afterMs)
{
    waited_.start();
}

TServerWaitNotice::~TServerWaitNotice()
{
    delete window_.data();
    if (stripShown_ && strip_)
        ProgressGate::Post(strip_.data(), vk::ProgressHideStrip, vk::ProgressHideStrip);
}

void TServerWaitNotice::Tick()
{
    const qint64 ms = waited_.elapsed();
    if (ms < afterMs_)
        return;
    if (!window_) {
        if (strip_) {
            ProgressGate::Post(strip_.data(), vk::ProgressShowStrip, vk::ProgressShowStrip);
            stripShown_ = true;
        }
        window_ = new TFWaitServer;
        window_->adjustSize();
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            window_->move(screen->availableGeometry().center() - window_->rect().center());
        window_->show();
        window_->raise();
    }
    window_->ShowSeconds(ms / 1000);
}

bool TServerWaitNotice::Cancelled() const
{
    return window_ && window_->Cancelled();
}
