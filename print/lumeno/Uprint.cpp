// The print preview form (see Uprint.h).
#include "print/lumeno/Uprint.h"

#include "print/UnitPub.h"
#include "report/ReportDesigner.h"
#include "report/ReportDesignerDialog.h"
#include "report/ReportLayout.h"
#include "report/ReportTemplate.h"
#include "report/ReportViewer.h"
#include "forms/MessageBox.h"
#include "forms/ModalHook.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {
QDateTime lastWrite(const QString &file)
{
    const QFileInfo info(file);
    return info.exists() ? info.lastModified() : QDateTime();
}
} // namespace

TFprint::TFprint(QWidget *owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("Fprint"));
    setWindowTitle(QStringLiteral(u"打印预览"));
    setWindowState(windowState() | Qt::WindowMaximized);

    pnlPreviewBar = new QWidget(this);
    pnlPreviewBar->setObjectName(QStringLiteral("pnlPreviewBar"));
    pnlPreviewBar->setFixedHeight(32);
    pnlPreviewBar->setFocusPolicy(Qt::StrongFocus);
    auto *bar = new QHBoxLayout(pnlPreviewBar);
    bar->setContentsMargins(2, 2, 2, 2);
    spbPreviewPrint = barButton("spbPreviewPrint", QStringLiteral(u"打印"), QStringLiteral(u"打印报表"));
    spbPreviewWhole = barButton("spbPreviewWhole", QStringLiteral(u"整页"), QStringLiteral(u"适应页面"));
    spbPreviewWidth = barButton("spbPreviewWidth", QStringLiteral(u"页宽"), QStringLiteral(u"匹配宽度"));
    spbPreview100Percent = barButton("spbPreview100Percent", QStringLiteral("100%"), QStringLiteral(u"实际大小"));
    for (QToolButton *b : {spbPreviewWhole, spbPreviewWidth, spbPreview100Percent})
        b->setCheckable(true);
    spbPreviewWidth->setChecked(true);
    spbPreviewFirst = barButton("spbPreviewFirst", QStringLiteral("|<"), QStringLiteral(u"第一页"));
    spbPreviewPrior = barButton("spbPreviewPrior", QStringLiteral("<"), QStringLiteral(u"上一页"));
    mskPreviewPage = barEdit("mskPreviewPage", 56);
    mskPreviewPage->setValidator(new QIntValidator(0, 99999, mskPreviewPage));
    spbPreviewNext = barButton("spbPreviewNext", QStringLiteral(">"), QStringLiteral(u"下一页"));
    spbPreviewLast = barButton("spbPreviewLast", QStringLiteral(">|"), QStringLiteral(u"尾页"));
    mskPreviewPercentage = barEdit("mskPreviewPercentage", 64);
    SpeedButton1 = barButton("SpeedButton1", QStringLiteral(u"设计"), QString());
    SpeedButton1->setVisible(false);
    bar->addStretch(1);

    ppViewer1 = new vk::ReportViewer(this);
    ppViewer1->setObjectName(QStringLiteral("ppViewer1"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnlPreviewBar);
    layout->addWidget(ppViewer1, 1);

    connect(spbPreviewPrint, &QToolButton::clicked, this, &TFprint::spbPreviewPrintClick);
    for (QToolButton *b : {spbPreviewWhole, spbPreviewWidth, spbPreview100Percent})
        connect(b, &QToolButton::clicked, this, [this, b] { zoomButtonClick(b); });
    connect(spbPreviewFirst, &QToolButton::clicked, ppViewer1, &vk::ReportViewer::firstPage);
    connect(spbPreviewPrior, &QToolButton::clicked, ppViewer1, &vk::ReportViewer::priorPage);
    connect(spbPreviewNext, &QToolButton::clicked, ppViewer1, &vk::ReportViewer::nextPage);
    connect(spbPreviewLast, &QToolButton::clicked, ppViewer1, &vk::ReportViewer::lastPage);
    connect(mskPreviewPage, &QLineEdit::returnPressed, this, &TFprint::mskPreviewPageKeyPress);
    connect(mskPreviewPercentage, &QLineEdit::returnPressed, this, &TFprint::mskPreviewPercentageKeyPress);
    connect(ppViewer1, &vk::ReportViewer::pageChanged, this, &TFprint::ppViewer1PageChange);
    connect(ppViewer1, &vk::ReportViewer::zoomChanged, this, &TFprint::showZoom);
    connect(SpeedButton1, &QToolButton::clicked, this, &TFprint::SpeedButton1Click);

    // The form sees every key first, whichever control has the focus.
    for (QWidget *child : findChildren<QWidget *>())
        child->installEventFilter(this);

    FormCreate();
}

TFprint::~TFprint()
{
    if (!closed_)
        data_.close();
}

QToolButton *TFprint::barButton(const char *name, const QString &text, const QString &hint)
{
    auto *b = new QToolButton(pnlPreviewBar);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    pnlPreviewBar->layout()->addWidget(b);
    return b;
}

