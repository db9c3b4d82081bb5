// The MRP run window's frame: its controls, the working panel, the stored
// queries of the run, the column order and the close (see UMrp.h).
#include "mrp/UMrp.h"

#include "windowparts/ActionErrors.h"

#include "mrp/MrpTree.h"

#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "dataset/Field.h"
#include "grid/DataGrid.h"
#include "grid/GridColumns.h"
#include "protocol/SqlQuote.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

#include <utility>

TFMRP::TFMRP(TKQW &proxy, QWidget *parent)
    : vk::Form(parent)
    , proxy_(proxy)
{
    setObjectName(QStringLiteral("FMRP"));
    setWindowTitle(QStringLiteral("VarnholtMRP"));
    // The fixed datasets get their names here.
    Cds1_.name = QStringLiteral("Cds1");
    Cdss_.name = QStringLiteral("Cdss");
    Cdss2_.name = QStringLiteral("Cdss2");
    Cdss3_.name = QStringLiteral("Cdss3");
    GridSeting_.name = QStringLiteral("GridSeting");
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    // Each action is added to the window as well as to the toolbar, so its shortcut works anywhere
    // in the window.
    auto action = [this](const char *name, const QString &caption) {
        auto *a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        addAction(a);
        ToolBar1->addAction(a);
        return a;
    };
    ActClose = action("ActClose", QStringLiteral(u"退出"));
    ActClose->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));
    ActSave = action("ActSave", QStringLiteral(u"保存"));
    ActExpot = action("ActExpot", QStringLiteral(u"转入"));
    // An error leaving an action is shown and the window stays open (a refused post keeps its
    // row in edit).
    // A pair, not a structured binding: clang does not let a lambda capture those.
    for (const auto &entry : {std::pair{ActClose, &TFMRP::ActCloseExecute}, std::pair{ActSave, &TFMRP::ActSaveExecute},
                              std::pair{ActExpot, &TFMRP::ActExpotExecute}}) {
        // The member-function pointer is copied out of the pair so the lambda can capture it by
        // value.
        const auto run = entry.second;
        connect(entry.first, &QAction::triggered, this,
                [this, run] { RunAction(this, [this, run] { (this->*run)(); }); });
    }
    layout->addWidget(ToolBar1);

    P_ = new QGroupBox(this);
    P_->setObjectName(QStringLiteral("P"));
    P_->setMinimumHeight(80);
    layout->addWidget(P_);

    Panel4 = new QWidget(this);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    auto *panel = new QVBoxLayout(Panel4);
    auto *caption = new QLabel(QStringLiteral(u"系统正工作..."), Panel4);
    caption->setAlignment(Qt::AlignCenter);
    panel->addWidget(caption);
    // An array of pointers to the members lets one loop create all four labels.
    QLabel **labels[] = {&Label1, &Label2, &Label3, &Label4};
    for (int i = 0; i < 4; ++i) {
        *labels[i] = new QLabel(Panel4);
        (*labels[i])->setObjectName(QStringLiteral("Label") + QString::number(i + 1));
        (*labels[i])->setAlignment(Qt::AlignCenter);
        panel->addWidget(*labels[i]);
    }
    // Hiding the panel here is needed: ShowWorking at the end of the constructor refuses to act
    // while the panel is not hidden.
    Panel4->hide();
    layout->addWidget(Panel4);

    auto *splitter = new QSplitter(Qt::Vertical, this);
    // The requirement grid is never shown itself: the tree shows its rows and columns.
    auto *columnHolder = new QWidget(this);
    columnHolder->hide();
    FCdss = new vk::DataGrid(columnHolder);
    FCdss->setObjectName(QStringLiteral("FCdss"));
    // The grid's first two columns are frozen.
    FCdss->setFrozenColumns(2);
    MT1 = new MrpTreeView(*FCdss, splitter);
    MT1->setObjectName(QStringLiteral("MT1"));
    FCdss3 = new vk::DataGrid(splitter);
    FCdss3->setObjectName(QStringLiteral("FCdss3"));
    layout->addWidget(splitter, 1);
    // The window opens on the working panel; formShow hides it again.
    ShowWorking();
}

