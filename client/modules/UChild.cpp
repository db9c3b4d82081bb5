// The module list window's state, its packets and its busy discipline.
#include "modules/UChild.h"

#include "engine/GridExchange.h"

#include "modules/BasicExecutor.h"
#include "modules/BillExecutor.h"
#include "modules/ListActionFrame.h"
#include "modules/ListStatusActions.h"
#include "modules/BillListActions.h"
#include "modules/ListLayout.h"

#include "common/Captions.h"
#include "common/MessageNumbers.h"
#include "connection/Delay.h"
#include "connection/LoginContext.h"
#include "connection/ServerWait.h"
#include "forms/FontScale.h"
#include "forms/Form.h"
#include "forms/MessageBox.h"
#include "forms/Messages.h"
#include "forms/PaintHold.h"
#include "dataset/Field.h"
#include "grid/DataGrid.h"
#include "grid/GridColumn.h"
#include "grid/GridColumns.h"
#include "grid/GridSearchPanel.h"
#include "grid/GridTree.h"
#include "grid/TreeList.h"
#include "serverapi/IKQW.h"
#include "runtime/FontText.h"
#include "shell/ProxyWait.h"
#include "shell/PumpMessages.h"
#include "runtime/ShellCaches.h"
#include "shell/UMain.h"
#include "shell/WaitGuard.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPointer>
#include <QStatusBar>
#include <QThread>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
constexpr int kDesignFontHeight = 12;
}

