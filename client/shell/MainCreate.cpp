// The main window's creation: font, actions, menus, module bar, message window,
// LookDate and the caches.
#include "shell/UMain.h"

#include "common/MessageNumbers.h"
#include "protocol/CallText.h"
#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "connection/UnitTCPClient.h"
#include "dataset/Packet.h"
#include "forms/FontScale.h"
#include "shell/ImageList.h"
#include "shell/ModuleBar.h"
#include "shell/PumpMessages.h"
#include "runtime/ShellCaches.h"
#include "shell/UMessage.h"
#include "shell/VKMessageThread.h"
#include "shell/WorkerThreads.h"
#include "runtime/CdssKeyThread.h"
#include "protocol/SqlQuote.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QHBoxLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QToolButton>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>

// Global pointer to the main window; the destructor resets it only while it still points at the
// window being destroyed.
TFMain *FMain = nullptr;
vk::Variant MsgsScratch;

// Shared tuning, built on first use. Here readAttempts, exitTickMs and animateMs are read from it.
ShellTuning &Shell()
{
    static ShellTuning tuning;
    return tuning;
}

// Delegates to the other constructor with the global ServerProxy and TcpClient as its link.
TFMain::TFMain(const QString &caption, QWidget *parent)
    : TFMain(caption, ShellLink{ServerProxy, TcpClient}, parent)
{}

TFMain::TFMain(const QString &caption, const ShellLink &link, QWidget *parent)
    : QMainWindow(parent)
    , link_(link)
{
    setObjectName(QStringLiteral("FMain"));
    setWindowTitle(caption);
    // The MDI windows take it too (their frames and the menu bar's corner).
    setWindowIcon(ProgramIcon());
    setFont(vk::designFont(12));
    MdiArea = new QMdiArea(this);
    MdiArea->setObjectName(QStringLiteral("MdiArea"));
    setCentralWidget(MdiArea);
    mxOutlookBarPro1 = new TModuleBar(this);
    // The bar sits left of the MDI area.
    auto *central = new QWidget(this);
    auto *row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(mxOutlookBarPro1);
    row->addWidget(MdiArea, 1);
    setCentralWidget(central);
    resize(1024, 700);
    // FormCreate runs last, once the MDI area and the module bar exist, because it fills both.
    FormCreate();
}

TFMain::~TFMain()
{
    // FormClose runs here only when shutdown has not already run it.
    if (!shutDown_)
        FormClose();
    if (FMain == this)
        FMain = nullptr;
}

// Calls read up to Shell().readAttempts times, and at least once even when that setting is zero or
// negative. The first true result stops the loop. Only std::exception and its subclasses are
// swallowed; anything else propagates.
template <class Read>
bool TFMain::retried(Read read)
{
    // A read that fails is tried again a bounded number of times.
    // A call that raises counts as a failed attempt.
    for (int attempt = 0; attempt < std::max(1, Shell().readAttempts); ++attempt) {
        try {
            if (read())
                return true;
        } catch (const std::exception &) {
        }
    }
    return false;
}

