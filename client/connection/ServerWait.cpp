// Busy cursor and input filter of a server wait.
#include "connection/ServerWait.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <atomic>

namespace {

const char UsableWhileWaiting[] = "zelvoUsableWhileWaiting";
std::atomic<std::uint64_t> generation{0};
int activeWaits = 0; // GUI thread only

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::ContextMenu: return true;
    default: return false;
    }
}

// Drops input to widgets that do not end the wait; windows pass it on to
// their widgets, where it is looked at. A modal window that opened during the
// wait (a box from a timer) takes its input, or nobody could close it.
class InputFilter : public QObject {
public:
    explicit InputFilter(QObject *parent)
        : QObject(parent)
        , modalAtStart_(QApplication::activeModalWidget())
    {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!isUserInput(event->type()) || !watched->isWidgetType())
            return false;
        for (const QObject *o = watched; o; o = o->parent())
            if (o->property(UsableWhileWaiting).toBool())
                return false;
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal != modalAtStart_ && static_cast<QWidget *>(watched)->window() == modal)
            return false;
        return true;
    }

private:
    QPointer<QWidget> modalAtStart_;
};

bool onGuiThread()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

TServerWait::TServerWait()
{
    if (!onGuiThread())
        return;
    ++activeWaits;
    filter_ = new InputFilter(qApp);
    qApp->installEventFilter(filter_);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    cursor_ = true;
}

TServerWait::~TServerWait()
{
    if (!filter_)
        return;
    --activeWaits;
    delete filter_; // also uninstalls it
    if (cursor_ && QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

bool TServerWait::Active()
{
    return onGuiThread() && activeWaits > 0;
}

void MarkUsableWhileWaiting(QWidget *widget)
{
    if (widget)
        widget->setProperty(UsableWhileWaiting, true);
}

void CancelServerWaits()
{
    ++generation;
}

std::uint64_t ServerWaitGeneration()
{
    return generation.load();
}