TFChild::TFChild(IKQW &proxy, TFMain *main, QWidget *parent)
    : QWidget(parent)
    , proxy_(proxy)
    , main_(main)
    , mainAlive_(main)
    , registry_(main ? main->SharedCaches() : Caches)
{
    setObjectName(QStringLiteral("FChild"));
    setAttribute(Qt::WA_DeleteOnClose);
    // The form is designed in 12-pixel "宋体"; the user's font scales what the definitions size.
    FFontRatio = vk::fontRatio(QFontMetrics(SettingFont.toQFont()).height(),
                               QFontMetrics(vk::designFont(kDesignFontHeight)).height());
    setFont(SettingFont.toQFont());
    auto *layout = new QVBoxLayout(this);
    auto *title = new QHBoxLayout;
    Panel2 = new QLabel(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Lrenew = new QLabel(QStringLiteral(u"系统正在刷新数据......"), this);
    Lrenew->setObjectName(QStringLiteral("Lrenew"));
    // Stays hidden: the rows load between two paints, so shown around the load it was never
    // seen, and its coming and going moved the title row and drew it again.
    Lrenew->hide();
    RefreshB = new QCheckBox(QStringLiteral(u"消息更新"), this);
    RefreshB->setObjectName(QStringLiteral("RefreshB"));
    RefreshB->setChecked(true);
    connect(RefreshB, &QCheckBox::toggled, this, [this](bool on) {
        FAutoRefresh = on;
        UpdateRegistration();
    });
    title->addWidget(Panel2, 1);
    title->addWidget(Lrenew);
    title->addWidget(RefreshB);
    layout->addLayout(title);
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(ToolBar1);
    DBGridEh1 = new vk::DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh1->setEnabled(false);
    layout->addWidget(DBGridEh1, 1);
    buildFilterPanes(DBGridEh1);
    SearchPanel = new vk::GridSearchPanel(DBGridEh1, DBGridEh1->parentWidget());
    auto *gridColumn = static_cast<QBoxLayout *>(DBGridEh1->parentWidget()->layout());
    gridColumn->insertWidget(gridColumn->indexOf(DBGridEh1), SearchPanel);
    connect(SearchPanel, &vk::GridSearchPanel::searchTextChanged, this, &TFChild::DBGridEh1SearchPanelSearchEditChange);
    buildWorkingPanel();
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    layout->addWidget(StatusBar1);
    // A double click on a row drills down (the grid would take it as a pick request).
    DBGridEh1->viewport()->installEventFilter(this);
    ActSeting = new QAction(QStringLiteral(u"表格显示设定"), this);
    ActSeting->setObjectName(QStringLiteral("ActSeting"));
    connect(ActSeting, &QAction::triggered, this, &TFChild::ActSetingExecute);
    GridSeting.onNewRecord = [this](vk::DataSet &rows) { GridSetingAfterInsert(rows); };
    DBGridEh1->setCellColorHandler([this](const vk::CellInfo &cell) { return ListCellColors(*DBGridEh1, cell); });
    ActClose = new QAction(QStringLiteral(u"退出"), this);
    ActClose->setObjectName(QStringLiteral("ActClose"));
    ActClose->setShortcut(Qt::Key_Escape);
    // Esc is this window's own while the focus is in it (see event()); the
    // main window's Esc asks the exit question everywhere else.
    ActClose->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    ActOK = new QAction(QStringLiteral(u"确定"), this);
    ActOK->setObjectName(QStringLiteral("ActOK"));
    ActOK->setData(7);
    connect(ActOK, &QAction::triggered, this, &TFChild::ActOKExecute);
    connect(ActClose, &QAction::triggered, this, [this] {
        if (BeginBusy())
            return;
        EndBusy();
        // The frame goes with the list: the MDI frame, or the modal form of a picker.
        if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
            frame->close();
        else if (auto *form = qobject_cast<vk::Form *>(window()))
            form->setModalResult(vk::ModalResult::Cancel);
        else
            close();
    });
}

void TFChild::buildWorkingPanel()
{
    Panel4 = new QFrame(this);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    static_cast<QFrame *>(Panel4)->setFrameShape(QFrame::StyledPanel);
    auto *rows = new QVBoxLayout(Panel4);
    auto *caption = new QLabel(QStringLiteral(u"系统正工作..."), Panel4);
    caption->setAlignment(Qt::AlignCenter);
    rows->addWidget(caption);
    Label4 = new QLabel(Panel4);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->setAlignment(Qt::AlignCenter);
    rows->addWidget(Label4);
    // Above the grid, beside the filter group; shown until the first rows are in.
    auto *column = static_cast<QBoxLayout *>(DBGridEh1->parentWidget()->layout());
    column->insertWidget(column->indexOf(DBGridEh1), Panel4);
}

TFChild::~TFChild()
{
    CloseParkedBill(*this);
    if (FRegistered && registry_)
        registry_->OpenFormList.UnregisterOpenForm(this);
    // Deleted in the middle of an operation (its handler stops after the wait):
    // the main window's mark goes with it, unless the main window goes too.
    if (busy_ && mainAlive_ && !mainAlive_->ShutDown())
        mainAlive_->EndBusy();
    // The tree watches the rows: it goes before them.
    delete std::exchange(ME, nullptr);
    DBGridEh1->setDataSet(nullptr);
    dxDBTreeView1->setDataSet(nullptr, {}, {});
}

void TFChild::SetPacket(const QByteArray &packet)
{
    std::lock_guard guard(lock_);
    packet_ = packet;
}

void TFChild::FieldColumnsFromPacket()
{
    QList<vk::GridColumn> columns = DBGridEh1->columns().all();
    const vk::Field *name = CDS.active() ? CDS.findField(QStringLiteral("FFiled")) : nullptr;
    const vk::Field *title = CDS.active() ? CDS.findField(QStringLiteral("FFiledName")) : nullptr;
    for (vk::GridColumn &c : columns) {
        c.titleFilter = true;
        c.mayShow = true;
        if (name && title)
            for (int i = 0; i < CDS.recordCount(); ++i) {
                const vk::Bookmark row = CDS.rowAt(i);
                if (CDS.valueAt(row, name->index()).toString().trimmed().compare(c.fieldName, Qt::CaseInsensitive) ==
                    0) {
                    c.title = CDS.valueAt(row, title->index()).toString();
                    break;
                }
            }
        // The row's module and key serve the drill-down; the user never sees them.
        if (c.fieldName.compare(QLatin1String("Moduleid"), Qt::CaseInsensitive) == 0 ||
            c.fieldName.compare(QLatin1String("VKI"), Qt::CaseInsensitive) == 0) {
            c.visible = false;
            c.mayShow = false;
        }
    }
    DBGridEh1->columns().setAll(columns);
}

bool TFChild::event(QEvent *e)
{
    // Esc in the list closes the list, ahead of the main window's Esc.
    if (e->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(e);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            e->accept();
            return true;
        }
    }
    if (vk::Message *m = vk::asMessage(e, vk::WM_DATACHANGED)) {
        try {
            if (const QByteArray *p = m->payloadAs<QByteArray>())
                SetPacket(*p);
            else if (const vk::Variant *v = m->payloadAs<vk::Variant>(); v && v->isBytes())
                SetPacket(v->toBytes()); // the message thread's fresh packet
            // The export reads the rows while it lets events run: new rows wait for its end.
            if (!exporting_)
                ApplyData();
        } catch (...) {
        }
        return true;
    }
    return QWidget::event(e);
}

