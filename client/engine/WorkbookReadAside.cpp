#include "engine/WorkbookReadAside.h"

#include "engine/GridProgress.h"
#include "exchange/ExchangeError.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QKeyEvent>
#include <QThread>

#include <exception>
#include <memory>

namespace vk {

namespace {
const char *const kRunning = "zelvoImportRunning";
}

ImportStop::ImportStop(QWidget *window)
    : window_(window)
{
    if (!window || !qApp || window->property(kRunning).toBool())
        return;
    acquired_ = true;
    window->setProperty(kRunning, true);
    connect(window, &QObject::destroyed, this, &ImportStop::requestStop);
    qApp->installEventFilter(this);
}

ImportStop::~ImportStop()
{
    if (!acquired_)
        return;
    qApp->removeEventFilter(this);
    if (window_)
        window_->setProperty(kRunning, QVariant());
}

void ImportStop::check() const
{
    checkStop(&flag_);
}

void ImportStop::requestStop()
{
    if (flag_.exchange(true))
        return;
    emit stopRequested();
}

bool ImportStop::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && window_ && (widget == window_ || window_->isAncestorOf(widget))) {
            requestStop();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

std::optional<SheetData> readWorkbookAside(const QString &fileName, ImportStop &stop, GridProgress &progress,
                                           const std::function<bool()> &whileReading)
{
    struct Outcome {
        std::optional<SheetData> sheet;
        std::exception_ptr error;
    };
    auto outcome = std::make_shared<Outcome>();
    const ReadStop *flag = stop.flag();
    std::unique_ptr<QThread> worker(QThread::create([outcome, fileName, flag] {
        try {
            outcome->sheet = readWorkbookFile(fileName, flag);
        } catch (...) {
            outcome->error = std::current_exception();
        }
    }));
    QEventLoop loop;
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    QObject::connect(&stop, &ImportStop::stopRequested, &loop, &QEventLoop::quit);
    progress.set(QStringLiteral("正在读取 %1（Esc 停止）").arg(QFileInfo(fileName).fileName()));
    worker->start();
    while (whileReading && !stop.stopped() && !worker->isFinished() && whileReading()) {
    }
    // Events that came before the end of the read (a key, a closed window) are handled first. A
    // read that ended during the side work has told its end to no loop: it is not waited for.
    if (!stop.stopped() && !worker->isFinished())
        loop.exec();
    // The reader looks at the flag between rows, so a stopped read ends soon.
    worker->wait();
    if (stop.stopped())
        return std::nullopt;
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    return std::move(outcome->sheet);
}

} // namespace vk