TFMRP::~TFMRP()
{
    // The views go before the datasets they show.
    delete MT1;
    delete FCdss;
    delete FCdss3;
}

vk::DataSet *TFMRP::DetailDataSet(const QString &name)
{
    // The names are compared with fixed strings, not with the datasets' name fields.
    if (name == QLatin1String("Cdss"))
        return &Cdss_;
    if (name == QLatin1String("Cdss2"))
        return &Cdss2_;
    if (name == QLatin1String("Cdss3"))
        return &Cdss3_;
    return nullptr;
}

vk::DataGrid *TFMRP::DetailGrid(const QString &name)
{
    if (name == QLatin1String("FCdss"))
        return FCdss;
    if (name == QLatin1String("FCdss3"))
        return FCdss3;
    return nullptr;
}

vk::DataSet &TFMRP::AddDataSet(const QString &name)
{
    // A set added under a name already used replaces the earlier one, which is destroyed.
    auto &slot = sets_[name];
    slot = std::make_unique<vk::DataSet>();
    slot->name = name;
    return *slot;
}

vk::DataSet *TFMRP::FindDataSet(const QString &name)
{
    // Lookup order is Cds1, then the detail sets, then the added ones, so an added set named like
    // a fixed one is never found.
    if (name == QLatin1String("Cds1"))
        return &Cds1_;
    if (vk::DataSet *d = DetailDataSet(name))
        return d;
    const auto it = sets_.find(name);
    return it == sets_.end() ? nullptr : it->second.get();
}

bool TFMRP::SaveEnabled() const
{
    return ActSave->isEnabled();
}

void TFMRP::AddGridName(const QString &grid)
{
    // FGridNames is a ';'-terminated list and a name already in it is not added again. Example:
    // "FCdss;" plus "FCdss3" gives "FCdss;FCdss3;".
    if (!FGridNames.split(QLatin1Char(';')).contains(grid))
        FGridNames += grid + QLatin1Char(';');
}

bool TFMRP::ShowWorking()
{
    // Returns false and changes nothing when the panel is already up, and true when this call
    // brought it up.
    if (!Panel4->isHidden())
        return false;
    for (QLabel *l : {Label1, Label2, Label3, Label4})
        l->hide();
    Panel4->show();
    // The result grid's height is kept in savedResultHeight_ before the grid is hidden.
    savedResultHeight_ = FCdss3->height();
    MT1->hide();
    FCdss3->hide();
    return true;
}

void TFMRP::HideWorking()
{
    MT1->show();
    FCdss3->show();
    Panel4->hide();
}

void TFMRP::formShow()
{
    // FActiveRows stays -1 when Cds1 has no ActiveVKI field and becomes 0 when a new id is set.
    FActiveRows = -1;
    if (vk::Field *active = Cds1_.findField(QStringLiteral("ActiveVKI"))) {
        if (Cds1_.state() == vk::DataSetState::Browse)
            Cds1_.edit();
        active->setValue(proxy_.GetVarDB(COMPANIES, QStringLiteral("Select Newid()")));
        FActiveRows = 0;
    }
    // KStorMode is set to 0 only when it is null; a stored mode is kept.
    if (vk::Field *mode = Cds1_.findField(QStringLiteral("KStorMode")); mode && mode->isNull()) {
        if (Cds1_.state() == vk::DataSetState::Browse)
            Cds1_.edit();
        mode->setValue(vk::Variant(0));
    }
    HideWorking();
    raise();
}

