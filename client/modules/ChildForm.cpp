// The list window builder and the module opener over it.
#include "modules/ChildForm.h"
#include "modules/SourcePicker.h"

#include "modules/CaseFilter.h"
#include "modules/InterfacePackage.h"
#include "modules/ListActionCodes.h"
#include "modules/ListPrintMenu.h"
#include "modules/MessageBill.h"
#include "modules/ParsedPackets.h"
#include "modules/ListQuery.h"
#include "modules/QueryAnalysis.h"
#include "modules/TreeFilter.h"
#include "modules/dashboard/UFormChart.h"
#include "modules/UChild.h"

#include "common/Captions.h"
#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "dataset/Packet.h"
#include "forms/MessageBox.h"
#include "grid/DataGrid.h"
#include "grid/GridColumn.h"
#include "grid/GridColumns.h"
#include "protocol/CallText.h"
#include "serverapi/IKQW.h"
#include "shell/ModuleOpener.h"
#include "runtime/ShellCaches.h"
#include "shell/UMain.h"
#include "shell/WaitGuard.h"
#include "protocol/SqlQuote.h"

#include <QAction>
#include <QGroupBox>
#include <QGuiApplication>
#include <QScreen>
#include <QHash>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSet>
#include <QToolBar>
#include <QTimer>
#include <QToolButton>

#include <memory>

#include <stdexcept>

using vk::FooterKind;
using vk::GridColumn;

