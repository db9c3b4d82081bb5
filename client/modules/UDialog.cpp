// The query-condition dialog: its form, its condition rows and its schemes.
#include "modules/UDialog.h"

#include "modules/FilterWhere.h"

#include "common/Captions.h"
#include "connection/LoginContext.h"
#include "engine/FieldKinds.h"
#include "forms/MessageBox.h"
#include "grid/DataGrid.h"
#include "grid/GridColumns.h"
#include "serverapi/IKQW.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScopeGuard>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The condition rows as the company database keeps them.
vk::FieldDefs conditionFields()
{
    using vk::FieldType;
    // Field set of a condition row. The constructor builds the data set with it, and loadRows
    // falls back to it, so an empty list has the same columns as a scheme's rows.
    return {{QStringLiteral("ID"), FieldType::Integer},        {QStringLiteral("EntryID"), FieldType::Integer},
            {QStringLiteral("Logic"), FieldType::String, 10},  {QStringLiteral("LBrackets"), FieldType::String, 10},
            {QStringLiteral("Filed"), FieldType::String, 200}, {QStringLiteral("Relations"), FieldType::String, 20},
            {QStringLiteral("Value"), FieldType::String, 200}, {QStringLiteral("RBrackets"), FieldType::String, 10}};
}

// Builds a drop-down column whose keyList and pickList grow in step, so the word at index n shows
// for the key at index n that the row stores.
vk::GridColumn choiceColumn(const char *field, const QString &title, int width,
                            const std::vector<std::pair<QString, QString>> &choices)
{
    vk::GridColumn c(QString::fromLatin1(field), title, width);
    for (const auto &[key, word] : choices) {
        c.keyList << key;
        c.pickList << word;
    }
    return c;
}

vk::GridColumn bracketColumn(const char *field, QChar bracket)
{
    vk::GridColumn c(QString::fromLatin1(field), QString(bracket), 40);
    // Keys of one to four brackets, for '(' the keys "(" up to "(((("; each is shown as itself,
    // because pickList copies keyList.
    for (int n = 1; n <= 4; ++n)
        c.keyList << QString(n, bracket);
    c.pickList = c.keyList;
    return c;
}

QPushButton *button(const QString &text, QWidget *parent, const char *name)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

QToolButton *toolButton(const QString &hint, QWidget *parent, const char *name)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(hint);
    b->setToolTip(hint);
    return b;
}

QComboBox *combo(const QStringList &items, const QString &selected, QWidget *parent, const char *name)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->addItems(items);
    c->setCurrentText(selected);
    // Every combo made here starts disabled; setEditing later re-enables only what was enabled, so
    // these stay off.
    c->setEnabled(false);
    return c;
}

} // namespace

