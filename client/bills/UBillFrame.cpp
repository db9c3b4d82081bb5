// The bill window's frame: the working panel of long updates and its watchdog,
// the delayed footer sums after a master scroll, the data lock, the open-window
// registry and the notices of changed lookup data.
#include "bills/UBill.h"

#include "bills/BillFillBatch.h"

#include "common/Captions.h"
#include "common/MessageNumbers.h"
#include "forms/FocusMoves.h"
#include "forms/MessageBox.h"
#include "forms/Messages.h"
#include "forms/PaintHold.h"
#include "grid/DataGrid.h"
#include "runtime/ShellCaches.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QSplitter>
#include <QStringTokenizer>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <numeric>
#include <utility>

namespace {

// The watchdog ends a long update after this many silent intervals.
constexpr int SilentIntervals = 10;

// A click on the label runs the handler.
class ClickFilter : public QObject {
public:
    ClickFilter(QObject *parent, std::function<void()> onClick)
        : QObject(parent)
        , onClick_(std::move(onClick))
    {}
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::MouseButtonRelease)
            onClick_();
        return false;
    }

private:
    std::function<void()> onClick_;
};

QSplitter *SplitterOf(QWidget *grid)
{
    return qobject_cast<QSplitter *>(grid->parentWidget());
}

} // namespace

qint64 TFBILL::TickCount()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void TFBILL::BuildWorkingPanel()
{
    Panel4 = new QWidget(this);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    auto *rows = new QVBoxLayout(Panel4);
    auto *caption = new QLabel(QStringLiteral(u"系统正工作..."), Panel4);
    caption->setAlignment(Qt::AlignCenter);
    rows->addWidget(caption);
    QLabel **labels[] = {&Label1, &Label2, &Label3, &Label4};
    for (int i = 0; i < 4; ++i) {
        auto *l = new QLabel(Panel4);
        l->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        l->setAlignment(Qt::AlignCenter);
        l->setFixedHeight(40);
        rows->addWidget(l);
        *labels[i] = l;
    }
    rows->addStretch();
    Panel4->hide();
    // Under the tool bar, above the header.
    static_cast<QBoxLayout *>(layout())->insertWidget(1, Panel4);

    // The small label at the header's top left: a click frees a busy mark a failed action left.
    Label5 = new QLabel(QStringLiteral("   "), P_);
    Label5->setObjectName(QStringLiteral("Label5"));
    Label5->move(0, 0);
    Label5->installEventFilter(new ClickFilter(Label5, [this] { EndBusy(); }));

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(2000);
    connect(Timer1, &QTimer::timeout, this, &TFBILL::Timer1Timer);
    connect(ReAll, &QTimer::timeout, this, &TFBILL::ReAllTimer);
    registry_ = Caches;
}

bool TFBILL::BeginLongUp()
{
    if (LongUpActive())
        return false;
    for (QLabel *l : {Label1, Label2, Label3, Label4})
        l->hide();
    FLongUpRepaint = 0; // the first step of a long update sets its texts at once
    // An editor with the focus gives its typed value up as the header and the pages would hide:
    // the focus moves on as hiding them moves it, and they stay.
    if (isVisible() && vk::PaintHold::covers(*this) &&
        (!EditorHasFocus() || vk::MoveFocusAsHidingWould({P_, PageControl1_}))) {
        // The window paints nothing before the hold goes, and most long updates end before it:
        // hiding the header and the pages and showing them again would only repaint them.
        FLongUpHeld = true;
        vk::PaintHold::beforeNextPaint(*this, [alive = QPointer<TFBILL>(this)] {
            if (alive && alive->FLongUpHeld) {
                alive->FLongUpHeld = false;
                alive->ShowLongUp();
            }
        });
    } else {
        ShowLongUp();
    }
    return true;
}

bool TFBILL::EditorHasFocus() const
{
    // An editor in the header or the pages gives its typed value to its field when they hide
    // and it loses the focus; the long update may read that value.
    const QWidget *focus = QApplication::focusWidget();
    return focus && focus != P_ && focus != PageControl1_ && focus != PageControl1_->tabBar() &&
           (P_->isAncestorOf(focus) || PageControl1_->isAncestorOf(focus));
}