namespace {

QString textOf(const vk::Packet &p, const vk::PacketRow &r, const char *field)
{
    const int i = p.fieldIndex(QString::fromLatin1(field));
    return i < 0 ? QString() : r.values.value(i).toString().trimmed();
}

bool isSet(const QString &v)
{
    return !v.isEmpty() && v != QLatin1String("0") && v.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
}

void addButton(TFChild &form, QAction *action, const QString &name)
{
    form.ToolBar1->addAction(action);
    if (QWidget *button = form.ToolBar1->widgetForAction(action))
        button->setObjectName(name);
}

const QSet<QString> executorClasses{QStringLiteral(u"基本资料"), QStringLiteral(u"标准单据"), QueryAnalysisClass};

// One tool button per shown operation, in the order read; the rows without a
// description only say whether the module offers "高级修改".
void buildToolbar(TFChild &form, const vk::Packet &ops)
{
    addButton(form, form.ActSeting, QStringLiteral("TBSeting"));
    QSet<QString> names;
    for (const vk::PacketRow &r : ops.rows) {
        const QString name = textOf(ops, r, "sysright_name_s");
        if (!isSet(textOf(ops, r, "sysright_Desc"))) {
            form.FHasAdvancedModify |= name == QStringLiteral(u"高级修改");
            continue;
        }
        const QString code = textOf(ops, r, "sysright_img_id");
        // A source-row pick offers the search only.
        if ((form.FPickMode == 1 || form.FPickMode == 2) && code != QLatin1String("2"))
            continue;
        if (names.contains(code))
            throw std::runtime_error("two operations share the code " + code.toStdString());
        names.insert(code);
        auto *action = new QAction(name, &form);
        action->setObjectName(QStringLiteral("TBA") + code);
        action->setToolTip(name);
        action->setData(code.toInt());
        const QString shortcut = textOf(ops, r, "sysright_ShortCut_n");
        if (!shortcut.isEmpty())
            action->setText(name + QStringLiteral("(&") + shortcut + QLatin1Char(')'));
        // A class without an executor offers its operations without work behind them.
        if (executorClasses.contains(form.FModuleClass))
            QObject::connect(action, &QAction::triggered, &form, [&form, action] { form.RunOperation(action); });
        addButton(form, action, QStringLiteral("TB") + code);
    }
    if (form.FPickMode != 0)
        addButton(form, form.ActOK, QStringLiteral("TBOK"));
    addButton(form, form.ActClose, QStringLiteral("TBClose"));
}

void buildColumns(TFChild &form, const ListQueryParts &parts)
{
    // All the columns given at once: the grid lays itself out once, not once per column.
    QList<GridColumn> columns = form.DBGridEh1->columns().all();
    for (const ListColumn &c : parts.columns) {
        GridColumn column(c.fieldName, c.title, c.width);
        column.displayFormat = c.displayFormat;
        column.keyList = c.keyList;
        column.pickList = c.pickList;
        column.titleFilter = true;
        column.visible = c.mayShow;
        column.mayShow = c.mayShow;
        column.script = c.clickScript;
        if (c.sumFooter)
            column.footer = FooterKind::Sum;
        columns.append(column);
    }
    if (!parts.columns.empty())
        form.DBGridEh1->columns().setAll(columns);
    form.DBGridEh1->setFooterVisible(parts.hasFooter);
}

bool BuildChildForm(TFChild &form, IKQW &proxy, int mode, const QString &sourceWhere);
vk::Variant ReadListRows(TFChild &form, IKQW &proxy, int mode);

TFChild *openListWindow(const ModuleOpenRequest &request, TFMain *main)
{
    auto *form = new TFChild(*main->Proxy(), main);
    form->setWindowTitle((request.moduleId + QLatin1Char(' ') + request.moduleName).trimmed());
    // Building waits for the server; the main window may shut down meanwhile.
    const TAfterWait after(main);
    bool hasRows = false;
    try {
        hasRows = BuildChildForm(*form, *main->Proxy(), 0, QString());
    } catch (...) {
        delete form;
        throw;
    }
    if (!after.MayGoOn()) {
        delete form;
        return nullptr;
    }
    if (hasRows)
        form->AwaitFirstRows();
    QMdiSubWindow *sub = main->MdiArea->addSubWindow(form);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    if (!hasRows) {
        sub->showMaximized();
        return form;
    }
    // The list query goes out first; the window shows, lays itself out and paints, its
    // working panel up, in the wait while the server runs it. The wait may close it or the
    // main window; a wait that runs no handlers leaves the showing to after it.
    const QPointer<QMdiSubWindow> frame(sub);
    const QPointer<TFChild> alive(form);
    const auto shown = std::make_shared<bool>(false);
    const auto show = [frame, shown] {
        if (frame && !*shown) {
            *shown = true;
            frame->showMaximized();
        }
    };
    QTimer::singleShot(0, sub, show);
    vk::Variant data;
    try {
        data = ReadListRows(*form, *main->Proxy(), 0);
    } catch (...) {
        // A list that cannot show its rows is not left open.
        if (frame && after.MayGoOn())
            delete frame.data();
        throw;
    }
    if (!alive || !after.MayGoOn())
        return nullptr;
    show();
    form->FirstRows(data.toBytes());
    return form;
}

} // namespace

QString ModuleOperationsSql(const QString &moduleNumber)
{
    return QStringLiteral(
               " SELECT     module.module_id_s, sysright.sysright_img_id , sysright.sysright_name_s, "
               "sysright_ShortCut_n, module.module_Class,sysright.sysright_Desc FROM  modright INNER JOIN sysright ON "
               "modright.modright_rightid_n = sysright.sysright_id_n INNER JOIN module ON modright.module_Newid = "
               "module.module_Newid WHERE (module.module_id_s = ") +
           QuotedSql(moduleNumber) + QStringLiteral(")ORDER BY modright.modright_rightid_n DESC");
}

QString ModuleBillRSql(const QString &moduleNumber)
{
    return QStringLiteral("select isnull(module_BillR,0) from module WHERE (module_id_s = ") + QuotedSql(moduleNumber) +
           QLatin1Char(')');
}

namespace {

// Rows of a definition statement on the system database: from the list cache
// under key when it holds them, else read and kept there. Only an answer with
// rows is kept: a module defined later (or a failed read) is asked again.
vk::Variant CachedListRows(IKQW &proxy, ShellCaches *caches, const QString &key, const QString &sql)
{
    QString keptSql = sql;
    vk::Variant rows;
    if (caches)
        caches->ListDefCache.GetKeyData(key, keptSql, rows);
    if (rows.isBytes())
        return rows;
    rows = proxy.OpenDataDB(DBNAME, sql);
    if (caches && rows.isBytes() && !ParsedPacket(rows).rows.empty())
        caches->ListDefCache.PutKeyData(key, rows, sql);
    return rows;
}

} // namespace

