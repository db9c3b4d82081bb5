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
    if (label_) {
        label_->setVisible(true);
        label_->setText(text);
    }
    // Waiting input (a stop key from the window system) is read at most every 50 ms: a full pass of
    // the event loop for each of thousands of rows took longer than importing them. Events posted
    // by the program still run on every row.
    if (!polled_.isValid() || polled_.hasExpired(50)) {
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
