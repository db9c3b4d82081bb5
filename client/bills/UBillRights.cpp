// Which parts of an open bill may be edited, after saves and mode and status
// changes: header editors by the module's flags and the bill's insert state,
// detail columns by the module's flags and the save action, the print and
// MRP actions by the right and the bill.
#include "bills/UBill.h"
#include "bills/BillActionGuards.h"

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
#include <optional>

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

// A definition row as the rights read it (DefText and DefFlag's way), copied under the data lock
// from the stored rows in their order, whatever the window's cursor, filter or edit: calls below
// may run events that load the definitions again, and the rights go on with the rows they began
// with. Read in place, without a second cursor whose field names would be indexed again.
struct RightsRow {
    int index;
    QString tableType, dataType;
    bool enabled, isEdit;
};

struct RightsRows {
    // The data type is read only where it is asked (without the price right), and the edit flag
    // of header rows only.
    RightsRows(const vk::DataSet &cds, bool withDataType)
    {
        if (!cds.active())
            return;
        const std::vector<vk::Bookmark> stored = cds.allRows();
        const int index = Column(cds, "FIndex"), tableType = Column(cds, "FTableType"),
                  dataType = Column(cds, "FDataType"), enabled = Column(cds, "FEnabled"),
                  isEdit = Column(cds, "FIsEdit"), mrp = Column(cds, "MRPFID");
        rows.reserve(stored.size());
        for (const vk::Bookmark b : stored) {
            QString type = Text(cds, b, tableType);
            const bool header = type == QLatin1String("FTableName");
            rows.push_back({Text(cds, b, index).toInt(), std::move(type),
                            withDataType ? Text(cds, b, dataType) : QString(), Flag(cds, b, enabled),
                            header && Flag(cds, b, isEdit)});
        }
        hasMrp = mrp >= 0;
        if (hasMrp && !stored.empty())
            mrpFid = cds.valueAt(stored.front(), mrp);
    }
    static int Column(const vk::DataSet &cds, const char *name)
    {
        const vk::Field *f = cds.findField(QString::fromLatin1(name));
        return f ? f->index() : -1;
    }
    static QString Text(const vk::DataSet &cds, vk::Bookmark b, int column)
    {
        if (column < 0)
            return {};
        const vk::Variant v = cds.valueAt(b, column);
        return v.isNullOrUnassigned() ? QString() : v.toString();
    }
    static bool Flag(const vk::DataSet &cds, vk::Bookmark b, int column)
    {
        const QString t = Text(cds, b, column).trimmed();
        return t == QLatin1String("1") || t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    }
    std::vector<RightsRow> rows;
    bool hasMrp = false; // the definitions hold MRPFID
    vk::Variant mrpFid;  // the first row's, read as a number only where it is asked
    bool mrpRuns() const { return (mrpFid.isNull() ? 0 : mrpFid.toInt()) > 0; }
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
            // Most widgets have no name: two characters tell, without a call per widget.
            if (name.size() >= 2 && name[0] == u'T' && name[1] == u'E') {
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
    // The definition rows last read in this action, kept while "CDS" is the same dataset with the
    // same fields and rows: any post, delete, reload or change log step moves its change version.
    // Not kept while it is edited (another cursor's post leaves an editing cursor's version).
    std::shared_ptr<const RightsRows> rowsOf(const vk::DataSet &cds, bool withDataType) const
    {
        const bool same = read.rows && read.from == &cds && read.version == cds.changeVersion() &&
                          read.fields == cds.fieldsGeneration() && read.withDataType == withDataType &&
                          cds.state() == vk::DataSetState::Browse;
        return same ? read.rows : nullptr;
    }
    struct ReadRows {
        const vk::DataSet *from = nullptr;
        quint64 version = 0, fields = 0;
        bool withDataType = false;
        std::shared_ptr<const RightsRows> rows;
    };
    // Rows just read from cds, as they may be kept (none while it is edited).
    static ReadRows Read(const vk::DataSet &cds, bool withDataType, std::shared_ptr<const RightsRows> rows)
    {
        if (cds.state() != vk::DataSetState::Browse)
            return {};
        return {&cds, cds.changeVersion(), cds.fieldsGeneration(), withDataType, std::move(rows)};
    }
    quint64 round;
    QHash<QString, QPointer<QWidget>> editors;
    QSet<QString> twice;
    mutable ReadRows read; // the GUI thread's, under the data lock
};

void TFBILL::ApplyFieldRights()
{
    // An action applies the rights more than once (a save, the state, the reload): the rows read
    // first serve while the definitions stay as they were.
    std::shared_ptr<const HeaderEditorIndex> kept;
    {
        std::lock_guard lock(busyLock_);
        if (busy_ && headerEditors_ && headerEditors_->round == busyRound_)
            kept = headerEditors_;
    }
    std::shared_ptr<const RightsRows> cds;
    HeaderEditorIndex::ReadRows fresh;
    {
        const BillLock lock(*this);
        const vk::DataSet *named = FindDataSet(QStringLiteral("CDS"));
        if (!named)
            return;
        const bool withDataType = !built_.PriceRight;
        if (kept)
            cds = kept->rowsOf(*named, withDataType);
        if (!cds) {
            cds = std::make_shared<const RightsRows>(*named, withDataType);
            fresh = HeaderEditorIndex::Read(*named, withDataType, cds);
        }
    }
    QAction *save = Action(QStringLiteral("ActSave"));
    const bool saving = save && save->isEnabled();
    const bool inserting = Cds1_.state() == vk::DataSetState::Insert;
    {
        std::lock_guard lock(busyLock_);
        if (!busy_ || !headerEditors_ || headerEditors_->round != busyRound_ || !headerEditors_->intact())
            headerEditors_ = std::make_shared<const HeaderEditorIndex>(*this, busyRound_);
    }
    // Held here: a call below may run events that start the next action.
    const std::shared_ptr<const HeaderEditorIndex> editors = headerEditors_;
    if (fresh.rows) {
        const BillLock lock(*this);
        editors->read = std::move(fresh);
    }
    for (const RightsRow &row : cds->rows) {
        // A price stays out of reach without the price right, whatever else holds.
        const bool hiddenPrice = !built_.PriceRight && FieldTypeOf(row.dataType)->priceRight;
        if (row.tableType == QLatin1String("FTableName")) {
            const QString name = QStringLiteral("TE") + QString::number(row.index);
            QWidget *editor = editors->find(*this, name);
            // A bill that cannot be saved (under approval, audited, browsed) is shown read-only
            // in its header too, as its grids are.
            if (editor)
                SetEditable(editor, row.enabled && saving && (inserting || row.isEdit) && !hiddenPrice);
            continue;
        }
        vk::DataGrid *grid = DetailGrid(row.tableType);
        if (!grid)
            continue;
        vk::GridColumns &columns = grid->columns();
        for (int i = 0; i < columns.count(); ++i) {
            if (columns.at(i).tag != row.index)
                continue;
            // A read-only cell looks as an editable one: the grid is not drawn again.
            columns.setReadOnly(i, !row.enabled || !saving || hiddenPrice);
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
    if (cds->hasMrp && !cds->rows.empty() && !Cds1_.isEmpty() && !saving && cds->mrpRuns())
        if (QAction *run = Action(QStringLiteral("ActMrp")))
            run->setVisible(true);
}
