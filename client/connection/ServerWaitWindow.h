// What a request of the global proxy shows when the server keeps it waiting:
// after a short while the progress strip ("正在加载稍等") and a small window
// saying how long the wait has lasted, whose 取消 lets the user give up the
// request (the request then fails; its reply, should it still come, is
// dropped). A quick reply shows nothing.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;

// The window: caption "提示", Label1 "正在等待服务器响应……", Label2 the
// seconds waited, btnCancel "取消" (closing the window is the same).
class TFWaitServer : public QWidget {
    Q_OBJECT
public:
    explicit TFWaitServer(QWidget *parent = nullptr);

    QLabel *Label1;
    QLabel *Label2;
    QPushButton *btnCancel;

    void ShowSeconds(qint64 seconds);
    bool Cancelled() const { return cancelled_; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    bool cancelled_ = false;
};

// One request's wait as the user sees it, on the GUI thread.
class TServerWaitNotice {
public:
    // strip: the progress thread's receiver (may be null); the window comes
    // after afterMs of waiting.
    TServerWaitNotice(QObject *strip, int afterMs);
    ~TServerWaitNotice();
    TServerWaitNotice(const TServerWaitNotice &) = delete;
    TServerWaitNotice &operator=(const TServerWaitNotice &) = delete;

    // Called while the request waits: shows the wait once it lasted long
    // enough and keeps its time up to date.
    void Tick();
    // The user gave up.
    bool Cancelled() const;

private:
    QPointer<QObject> strip_;
    int afterMs_;
    QElapsedTimer waited_;
    QPointer<TFWaitServer> window_;
    bool stripShown_ = false;
};