bool TFBILL::LongUpActive() const
{
    return FLongUpHeld || Panel4->isVisibleTo(this);
}

void TFBILL::ShowLongUp()
{
    P_->hide();
    PageControl1_->hide();
    Panel4->show();
    // The grids stop painting while the panel shows; the right and bottom ones collapse, and
    // their sizes come back at the end. Under a hold that ends first, the grids stay as they are
    // and the window's one pass paints only what the update changed.
    for (vk::DataGrid *g : {FCdss, FCdss2, FCdss3, FCdss4, FCdss5, FCdss6})
        g->setUpdatesEnabled(false);
    auto collapse = [](QWidget *grid, int &kept) {
        QSplitter *s = SplitterOf(grid);
        if (!s)
            return;
        QList<int> sizes = s->sizes();
        const int at = s->indexOf(grid);
        kept = sizes.value(at);
        sizes[at] = 0;
        s->setSizes(sizes);
    };
    collapse(FCdss2, FSavedRightWidth);
    collapse(FCdss3, FSavedBottomHeight);
}

void TFBILL::EndLongUp()
{
    // A panel never shown leaves the header and the pages as they were.
    if (std::exchange(FLongUpHeld, false)) {
        Timer1->stop();
        return;
    }
    P_->show();
    PageControl1_->show();
    // The others took the collapsed grid's room in proportion and give it back alike: given the
    // kept size on top of theirs, setSizes would scale them all and move the handle.
    auto restore = [](QWidget *grid, int kept) {
        QSplitter *s = SplitterOf(grid);
        if (!s)
            return;
        QList<int> sizes = s->sizes();
        const int at = s->indexOf(grid);
        if (at < 0 || sizes.value(at) >= kept)
            return;
        const int total = std::accumulate(sizes.begin(), sizes.end(), 0);
        const int others = total - sizes[at];
        const int room = std::max(0, total - kept);
        int given = 0;
        for (int i = 0; i < sizes.size(); ++i)
            if (i != at) {
                sizes[i] = others > 0 ? static_cast<int>(qint64(sizes[i]) * room / others) : 0;
                given += sizes[i];
            }
        sizes[at] = total - given;
        s->setSizes(sizes);
    };
    restore(FCdss3, FSavedBottomHeight);
    restore(FCdss2, FSavedRightWidth);
    for (vk::DataGrid *g : {FCdss, FCdss2, FCdss3, FCdss4, FCdss5, FCdss6})
        g->setUpdatesEnabled(true);
    Panel4->hide();
    Timer1->stop();
}

void TFBILL::LongUpStep(int row, int count)
{
    // The texts follow the first step of a long update, its first and last row and at most every
    // 50 ms between; the panel is painted and the window system's events are read only every 50 ms
    // counted from its show: a long update keeps its progress in sight, and a short one (a few
    // hundred rows in a millisecond) does not paint and pump twice for a panel that goes at once.
    // Events the program posts still run on every row.
    const qint64 before = TickCount();
    const bool first = FLongUpRepaint == 0;
    const bool due = !first && before - FLongUpRepaint >= 50;
    if (first || due || row <= 1 || row >= count) {
        Label1->setText(QStringLiteral(u"正在操作第"));
        Label2->setText(QString::number(row));
        Label3->setText(QStringLiteral(u"行共"));
        Label4->setText(QString::number(count) + QStringLiteral(u"行"));
        for (QLabel *l : {Label1, Label2, Label3, Label4})
            l->show();
    }
    if (first)
        FLongUpRepaint = before;
    FLongUpStamp = before;
    if (due)
        QCoreApplication::processEvents();
    else
        QCoreApplication::sendPostedEvents();
    if (due) {
        FLongUpRepaint = TickCount();
        Panel4->repaint();
    }
    // The watchdog reads the stamp; restarting its timer on every row cost more than the row.
    FLongUpStamp = TickCount();
    if (due || !Timer1->isActive())
        Timer1->start();
}

