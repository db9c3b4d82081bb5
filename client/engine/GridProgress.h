// The progress line of the window a grid sits in: its "Panel4" panel and "Label4" label, found by
// name; without a "Panel4" nothing is shown.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QString>

class QLabel;
class QWidget;

namespace vk {

// "正在操作第3行共10行", or "正在操作第3行" when the count is -1.
QString progressText(int row, int count);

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
    // set(progressText(row, count)), the text built only when the label takes it.
    void setRow(int row, int count);

private:
    void showPending();
    void paint(bool poll);

    QPointer<QWidget> panel_;
    QPointer<QLabel> label_;
    QElapsedTimer polled_; // when set() last ran the event loop
    // What the label has not taken yet: a text, or the row and count of one.
    enum class Pending { None, Text, Row } pending_ = Pending::None;
    QString pendingText_;
    int pendingRow_ = 0, pendingCount_ = 0;
};

} // namespace vk