vk::Variant ListDefinition(IKQW &proxy, ShellCaches *caches, const QString &moduleNumber)
{
    return CachedListRows(proxy, caches, moduleNumber, ListDefinitionSql(moduleNumber));
}

vk::Variant ModuleOperations(IKQW &proxy, ShellCaches *caches, const QString &moduleNumber)
{
    return CachedListRows(proxy, caches, QStringLiteral("Operations:") + moduleNumber,
                          ModuleOperationsSql(moduleNumber));
}

QRect ModalListGeometry(const QRect &screen, bool &maximized)
{
    maximized = screen.height() <= 768;
    const int width = screen.width() <= 1024 ? screen.width() : screen.width() - 100;
    const int height = maximized ? screen.height() : screen.height() - 80;
    QRect place(0, 0, width, height);
    place.moveCenter(screen.center());
    return place;
}

void PlaceModalList(QWidget &window)
{
    const QScreen *screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    bool maximized = false;
    window.setGeometry(ModalListGeometry(screen->geometry(), maximized));
    window.setWindowState(maximized ? Qt::WindowMaximized : Qt::WindowNoState);
}

namespace {

// Everything of a list window but its rows; true when it has a list query to run.
bool BuildChildForm(TFChild &form, IKQW &proxy, int mode, const QString &sourceWhere)
{
    const QString caption = form.windowTitle();
    const qsizetype blank = caption.indexOf(QLatin1Char(' '));
    form.FModuleID = blank < 0 ? QString() : caption.left(blank);
    form.FPickMode = mode;
    form.setObjectName(form.FModuleID);
    // Until it is placed in its main window the list is a window of its own: the main window is asked.
    const TAfterWait after(form.MainWindow() ? static_cast<QWidget *>(form.MainWindow()) : &form);
    vk::Variant msgs;
    const bool priceRight = proxy.CheckRight(VkUser, form.FModuleID, QStringLiteral(u"单价"), msgs);
    const vk::Packet ops = ParsedPacket(ModuleOperations(proxy, form.SharedCaches().get(), form.FModuleID));
    if (!ops.rows.empty())
        form.FModuleClass = textOf(ops, ops.rows.front(), "module_Class");
    buildToolbar(form, ops);
    AddListPrintMenu(form, proxy);
    // Lists of other classes may let the user tick rows and copy them.
    static const QSet<QString> ownGrids{QStringLiteral(u"基本资料"), QStringLiteral(u"标准单据")};
    if (!ownGrids.contains(form.FModuleClass) &&
        proxy.GetVarDB(DBNAME, ModuleBillRSql(form.FModuleID)).toString().trimmed() == QLatin1String("2")) {
        form.DBGridEh1->setSelectionMode(QAbstractItemView::ExtendedSelection);
        if (proxy.CheckRight(VkUser, form.FModuleID, QStringLiteral(u"导出"), msgs))
            form.EnableRowCopy();
    }
    // The process steps of a bill list work on every selected row.
    if (form.FModuleClass == QStringLiteral(u"标准单据"))
        for (const vk::PacketRow &row : ops.rows)
            if (const int code = textOf(ops, row, "sysright_img_id").toInt();
                code == ListAction::StepBack || code == ListAction::StepOn)
                form.DBGridEh1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    if (form.FModuleClass == QueryAnalysisClass) {
        InitQueryChildForm(form, proxy);
        return false;
    }
    // Only basic data and bills list the rows of a class definition; a module
    // that offers no operation at all is read as before (and fails without one).
    if (!form.FModuleClass.isEmpty() && !executorClasses.contains(form.FModuleClass)) {
        form.LoadGridSeting();
        return false;
    }

    const vk::Variant rows = ListDefinition(proxy, form.SharedCaches().get(), form.FModuleID);
    const vk::Packet definition = ParsedPacket(rows);
    if (definition.rows.empty())
        throw std::runtime_error("the module has no definition");
    form.CDS.setData(rows.toBytes());
    form.FClassID = textOf(definition, definition.rows.front(), "FID").toInt();
    const ListQueryParts parts =
        BuildListQuery(definition, DBNAME, priceRight, form.FFontRatio, ListMode(mode), sourceWhere);
    form.LoadGridSeting();
    buildColumns(form, parts);
    form.SetGridIndex();
    LoadListTree(form, proxy, parts.tree, DBNAME);
    form.GroupBox1->setVisible(!form.FInFilterField.isEmpty());
    if (parts.function == QStringLiteral(u"流程单")) {
        auto *filterKey = new QAction(&form);
        filterKey->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F12));
        filterKey->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(filterKey, &QAction::triggered, &form, [&form] { form.DKeyDown(); });
        form.addAction(filterKey);
    }
    form.FListSelect = parts.select;
    form.FListOrder = parts.order;
    // The reads above wait for the server: a main window shut down meanwhile gets no
    // condition dialog over it.
    if (!after.MayGoOn())
        return false;
    // The module list opens through the condition dialog; without a confirmed
    // condition it opens empty, with all its columns. A picker shows the whole list.
    if (mode == 0) {
        QString where;
        BuildCaseFilter(proxy, form.FModuleID, &form, false, where);
        form.FListWhere = where.isEmpty() ? QStringLiteral(" WHERE 1=3 ") : where;
    } else {
        form.FListWhere.clear();
        form.SetPickKeys();
    }
    return true;
}

