// The splash window and progress strip.
#include "connection/UnitLood.h"

#include "common/MessageNumbers.h"
#include "forms/Messages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QShowEvent>

namespace {

constexpr int SplashWidth = 784;
constexpr int SplashHeight = 523;
constexpr int StripHeight = 26;

QPixmap defaultPicture()
{
    QPixmap picture(SplashWidth, SplashHeight);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, 0, SplashHeight);
    gradient.setColorAt(0, QColor(0x1F, 0x4E, 0x8C));
    gradient.setColorAt(1, QColor(0xE8, 0xF0, 0xFA));
    painter.fillRect(picture.rect(), gradient);
    return picture;
}

QLabel *makeLabel(QWidget *parent, const QString &name, const QString &text, int pixelSize, const QColor &color)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->adjustSize();
    return label;
}

} // namespace

void SetBusyCursor(bool busy)
{
    if (busy) {
        if (QGuiApplication::overrideCursor())
            QGuiApplication::changeOverrideCursor(Qt::BusyCursor);
        else
            QGuiApplication::setOverrideCursor(Qt::BusyCursor);
        return;
    }
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

TFLood::TFLood(const QString &programFolder, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("FLood"));
    setAttribute(Qt::WA_DeleteOnClose);
    // The splash takes no input: clicks go through and it never takes focus.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    resize(SplashWidth, SplashHeight);

    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));

    Image1 = new QLabel(Panel2);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setScaledContents(true);
    const QString folder = programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : programFolder;
    const QString pictureFile = QDir(folder).filePath(QStringLiteral("Lood.bmp"));
    QPixmap picture;
    if (!QFile::exists(pictureFile) || !picture.load(pictureFile))
        picture = defaultPicture();
    Image1->setPixmap(picture);

    ProgressBar1 = new QProgressBar(Panel2);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->hide();

    Label1 = makeLabel(Panel2, QStringLiteral("Label1"), QStringLiteral("欢迎使用 Zelvo"), 16, Qt::blue);
    Label2 = makeLabel(Panel2, QStringLiteral("Label2"), QStringLiteral("正在加载稍等"), 24, Qt::yellow);
    Label2->setAlignment(Qt::AlignCenter);
    Label2->hide();

    layoutChildren();
}

TFLood::~TFLood() = default;

void TFLood::layoutChildren()
{
    const QRect area = rect();
    Panel2->setGeometry(area);
    Image1->setGeometry(area);
    if (barFills_)
        ProgressBar1->setGeometry(area);
    else
        ProgressBar1->setGeometry(0, area.height() - StripHeight, area.width(), StripHeight);
    Label1->move(area.width() - Label1->width() - 8, area.height() - Label1->height() - 8);
    Label2->setGeometry(area);
    Label2->raise();
}

void TFLood::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

void TFLood::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    static const char centred[] = "zelvoCentred";
    if (!property(centred).toBool()) {
        setProperty(centred, true);
        if (const QScreen *screen = this->screen()) {
            const QRect available = screen->availableGeometry();
            move(available.center() - QPoint(width() / 2, height() / 2));
        }
    }
}

void TFLood::MakeProgressStrip()
{
    QMutexLocker locker(&Lock);
    hide();
    setWindowFlag(Qt::WindowStaysOnTopHint, true); // setWindowFlag hides; it stays hidden
    resize(width(), StripHeight);
    barFills_ = true;
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    layoutChildren();
}

void TFLood::ApplyProgress(qintptr wParam, qintptr lParam)
{
    QMutexLocker locker(&Lock);
    switch (wParam) {
    case vk::ProgressShowBar:
        Label2->show();
        resize(width(), StripHeight);
        barFills_ = true;
        ProgressBar1->setMaximum(int(lParam));
        ProgressBar1->setValue(0);
        ProgressBar1->show();
        layoutChildren();
        repaint();
        break;
    case vk::ProgressPosition:
        ProgressBar1->setValue(int(lParam));
        ProgressBar1->repaint();
        break;
    case vk::ProgressShowStrip:
        Label2->show();
        show();
        raise();
        repaint();
        break;
    case vk::ProgressHideStrip:
        hide();
        Label2->hide();
        ProgressBar1->setValue(0);
        break;
    default: break;
    }
}

bool TFLood::event(QEvent *event)
{
    if (vk::Message *m = vk::asMessage(event, vk::WM_PROGRESS)) {
        switch (m->wParam()) {
        case vk::ProgressBusyCursor: SetBusyCursor(true); break;
        case vk::ProgressDefaultCursor: SetBusyCursor(false); break;
        case vk::ProgressCloseWindow:
            SetBusyCursor(false);
            close();
            deleteLater(); // also when it was hidden and close() had nothing to do
            break;
        default: break;
        }
        return true;
    }
    return QWidget::event(event);
}
