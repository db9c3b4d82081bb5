// The record-edit window's keys (Enter moves on, F7 picks a lookup record),
// its drop-down lists, and the lookup lists loaded again when other desktops
// changed their data.
#include "edit/UEdit.h"

#include "windowparts/ActionErrors.h"

#include "connection/LoginContext.h"
#include "definitions/BillDataSql.h"
#include "serverapi/IKQW.h"
#include "runtime/ShellCaches.h"

#include "dataset/Field.h"
#include "grid/editors/ChoiceEditors.h"
#include "grid/editors/LookupTreeEditor.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QSet>

namespace {

// Picker() is a function-local static shared by every TFEdit. Until SetModulePicker assigns a
// function to it, it stays empty, and F7 is then taken by PKeyDown without anything being picked.
TFEdit::ModulePicker &Picker()
{
    static TFEdit::ModulePicker picker;
    return picker;
}

// Reads one column of a definitions row by bookmark. A missing column gives an empty string, so a
// caller's toInt() reads it as 0.
QString DefinitionText(vk::DataSet &cds, vk::Bookmark b, const char *column)
{
    const vk::Field *f = cds.findField(QString::fromLatin1(column));
    return f ? cds.valueAt(b, f->index()).toString() : QString();
}

} // namespace

void TFEdit::SetModulePicker(ModulePicker picker)
{
    Picker() = std::move(picker);
}

bool TFEdit::eventFilter(QObject *watched, QEvent *event)
{
    // A double-click on the picture runs ImgDblClick through RunAction, and the click goes no
    // further.
    if (watched == Img && event->type() == QEvent::MouseButtonDblClick) {
        RunAction(this, [this] { ImgDblClick(); });
        return true;
    }
    auto *editor = qobject_cast<QWidget *>(watched);
    // An editor shows each value enabled as its field allows; a locked one stays locked.
    if (editor && event->type() == QEvent::EnabledChange && editor->isEnabled() && locked_.contains(editor)) {
        // Disabling again raises one more EnabledChange, but isEnabled() is false by then, so this
        // branch does not repeat.
        editor->setEnabled(false);
        return false;
    }
    // Only widgets registered by BindEditor in kinds_ get the double-click and key handling below;
    // any other widget goes straight to the base filter.
    if (!editor || !kinds_.contains(editor))
        return vk::Form::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonDblClick && kinds_.value(editor) == EditEditorKind::Password) {
        RunAction(this, [this, editor] { PasswordDblClick(editor); });
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        // A key's command that fails uses the key up; the error is shown.
        bool handled = false;
        // The command may destroy the editor, for example through a reload. When it has, the event
        // is not passed on to the dead object.
        const QPointer<QObject> alive(watched);
        const bool failed = !RunAction(this, [&] { PKeyDown(editor, static_cast<QKeyEvent *>(event), handled); });
        if (handled || failed || !alive)
            return true;
    }
    return vk::Form::eventFilter(watched, event);
}

void TFEdit::PKeyDown(QWidget *editor, QKeyEvent *key, bool &handled)
{
    // The keypad modifier is masked off so that keypad Enter and a keypad-modified F7 count like
    // the main keys.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        // While a drop-down is open, Enter stays with the list to choose an item: the focus does
        // not move and handled stays false.
        if (vk::controlTag(editor) == vk::kDroppedDownTag)
            return;
        if (auto *lookup = qobject_cast<vk::LookupEditor *>(editor); lookup && lookup->isDroppedDown())
            return;
        // The editor takes its Enter first (it hands the value typed over), then the focus moves on.
        const bool forward = !(mods & Qt::ShiftModifier);
        // The queued call runs after the editor has handled this Enter. The hasFocus check skips
        // the move when the editor is gone or something else took the focus meanwhile.
        QMetaObject::invokeMethod(
            this,
            [this, forward, from = QPointer<QWidget>(editor)] {
                if (from && from->hasFocus())
                    focusNextPrevChild(forward);
            },
            Qt::QueuedConnection);
        return;
    }
    // Only a plain F7 is acted on; Shift+F7 and other chords pass through unhandled.
    if (key->key() != Qt::Key_F7 || mods != Qt::NoModifier)
        return;
    vk::DataSet *list = nullptr;
    QString keyField;
    if (auto *combo = qobject_cast<vk::DbLookupCombo *>(editor)) {
        list = combo->lookup().list;
        keyField = combo->lookup().keyField;
    } else if (auto *tree = qobject_cast<vk::DbLookupTree *>(editor)) {
        list = tree->list();
        keyField = tree->keyField();
    } else {
        return;
    }
    // From here on, F7 on a lookup combo or tree is used up even when nothing can be picked.
    handled = true;
    auto *bound = dynamic_cast<vk::DataEditor *>(editor);
    if (!list || !bound || !Picker())
        return;
    // With the list named as ReloadLookup finds it, for example TC12, this gives "12", which toInt
    // turns back into 12 below.
    const QString id = list->name.mid(2, 5);
    const QPointer<TFEdit> alive(this);
    const QPointer<QWidget> aliveEditor(editor);
    // The picker may run a window of its own, during which this window or the editor can be
    // destroyed; hence the checks after it.
    const vk::Variant picked = Picker()(Proxy(), id, keyField, QString());
    if (!alive || !aliveEditor)
        return;
    if (!picked.isNullOrUnassigned()) {
        if (vk::Field *f = bound->field()) {
            if (Cds1_.state() != vk::DataSetState::Edit && Cds1_.state() != vk::DataSetState::Insert)
                Cds1_.edit();
            f->setValue(picked);
        }
    }
    // The pick may have added records: the list is read again either way.
    ReloadLookup(id.toInt(), false);
    // The reload replaces the list's data, and the window can go away during it as well.
    if (!alive || !aliveEditor)
        return;
    // Running the editor's script makes dependent fields follow the picked value as if it had been
    // chosen by hand.
    if (!picked.isNullOrUnassigned())
        FireUpdateData(editor);
}