void TFMain::FormCreate()
{
    // Order matters here. Actions exist before readFont can show ActFont, the font is read before
    // the module bar is sized, and the module rows are read before buildMenu uses layout_.
    PumpMainWindowCreated();
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    // Four status panels: a greeting, the unread label, the unread count that UnreadChanged keeps
    // current, and AccName.
    const QString panelTexts[4] = {QStringLiteral(u"欢迎使用★♂Korrun云♂★^_^"), QStringLiteral(u"未读消息："),
                                   QStringLiteral("0"), AccName};
    const int widths[4] = {200, 100, 50, 50};
    for (int i = 0; i < 4; ++i) {
        StatusPanels[i] = new QLabel(panelTexts[i], this);
        StatusPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        StatusPanels[i]->setMinimumWidth(widths[i]);
        statusBar()->addWidget(StatusPanels[i]);
    }
    StatusPanels[1]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    buildActions();
    // The users and groups action is hidden when the application itself is RILO.
    ActRight->setVisible(AppName != QLatin1String("RILO"));
    readFont();
    // Font size 8 keeps the bar at its designed 105 pixels. Size 12 gives 85*12/8 = 127, plus 20,
    // so 147.
    setFont(SettingFont.toQFont());
    // The bar grows with the user's font (designed at 105 pixels for a size-8 font).
    mxOutlookBarPro1->setFixedWidth(SettingFont.size * (105 - 20) / 8 + 20);
    // The headers as high as the font asks (a negative height is a point size: -12 gives 22).
    mxOutlookBarPro1->SetHeaderHeight(10 - SettingFont.height);
    // A Main.bmp next to the executable, when present, becomes the MDI background.
    const QString picture = QCoreApplication::applicationDirPath() + QStringLiteral("/Main.bmp");
    if (QFile::exists(picture))
        MdiArea->setBackground(QPixmap(picture));
    // Password change is offered only when ProPsString is empty.
    ActPassW->setVisible(ProPsString.isEmpty());

    // created_ records whether the module rows could be read. buildMenu runs either way, with
    // layout_ as it stood if every attempt failed.
    created_ = readModuleRows();
    buildMenu();

    FMessage = new TFMessage;
    FMessage->setFont(SettingFont.toQFont());
    FMessage->Label1->setText(UserName);
    // Refresh posts WM_MAINCOMMAND with MainCommandFill, so the fill happens later from the event
    // queue and not inside the message window's callback.
    FMessage->OnRefresh = [this] { vk::postMessage(this, vk::WM_MAINCOMMAND, MainCommandFill, 0); };
    FMessage->OnFavourite = [this](const QString &text) { ChildExecute(text); };
    FMessage->OnOpenBill = [this](const MessageRow &r) { OpenMessageBill(r); };
    FMessage->OnChooseFavourites = [this] { ChooseFavourites(); };
    connect(FMessage->Messages(), &TMessageStore::UnreadChanged, this,
            [this](int n) { StatusPanels[2]->setText(QString::number(n)); });

    readLookDate();
    // Caches is a second shared owner of the same ShellCaches that caches_ holds.
    caches_ = std::make_shared<ShellCaches>();
    Caches = caches_;

    // Timer1 is only created here, with the exit tick interval, and is not started. Timer2 starts
    // at once with the animation interval.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(Shell().exitTickMs);
    connect(Timer1, &QTimer::timeout, this, &TFMain::Timer1Timer);
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(Shell().animateMs);
    connect(Timer2, &QTimer::timeout, this, &TFMain::Timer2Timer);
    Timer2->start();
}

