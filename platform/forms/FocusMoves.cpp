#include "forms/FocusMoves.h"

#include <QApplication>
#include <QGroupBox>
#include <QRadioButton>
#include <QStyleHints>
#include <QWidget>

#include <algorithm>

namespace vk {

namespace {

bool Within(const QWidget *w, const QWidget *part)
{
    return w == part || part->isAncestorOf(w);
}

bool InSubWindow(const QWidget *w)
{
    for (; w && !w->isWindow(); w = w->parentWidget())
        if (w->windowType() == Qt::SubWindow)
            return true;
    return w && w->windowType() == Qt::SubWindow;
}

QWidget *DeepestProxy(const QWidget *w)
{
    QWidget *proxy = w->focusProxy();
    while (proxy && proxy->focusProxy())
        proxy = proxy->focusProxy();
    return proxy;
}

// The widget a tab forward from `from` reaches, the hidden parts left out: the rules the
// widgets' own tab walk applies.
QWidget *NextTaker(QWidget *from, const std::vector<QWidget *> &hidden)
{
    const QWidget *window = from->window();
    const int flag =
        QGuiApplication::styleHints()->tabFocusBehavior() == Qt::TabFocusAllControls ? Qt::TabFocus : Qt::StrongFocus;
    for (QWidget *test = from->nextInFocusChain(); test && test != from; test = test->nextInFocusChain()) {
        QWidget *proxy = DeepestProxy(test);
        const QWidget *taker = proxy ? proxy : test;
        const int policy = taker->isEnabled() ? taker->focusPolicy() : Qt::NoFocus;
        if ((policy & flag) != flag || (proxy && proxy->isAncestorOf(test)) || from == proxy)
            continue;
        if (!test->isVisibleTo(window) || !test->isEnabled())
            continue;
        if (std::any_of(hidden.begin(), hidden.end(), [test](const QWidget *part) { return Within(test, part); }))
            continue;
        return test;
    }
    return nullptr;
}

} // namespace

bool MoveFocusAsHidingWould(const std::vector<QWidget *> &parts)
{
    if (std::any_of(parts.begin(), parts.end(), InSubWindow))
        return false;
    std::vector<QWidget *> hidden;
    for (QWidget *part : parts) {
        if (!part->isVisible())
            continue;
        hidden.push_back(part);
        QWidget *focus = QApplication::focusWidget();
        if (!focus || focus->isWindow() || !Within(focus, part) || focus->window() != part->window())
            continue;
        if (QWidget *next = NextTaker(focus, hidden))
            next->setFocus(Qt::TabFocusReason);
    }
    return true;
}

void FocusGroupBox(QGroupBox &box)
{
    QWidget *focus = QApplication::focusWidget();
    if (box.focusPolicy() != Qt::NoFocus || !box.isVisible() || !box.isActiveWindow() || box.isWindow() ||
        focus == &box)
        return box.setFocus();
    // The box's own pick when it takes the focus: a checked radio button, else the first of its
    // widgets in the tab chain that takes a tab (enabled or not).
    // The chain runs through the whole window, most of it taking no tab: the policy is read
    // first, and once the first candidate is known only a checked radio button can still change
    // the pick, so the ancestry walk is spared for everything else.
    QWidget *best = nullptr, *candidate = nullptr;
    for (QWidget *w = box.nextInFocusChain(); w && w != &box; w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) != Qt::TabFocus)
            continue;
        const auto *radio = qobject_cast<QRadioButton *>(w);
        const bool checked = radio && radio->isChecked();
        if ((candidate && !checked) || !box.isAncestorOf(w) || !w->isVisibleTo(&box))
            continue;
        if (checked) {
            best = w;
            break;
        }
        candidate = w;
    }
    QWidget *pick = best ? best : candidate;
    if (!pick || !pick->isEnabled() || (focus && (focus == pick || pick->isAncestorOf(focus))))
        return box.setFocus();
    pick->setFocus(Qt::OtherFocusReason);
}

} // namespace vk
