// The class designer: its layout, loading, saving, new, delete and "运转".
#include "shell/UFEditClass.h"

#include "common/Captions.h"
#include "connection/LoginContext.h"
#include "dataset/Field.h"
#include "dataset/Packet.h"
#include "definitions/BillNoSql.h"
#include "definitions/DefRow.h"
#include "definitions/DefinitionRules.h"
#include "engine/ProxyDefinitionServer.h"
#include "forms/MessageBox.h"
#include "grid/DataGrid.h"
#include "grid/editors/DataEditor.h"
#include "serverapi/IKQW.h"
#include "protocol/SqlQuote.h"

#include <QPointer>
#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// reload loads ClassQuery into ClientDataSet1 and FieldQuery into ClientDataSet2. It then
// re-indexes the field rows on FID;FTableType;FIndex, so the grid shows that order, not
// FieldQuery's FID,FIndex order.
const QString ClassQuery = QStringLiteral("select * from DTClassBill Order By FID");
const QString FieldQuery = QStringLiteral("select * from DTClassBillEntry Order By FID,FIndex");

// The field grid's columns in order; a column without its own title shows the column name.
struct FieldColumn {
    const char *field;
    QString title;
};
// The array order is the field grid's column order. The constructor titles each column from this
// table or, when the title is empty, with the field name itself: FLong shows "数据长度", FIndex shows
// "FIndex".
const FieldColumn FieldColumns[] = {
    {"FIndex", {}},
    {"FID", {}},
    {"FTableType", {}},
    {"FFiled", {}},
    {"FFiledDesc", {}},
    {"FDataType", QStringLiteral("数据类型")},
    {"FLong", QStringLiteral("数据长度")},
    {"FFormatStr", QStringLiteral("显示格式")},
    {"FLookUpTableID", {}},
    {"FKeyFiled", {}},
    {"FDisplayFiled", {}},
    {"FLookUpFileds", {}},
    {"FHeight", {}},
    {"FDataLong", QStringLiteral("长度")},
    {"FEnabled", QStringLiteral("可用")},
    {"FIsEditer", QStringLiteral("编辑")},
    {"FIsEdit", QStringLiteral("修改")},
    {"FIsList", QStringLiteral("列表")},
    {"FIsSrurceList", QStringLiteral("引单")},
    {"FRequired", QStringLiteral("必录")},
    {"FIsSetFiled", QStringLiteral("主键")},
    {"Fdefault", {}},
    {"FVFieldName", QStringLiteral("视图列名")},
};

// The action's parent is owner, so it lives as long as the form. The bar only displays it. The
// action is returned so the caller can connect its triggered signal.
QAction *AddAction(QToolBar *bar, QObject *owner, const char *name, const QString &caption)
{
    auto *action = new QAction(caption, owner);
    action->setObjectName(QString::fromLatin1(name));
    bar->addAction(action);
    return action;
}

} // namespace

