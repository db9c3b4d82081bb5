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
    // The last text set stays shown.
    ~GridProgress();
    GridProgress(const GridProgress &) = delete;
    GridProgress &operator=(const GridProgress &) = delete;
    bool exists() const { return panel_ != nullptr; }
    void show();
    void hide();
    // Shows the text and lets the window paint. Between two paints only the last text counts: the
    // label takes it when the window paints next, or when the progress line ends.
    void set(const QString &text);

private:
    void showPending();

    QPointer<QWidget> panel_;
    QPointer<QLabel> label_;
    QElapsedTimer polled_; // when set() last ran the event loop
    QString pending_;      // a text the label has not taken yet
    bool hasPending_ = false;
};

} // namespace vk