// The list query's packet. A module list whose query the server refuses is a
// definition fault: the opening says so rather than show an empty list.
vk::Variant ReadListRows(TFChild &form, IKQW &proxy, int mode)
{
    const vk::Variant data = proxy.OpenData(form.FListSelect + form.FListWhere + form.FListOrder);
    if (!data.isBytes() && mode == 0)
        throw std::runtime_error("the module's list query failed");
    return data;
}

} // namespace

void InitChildForm(TFChild &form, IKQW &proxy, int mode, const QString &sourceWhere)
{
    if (!BuildChildForm(form, proxy, mode, sourceWhere))
        return;
    const vk::Variant data = ReadListRows(form, proxy, mode);
    if (data.isBytes())
        form.SetPacket(data.toBytes());
}

void InstallModuleWindows()
{
    InstallBillWindowHooks();
    InstallBillLockTest();
    InstallSourcePicker();
    SetModuleOpener([](const ModuleOpenRequest &request, QWidget *parent) {
        auto *main = qobject_cast<TFMain *>(parent);
        // The classes with a window of their own; the others open the list.
        using ClassOpener = void (*)(const ModuleOpenRequest &, TFMain &);
        static const QHash<QString, ClassOpener> ownWindows{
            {QStringLiteral(u"经营图表"), [](const ModuleOpenRequest &r, TFMain &m) { OpenDashboard(r, m); }},
            {QStringLiteral(u"数据接口"),
             [](const ModuleOpenRequest &r, TFMain &m) { OpenInterfaceModule(*m.Proxy(), r.moduleId, &m); }},
        };
        if (const auto own = ownWindows.constFind(request.moduleClass);
            main && request.billKey.isEmpty() && own != ownWindows.cend()) {
            own.value()(request, *main);
            return;
        }
        // A bill named by a message opens in its window, as from its list.
        if (!request.billKey.isEmpty()) {
            if (TKQW *server = main ? main->Proxy() : ServerProxy) {
                OpenBillOfRequest(*server, request, parent);
                return;
            }
        }
        // Every other class opens the module list.
        if (!main || !request.billKey.isEmpty()) {
            vk::messageBox(NotAvailableText(request), vk::CaptionHint, vk::MsgButtons::Ok, vk::MsgIcon::Information,
                           vk::ModalResult::None, true, parent);
            return;
        }
        openListWindow(request, main);
    });
}