// The order of steps matters. tableTypes_ and dataTypes_ are filled before the field columns use
// them as pick lists. buildPages creates PageControl1 before the splitter adds it. reload fills
// the datasets before bindPages looks their fields up.
TFEditClass::TFEditClass(IKQW &proxy, QWidget *parent)
    : vk::Form(parent)
    , proxy_(proxy)
{
    setObjectName(QStringLiteral("FEditClass"));
    setWindowTitle(QStringLiteral("类别定义"));
    QFont own(QStringLiteral("宋体"));
    own.setPixelSize(13);
    setFont(own);
    tableTypes_ = zelvo::defs::TableTypes();
    dataTypes_ = zelvo::defs::DataTypes();

    auto *toolbar = new QToolBar(this);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(AddAction(toolbar, this, "ActClose", QStringLiteral("退出")), &QAction::triggered, this,
            &TFEditClass::ActCloseExecute);
    connect(AddAction(toolbar, this, "ActNew", QStringLiteral("新建")), &QAction::triggered, this,
            &TFEditClass::ActNewExecute);
    connect(AddAction(toolbar, this, "ActCopy", QStringLiteral("复制")), &QAction::triggered, this,
            &TFEditClass::ActCopyExecute);
    // The lambda drops the bool that ActSaveExecute returns for its other callers.
    connect(AddAction(toolbar, this, "ActSave", QStringLiteral("保存")), &QAction::triggered, this,
            [this] { ActSaveExecute(); });
    connect(AddAction(toolbar, this, "ActDel", QStringLiteral("删除")), &QAction::triggered, this,
            &TFEditClass::ActDelExecute);
    connect(AddAction(toolbar, this, "ActCOMP", QStringLiteral("运转")), &QAction::triggered, this,
            &TFEditClass::ActCOMPExecute);
    AddAction(toolbar, this, "ActDesigner", QStringLiteral("设计"));
    connect(AddAction(toolbar, this, "Actfont", QStringLiteral("字体")), &QAction::triggered, this,
            &TFEditClass::ActfontExecute);
    connect(AddAction(toolbar, this, "ActReNew", QStringLiteral("更新")), &QAction::triggered, this,
            &TFEditClass::ActReNewExecute);
    connect(AddAction(toolbar, this, "ActMOD", QStringLiteral("生成模块")), &QAction::triggered, this,
            &TFEditClass::ActMODExecute);
    connect(AddAction(toolbar, this, "Actionenew", QStringLiteral("单一更新")), &QAction::triggered, this,
            &TFEditClass::ActionenewExecute);
    connect(AddAction(toolbar, this, "ToolButton12", QStringLiteral("简单更新")), &QAction::triggered, this,
            &TFEditClass::ToolButton12Click);
    connect(AddAction(toolbar, this, "ToolButton11", QStringLiteral("批改显示")), &QAction::triggered, this,
            &TFEditClass::ToolButton11Click);
    // "转到" copies the class; its right-click menu holds the exchange-file commands.
    auto *exchange = new QToolButton(toolbar);
    exchange->setObjectName(QStringLiteral("ToolButton10"));
    exchange->setText(QStringLiteral("转到"));
    connect(exchange, &QToolButton::clicked, this, &TFEditClass::ToolButton10Click);
    auto *menu = new QMenu(exchange);
    menu->setObjectName(QStringLiteral("PopupMenu1"));
    connect(menu->addAction(QStringLiteral("转到XML")), &QAction::triggered, this, &TFEditClass::XML1Click);
    connect(menu->addAction(QStringLiteral("从XML转入")), &QAction::triggered, this, &TFEditClass::XML2Click);
    connect(menu->addAction(QStringLiteral("全部转到XML")), &QAction::triggered, this, &TFEditClass::XML3Click);
    // The names are set by position, so they match only while the three addAction calls above keep
    // this order.
    menu->actions().at(0)->setObjectName(QStringLiteral("XML1"));
    menu->actions().at(1)->setObjectName(QStringLiteral("XML2"));
    menu->actions().at(2)->setObjectName(QStringLiteral("XML3"));
    exchange->setContextMenuPolicy(Qt::CustomContextMenu);
    // The pop-up opens at the right-clicked point mapped to screen coordinates; a plain click runs
    // ToolButton10Click instead.
    connect(exchange, &QToolButton::customContextMenuRequested, menu,
            [exchange, menu](const QPoint &at) { menu->popup(exchange->mapToGlobal(at)); });
    toolbar->addWidget(exchange);
    // The combo stays empty until loadAccounts fills its model later in this constructor.
    DBLookupComboboxEh1 = new QComboBox(toolbar);
    DBLookupComboboxEh1->setObjectName(QStringLiteral("DBLookupComboboxEh1"));
    DBLookupComboboxEh1->setMinimumContentsLength(16);
    toolbar->addWidget(DBLookupComboboxEh1);

    DBGridEh1 = new vk::DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setRowCheckBoxes(true);
    DBGridEh2 = new vk::DataGrid(this);
    DBGridEh2->setObjectName(QStringLiteral("DBGridEh2"));
    buildPages();
    // Right of the class grid: the tool bar, the pages and, filling the rest, the field grid.
    auto *fields = new QSplitter(Qt::Vertical, this);
    fields->addWidget(PageControl1);
    fields->addWidget(DBGridEh2);
    // Index 1 is the field grid, so it takes twice as much of the extra height as the pages above
    // it.
    fields->setStretchFactor(1, 2);
    auto *right = new QWidget(this);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(toolbar);
    rightLayout->addWidget(fields, 1);
    auto *splitter = new QSplitter(this);
    splitter->addWidget(DBGridEh1);
    splitter->addWidget(right);
    splitter->setStretchFactor(1, 3);
    // Both grids send their events through this form's eventFilter before they handle them.
    DBGridEh1->installEventFilter(this);
    DBGridEh2->installEventFilter(this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    // The text of the bill-number procedure that publishing installs, kept out of sight.
    auto *procedure = new QPlainTextEdit(this);
    procedure->setObjectName(QStringLiteral("GetBillNo"));
    procedure->setPlainText(zelvo::defs::GetBillNoProcedure());
    procedure->setEnabled(false);
    procedure->hide();

    // Field rows saved without name, height or width get the designer's defaults.
    ClientDataSet2.beforePost = [](vk::DataSet &ds) {
        vk::Field &name = ds.fieldByName(QStringLiteral("FFiled"));
        if (name.asString().isEmpty())
            name.setValue(QStringLiteral("F") + ds.fieldByName(QStringLiteral("FIndex")).asString());
        if (ds.fieldByName(QStringLiteral("FHeight")).isNull())
            ds.fieldByName(QStringLiteral("FHeight")).setValue(23);
        if (ds.fieldByName(QStringLiteral("FDataLong")).isNull())
            ds.fieldByName(QStringLiteral("FDataLong")).setValue(100);
    };
    // The datasets must be loaded before bindPages. It hides every page editor whose field
    // findField does not find, and that check needs the fields loaded.
    reload();
    bindPages();
    loadAccounts();
    DBGridEh1->setDataSet(&ClientDataSet1);
    QList<vk::GridColumn> classColumns;
    for (const char *f : {"FID", "FNumber", "FName", "FTableName"})
        classColumns.append(vk::GridColumn(QString::fromLatin1(f)));
    DBGridEh1->columns().setAll(classColumns);
    DBGridEh2->setDataSet(&ClientDataSet2);
    QList<vk::GridColumn> fieldColumns;
    for (const FieldColumn &c : FieldColumns) {
        vk::GridColumn column(QString::fromLatin1(c.field), c.title.isEmpty() ? QString::fromLatin1(c.field) : c.title);
        // keyList and pickList get the same list, so the value stored is the text picked.
        if (column.fieldName == QLatin1String("FID"))
            column.visible = false; // the master link fills it
        else if (column.fieldName == QLatin1String("FTableType"))
            column.keyList = column.pickList = tableTypes_;
        else if (column.fieldName == QLatin1String("FDataType"))
            column.keyList = column.pickList = dataTypes_;
        fieldColumns.append(column);
    }
    DBGridEh2->columns().setAll(fieldColumns);
}

// The dataset members are destroyed before the base form deletes the child widgets. Unbinding
// editors and grids first keeps them from referring to datasets that are gone.
TFEditClass::~TFEditClass()
{
    for (QWidget *w : PageControl1->findChildren<QWidget *>())
        if (auto *editor = dynamic_cast<vk::DataEditor *>(w))
            editor->setDataField(nullptr, QString());
    DBGridEh1->setDataSet(nullptr);
    DBGridEh2->setDataSet(nullptr);
}

// The form lives on the stack, so it exists only while showModal runs and is destroyed when it
// returns.
void TFEditClass::ShowFor(const QString &userId, IKQW &proxy, QWidget *parent)
{
    if (!IsAdministrator(userId))
        return;
    TFEditClass form(proxy, parent);
    form.setWindowState(Qt::WindowMaximized);
    form.showModal();
}

void TFEditClass::reload()
{
    // The server calls can wait long enough for the form to be deleted. QPointer then turns null,
    // and the method returns without touching any member.
    const QPointer<TFEditClass> alive(this);
    const vk::Variant classes = proxy_.OpenDataDB(DBNAME, ClassQuery);
    if (!alive)
        return;
    const vk::Variant fields = proxy_.OpenDataDB(DBNAME, FieldQuery);
    if (!alive)
        return;
    // When either read fails, both datasets keep their previous data.
    if (!classes.isBytes() || !fields.isBytes()) {
        showProblem(QStringLiteral("不能读取类别定义"));
        return;
    }
    // The master link is dropped while the data is replaced. It is restored only after the index
    // and master field are set, so the detail again shows just the current class's fields, in
    // FID;FTableType;FIndex order.
    ClientDataSet2.setMasterSource(nullptr);
    ClientDataSet1.setData(classes.toBytes());
    ClientDataSet2.setData(fields.toBytes());
    ClientDataSet2.setIndexFieldNames(QStringLiteral("FID;FTableType;FIndex"));
    ClientDataSet2.setMasterFields(QStringLiteral("FID"));
    ClientDataSet2.setMasterSource(&ClientDataSet1);
}

void TFEditClass::showProblem(const QString &text)
{
    vk::messageBox(text, vk::CaptionHint, vk::MsgButtons::Ok, vk::MsgIcon::Warning, vk::ModalResult::None, true, this);
}

void TFEditClass::postPending()
{
    // Typed text in the page editors is written into the datasets first. The field row is posted
    // before the class row. Inactive datasets and those already in Browse state are left alone.
    commitEditors();
    if (ClientDataSet2.state() != vk::DataSetState::Browse && ClientDataSet2.active())
        ClientDataSet2.post();
    if (ClientDataSet1.state() != vk::DataSetState::Browse && ClientDataSet1.active())
        ClientDataSet1.post();
}

bool TFEditClass::hasUnsavedChanges()
{
    // This is also true for rows that are posted but not yet sent, because changeCount counts the
    // change log.
    return ClientDataSet1.state() != vk::DataSetState::Browse || ClientDataSet2.state() != vk::DataSetState::Browse ||
           ClientDataSet1.changeCount() > 0 || ClientDataSet2.changeCount() > 0;
}

int TFEditClass::currentFid() const
{
    // The result is 0 when there are no classes, the same value ActNewExecute gives a new class
    // row.
    return ClientDataSet1.isEmpty() ? 0 : ClientDataSet1.fieldByName(QStringLiteral("FID")).asInteger();
}

zelvo::defs::DefRow TFEditClass::currentClassRow() const
{
    zelvo::defs::DefRow row;
    // Every field of the current class row is copied into the DefRow under its field name,
    // converted to QVariant.
    for (int i = 0; i < ClientDataSet1.fieldCount(); ++i)
        row.set(ClientDataSet1.field(i).fieldName(), zelvo::defs::ToQVariant(ClientDataSet1.field(i).value()));
    return row;
}

zelvo::defs::DefRows TFEditClass::currentFieldRows() const
{
    // The rows the detail link shows: the current class's fields only.
    zelvo::defs::DefRows rows;
    // The loop covers positions 0 to recordCount-1 of the linked detail and reads each value
    // through a bookmark.
    for (int position = 0; position < ClientDataSet2.recordCount(); ++position) {
        const vk::Bookmark b = ClientDataSet2.rowAt(position);
        zelvo::defs::DefRow row;
        for (int i = 0; i < ClientDataSet2.fieldCount(); ++i)
            row.set(ClientDataSet2.field(i).fieldName(), zelvo::defs::ToQVariant(ClientDataSet2.valueAt(b, i)));
        rows.append(row);
    }
    return rows;
}

void TFEditClass::ActCloseExecute()
{
    close();
}

void TFEditClass::ActNewExecute()
{
    // The new row stays in insert state until postPending or a save posts it.
    ClientDataSet1.append();
    ClientDataSet1.fieldByName(QStringLiteral("FID")).setValue(0);
}

namespace {

// Sends a dataset's changes; an edit that changed no value sends nothing. The
// server answers the rows applied, so 0 for real changes is a refusal.
// False when refused or when the window holding the rows went during the wait.
bool SendChanges(IKQW &proxy, vk::DataSet &ds, const QString &probe, const QPointer<QObject> &holder)
{
    // With nothing in the change log, the result is success and no server call is made. A delta
    // with no rows is not sent, but its log is still merged. A result of 0 from UpdateDataDB, or a
    // holder that is gone, returns false with the log left unmerged.
    if (ds.changeCount() == 0)
        return true;
    if (!ds.deltaPacket().rows.isEmpty() &&
        (proxy.UpdateDataDB(DBNAME, probe, vk::Variant::fromBytes(ds.delta())) == 0 || !holder))
        return false;
    // Merging empties the change log, so changeCount drops to 0 and the next save does not send
    // these rows again.
    ds.mergeChangeLog();
    return true;
}

} // namespace

bool TFEditClass::ActSaveExecute()
{
    // Pending edits are posted first so they are part of the deltas. Field rows are sent before
    // class rows.
    postPending();
    const QPointer<QObject> alive(this);
    // Field rows first; a refused save keeps the changes in the grids.
    if (!SendChanges(proxy_, ClientDataSet2, QStringLiteral("select * from DTClassBillEntry where 1=2"), alive)) {
        if (alive)
            showProblem(QStringLiteral("字段定义保存失败，修改仍保留在表格中"));
        return false;
    }
    if (!SendChanges(proxy_, ClientDataSet1, QStringLiteral("select * from DTClassBill where 1=2"), alive)) {
        if (alive)
            showProblem(QStringLiteral("类别定义保存失败，修改仍保留在表格中"));
        return false;
    }
    // The reload keeps the class the user was on.
    const int fid = currentFid();
    reload();
    if (!alive)
        return false;
    if (!ClientDataSet1.isEmpty())
        ClientDataSet1.locate(QStringLiteral("FID"), fid);
    return true;
}

void TFEditClass::ActDelExecute()
{
    // Nothing happens without a class row or when the answer is anything but Yes. No is the
    // default button.
    if (ClientDataSet1.isEmpty() ||
        vk::messageBox(QStringLiteral("是否删除整个项目Y/N?"), vk::CaptionHint, vk::MsgButtons::YesNo,
                       vk::MsgIcon::Question, vk::ModalResult::No, true, this) != vk::ModalResult::Yes)
        return;
    const QPointer<TFEditClass> alive(this);
    const QString fid = QString::number(currentFid());
    const QString db = BracketName(DBNAME);
    // Because of the && the class row is deleted only after its field rows were deleted. A failed
    // first statement skips the second.
    const bool deleted =
        proxy_.ExecSQL(QStringLiteral("delete from ") + db + QStringLiteral(".dbo.DTClassBillEntry where Fid=") +
                       fid) &&
        proxy_.ExecSQL(QStringLiteral("delete from ") + db + QStringLiteral(".dbo.DTClassBill where Fid=") + fid);
    if (!alive)
        return;
    if (!deleted)
        showProblem(QStringLiteral("删除失败"));
    // The grids reload even after a failed delete, so they show what the server now holds.
    if (alive)
        reload();
}
