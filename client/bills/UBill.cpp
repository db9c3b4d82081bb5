// The bill window's form: its fixed parts, busy mark, data lock and closing.
#include "bills/UBill.h"

#include "bills/BillFillBatch.h" // the fill batch the window owns
#include "bills/BillNumberRedraw.h"
#include "bills/BillStamp.h"

#include "common/Captions.h"
#include "connection/Delay.h"
#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "engine/FieldKinds.h"
#include "dataset/Field.h"
#include "forms/FrameCachedGroupBox.h"
#include "forms/MessageBox.h"
#include "grid/DataGrid.h"
#include "grid/RecordGrid.h"
#include "protocol/CallText.h"
#include "protocol/SqlQuote.h"
#include "rules/LockThread.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const char *const DetailNames[6] = {"Cdss", "Cdss2", "Cdss3", "Cdss4", "Cdss5", "Cdss6"};

// Which of DetailNames the name is (case as written), or -1. The names are "Cdss" and a digit
// 2 to 6: formulas and picks ask on every line, and six compares of failing names added up.
int DetailIndex(QStringView name)
{
    const qsizetype n = name.size();
    if ((n != 4 && n != 5) || name[0] != u'C' || name[1] != u'd' || name[2] != u's' || name[3] != u's')
        return -1;
    if (n == 4)
        return 0;
    const char16_t digit = name[4].unicode();
    return digit >= u'2' && digit <= u'6' ? int(digit - u'1') : -1;
}

vk::DataGrid *NewGrid(const QString &name, QWidget *parent)
{
    auto *g = new vk::DataGrid(parent);
    g->setObjectName(name);
    return g;
}

QWidget *NewPage(QTabWidget *pages, const QString &name, const QString &caption)
{
    auto *page = new QWidget;
    page->setObjectName(name);
    pages->addTab(page, caption);
    return page;
}

} // namespace