void TFBILL::Timer1Timer()
{
    const QPointer<TFBILL> alive(this);
    if (TickCount() - FLongUpStamp > qint64(SilentIntervals) * Timer1->interval()) {
        Timer1->stop();
        EndLongUp();
    }
    if (FDivisionByZero) {
        Timer1->stop();
        FDivisionByZero = false;
        vk::messageBox(QStringLiteral(u"计算错误！除数为 0 "), QString(), vk::MsgButtons::Ok, vk::MsgIcon::Warning,
                       vk::ModalResult::None, true, this);
        if (!alive)
            return;
        // The formula released its data lock on its own error path; the busy mark and the
        // panel end here.
        EndBusy();
        EndLongUp();
    }
}

void TFBILL::Lock()
{
    try {
        dataLock_.lock();
        ++dataLockDepth_;
    } catch (...) {
    }
}

void TFBILL::UnLock()
{
    if (dataLockDepth_ <= 0)
        return;
    --dataLockDepth_;
    dataLock_.unlock();
}

void TFBILL::ArmFooter()
{
    std::lock_guard lock(busyLock_);
    footerArmed_ = true;
}

void TFBILL::FooterBeforeScroll(const vk::DataSet &ds)
{
    if (Panel4->isVisibleTo(this) || !ds.masterSource())
        return;
    if (ds.masterSource()->name == footerMaster_)
        ArmFooter();
}

void TFBILL::FooterAfterScroll(const vk::DataSet &ds)
{
    // A fill scrolls its lines once per line: the footers follow the last scroll when it ends.
    if (fillBatch_ && fillBatch_->HoldScroll(ds))
        return;
    Lock();
    const QString entries = built_.FConditionalColumns;
    bool armed;
    {
        std::lock_guard lock(busyLock_);
        armed = footerArmed_;
    }
    UnLock();
    // Entries: master dataset "/" grid "!" field ";".
    bool matched = false;
    const QString &name = ds.name;
    // Runs on every row a fill or an import posts: the entries are walked in place, not split into
    // copies, and an entry's "name/" is compared where it stands, not built as a text.
    for (const QStringView entry : QStringTokenizer(entries, QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (entry.size() <= name.size() || entry[name.size()] != u'/' || !entry.startsWith(name))
            continue;
        matched = true;
        footerMaster_ = ds.name;
        const QString gridName = entry.mid(name.size() + 1).toString().section(QLatin1Char('!'), 0, 0);
        auto *grid = findChild<vk::DataGrid *>(gridName);
        if (!grid || !grid->footerVisible() || !armed)
            continue;
        std::lock_guard lock(busyLock_);
        if (!footerRefreshGrids_.contains(grid))
            footerRefreshGrids_.append(grid);
    }
    if (matched) {
        std::lock_guard lock(busyLock_);
        ReAll->start();
    }
}

void TFBILL::ReAllTimer()
{
    QList<QPointer<vk::DataGrid>> grids;
    {
        std::lock_guard lock(busyLock_);
        ReAll->stop();
        grids.swap(footerRefreshGrids_);
    }
    // The grid keeps its sums current; what was waiting is their showing.
    for (const QPointer<vk::DataGrid> &g : grids)
        if (g)
            g->viewport()->update();
}

void TFBILL::RegisterOpen()
{
    if (registry_)
        registry_->OpenFormList.RegisterOpenForm(this, OpenFormKind::Bill);
}

void TFBILL::UnregisterOpen()
{
    if (registry_)
        registry_->OpenFormList.UnregisterOpenForm(this);
}

bool TFBILL::event(QEvent *e)
{
    if (vk::Message *m = vk::asMessage(e, vk::WM_DATACHANGED)) {
        if (const QString *ids = m->payloadAs<QString>())
            WMLookupChanged(*ids);
        return true;
    }
    // The first activation shows the window maximised.
    if (e->type() == QEvent::WindowActivate && !FActivated) {
        FActivated = true;
        showMaximized();
    }
    return vk::Form::event(e);
}

void TFBILL::WMLookupChanged(const QString &ids)
{
    // Only whole numbers are kept: the text becomes part of a filter.
    QString clean;
    for (const QString &id : ids.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int n = id.trimmed().toInt(&ok);
        if (ok)
            clean += QLatin1Char(',') + QString::number(n);
    }
    if (clean.isEmpty())
        return;
    FPendingLookupIds += clean;
    Action(QStringLiteral("ActRenewItem"))->setEnabled(true);
}