void TFChild::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        ActClose->trigger();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TFChild::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    FormShow();
}

void TFChild::FormShow()
{
    Panel2->setText(windowTitle());
    if (shown_)
        return;
    shown_ = true;
    if (awaitingRows_)
        return;
    bool prepared = false;
    {
        std::lock_guard guard(lock_);
        prepared = !packet_.isEmpty();
    }
    vk::postMessage(this, vk::WM_DATACHANGED);
    // A query window shows the rows prepared for it, else runs its query.
    if (!FReportModule.isEmpty() && !Cds1.active() && !prepared)
        StartQuery();
}

void TFChild::AwaitFirstRows()
{
    awaitingRows_ = true;
}

void TFChild::FirstRows(const QByteArray &packet)
{
    awaitingRows_ = false;
    SetPacket(packet);
    // Applied as the showing would have applied them.
    if (shown_)
        vk::postMessage(this, vk::WM_DATACHANGED);
}

void TFChild::ApplyData()
{
    const PumpMessagesOff noPump;
    QByteArray packet;
    {
        std::lock_guard guard(lock_);
        loading_ = true;
        packet = std::exchange(packet_, {});
    }
    const int recNo = Cds1.active() ? Cds1.recNo() : 0;
    // The search filter is of the old rows' values: off while the rows load, then put back.
    if (!packet.isEmpty())
        DBGridEh1->setSearchText(QString());
    bool kept = false;
    if (!packet.isEmpty() && !FAutoColumns && DBGridEh1->dataSet() == &Cds1) {
        // The list read again mostly shows the rows it showed: only those changed are drawn again.
        try {
            kept = DBGridEh1->reloadDataSet([&] { Cds1.setData(packet); });
        } catch (const std::exception &) {
            // The packet does not load: the previous rows stay.
        }
    } else if (!packet.isEmpty()) {
        DBGridEh1->setDataSet(nullptr);
        if (FAutoColumns)
            DBGridEh1->columns().clear();
        try {
            Cds1.setData(packet);
        } catch (const std::exception &) {
            // The packet does not load: the previous rows stay.
        }
        DBGridEh1->setDataSet(&Cds1);
        // Columns rebuilt from the packet's fields take the user's layout.
        if (FAutoColumns) {
            FieldColumnsFromPacket();
            SetGridIndex();
        }
    }
    // A tree closed around a run shows the rows that stand now.
    if (ME && Cds1.active())
        ME->treeModel().setOpen(true);
    Panel4->hide();
    {
        std::lock_guard guard(lock_);
        loading_ = false;
    }
    DBGridEh1->setEnabled(Cds1.active());
    if (ME)
        ME->setEnabled(Cds1.active());
    if (DBGridEh1->isEnabled())
        SearchPanel->applySearch();
    if (recNo > 0 && recNo <= Cds1.recordCount())
        Cds1.setRecNo(recNo);
    // The grid lays the rows out now, not on its next timer: the first paint then shows them
    // with their scroll bars, without a second pass over the whole grid.
    if (!packet.isEmpty() && !kept)
        DBGridEh1->doItemsLayout();
    if (!FRegistered && Cds1.active() && registry_) {
        registry_->OpenFormList.RegisterOpenForm(this, OpenFormKind::List);
        FRegistered = true;
    }
    UpdateRegistration();
}

bool TFChild::ExportGrid(const vk::GridExportRequest &request)
{
    struct Hold {
        QPointer<TFChild> window;
        ~Hold()
        {
            if (!window)
                return;
            bool held = false;
            {
                std::lock_guard guard(window->lock_);
                window->exporting_ = false;
                held = !window->packet_.isEmpty();
            }
            if (held)
                vk::postMessage(window, vk::WM_DATACHANGED);
        }
    } hold{this};
    {
        std::lock_guard guard(lock_);
        exporting_ = true;
    }
    return vk::exportGrid(*DBGridEh1, request);
}

void TFChild::DBGridEh1SearchPanelSearchEditChange(const QString &text)
{
    if (BeginBusy())
        return;
    EndBusy();
    RefreshB->setChecked(text.isEmpty());
}