TFDialog::TFDialog(IKQW &proxy, QWidget *parent)
    : vk::Form(parent)
    , proxy_(proxy)
{
    setObjectName(QStringLiteral("FDialog"));
    QFont f(QStringLiteral(u"宋体"));
    f.setPixelSize(13);
    setFont(f);

    ListView1 = new QListWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setViewMode(QListView::IconMode);
    ListView1->setMaximumWidth(160);
    // A click loads the clicked scheme's rows through ListView1Click.
    connect(ListView1, &QListWidget::itemClicked, this, [this] { ListView1Click(); });

    DBGridEh1 = new vk::DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    ClientDataSet1.name = QStringLiteral("ClientDataSet1");
    ClientDataSet1.createDataSet(conditionFields());
    // New rows get EntryID 99 as a marker; beforePost replaces only that marker with the row's
    // position, so a number set any other way is kept.
    ClientDataSet1.onNewRecord = [](vk::DataSet &ds) { ds.fieldByName(QStringLiteral("EntryID")).setValue(99); };
    ClientDataSet1.beforePost = [this](vk::DataSet &ds) {
        // The first row never keeps a connective.
        const bool first =
            ds.isEmpty() || (ds.state() == vk::DataSetState::Insert ? ds.insertPosition() == 0 : ds.recNo() == 1);
        // A row counts as first when the set is empty, when it is being inserted at position 0, or
        // when it is record 1 while being edited.
        if (first)
            ds.fieldByName(QStringLiteral("Logic")).clear();
        // Every posted row is stamped with the scheme now shown, so rows typed after LoadScheme
        // belong to that scheme.
        ds.fieldByName(QStringLiteral("ID")).setValue(FCaseID);
        vk::Field &entry = ds.fieldByName(QStringLiteral("EntryID"));
        // The position is one-based: an insert at zero-based position 2 gets EntryID 3, and an
        // edit of record 3 gets 3.
        if (entry.value().toInt() == 99)
            entry.setValue(ds.state() == vk::DataSetState::Insert ? ds.insertPosition() + 1 : ds.recNo());
    };
    // Not while a scheme's rows come in: the grid still holds the old fields then.
    ClientDataSet1.afterScroll = [this](vk::DataSet &) {
        if (!loadingRows_)
            followFieldType();
    };
    // Hooks the change handler to the Filed field object that exists now; loadRows repeats this
    // because a new packet makes new field objects.
    watchField();
    DBGridEh1->columns().setAll({
        choiceColumn("Logic", QStringLiteral(u"逻辑"), 60, CaseLogics()),
        bracketColumn("LBrackets", QLatin1Char('(')),
        vk::GridColumn(QStringLiteral("Filed"), QStringLiteral(u"名称"), 140),
        choiceColumn("Relations", QStringLiteral(u"比较关系"), 90, CaseRelations()),
        vk::GridColumn(QStringLiteral("Value"), QStringLiteral(u"数值"), 160),
        bracketColumn("RBrackets", QLatin1Char(')')),
    });
    DBGridEh1->setDataSet(&ClientDataSet1);
    DBGridEh1->setEditTriggers(QAbstractItemView::AllEditTriggers);
    // Every condition column stays in view, the closing brackets too.
    DBGridEh1->setMinimumWidth(DBGridEh1->widthForColumns());

    SpeedButton1 = toolButton(QStringLiteral(u"保存方案"), this, "SpeedButton1");
    SpeedButton2 = toolButton(QStringLiteral(u"删除方案"), this, "SpeedButton2");
    SpeedButton3 = toolButton(QStringLiteral(u"删除条件"), this, "SpeedButton3");
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
    connect(SpeedButton3, &QToolButton::clicked, this, [this] { SpeedButton3Click(); });

    FStatus = combo(StatusChoices(), QStringLiteral(u"全部"), this, "FStatus");
    SDATE = combo(PeriodEntries(), PeriodEntries().value(0), this, "SDATE");
    Button1 = button(QStringLiteral(u"确定(&O)"), this, "Button1");
    Button2 = button(QStringLiteral(u"取消(&C)"), this, "Button2");
    connect(Button1, &QPushButton::clicked, this, [this] { setModalResult(vk::ModalResult::Ok); });
    connect(Button2, &QPushButton::clicked, this, [this] { setModalResult(vk::ModalResult::Cancel); });

    GroupBox1 = new QGroupBox(QStringLiteral(u"保存方案"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    Edit1 = new QLineEdit(GroupBox1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setAccessibleName(QStringLiteral(u"方案名称"));
    Button3 = button(QStringLiteral(u"确定"), GroupBox1, "Button3");
    Button4 = button(QStringLiteral(u"取消"), GroupBox1, "Button4");
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
    auto *nameRow = new QHBoxLayout(GroupBox1);
    nameRow->addWidget(new QLabel(QStringLiteral(u"方案名称:"), GroupBox1));
    nameRow->addWidget(Edit1, 1);
    nameRow->addWidget(Button3);
    nameRow->addWidget(Button4);
    // Hidden until SpeedButton1Click asks for a scheme name; setEditing shows it while the rest is
    // off.
    GroupBox1->hide();

    auto *tools = new QHBoxLayout;
    for (QWidget *w : {static_cast<QWidget *>(SpeedButton1), static_cast<QWidget *>(SpeedButton2),
                       static_cast<QWidget *>(SpeedButton3)})
        tools->addWidget(w);
    tools->addStretch(1);
    auto *presets = new QHBoxLayout;
    // Each label is its choice's buddy: the choice is known by its caption.
    auto *statusLabel = new QLabel(QStringLiteral(u"状态：  "), this);
    auto *dateLabel = new QLabel(QStringLiteral(u"日期：  "), this);
    statusLabel->setBuddy(FStatus);
    dateLabel->setBuddy(SDATE);
    presets->addWidget(statusLabel);
    presets->addWidget(FStatus);
    presets->addWidget(dateLabel);
    presets->addWidget(SDATE);
    presets->addStretch(1);
    presets->addWidget(Button1);
    presets->addWidget(Button2);
    auto *right = new QVBoxLayout;
    right->addLayout(tools);
    right->addWidget(DBGridEh1, 1);
    right->addWidget(GroupBox1);
    right->addLayout(presets);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(ListView1);
    layout->addLayout(right, 1);
    resize(720, 360);
}

TFDialog::~TFDialog()
{
    // Members such as ClientDataSet1 are destroyed before the Form base deletes its child widgets,
    // the grid among them, so the grid is detached first.
    DBGridEh1->setDataSet(nullptr);
}

void TFDialog::SetFields(const std::vector<CaseField> &fields)
{
    const int i = DBGridEh1->columns().indexOfField(QStringLiteral("Filed"));
    // The column is copied, its choices replaced and written back with set; field texts become the
    // stored keys and captions the shown words.
    vk::GridColumn c = DBGridEh1->columns().at(i);
    c.keyList.clear();
    c.pickList.clear();
    for (const CaseField &f : fields) {
        c.keyList << f.fieldText;
        c.pickList << f.caption;
    }
    DBGridEh1->columns().set(i, c);
}

void TFDialog::SetSchemes(const std::vector<CaseScheme> &schemes)
{
    // Old items are dropped first, so calling this again leaves one item per scheme given.
    ListView1->clear();
    for (const CaseScheme &s : schemes) {
        auto *item = new QListWidgetItem(s.name, ListView1);
        item->setData(Qt::UserRole, s.id);
    }
}

void TFDialog::FillSchemes()
{
    // The window title is the module number the schemes are read by, and VkUser limits them to the
    // logged-in user.
    SetSchemes(ReadSchemes(proxy_, windowTitle(), VkUser));
}

void TFDialog::loadRows(const vk::Variant &packet)
{
    {
        loadingRows_ = true;
        // The guard clears loadingRows_ when the block ends, also when setData or createDataSet
        // throws, so afterScroll is never left silenced.
        const auto loaded = qScopeGuard([this] { loadingRows_ = false; });
        bool read = false;
        // A packet that is not bytes, or one setData throws on, leaves read false; the exception
        // is swallowed so the fallback below runs.
        try {
            if (packet.isBytes()) {
                ClientDataSet1.setData(packet.toBytes());
                read = true;
            }
        } catch (const std::exception &) {
        }
        // No rows came back: an empty list of the same shape, so rows can still be typed.
        if (!read)
            ClientDataSet1.createDataSet(conditionFields());
    }
    // Runs after the guard is gone: the fields are new objects, so the Filed handler is hooked
    // again and the value editor set for the current row.
    watchField();
    followFieldType();
}

void TFDialog::watchField()
{
    // Choosing a field switches the value cell's editor at once.
    if (vk::Field *filed = ClientDataSet1.findField(QStringLiteral("Filed")))
        filed->setOnChange([this](vk::Field &) { followFieldType(); });
}

void TFDialog::LoadScheme(int schemeId)
{
    // FCaseID changes before the rows come, since beforePost stamps posted rows with it and
    // SpeedButton2Click deletes by it.
    FCaseID = schemeId;
    loadRows(proxy_.OpenDataDB(COMPANIES, SchemeRowsSql(schemeId)));
}

void TFDialog::ListView1Click()
{
    QListWidgetItem *item = ListView1->currentItem();
    // Nothing is loaded when the list is empty or no item is current.
    if (ListView1->count() == 0 || !item)
        return;
    LoadScheme(item->data(Qt::UserRole).toInt());
}

void TFDialog::followFieldType()
{
    const int i = DBGridEh1->columns().indexOfField(QStringLiteral("Value"));
    vk::Field *filed = ClientDataSet1.active() ? ClientDataSet1.findField(QStringLiteral("Filed")) : nullptr;
    // The kind comes from the first space-separated word of Filed, e.g. "BillDate x" gives
    // "BillDate"; an inactive set, no Filed field, or an empty set while browsing gives no date
    // editor.
    const bool date = filed && (ClientDataSet1.state() != vk::DataSetState::Browse || !ClientDataSet1.isEmpty()) &&
                      FieldTypeOf(filed->asString().section(QLatin1Char(' '), 0, 0)).is(FieldKind::DateTime);
    vk::GridColumn c = DBGridEh1->columns().at(i);
    const QString script = date ? QStringLiteral("DateTime") : QString();
    // The column is written back only when its script changes, so scrolling between rows of one
    // kind leaves the grid's column alone.
    if (c.script != script) {
        c.script = script;
        DBGridEh1->columns().set(i, c);
    }
}

void TFDialog::setEditing(bool on)
{
    // Only what was enabled comes back: the presets the module does not offer stay off.
    if (!on) {
        // Only direct children are walked; GroupBox1 is skipped so its name edit and buttons stay
        // usable, and only enabled widgets are recorded for later.
        for (QWidget *w : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            if (w != GroupBox1 && w->isEnabled()) {
                w->setEnabled(false);
                disabledWhileNaming_.append(w);
            }
    } else {
        // Entries of widgets deleted meanwhile read null and are skipped.
        for (const QPointer<QWidget> &w : std::as_const(disabledWhileNaming_))
            if (w)
                w->setEnabled(true);
        disabledWhileNaming_.clear();
    }
    GroupBox1->setVisible(!on);
}

void TFDialog::SpeedButton1Click()
{
    setEditing(false);
    Edit1->setFocus();
}

void TFDialog::Button4Click()
{
    // The typed name is dropped so the next save starts empty.
    Edit1->clear();
    setEditing(true);
}

void TFDialog::Button3Click()
{
    const QString name = Edit1->text();
    // An empty name does nothing and leaves the name box open.
    if (name.isEmpty())
        return;
    // Two schemes of one name could not be told apart in the list; another desktop of the
    // user may have saved one meanwhile, so the server checks as it stores.
    const auto named = [&name](const CaseScheme &s) { return s.name == name; };
    const SchemeSave saveResult = InsertScheme(proxy_, windowTitle(), name, VkUser);
    // On any result but Saved a warning names the scheme, telling a taken name from another
    // failure, and the box stays open for another try.
    if (saveResult != SchemeSave::Saved) {
        vk::messageBox(saveResult == SchemeSave::NameTaken ? QStringLiteral(u"方案“%1”已存在").arg(name)
                                                           : QStringLiteral(u"方案“%1”保存失败").arg(name),
                       vk::CaptionHint, vk::MsgButtons::Ok, vk::MsgIcon::Warning, vk::ModalResult::None, true, this);
        return;
    }
    const std::vector<CaseScheme> schemes = ReadSchemes(proxy_, windowTitle(), VkUser);
    SetSchemes(schemes);
    // The scheme just saved: the one of this name.
    int saved = 0;
    // The saved id is the largest id among schemes of this name; if none is found it stays 0 and
    // the method returns with the box still open.
    for (const CaseScheme &s : schemes)
        if (named(s))
            saved = std::max(saved, s.id);
    if (saved == 0)
        return;
    // A row still being edited or inserted is posted first, so its typed values are part of the
    // copy below.
    if (ClientDataSet1.state() == vk::DataSetState::Edit || ClientDataSet1.state() == vk::DataSetState::Insert)
        ClientDataSet1.post();
    // The rows on the screen, by field name, become the new scheme's rows.
    std::vector<std::vector<std::pair<QString, vk::Variant>>> kept;
    // Every row is copied by field name before LoadScheme replaces the data, e.g. two rows give
    // two vectors holding one pair per field.
    ClientDataSet1.first();
    while (!ClientDataSet1.eof()) {
        std::vector<std::pair<QString, vk::Variant>> row;
        for (int f = 0; f < ClientDataSet1.fieldCount(); ++f)
            row.emplace_back(ClientDataSet1.field(f).fieldName(), ClientDataSet1.field(f).value());
        kept.push_back(std::move(row));
        ClientDataSet1.next();
    }
    // Loading sets FCaseID to the new scheme, so beforePost stamps the re-added rows with its id
    // while they keep their copied EntryID.
    LoadScheme(saved);
    // Rows are copied over only when the new scheme came back empty and there was something to
    // copy.
    if (ClientDataSet1.isEmpty() && !kept.empty()) {
        for (const auto &row : kept) {
            ClientDataSet1.append();
            for (const auto &[field, value] : row)
                if (vk::Field *target = ClientDataSet1.findField(field))
                    target->setValue(value);
            ClientDataSet1.post();
        }
        // The delta of the appended rows goes to the server; a result of 0 is taken as failure and
        // only warned about.
        if (proxy_.UpdateDataDB(COMPANIES, SchemeRowsProbe, vk::Variant::fromBytes(ClientDataSet1.delta())) == 0)
            vk::messageBox(QStringLiteral(u"方案“%1”的条件保存失败").arg(name), vk::CaptionHint, vk::MsgButtons::Ok,
                           vk::MsgIcon::Warning, vk::ModalResult::None, true, this);
        // Reloading shows the rows as the server now holds them.
        LoadScheme(FCaseID);
    }
    Edit1->clear();
    setEditing(true);
}

void TFDialog::SpeedButton2Click()
{
    // The current scheme is deleted by FCaseID and the list is read again; the rows in the grid
    // are left as they are.
    DeleteScheme(proxy_, FCaseID);
    FillSchemes();
}

void TFDialog::SpeedButton3Click()
{
    // Deleting needs an active, non-empty set; otherwise the click does nothing.
    if (ClientDataSet1.active() && !ClientDataSet1.isEmpty())
        ClientDataSet1.deleteRecord();
}
