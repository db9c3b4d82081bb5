// Which parts of an open bill may be edited, after saves and mode and status
// changes: header editors by the module's flags and the bill's insert state,
// detail columns by the module's flags and the save action, the print and
// MRP actions by the right and the bill.
#include "bills/UBill.h"

#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "engine/FieldKinds.h"
#include "dataset/Field.h"
#include "grid/DataGrid.h"
#include "grid/GridColumns.h"
#include "grid/editors/ChoiceEditors.h"
#include "grid/editors/LookupTreeEditor.h"

#include <QAction>
#include <QHash>
#include <QSet>
#include <QPointer>

#include <algorithm>
#include <mutex>

namespace {

// Choosers are made read-only, so their list still shows; other editors are disabled.
void SetEditable(QWidget *editor, bool editable)
{
    if (auto *combo = qobject_cast<vk::DbLookupCombo *>(editor)) {
        combo->setReadOnly(!editable);
        return;
    }
    if (auto *tree = qobject_cast<vk::DbLookupTree *>(editor)) {
        tree->setReadOnly(!editable);
        return;
    }
    editor->setEnabled(editable);
}

// The definition columns the rights read, looked up once for all rows; read as DefText and
// DefFlag read them.
struct RightsColumns {
    explicit RightsColumns(const vk::DataSet &cds)
        : index(cds.findField(QStringLiteral("FIndex")))
        , tableType(cds.findField(QStringLiteral("FTableType")))
        , dataType(cds.findField(QStringLiteral("FDataType")))
        , enabled(cds.findField(QStringLiteral("FEnabled")))
        , isEdit(cds.findField(QStringLiteral("FIsEdit")))
    {}
    static QString Text(const vk::Field *f) { return f && !f->isNull() ? f->asString() : QString(); }
    static bool Flag(const vk::Field *f)
    {
        const QString t = Text(f).trimmed();
        return t == QLatin1String("1") || t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    }
    const vk::Field *index, *tableType, *dataType, *enabled, *isEdit;
};

} // namespace

// The header editors ("TE" + index) by name, gathered in one walk of the window. A name held
// twice is left out, so that the caller asks the window the usual way for it; a name the walk
// did not meet at all names no widget, and the window need not be asked. Kept through one busy
// action: nothing names or adds header editors once the window is built, and one gone since
// has the window walked again.
struct TFBILL::HeaderEditorIndex {
    HeaderEditorIndex(const QWidget &window, quint64 round)
        : round(round)
    {
        Gather(window);
        for (const QString &name : twice)
            editors.remove(name);
    }
    // Every widget below the window, as findChildren walks them, with the widget flag read
    // instead of a cast per object. A widget's parent is always a widget, so the window's many
    // other objects (actions, layouts, models, timers) are not walked into.
    void Gather(const QObject &parent)
    {
        for (QObject *child : parent.children()) {
            if (!child->isWidgetType())
                continue;
            const QString name = child->objectName();
            if (name.startsWith(QLatin1String("TE"))) {
                if (editors.contains(name))
                    twice.insert(name);
                else
                    editors.insert(name, static_cast<QWidget *>(child));
            }
            Gather(*child);
        }
    }
    bool intact() const
    {
        return std::all_of(editors.cbegin(), editors.cend(), [](const QPointer<QWidget> &e) { return !e.isNull(); });
    }
    QWidget *find(QWidget &window, const QString &name) const
    {
        if (QWidget *editor = editors.value(name))
            return editor;
        return twice.contains(name) ? window.findChild<QWidget *>(name) : nullptr;
    }
    quint64 round;
    QHash<QString, QPointer<QWidget>> editors;
    QSet<QString> twice;
};

void TFBILL::ApplyFieldRights()
{
    // A second cursor over the definitions' rows: walking it leaves the window's own cursor
    // where it was, and copies nothing.
    vk::DataSet cds;
    {
        Lock();
        vk::DataSet *named = FindDataSet(QStringLiteral("CDS"));
        if (named && named->active())
            cds.cloneCursor(*named);
        UnLock();
        if (!named)
            return;
        cds.onCalcFields = nullptr;
    }
    QAction *save = Action(QStringLiteral("ActSave"));
    const bool saving = save && save->isEnabled();
    const bool inserting = Cds1_.state() == vk::DataSetState::Insert;
    const RightsColumns column(cds);
    {
        std::lock_guard lock(busyLock_);
        if (!busy_ || !headerEditors_ || headerEditors_->round != busyRound_ || !headerEditors_->intact())
            headerEditors_ = std::make_shared<const HeaderEditorIndex>(*this, busyRound_);
    }
    // Held here: a call below may run events that start the next action.
    const std::shared_ptr<const HeaderEditorIndex> editors = headerEditors_;
    for (cds.first(); !cds.eof(); cds.next()) {
        const int index = RightsColumns::Text(column.index).toInt();
        const QString tableType = RightsColumns::Text(column.tableType);
        const bool enabled = RightsColumns::Flag(column.enabled);
        // A price stays out of reach without the price right, whatever else holds.
        const bool hiddenPrice = !built_.PriceRight && FieldTypeOf(RightsColumns::Text(column.dataType))->priceRight;
        if (tableType == QLatin1String("FTableName")) {
            const QString name = QStringLiteral("TE") + QString::number(index);
            QWidget *editor = editors->find(*this, name);
            // A bill that cannot be saved (under approval, audited, browsed) is shown read-only
            // in its header too, as its grids are.
            if (editor)
                SetEditable(editor,
                            enabled && saving && (inserting || RightsColumns::Flag(column.isEdit)) && !hiddenPrice);
            continue;
        }
        vk::DataGrid *grid = DetailGrid(tableType);
        if (!grid)
            continue;
        vk::GridColumns &columns = grid->columns();
        for (int i = 0; i < columns.count(); ++i) {
            if (columns.at(i).tag != index)
                continue;
            // A read-only cell looks as an editable one: the grid is not drawn again.
            columns.setReadOnly(i, !enabled || !saving || hiddenPrice);
            break;
        }
    }
    TKQW *proxy = Proxy ? Proxy : ServerProxy;
    vk::Variant msgs;
    const QPointer<TFBILL> alive(this);
    const bool mayPrint = proxy && proxy->CheckRight(VkUser, ModuleIdText, QStringLiteral(u"打印"), msgs);
    if (!alive)
        return;
    if (QAction *print = Action(QStringLiteral("ActPrint")))
        print->setVisible(mayPrint);
    cds.first();
    if (const vk::Field *mrp = cds.findField(QStringLiteral("MRPFID"));
        mrp && !cds.isEmpty() && !Cds1_.isEmpty() && !saving && mrp->asInteger() > 0)
        if (QAction *run = Action(QStringLiteral("ActMrp")))
            run->setVisible(true);
}