// A box of at most 5 characters, outside the tab order.
QLineEdit *TFprint::barEdit(const char *name, int width)
{
    auto *edit = new QLineEdit(pnlPreviewBar);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMaxLength(5);
    edit->setFocusPolicy(Qt::ClickFocus);
    edit->setFixedWidth(width);
    pnlPreviewBar->layout()->addWidget(edit);
    return edit;
}

void TFprint::FormCreate()
{
    PrintCount = 0;
    if (!QFileInfo::exists(ReportFile)) {
        // The viewer stays empty; only the master is there to read.
        data_.load(Data, {}, 0, true);
        ppViewer1PageChange();
        return;
    }
    data_.load(Data, Datas, DataCount, true);
    // The time at opening: a template changed since goes back to the server on closing.
    templateTime_ = lastWrite(ReportFile);
    showTemplate();
}

void TFprint::showTemplate()
{
    vk::Report report = vk::loadReportTemplateFile(ReportFile);
    if (report.detail && report.detail->rowsPerPage > 0)
        report.detail->fillBlankRows = true;
    vk::PreparedReport pages = vk::layoutReport(report, data_.pipelines(), QFileInfo(ReportFile).absolutePath());
    if (!SaveExcelFile.isEmpty())
        pages.name = SaveExcelFile; // the printer job's document name
    ppViewer1->setReport(std::move(pages));
    ppViewer1->setZoomMode(vk::ReportViewer::ZoomMode::PageWidth);
    showZoom();
    ppViewer1PageChange();
}

void TFprint::keyPressEvent(QKeyEvent *event)
{
    if (!FormKeyDown(event))
        QDialog::keyPressEvent(event);
}

void TFprint::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    raise();
    activateWindow();
}

void TFprint::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void TFprint::FormClose()
{
    if (closed_)
        return;
    closed_ = true;
    UPdateFile = false;
    UPdateFile = lastWrite(ReportFile) != templateTime_;
    data_.close();
}

bool TFprint::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && FormKeyDown(static_cast<QKeyEvent *>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

bool TFprint::FormKeyDown(QKeyEvent *key)
{
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (key->key() == Qt::Key_F1 && mods == Qt::ControlModifier) {
        SpeedButton1->setVisible(!SpeedButton1->isVisible());
        return true;
    }
    if (key->key() == Qt::Key_Escape && mods == Qt::NoModifier) {
        reject();
        return true;
    }
    return false;
}

void TFprint::spbPreviewPrintClick()
{
    ppViewer1->printWithDialog();
    // Every press counts, also one whose print dialog was cancelled.
    ++PrintCount;
}

void TFprint::zoomButtonClick(QToolButton *button)
{
    for (QToolButton *b : {spbPreviewWhole, spbPreviewWidth, spbPreview100Percent})
        b->setChecked(b == button);
    if (button == spbPreviewWhole)
        ppViewer1->setZoomMode(vk::ReportViewer::ZoomMode::WholePage);
    else if (button == spbPreviewWidth)
        ppViewer1->setZoomMode(vk::ReportViewer::ZoomMode::PageWidth);
    else
        ppViewer1->setZoomPercent(100);
    showZoom();
    pnlPreviewBar->setFocus();
}

void TFprint::mskPreviewPageKeyPress()
{
    bool ok = false;
    const int page = mskPreviewPage->text().trimmed().toInt(&ok);
    if (ok) // a text that is no page number is left as typed
        ppViewer1->setCurrentPage(page);
}

void TFprint::mskPreviewPercentageKeyPress()
{
    QString text = mskPreviewPercentage->text();
    text.remove(QLatin1Char('%'));
    bool ok = false;
    const int percent = text.trimmed().toInt(&ok);
    ppViewer1->setZoomPercent(ok ? percent : 100);
    for (QToolButton *b : {spbPreviewWhole, spbPreviewWidth, spbPreview100Percent})
        b->setChecked(false);
    showZoom();
}

void TFprint::ppViewer1PageChange()
{
    mskPreviewPage->setText(QString::number(ppViewer1->currentPage()));
    showZoom();
}

void TFprint::showZoom()
{
    mskPreviewPercentage->setText(QString::number(std::lround(ppViewer1->zoomPercent())) + QStringLiteral(" %"));
}

void TFprint::SpeedButton1Click()
{
    const QDateTime before = lastWrite(ReportFile);
    {
        vk::ReportDesignerDialog dialog(this);
        vk::ReportDesigner *designer = dialog.designer();
        designer->setPipelines(&data_.pipelines());
        designer->setReport(vk::ReportDesigner::blankReport(QStringLiteral("ppDBPipeline1")));
        designer->openFile(ReportFile);
        vk::execModal(&dialog);
    }
    // The preview shows what the designer left in the file.
    if (lastWrite(ReportFile) == before)
        return;
    try {
        showTemplate();
    } catch (const std::exception &error) {
        vk::messageBox(QString::fromUtf8(error.what()), QStringLiteral(u"提示"), vk::MsgButtons::Ok,
                       vk::MsgIcon::Warning, vk::ModalResult::None, true, this);
    }
}