TFBILL::TFBILL(QWidget *parent)
    : vk::Form(parent)
{
    setObjectName(QStringLiteral("FBILL"));
    Cds1_.name = QStringLiteral("Cds1");
    GridSeting_.name = QStringLiteral("GridSeting");
    for (int i = 0; i < 6; ++i)
        Cdss_[i].name = QString::fromLatin1(DetailNames[i]);
    // As wide as the screen it opens on leaves room for, which the header's rows are laid out to.
    if (const QScreen *shown = screen()) {
        const QRect room = shown->availableGeometry();
        resize(room.width() - 10, std::min(height(), room.height()));
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(ToolBar1);

    addAction(QStringLiteral("ActClose"), QStringLiteral(u"退出"), true)
        ->setShortcut(QKeySequence(QStringLiteral("Alt+X")));
    addAction(QStringLiteral("Actyq"), QStringLiteral(u"寄存"), true);
    addAction(QStringLiteral("ActRenewItem"), QStringLiteral(u"刷新资料"), true)->setEnabled(false);
    addAction(QStringLiteral("ActInsert"), QStringLiteral(u"插入"), true);
    addAction(QStringLiteral("ActRowDel"), QStringLiteral(u"删行"), true);
    addAction(QStringLiteral("ActSave"), QStringLiteral(u"保存(&S)"), true)
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
    addAction(QStringLiteral("ActPrior"), QStringLiteral(u"移上"), true);
    addAction(QStringLiteral("ActNext"), QStringLiteral(u"移下"), true);
    addAction(QStringLiteral("ActInputEdit"), QStringLiteral(u"导入修改"), false);
    addAction(QStringLiteral("ActInput"), QStringLiteral(u"导入"), false);
    addAction(QStringLiteral("ActKMInput"), QStringLiteral(u"文本导入"), false);
    addAction(QStringLiteral("ActOutput"), QStringLiteral(u"导出模版"), false);
    addAction(QStringLiteral("ActSumtoBill"), QStringLiteral(u"合并到表"), false);
    addAction(QStringLiteral("ActAutoSu"), QStringLiteral(u"自动冲账"), false);
    addAction(QStringLiteral("ActAutoReSetting"), QStringLiteral(u"项目填入"), false);
    addAction(QStringLiteral("ActAutoFill"), QStringLiteral(u"自动填充"), false);
    addAction(QStringLiteral("ActMrp"), QStringLiteral(u"运行MRP"), false);
    addAction(QStringLiteral("ActMRP2"), QStringLiteral(u"运行MRP"), false);
    addAction(QStringLiteral("ActA"), QStringLiteral(u"审核"), false);
    addAction(QStringLiteral("ActO"), QStringLiteral(u"关闭"), false);
    addAction(QStringLiteral("ActRedBlue"), QStringLiteral(u"红字"), false);
    addAction(QStringLiteral("ActBEdit"), QStringLiteral(u"变更"), false);
    addAction(QStringLiteral("ActBVersion"), QStringLiteral(u"变更查询"), false, false);
    addAction(QStringLiteral("ActBBack"), QStringLiteral(u"查询返回"), false, false)->setEnabled(false);
    addAction(QStringLiteral("ActSourceList"), QStringLiteral(u"关联查询"), true);
    addAction(QStringLiteral("ActSeting"), QStringLiteral(u"表格显示设定"), true);
    addAction(QStringLiteral("ActPrint"), QStringLiteral(u"打印"), false);
    addAction(QStringLiteral("ActEOther"), QStringLiteral(u"特别修改"), false);
    // The print and special-modify buttons carry the builder's drop-down menus.
    ToolBar1->widgetForAction(actions_.value(QStringLiteral("ActPrint")))->setObjectName(QStringLiteral("T"));
    ToolBar1->widgetForAction(actions_.value(QStringLiteral("ActEOther")))->setObjectName(QStringLiteral("O"));
    BindActionHandlers();
    BindSaveHandlers();

    P_ = new vk::FrameCachedGroupBox(this);
    P_->setObjectName(QStringLiteral("P"));
    P_->setMinimumHeight(80);
    layout->addWidget(P_);
    Panel3_ = new BillStamp(*P_);

    PageControl1_ = new QTabWidget(this);
    PageControl1_->setObjectName(QStringLiteral("PageControl1"));
    layout->addWidget(PageControl1_, 1);
    QWidget *sheet1 = NewPage(PageControl1_, QStringLiteral("TabSheet1"), QStringLiteral(u"单据数据"));
    auto *sheetLayout = new QVBoxLayout(sheet1);
    auto *vertical = new QSplitter(Qt::Vertical, sheet1);
    auto *horizontal = new QSplitter(Qt::Horizontal, vertical);
    horizontal->setObjectName(QStringLiteral("SFCdss2"));
    vertical->setObjectName(QStringLiteral("SFCdss3"));
    sheetLayout->addWidget(vertical);
    FCdss = NewGrid(QStringLiteral("FCdss"), horizontal);
    FCdss2 = NewGrid(QStringLiteral("FCdss2"), horizontal);
    FCdss2->hide();
    FCdss3 = NewGrid(QStringLiteral("FCdss3"), vertical);
    FCdss3->hide();
    VFCdss3 = new vk::RecordGrid(vertical);
    VFCdss3->setObjectName(QStringLiteral("VFCdss3"));
    VFCdss3->hide();
    tabs_.insert(QStringLiteral("TabSheet1"), sheet1);
    const QString more[][2] = {{QStringLiteral("TabParams"), QStringLiteral(u"参数")},
                               {QStringLiteral("TabFCdss4"), QStringLiteral(u"费用1")},
                               {QStringLiteral("TabFCdss5"), QStringLiteral(u"费用2")},
                               {QStringLiteral("TabFCdss6"), QStringLiteral(u"费用3")},
                               {QStringLiteral("TabImage"), QStringLiteral(u"图片")},
                               {QStringLiteral("TabTotal"), QStringLiteral(u"汇总")},
                               {QStringLiteral("TabMemo"), QStringLiteral(u"备注")},
                               {QStringLiteral("Tabnull"), QStringLiteral(u"无")}};
    for (const auto &m : more) {
        QWidget *page = NewPage(PageControl1_, m[0], m[1]);
        tabs_.insert(m[0], page);
        PageControl1_->setTabVisible(PageControl1_->indexOf(page), false);
    }
    auto gridOn = [](QWidget *page, const QString &name) {
        auto *l = new QVBoxLayout(page);
        vk::DataGrid *g = NewGrid(name, page);
        g->setFrozenColumns(2);
        l->addWidget(g);
        return g;
    };
    FCdss4 = gridOn(tabs_.value(QStringLiteral("TabFCdss4")), QStringLiteral("FCdss4"));
    FCdss5 = gridOn(tabs_.value(QStringLiteral("TabFCdss5")), QStringLiteral("FCdss5"));
    FCdss6 = gridOn(tabs_.value(QStringLiteral("TabFCdss6")), QStringLiteral("FCdss6"));
    auto panelOn = [](QWidget *page, const QString &name) {
        auto *area = new QScrollArea(page);
        auto *l = new QVBoxLayout(page);
        l->addWidget(area);
        auto *panel = new QWidget;
        panel->setObjectName(name);
        panel->setMinimumSize(800, 200);
        area->setWidget(panel);
        area->setWidgetResizable(true);
        return panel;
    };
    InitParamPage(tabs_.value(QStringLiteral("TabParams")));
    Total_ = panelOn(tabs_.value(QStringLiteral("TabTotal")), QStringLiteral("Total"));
    Memo_ = panelOn(tabs_.value(QStringLiteral("TabMemo")), QStringLiteral("Memo"));
    W_ = panelOn(tabs_.value(QStringLiteral("TabImage")), QStringLiteral("W"));

    // Footer sums follow the master row after a short pause.
    ReAll = new QTimer(this);
    ReAll->setObjectName(QStringLiteral("ReAll"));
    ReAll->setInterval(300);
    ReAll->setSingleShot(true);

    // The detail lines' dataset, grid and action handlers.
    AttachLineHandlers();
    // The keys of the grids, the pick windows and the floating boxes (UBillKeys.cpp).
    AttachKeyHandlers();

    if (const QFont app = QApplication::font(); app.pixelSize() > 0 || app.pointSize() > 0)
        fontRatio_ = 100;
    // Cells take the colours of the user's rules.
    BindCellColours();

    // The working panel shows alone while the builders fill the window.
    BuildWorkingPanel();
    BeginLongUp();
}

TFBILL::~TFBILL()
{
    // No focus news reach a window that is going.
    disconnect(qApp, nullptr, this, nullptr);
    // Nothing may post to a window that is gone.
    UnregisterOpen();
    // Grids let go of the datasets before they go.
    for (vk::DataGrid *g : {FCdss, FCdss2, FCdss3, FCdss4, FCdss5, FCdss6})
        g->setDataSet(nullptr);
    VFCdss3->setDataSet(nullptr);
}

QAction *TFBILL::addAction(const QString &name, const QString &caption, bool visible, bool toolbar)
{
    auto *a = new QAction(caption, this);
    a->setObjectName(name);
    a->setVisible(visible);
    actions_.insert(name, a);
    if (toolbar)
        ToolBar1->addAction(a);
    return a;
}

vk::DataSet *TFBILL::DetailDataSet(const QString &name)
{
    const int i = DetailIndex(name);
    return i < 0 ? nullptr : &Cdss_[i];
}

vk::DataGrid *TFBILL::DetailGrid(const QString &name)
{
    for (vk::DataGrid *g : {FCdss, FCdss2, FCdss3, FCdss4, FCdss5, FCdss6})
        if (g->objectName() == name)
            return g;
    return nullptr;
}

vk::DataGrid *TFBILL::DetailGridFor(const vk::DataSet &ds)
{
    // Each grid is named after its detail ("FCdss2" shows "Cdss2"); the names are compared
    // without asking the widgets: formulas and picks ask for the grid on every line.
    vk::DataGrid *const grids[6] = {FCdss, FCdss2, FCdss3, FCdss4, FCdss5, FCdss6};
    const int i = DetailIndex(ds.name);
    return i < 0 ? nullptr : grids[i];
}

vk::DataSet &TFBILL::AddDataSet(const QString &name)
{
    auto &slot = built_sets_[name];
    slot = std::make_unique<vk::DataSet>();
    ++builtSetsChanges_; // a pointer kept from before may name another set now
    slot->name = name;
    return *slot;
}

vk::DataSet *TFBILL::FindDataSet(const QString &name)
{
    if (name == QLatin1String("Cds1"))
        return &Cds1_;
    if (vk::DataSet *d = DetailDataSet(name))
        return d;
    const auto it = built_sets_.find(name);
    return it == built_sets_.end() ? nullptr : it->second.get();
}

QAction *TFBILL::Action(const QString &name)
{
    return actions_.value(name);
}

void TFBILL::SetTabVisible(const QString &tabName, bool visible, const QString &caption)
{
    QWidget *page = tabs_.value(tabName);
    if (!page)
        return;
    const int index = PageControl1_->indexOf(page);
    PageControl1_->setTabVisible(index, visible);
    if (!caption.isEmpty())
        PageControl1_->setTabText(index, caption);
}

void TFBILL::BindHeaderEditor(QWidget *editor, const QString &dataType)
{
    editor->setProperty("BillEditor", true);
    BindHeaderScript(editor, dataType);
    // The key, drop-down and double-click handlers (UBillKeys.cpp).
    BindKeys(editor);
    if (editor->property("FilePath").toBool())
        BindFilePathEditor(editor);
    // Number editors run the field's formulas once they stored the value (UBillFormulas.cpp).
    if (FieldTypeOf(dataType)->billHeader == FieldEditor::Number)
        AttachHeaderFormulas(editor);
}

bool TFBILL::TryBeginBusy()
{
    std::lock_guard lock(busyLock_);
    if (busy_)
        return true;
    busy_ = true;
    ++busyRound_;
    return false;
}

void TFBILL::EndBusy()
{
    std::lock_guard lock(busyLock_);
    busy_ = false;
}

vk::VariantList TFBILL::HeaderValues() const
{
    vk::VariantList values;
    for (int i = 0; i < Cds1_.fieldCount(); ++i)
        if (Cds1_.field(i).fieldKind() == vk::FieldKind::Data)
            values.append(Cds1_.field(i).value());
    return values;
}

void TFBILL::formShow()
{
    if (!freshHeaderTaken_) {
        freshHeaderTaken_ = true;
        if (Cds1_.active() && Cds1_.state() == vk::DataSetState::Insert) {
            freshHeader_ = HeaderValues();
            // The number a new bill opens with was drawn for this window (BillNumberRedraw.h).
            if (const QString number = NumberField(FindDataSet(QStringLiteral("CDS")), Cds1_).number;
                !number.isEmpty() && !FDrawnBillNos.contains(number))
                FDrawnBillNos << number;
        }
    }
    QAction *save = Action(QStringLiteral("ActSave"));
    for (const char *name : {"ActRowDel", "ActInsert", "ActMRP2"})
        Action(QString::fromLatin1(name))->setEnabled(save->isEnabled());
    for (vk::DataGrid *g : {FCdss, FCdss2, FCdss3, FCdss4, FCdss5, FCdss6})
        if (!save->isEnabled())
            g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    RegisterOpen();
    StatusFormShow(); // the close action and the line-close columns of a locked bill
    EndLongUp();
    FPendingLookupIds = QStringLiteral("-1");
    // In front of the application's other windows, without moving or sizing it.
    raise();
    activateWindow();
    P_->setVisible(true);
}

bool TFBILL::FormCloseQuery(vk::ModalResult result)
{
    if (TryBeginBusy())
        return false;
    // An open editor gives its value up first: what was typed counts as a change.
    if (P_)
        P_->setFocus();
    QAction *save = Action(QStringLiteral("ActSave"));
    if (Cds1_.active() && Cds1_.state() == vk::DataSetState::Edit) {
        try {
            // An edit that changed nothing is no change to ask about.
            if (save->isEnabled() && Cds1_.modified())
                Cds1_.post();
            else
                Cds1_.cancel();
        } catch (const std::exception &) {
        }
    }
    auto changed = [](const vk::DataSet &ds) {
        return ds.active() &&
               (ds.state() == vk::DataSetState::Edit || ds.state() == vk::DataSetState::Insert || ds.changeCount() > 0);
    };
    // A new bill counts as changed once its header differs from what the build gave it.
    const bool untouchedNew = Cds1_.active() && Cds1_.state() == vk::DataSetState::Insert && Cds1_.changeCount() == 0 &&
                              !freshHeader_.isEmpty() && HeaderValues() == freshHeader_;
    // Every detail counts: lines on the fee pages are lost as surely as the others.
    bool anyChange = !untouchedNew && changed(Cds1_);
    for (const vk::DataSet &d : Cdss_)
        anyChange = anyChange || changed(d);
    bool allow = true;
    const QPointer<TFBILL> alive(this);
    if (anyChange && save->isEnabled() && result != vk::ModalResult::No)
        allow = vk::messageBox(QStringLiteral(u"单据未保存?\r是否退出"), vk::CaptionHint, vk::MsgButtons::YesNo,
                               vk::MsgIcon::Question, vk::ModalResult::No, true, this) == vk::ModalResult::Yes;
    if (!alive)
        return false;
    // A parked window stays registered: it still collects changed lookups.
    if (allow && result != vk::ModalResult::No)
        UnregisterOpen();
    EndBusy();
    return allow;
}

void TFBILL::FormClose(vk::ModalResult result)
{
    if (result == vk::ModalResult::No || closed_)
        return;
    closed_ = true;
    if (!isVisible())
        UnregisterOpen();
    const vk::Field *vki = Cds1_.active() ? Cds1_.findField(QStringLiteral("VKI")) : nullptr;
    TKQW *proxy = Proxy ? Proxy : ServerProxy;
    if (vki && windowTitle() != QStringLiteral(u"浏览") && proxy) {
        const QString key = vki->value().isNullOrUnassigned() ? QString() : vki->asString();
        if (!key.isEmpty()) {
            // A pick's locks still on their way would land after the free and hold their rows.
            VKLockThread::WaitLocksWritten(key, LockWriteWaitMs);
            proxy->ExecSQLDB(COMPANIES, QStringLiteral("DELETE FROM VKILock WHERE VKI=") + QuotedSql(key) +
                                            QStringLiteral(" AND FUserID=") + QuotedSql(VkUser));
        }
    }
}

void TFBILL::done(int r)
{
    const auto result = static_cast<vk::ModalResult>(r);
    if (!FormCloseQuery(result))
        return;
    FormClose(result);
    vk::Form::done(r);
}

void TFBILL::keyPressEvent(QKeyEvent *e)
{
    // Enter reaching the form itself is swallowed, not a default button.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        return;
    vk::Form::keyPressEvent(e);
}

void TFBILL::ActCloseExecute()
{
    // Pending input (an editor's last key) is handled before the window goes.
    const QPointer<TFBILL> alive(this);
    Delay(20);
    if (!alive || TryBeginBusy())
        return;
    EndBusy();
    done(static_cast<int>(vk::ModalResult::Ok));
}

void TFBILL::ActyqExecute()
{
    done(static_cast<int>(vk::ModalResult::No));
}
