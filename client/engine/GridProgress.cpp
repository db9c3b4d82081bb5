#include "engine/GridProgress.h"

#include <QCoreApplication>
#include <QLabel>
#include <QStringBuilder>
#include <QWidget>

#include <utility>

namespace vk {

QString progressText(int row, int count)
{
    // Built in one allocation: a text of thousands of rows, built with arg() or by a chain of "+",
    // was seen in an import's time.
    if (count < 0)
        return QStringView(u"正在操作第") % QString::number(row) % QStringView(u"行");
    return QStringView(u"正在操作第") % QString::number(row) % QStringView(u"行共") % QString::number(count) %
           QStringView(u"行");
}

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
    const Pending pending = std::exchange(pending_, Pending::None);
    if (!label_ || pending == Pending::None)
        return;
    label_->setText(pending == Pending::Text ? pendingText_ : progressText(pendingRow_, pendingCount_));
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
    pendingText_ = text;
    pending_ = Pending::Text;
    paint(!polled_.isValid() || polled_.hasExpired(50));
}

void GridProgress::setRow(int row, int count)
{
    if (!panel_)
        return;
    pendingRow_ = row;
    pendingCount_ = count;
    pending_ = Pending::Row;
    paint(!polled_.isValid() || polled_.hasExpired(50));
}

// Waiting input (a stop key from the window system) is read at most every 50 ms (poll): a full
// pass of the event loop for each of thousands of rows took longer than importing them. Events
// posted by the program still run on every row. The label's text changes only when it is painted:
// setting it (layout, accessibility) cost as much as storing the row.
void GridProgress::paint(bool poll)
{
    if (label_) {
        label_->setVisible(true);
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
