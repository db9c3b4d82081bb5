// The progress line of the window a grid sits in: its "Panel4" panel and "Label4" label, found by
// name; without a "Panel4" nothing is shown.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QString>

class QLabel;
class QWidget;

namespace vk {

class GridProgress {
public:
    explicit GridProgress(QWidget *grid);
    bool exists() const { return panel_ != nullptr; }
    void show();
    void hide();
    // Shows the text and lets the window paint.
    void set(const QString &text);

private:
    QPointer<QWidget> panel_;
    QPointer<QLabel> label_;
    QElapsedTimer polled_; // when set() last ran the event loop
};

} // namespace vk