void TFMain::buildActions()
{
    // Makes a named action owned by the window and connects its trigger to a member slot.
    auto action = [this](QAction *&a, const char *name, const QString &caption, void (TFMain::*slot)()) {
        a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, slot);
    };
    action(ActPassW, "ActPassW", QStringLiteral(u"密码修改"), &TFMain::ActPassWExecute);
    action(ActRight, "ActRight", QStringLiteral(u"用户组"), &TFMain::ActRightExecute);
    action(ActFont, "ActFont", QStringLiteral(u"字体设置"), &TFMain::ActFontExecute);
    action(ActClass, "ActClass", QStringLiteral(u"类别定义"), &TFMain::ActClassExecute);
    ActClose = new QAction(QStringLiteral(u"退出"), this);
    ActClose->setObjectName(QStringLiteral("ActClose"));
    ActClose->setShortcut(Qt::Key_Escape);
    connect(ActClose, &QAction::triggered, this, &QWidget::close);
    action(AcAbout, "AcAbout", QStringLiteral(u"关于"), &TFMain::AcAboutExecute);
    action(ActMessage, "ActMessage", QStringLiteral(u"消息"), &TFMain::ActMessageExecute);
    // The font action stays hidden unless readFont finds the Project_Setting_s column.
    ActFont->setVisible(false);
    const std::pair<QAction *, int> images[] = {{ActPassW, 15}, {ActRight, 16}, {ActFont, 18},   {ActClass, 0},
                                                {ActClose, 1},  {AcAbout, 2},   {ActMessage, 25}};
    for (const auto &[a, image] : images)
        a->setIcon(ImageIcon(image));
    WindowCascade1 = new QAction(QStringLiteral(u"重叠(&C)"), this);
    WindowCascade1->setObjectName(QStringLiteral("WindowCascade1"));
    connect(WindowCascade1, &QAction::triggered, MdiArea, &QMdiArea::cascadeSubWindows);
    WindowTileHorizontal1 = new QAction(QStringLiteral(u"水平重排(&H)"), this);
    WindowTileHorizontal1->setObjectName(QStringLiteral("WindowTileHorizontal1"));
    connect(WindowTileHorizontal1, &QAction::triggered, this, [this] { tileWindows(Qt::Horizontal); });
    WindowTileVertical1 = new QAction(QStringLiteral(u"垂直重排(&V)"), this);
    WindowTileVertical1->setObjectName(QStringLiteral("WindowTileVertical1"));
    connect(WindowTileVertical1, &QAction::triggered, this, [this] { tileWindows(Qt::Vertical); });
    // Added to the window itself, so the Escape shortcut works while no menu is open.
    addAction(ActClose);
    // The module bar's My Job button triggers the same message action as the menu does.
    connect(mxOutlookBarPro1->MyJobButton(), &QToolButton::clicked, ActMessage, &QAction::trigger);
}

void TFMain::readFont()
{
    // Two reads: first whether the project table has a Project_Setting_s column, and only if it
    // does, the font text.
    IKQW *proxy = link_.proxy;
    QString text;
    bool fontColumn = false;
    retried([&] {
        const vk::Variant v =
            proxy->GetVarDB(DBNAME, QStringLiteral("if exists(select 1 from syscolumns where "
                                                   "id=object_id('project') and "
                                                   "name='Project_Setting_s') select 1 else select 0"));
        // Unassigned means the call failed and the attempt is repeated. Any answer other than 1
        // means there is no column.
        if (v.isUnassigned())
            return false;
        fontColumn = v.toString() == QLatin1String("1");
        return true;
    });
    if (fontColumn) {
        ActFont->setVisible(true);
        retried([&] {
            // The user's UseSeting row and the project's own setting are joined with union all.
            // The text kept is the single value GetVarDB returns.
            const vk::Variant v = proxy->GetVarDB(
                COMPANIES, "SELECT Project_Setting_s FROM UseSeting WHERE (userid = N" + QuotedSql(VkUser).mid(0) +
                               ") union all SELECT isnull(Project_Setting_s,'') FROM " + BracketName(DBNAME) +
                               ".dbo.project WHERE (project_id_s = " + QuotedSql(AppName) + ")");
            if (v.isUnassigned())
                return false;
            text = v.toString();
            return true;
        });
    }
    // Starts from the design font, so an empty text or no read at all keeps it.
    SettingFontSpec font;
    if (!text.isEmpty())
        FontFromString(text, font); // a malformed text leaves the design font
    SettingFont = font;
}

bool TFMain::readModuleRows()
{
    return retried([&] {
        // A result that is not bytes yields an empty layout instead of counting as a failure.
        const vk::Variant rows = link_.proxy->OpenData(ModuleRowsSql(DBNAME, AppName));
        if (rows.isUnassigned())
            return false;
        // Built fresh on each attempt, so a half-built menu is never kept.
        layout_ = rows.isBytes() ? BuildModuleLayout(vk::readPacket(rows.toBytes())) : ModuleLayout{};
        return true;
    });
}

