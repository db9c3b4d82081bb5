// TFprint, the print preview: binds the packets the client left in the
// hand-over globals to the template's pipelines, renders the template named by
// ReportFile into its viewer, pages, zooms and prints, and on closing tells the
// client how often it printed and whether the template file changed.
#pragma once

#include "print/lumeno/PreviewData.h"

#include <QDateTime>
#include <QDialog>

class QLineEdit;
class QToolButton;
class QWidget;

namespace vk {
class ReportViewer;
}

class TFprint : public QDialog {
    Q_OBJECT
public:
    // Raises std::exception when a packet or the template cannot be read.
    explicit TFprint(QWidget *owner = nullptr);
    ~TFprint() override;

    void done(int result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void FormCreate();
    // Lays the template out over the loaded data and shows it.
    void showTemplate();
    void FormClose();
    bool FormKeyDown(QKeyEvent *key);
    void spbPreviewPrintClick();
    void zoomButtonClick(QToolButton *button);
    void mskPreviewPageKeyPress();
    void mskPreviewPercentageKeyPress();
    void ppViewer1PageChange();
    void SpeedButton1Click();
    void showZoom();
    QToolButton *barButton(const char *name, const QString &text, const QString &hint);
    QLineEdit *barEdit(const char *name, int width);

    vk::ReportViewer *ppViewer1 = nullptr;
    QWidget *pnlPreviewBar = nullptr;
    QToolButton *spbPreviewPrint = nullptr, *spbPreviewWhole = nullptr, *spbPreviewWidth = nullptr,
                *spbPreview100Percent = nullptr, *spbPreviewFirst = nullptr, *spbPreviewPrior = nullptr,
                *spbPreviewNext = nullptr, *spbPreviewLast = nullptr, *SpeedButton1 = nullptr;
    QLineEdit *mskPreviewPage = nullptr, *mskPreviewPercentage = nullptr;

    lumeno::PreviewData data_;
    QDateTime templateTime_; // the template's last write when it was loaded
    bool closed_ = false;
};
