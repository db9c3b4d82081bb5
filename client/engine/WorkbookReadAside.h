// Workbook imports keep their window alive: the file is read on a worker thread while the window
// goes on painting and taking input, and Escape in the window (or the window going away) stops
// the import, during the read and between the rows it stores afterwards.
#pragma once

#include "exchange/SheetData.h"
#include "exchange/WorkbookReader.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace vk {

class GridProgress;

// Watches a window for the user's stop (Escape) while an import runs; one import per window at a
// time.
class ImportStop : public QObject {
    Q_OBJECT
public:
    explicit ImportStop(QWidget *window);
    ~ImportStop() override;
    // False when another import of this window still runs: this one must not start.
    bool acquired() const { return acquired_; }
    bool stopped() const { return flag_.load(std::memory_order_relaxed); }
    const ReadStop *flag() const { return &flag_; }
    // Throws ReadStopped once the user stopped the import.
    void check() const;

signals:
    void stopRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void requestStop();

    QPointer<QWidget> window_;
    ReadStop flag_{false};
    bool acquired_ = false;
};

// Reads the workbook on a worker thread and waits for it with the window's events running; the
// progress line names the file meanwhile, and whileReading runs meanwhile, again as long as it
// returns true and the read goes on. Nothing when the import was stopped or the window went away;
// ExchangeError when the file cannot be read.
std::optional<SheetData> readWorkbookAside(const QString &fileName, ImportStop &stop, GridProgress &progress,
                                           const std::function<bool()> &whileReading = {});

} // namespace vk