void TFEdit::ComboboxDropDown(QWidget *combo)
{
    // PKeyDown reads this tag to leave Enter to the open list.
    vk::setControlTag(combo, vk::kDroppedDownTag);
    if (auto *lookup = qobject_cast<vk::DbLookupCombo *>(combo);
        lookup && lookup->lookup().list && !lookup->toolTip().trimmed().isEmpty()) {
        try {
            lookup->lookup().list->setFilter(lookup->toolTip());
            lookup->lookup().list->setFiltered(true);
        } catch (const std::exception &) {
        }
    }
}

void TFEdit::ComboboxCloseUp(QWidget *combo)
{
    // Closing clears the tag and the filter, so later reads of the list (Chosen lookups, reloads)
    // see all its records.
    vk::setControlTag(combo, 0);
    if (auto *lookup = qobject_cast<vk::DbLookupCombo *>(combo); lookup && lookup->lookup().list)
        lookup->lookup().list->setFiltered(false);
}

void TFEdit::WMLookupChanged(const QString &ids)
{
    // Only whole numbers are taken: the ids come from other desktops.
    QSet<int> wanted;
    // For example, "3, x,3,,7" gives {3, 7}.
    for (const QString &id : ids.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int n = id.trimmed().toInt(&ok);
        if (ok)
            wanted.insert(n);
    }
    vk::DataSet *cds = FindDataSet(QStringLiteral("CDS"));
    if (wanted.isEmpty() || !cds || !cds->active())
        return;
    // Several definition rows can share one lookup table id; done makes each list reload only
    // once.
    QSet<int> done;
    const std::vector<vk::Bookmark> rows = cds->allRows();
    for (const vk::Bookmark b : rows) {
        // A row without FLookUpTableID reads as 0, so it matches only if 0 was sent.
        const int id = DefinitionText(*cds, b, "FLookUpTableID").toInt();
        if (!wanted.contains(id) || done.contains(id))
            continue;
        done.insert(id);
        const QPointer<TFEdit> alive(this);
        ReloadLookup(id, true);
        if (!alive)
            return;
    }
}

// Finds the list TC<id>, takes the table and index fields from the first definition row with that
// id, gets the data from the cache or the server, and replaces the list's data.
void TFEdit::ReloadLookup(int id, bool cacheFirst)
{
    vk::DataSet *list = FindDataSet(QStringLiteral("TC") + QString::number(id));
    vk::DataSet *cds = FindDataSet(QStringLiteral("CDS"));
    if (!list || !cds || !cds->active())
        return;
    QString table, indexFields;
    for (const vk::Bookmark b : cds->allRows())
        if (DefinitionText(*cds, b, "FLookUpTableID").toInt() == id) {
            table = DefinitionText(*cds, b, "FLookUpTableName");
            indexFields = DefinitionText(*cds, b, "FLookUpFileds");
            break;
        }
    QString sql;
    vk::Variant packet = vk::Variant::null();
    if (registry_)
        registry_->FidCache.GetFidData(id, sql, packet);
    // When cacheFirst is false the cached packet is dropped, so the server is asked and its result
    // written back to the cache.
    if (!cacheFirst)
        packet = vk::Variant::null();
    if (packet.isNullOrUnassigned()) {
        // Without a table name no query can be built, and the list keeps its data.
        if (table.isEmpty())
            return;
        sql = zelvo::defs::LookupTableQuery(DBNAME, id, table, QString());
        // A server error is swallowed and the list keeps its old data.
        try {
            packet = Proxy().OpenData(sql);
        } catch (const std::exception &) {
            return;
        }
        if (packet.isNullOrUnassigned())
            return; // a failed query leaves the list as it was
        if (registry_)
            registry_->FidCache.PutFidData(id, packet, sql);
    }
    // The index is taken off before the data is replaced and is rebuilt afterwards,
    // case-insensitive, from the definition's fields. With no index fields the list is left with
    // no index.
    const QString index = list->indexName();
    list->setIndexName(QString());
    list->setData(packet.toBytes());
    if (!index.isEmpty() && !indexFields.isEmpty()) {
        vk::IndexDef def;
        def.name = index;
        def.fields = indexFields;
        def.caseInsensitive = true;
        list->addIndex(def);
        list->setIndexName(index);
    }
}
