#include "engine/GridProgress.h"

#include <QCoreApplication>
#include <QLabel>
#include <QWidget>

namespace vk {

GridProgress::GridProgress(QWidget *grid)
{
    QWidget *window = grid->window();
    panel_ = window->findChild<QWidget *>(QStringLiteral("Panel4"));
    label_ = window->findChild<QLabel *>(QStringLiteral("Label4"));
}

GridProgress::~GridProgress()
{
    showPending();
}

void GridProgress::showPending()
{
    if (!hasPending_)
        return;
    hasPending_ = false;
    if (label_)
        label_->setText(pending_);
}

void GridProgress::show()
{
    if (panel_) {
        panel_->setVisible(true);
        panel_->repaint();
    }
}

void GridProgress::hide()
{
    if (panel_)
        panel_->setVisible(false);
}

void GridProgress::set(const QString &text)
{
    if (!panel_)
        return;
    // Waiting input (a stop key from the window system) is read at most every 50 ms: a full pass of
    // the event loop for each of thousands of rows took longer than importing them. Events posted
    // by the program still run on every row. The label's text changes only when it is painted:
    // setting it (layout, accessibility) cost as much as storing the row.
    const bool poll = !polled_.isValid() || polled_.hasExpired(50);
    if (label_) {
        label_->setVisible(true);
        pending_ = text;
        hasPending_ = true;
        if (poll)
            showPending();
    }
    if (poll) {
        QCoreApplication::processEvents();
        polled_.start();
    } else {
        QCoreApplication::sendPostedEvents();
    }
    if (!panel_)
        return;
    panel_->repaint();
}

} // namespace vk