void TFChild::UpdateRegistration()
{
    if (!FRegistered || !registry_)
        return;
    ListSnapshot snapshot;
    if (FClassID != 0)
        snapshot.fids.insert(FClassID);
    snapshot.query = FListSelect + FListWhere + FListOrder;
    snapshot.autoRefresh = FAutoRefresh;
    // The database the list query was read from: a notice re-runs it there.
    snapshot.database = AppDatabase();
    registry_->OpenFormList.UpdateListSnapshot(this, snapshot);
}

void TFChild::RequeryList()
{
    const QPointer<TFChild> alive(this);
    const vk::Variant data = proxy_.OpenData(FListSelect + FListWhere + FListOrder);
    if (alive && data.isBytes() && !data.toBytes().isEmpty())
        vk::postMessage(this, vk::WM_DATACHANGED, 0, 1, data.toBytes());
}

bool TFChild::BeginBusy()
{
    if (main_ && !main_->BeginBusy())
        return true;
    {
        std::lock_guard guard(lock_);
        // An export reads the rows while it lets events run: nothing else works on them meanwhile.
        if (!busy_ && !loading_ && !exporting_) {
            busy_ = true;
            return false;
        }
    }
    // Refused by the window's own mark: the main window's mark goes back at once.
    if (main_)
        main_->EndBusy();
    return true;
}

void TFChild::RetakeBusy()
{
    const QPointer<TFChild> alive(this);
    for (int tries = 0; BeginBusy(); ++tries) {
        Delay(600);
        if (!alive)
            return;
        QThread::msleep(10);
        if (tries >= 5)
            EndBusy();
    }
}

void TFChild::EndBusy()
{
    {
        std::lock_guard guard(lock_);
        busy_ = false;
    }
    if (main_)
        main_->EndBusy();
    DBGridEh1->setEnabled(Cds1.active());
}

void TFChild::RunOperation(QAction *action)
{
    // A server read that fails deep inside an operation must not leave the click
    // through the event loop: the run ends, the window stays usable, and the user
    // is told, as an unhandled error of an event is shown.
    const TAfterWait after(this);
    // Its waits and changes show once, when the run is over.
    const vk::PaintHold paintOnce(*this);
    try {
        RunOperationNow(action);
    } catch (const TWaitCancelled &) {
        if (after.MayGoOn()) {
            ProxyWait::Hide();
            EndBusy();
        }
    } catch (const std::exception &e) {
        if (!after.MayGoOn())
            return;
        ProxyWait::Hide();
        EndBusy();
        vk::showException(e, this);
    }
}

void TFChild::RunOperationNow(QAction *action)
{
    if (!FReportModule.isEmpty()) {
        ExecuteQuery(action);
        return;
    }
    if (FModuleClass == QStringLiteral(u"标准单据") &&
        (IsBillOpening(action->data().toInt()) || IsBillListAction(action->data().toInt()) ||
         IsBillStatusAction(action->data().toInt()) || IsBillCustomAction(action->data().toInt()))) {
        ExecuteBillS(*this, proxy_, action);
        return;
    }
    const TAfterWait after(this);
    const QString right = action->toolTip();
    const int code = action->data().toInt();
    if (!EnterListAction(*this, after) || !ListActionAllowed(*this, proxy_, FModuleID, right, after))
        return;
    ProxyWait wait;
    static const QStringList searchable{QStringLiteral(u"基本资料"), QStringLiteral(u"标准单据")};
    if (code == 2 && searchable.contains(FModuleClass)) {
        SearchList();
        return;
    }
    // The basic-data executor ends the run itself.
    if (FModuleClass == QStringLiteral(u"基本资料")) {
        ExecuteBasic(*this, proxy_, *action);
        return;
    }
    // A module class without an executor says so rather than do nothing.
    ProxyWait::Hide();
    EndBusy();
    vk::messageBox(QStringLiteral(u"“%1”的功能尚未提供，暂时不能使用！").arg(right), vk::CaptionHint,
                   vk::MsgButtons::Ok, vk::MsgIcon::Information, vk::ModalResult::None, true, this);
}

void TFChild::closeEvent(QCloseEvent *e)
{
    if (BeginBusy()) {
        e->ignore();
        return;
    }
    EndBusy();
    CloseParkedBill(*this);
    if (FRegistered && registry_) {
        registry_->OpenFormList.UnregisterOpenForm(this);
        FRegistered = false;
    }
    closed_ = true;
    QWidget::closeEvent(e);
}