namespace {

// Walks the node tree recursively. With into null, nodes go straight onto the menu bar; otherwise
// they go into that menu. Nodes with children, or marked as a group, become submenus. Leaves
// become actions whose hint is tooltip, data and the argument to open. A negative image means no
// icon.
void addMenuNodes(QWidget *menuParent, QMenu *into, QMenuBar *bar, const std::vector<ModuleMenuNode> &nodes,
                  const std::function<void(const QString &)> &open)
{
    for (const ModuleMenuNode &n : nodes) {
        if (n.separator) {
            if (into)
                into->addSeparator();
            else
                bar->addSeparator();
            continue;
        }
        if (!n.children.empty() || n.isGroup) {
            QMenu *sub = into ? into->addMenu(n.caption) : bar->addMenu(n.caption);
            sub->setToolTipsVisible(true);
            if (n.image >= 0)
                sub->setIcon(ImageIcon(n.image));
            addMenuNodes(menuParent, sub, bar, n.children, open);
            continue;
        }
        QAction *a = into ? into->addAction(n.caption) : bar->addAction(n.caption);
        a->setToolTip(n.hint);
        a->setData(n.hint);
        if (n.image >= 0)
            a->setIcon(ImageIcon(n.image));
        const QString hint = n.hint;
        // The hint is copied into the lambda, so the slot does not depend on nodes later.
        // menuParent is the context, so the connection ends with it.
        QObject::connect(a, &QAction::triggered, menuParent, [open, hint] { open(hint); });
    }
}

} // namespace

void TFMain::buildMenu()
{
    // The System menu comes first, then the module menus from layout_, then the window menu. The
    // module bar gets the same open callback, so both paths end in ChildExecute.
    QMenuBar *bar = new QMenuBar(this);
    bar->setObjectName(QStringLiteral("Menu"));
    System = bar->addMenu(QStringLiteral(u"系统"));
    System->setObjectName(QStringLiteral("System"));
    System->addActions({ActPassW, ActRight, ActFont, ActClass, ActClose, AcAbout, ActMessage});
    const auto open = [this](const QString &hint) { ChildExecute(hint); };
    addMenuNodes(this, nullptr, bar, layout_.menu, open);
    FWindowMenu = bar->addMenu(QStringLiteral(u"窗体"));
    FWindowMenu->setObjectName(QStringLiteral("FWindowMenu"));
    // The open windows are listed afresh each time the menu opens.
    connect(FWindowMenu, &QMenu::aboutToShow, this, [this] {
        FWindowMenu->clear();
        FWindowMenu->addActions({WindowCascade1, WindowTileHorizontal1, WindowTileVertical1});
        const auto windows = MdiArea->subWindowList();
        if (!windows.isEmpty())
            FWindowMenu->addSeparator();
        for (QMdiSubWindow *w : windows) {
            QAction *a = FWindowMenu->addAction(w->windowTitle());
            a->setCheckable(true);
            a->setChecked(w == MdiArea->activeSubWindow());
            connect(a, &QAction::triggered, MdiArea, [this, w] { MdiArea->setActiveSubWindow(w); });
        }
    });
    // Filled once here as well, so the menu holds its actions before it is first opened.
    FWindowMenu->addActions({WindowCascade1, WindowTileHorizontal1, WindowTileVertical1});
    setMenuBar(bar);
    mxOutlookBarPro1->SetGroups(layout_.firstHeader, layout_.bar, open);
}

void TFMain::readLookDate()
{
    // A missing column or an empty table reads as the default, never a loop.
    LookDate = QDateTime(QDate(2017, 1, 1), QTime(0, 0));
    retried([&] {
        // isnull turns a NULL column into the default date. A null variant still counts as success
        // and keeps the default.
        const vk::Variant v =
            link_.proxy->GetVarDB(COMPANIES, QStringLiteral("SELECT isnull(LookDate,'2017-01-01') FROM SYSACC"));
        if (v.isUnassigned())
            return false;
        if (v.isNull())
            return true;
        try {
            // The value may arrive as a date-time or as ISO text. An invalid parse leaves the
            // default, and any exception thrown during conversion is swallowed, so the attempt
            // still counts as done.
            const QDateTime d = v.isDateTime() ? v.toDateTime() : QDateTime::fromString(v.toString(), Qt::ISODate);
            if (d.isValid())
                LookDate = d;
        } catch (...) {
        }
        return true;
    });
}