QByteArray TFMRP::RunQueryBill(const QString &params, vk::DataSet &source)
{
    // Reads "key:value" from the comma-separated params. For the last entry, indexOf finds no
    // comma and returns -1, giving a negative length, so mid returns the rest of the string.
    // Example: "QueryBill:12,SetFileds:A/B" gives "12" and "A/B".
    auto value = [&](const QString &key) {
        const qsizetype at = params.indexOf(key + QLatin1Char(':'));
        if (at < 0)
            return QString();
        const qsizetype from = at + key.size() + 1;
        return params.mid(from, params.indexOf(QLatin1Char(','), from) - from);
    };
    const QString number = value(QStringLiteral("QueryBill"));
    QString text =
        proxy_
            .GetVarDB(DBNAME, QStringLiteral("SELECT FSQLString FROM sysQuery sysQuery WHERE (sysQuery.FBillNo = ") +
                                  QuotedSql(number) + QStringLiteral(")"))
            .toString();
    // The query's [DBNAME] placeholder becomes the database name in brackets.
    text.replace(QStringLiteral("[DBNAME]"), QLatin1Char('[') + DBNAME + QLatin1Char(']'));
    // A trailing '/' makes the split end with an empty name, and the loop stops at the first empty
    // one. Example: "A/B" becomes A, B, then "" stops. An empty list stops at once.
    for (const QString &name : (value(QStringLiteral("SetFileds")) + QLatin1Char('/')).split(QLatin1Char('/'))) {
        if (name.isEmpty())
            break;
        const vk::Field *f = source.findField(name);
        QString v;
        // A missing or null field gives an empty value; dates are written as yyyy-MM-dd hh:mm:ss.
        if (f && !f->isNull())
            v = f->dataType() == vk::FieldType::DateTime
                    ? f->asDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                    : f->asString();
        // Inner quotes are doubled: the value is the user's.
        text.replace(QLatin1Char(':') + name, QuotedSql(v));
    }
    // The statement is wrapped in SET NOCOUNT ON/OFF, so row-count messages do not come before the
    // result.
    const vk::Variant packet =
        proxy_.OpenDataDB(COMPANIES, QStringLiteral("SET NOCOUNT ON;\r") + text + QStringLiteral("\rSET NOCOUNT OFF;"));
    // Any packet that is not bytes gives an empty array.
    return packet.isBytes() ? packet.toBytes() : QByteArray();
}

void TFMRP::SetGridIndex()
{
    vk::DataSet &rows = GridSeting_;
    const vk::Field *g = rows.findField(QStringLiteral("GridName"));
    const vk::Field *i = rows.findField(QStringLiteral("FIndex"));
    const vk::Field *c = rows.findField(QStringLiteral("ColIndex"));
    if (!rows.active() || !g || !i || !c)
        return;
    // The index is set for the walk and cleared again at the end.
    rows.setIndexFieldNames(QStringLiteral("GridName;ColIndex"));
    for (const vk::Bookmark r : rows.allRows()) {
        vk::DataGrid *grid = DetailGrid(rows.valueAt(r, g->index()).toString());
        if (!grid)
            continue;
        // FIndex is matched against a column's tag, and ColIndex is the target position, clamped
        // to the last column. Example: with 5 columns, a ColIndex of 9 moves the column to
        // position 4.
        const int tag = rows.valueAt(r, i->index()).toInt();
        const int to = rows.valueAt(r, c->index()).toInt();
        vk::GridColumns &cols = grid->columns();
        for (int k = 0; k < cols.count(); ++k)
            if (cols.at(k).tag == tag) {
                cols.move(k, std::min(to, cols.count() - 1));
                break;
            }
    }
    rows.setIndexFieldNames(QString());
}

void TFMRP::ActCloseExecute()
{
    // Closing sets the modal result Cancel.
    setModalResult(vk::ModalResult::Cancel);
}

void TFMRP::done(int r)
{
    // The grid settings are stored before the form's own done runs.
    StoreGridSeting();
    vk::Form::done(r);
}
