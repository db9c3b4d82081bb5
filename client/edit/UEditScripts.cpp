// The record-edit window's handlers bound to its editors: the value entered is
// stored, the field's script runs its commands (lookup values into fields,
// codes under a class, pinyin initials, a stored statement) and the header
// formulas follow.
#include "windowparts/BillFormulaRun.h"
#include "windowparts/FieldScript.h"
#include "edit/UEdit.h"

#include "connection/LoginContext.h"
#include "engine/EngineRoutines.h"
#include "engine/MetadataLookups.h"
#include "protocol/SqlQuote.h"
#include "serverapi/IKQW.h"

#include "dataset/Field.h"
#include "grid/editors/ChoiceEditors.h"
#include "grid/editors/LookupTreeEditor.h"
#include "grid/editors/TextEditors.h"

#include <QPointer>

namespace {

// The handler chooses which commands a script may use and how GetClasToCode acts.
enum ScriptHandler { EditScript, LookupScript, TreeScript };

const QStringList &Commands(int handler)
{
    static const QStringList edit{QStringLiteral("SetZJMToField"), QStringLiteral("GetSqlSetFields")};
    static const QStringList lookup{QStringLiteral("LookUptoField"), QStringLiteral("GetStringtoField"),
                                    QStringLiteral("GetClasToCode")};
    // The edit handler allows two commands; the lookup and tree handlers share the other three.
    return handler == EditScript ? edit : lookup;
}

bool FieldIsEmpty(const vk::Field *f)
{
    // A missing field, a null value and empty text all count as empty.
    return !f || f->isNull() || f->asString().isEmpty();
}

bool IsOneOrTrue(const vk::Variant &v)
{
    if (v.isNullOrUnassigned())
        return false;
    const QString t = v.toString().trimmed();
    // Only "1" or "true" in any case, after trimming, count as set.
    return t == QLatin1String("1") || t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

void EditUnlessEditing(vk::DataSet &ds)
{
    // Edit is called only when not already editing, so a pending insert is not turned into an
    // edit.
    if (ds.state() != vk::DataSetState::Edit && ds.state() != vk::DataSetState::Insert)
        ds.edit();
}

// The header formulas over the window's datasets; the record-edit window has no
// grids, footers or lock.
class EditFormulaHost : public FormulaHost {
public:
    explicit EditFormulaHost(TFEdit &edit)
        : edit_(edit)
    {}
    vk::DataSet *FormulaDataSet(const QString &name) override { return edit_.FindDataSet(name); }
    bool HasColumnHandler(vk::DataSet &, const QString &) override { return false; }
    void CallColumnHandler(vk::DataSet &, const QString &, ColumnEdit &) override {}
    QString FieldFormula(vk::DataSet &, const QString &field) override { return FormulaOf(edit_, field); }
    long double ColumnTotal(vk::DataSet &ds, const QString &field) override
    {
        const vk::Field *f = ds.findField(field);
        long double sum = 0;
        if (f)
            for (const vk::Bookmark b : ds.allRows())
                sum += ds.valueAt(b, f->index()).toDouble();
        return sum;
    }
    void RecalcFooters(vk::DataSet &) override {}
    bool HasColumnScript(vk::DataSet &, const QString &) override { return false; }
    void RunColumnScript(vk::DataSet &, const QString &, ColumnEdit &) override {}
    void Lock() override {}
    void UnLock() override {}

    // A header field's formula: the FLookUpFileds text of its definition row.
    static QString FormulaOf(TFEdit &edit, const QString &field)
    {
        vk::DataSet *cds = edit.FindDataSet(QStringLiteral("CDS"));
        if (!cds || !cds->active())
            return QString();
        const vk::Field *name = cds->findField(QStringLiteral("FFiled"));
        const vk::Field *type = cds->findField(QStringLiteral("FDataType"));
        const vk::Field *text = cds->findField(QStringLiteral("FLookUpFileds"));
        if (!name || !text)
            return QString();
        // Rows are matched by FFiled, ignoring case, and the first match decides. Without
        // FDataType a row counts as no lookup.
        for (const vk::Bookmark b : cds->allRows()) {
            if (cds->valueAt(b, name->index()).toString().compare(field, Qt::CaseInsensitive) != 0)
                continue;
            const QString kind = type ? cds->valueAt(b, type->index()).toString() : QString();
            // A lookup's FLookUpFileds lists its drop-down columns, no formula.
            if (kind.contains(QLatin1String("LookUp"), Qt::CaseInsensitive))
                return QString();
            return cds->valueAt(b, text->index()).toString();
        }
        return QString();
    }

private:
    TFEdit &edit_;
};

// What a command needs: the window, the editor, its record and list.
struct EditRun {
    TFEdit &edit;
    QWidget *editor;
    vk::DataSet &record;
    // list and keyField are set only for a lookup combo or tree. entered holds the field's text,
    // or stays empty when the field is null.
    vk::DataSet *list = nullptr;
    QString keyField{};
    QString entered{};
};

QString Param(const fieldscript::ScriptCall &call, const char *key)
{
    return GetParamValue(call.params, QString::fromLatin1(key)).trimmed();
}

// The chosen record's value of a field in the lookup list.
vk::Variant Chosen(EditRun &run, const QString &field)
{
    auto *bound = dynamic_cast<vk::DataEditor *>(run.editor);
    const vk::Field *own = bound ? bound->field() : nullptr;
    // Gives null when there is no active list, the editor has no field, its value is null or no
    // column is named.
    if (!run.list || !run.list->active() || !own || own->isNull() || field.isEmpty())
        return vk::Variant::null();
    // Finds the list record whose keyField equals the editor's value and returns that record's
    // column.
    return run.list->lookup(run.keyField, own->value(), field);
}

void LookUptoField(EditRun &run, const fieldscript::ScriptCall &call)
{
    const QStringList targets = fieldscript::ListItems(Param(call, "ToField"));
    const QStringList sources = fieldscript::ListItems(Param(call, "Lookup"));
    // Overwriting happens only when CheckLookUpISNull is "False". Any other or missing value fills
    // empty targets only.
    const bool overwrite = Param(call, "CheckLookUpISNull").compare(QLatin1String("False"), Qt::CaseInsensitive) == 0;
    // Targets and sources pair by position. With three targets and two sources, only the first two
    // targets are set.
    for (int i = 0; i < targets.size() && i < sources.size(); ++i) {
        vk::Field *to = run.record.findField(targets[i]);
        if (!to || (!FieldIsEmpty(to) && !overwrite))
            continue;
        const vk::Variant v = Chosen(run, sources[i]);
        EditUnlessEditing(run.record);
        // A null lookup result is written too, which clears the target.
        to->setValue(v);
    }
}

void GetStringtoField(EditRun &run, const fieldscript::ScriptCall &call)
{
    vk::Field *to = run.record.findField(Param(call, "ToField"));
    if (!to || !FieldIsEmpty(to))
        return;
    EditUnlessEditing(run.record);
    // The GetString text is set untrimmed, and only into an empty field.
    to->setAsString(GetParamValue(call.params, QStringLiteral("GetString")));
}

QString Digits(long long number, int digits)
{
    // The width is clamped to 0..28 and longer numbers are not cut: 7 with 4 gives "0007", and
    // 12345 with 3 gives "12345".
    return QString::number(number).rightJustified(std::clamp(digits, 0, 28), QLatin1Char('0'));
}

void ComboClassCode(EditRun &run, const fieldscript::ScriptCall &call)
{
    vk::Field *code = run.record.findField(Param(call, "CodeField"));
    // Fills an empty code with the GetString text, and only when the chosen class's
    // IsAutoCodeField column is set; no numbering is done.
    if (!code || !FieldIsEmpty(code) || !IsOneOrTrue(Chosen(run, Param(call, "IsAutoCodeField"))))
        return;
    EditUnlessEditing(run.record);
    code->setAsString(GetParamValue(call.params, QStringLiteral("GetString")));
}

void TreeClassCode(EditRun &run, const fieldscript::ScriptCall &call)
{
    const QString codeName = Param(call, "CodeField"), className = Param(call, "ClasField");
    vk::Field *code = run.record.findField(codeName);
    // A new record is being inserted also once posted and not stored yet:
    // the code check renews its code after the post.
    const bool inserting =
        run.record.state() == vk::DataSetState::Insert || run.record.updateStatus() == vk::UpdateStatus::Inserted;
    // A code already filled is kept unless the record is being inserted.
    if (!code || (!FieldIsEmpty(code) && !inserting))
        return;
    if (!IsOneOrTrue(Chosen(run, Param(call, "IsAutoCodeField"))))
        return;
    const QString prefix = Chosen(run, Param(call, "PreCodeField")).toString().trimmed();
    const int digits = Chosen(run, Param(call, "Num")).toInt();
    const vk::Field *cls = run.record.findField(className);
    vk::DataSet *cds = run.edit.FindDataSet(QStringLiteral("CDS"));
    const vk::Field *tableField = cds ? cds->findField(QStringLiteral("FTableName")) : nullptr;
    if (!cls || !tableField)
        return;
    const QString table = tableField->asString();
    EditUnlessEditing(run.record);
    // If the query below throws, the code is left as the bare prefix.
    code->setAsString(prefix);
    // Names come from the definitions; the class value is data.
    const vk::Variant top = run.edit.Proxy().GetVarDB(
        UseCOMPANIES, QStringLiteral("Select MAX(") + codeName + QStringLiteral(") from ") + table +
                          QStringLiteral(" where ") + className + QStringLiteral(" = ") + QuotedSql(cls->asString()));
    long long next = 1;
    if (!top.isNullOrUnassigned() && !top.toString().isEmpty())
        next = top.toString().mid(prefix.size()).toLongLong() + 1;
    EditUnlessEditing(run.record);
    code->setAsString(prefix + Digits(next, digits));
}

void SetZJMToField(EditRun &run, const fieldscript::ScriptCall &call)
{
    vk::Field *to = run.record.findField(Param(call, "ToField"));
    if (!to)
        return;
    // The server turns the entered text into initials, and these always overwrite the target.
    const QString initials = GetPinYin(run.edit.Proxy(), run.entered);
    EditUnlessEditing(run.record);
    to->setAsString(initials);
}

void GetSqlSetFields(EditRun &run, const fieldscript::ScriptCall &call)
{
    // The statement's result sets nothing; it runs for what it does.
    run.edit.Proxy().OpenDataDB(COMPANIES,
                                GetParamValue(call.params, QStringLiteral("GetSqlStr")) + QuotedSql(run.entered));
}

} // namespace

void TFEdit::BindEditor(QWidget *editor, EditEditorKind kind, const QString &script)
{
    // Memo, check and picture editors are only registered. Date, combo and password editors get
    // the filter but no hook. A lookup or tree gets the hook only when it has a script.
    kinds_.insert(editor, kind);
    scripts_.insert(editor, script.trimmed());
    switch (kind) {
    case EditEditorKind::Memo:
    case EditEditorKind::Check:
    case EditEditorKind::Picture: return;
    default: break;
    }
    editor->installEventFilter(this);
    if (kind == EditEditorKind::Password)
        ShowPasswordMask(editor);
    if (auto *lookup = qobject_cast<vk::DbLookupCombo *>(editor))
        connect(lookup, &vk::LookupEditor::droppedDown, this,
                [this, lookup](bool open) { open ? ComboboxDropDown(lookup) : ComboboxCloseUp(lookup); });
    auto *bound = dynamic_cast<vk::DataEditor *>(editor);
    if (!bound || kind == EditEditorKind::Date || kind == EditEditorKind::Combo || kind == EditEditorKind::Password)
        return;
    const bool scripted = !script.trimmed().isEmpty();
    if ((kind == EditEditorKind::Lookup || kind == EditEditorKind::Tree) && !scripted)
        return;
    // The hook replaces the editor's own storing of its value. handled tells the editor that the
    // value is already in the field.
    bound->setUpdateDataHook([this, editor, kind, bound](vk::UpdateData &data) {
        // The commands read the value entered: it is stored first.
        vk::Field *f = bound->field();
        if (!f)
            return;
        vk::DataSet &ds = *bound->dataSet();
        EditUnlessEditing(ds);
        if (data.useText)
            f->setAsString(data.text);
        else
            f->setValue(data.value);
        data.handled = true;
        // The script can destroy the editor, so the formulas run only if it survives.
        const QPointer<QWidget> alive(editor);
        if (kind == EditEditorKind::Lookup)
            DBLookupComboboxEhUpdateData(editor);
        else if (kind == EditEditorKind::Tree)
            DBLookupTreeUpdateData(editor);
        else {
            if (!scripts_.value(editor).isEmpty())
                DBEditEhUpdateData(editor);
            if (alive)
                DBNumberUpdateData(editor);
        }
    });
}

void TFEdit::RunScript(QWidget *editor, int handler)
{
    const QString script = scripts_.value(editor);
    auto *bound = dynamic_cast<vk::DataEditor *>(editor);
    if (script.isEmpty() || !bound || !bound->dataSet())
        return;
    EditRun run{*this, editor, *bound->dataSet()};
    if (auto *combo = qobject_cast<vk::DbLookupCombo *>(editor)) {
        run.list = combo->lookup().list;
        run.keyField = combo->lookup().keyField;
    } else if (auto *tree = qobject_cast<vk::DbLookupTree *>(editor)) {
        run.list = tree->list();
        run.keyField = tree->keyField();
    }
    if (const vk::Field *f = bound->field(); f && !f->isNull())
        run.entered = f->asString();
    const QPointer<TFEdit> alive(this);
    try {
        // Each call is dispatched by name, and names not matched here are skipped. Once the window
        // is gone the run stops.
        fieldscript::RunScript(script, Commands(handler), [&](const fieldscript::ScriptCall &call) {
            if (!alive)
                return fieldscript::Step::Stop;
            if (call.name == QLatin1String("LookUptoField"))
                LookUptoField(run, call);
            else if (call.name == QLatin1String("GetStringtoField"))
                GetStringtoField(run, call);
            else if (call.name == QLatin1String("GetClasToCode"))
                handler == TreeScript ? TreeClassCode(run, call) : ComboClassCode(run, call);
            else if (call.name == QLatin1String("SetZJMToField"))
                SetZJMToField(run, call);
            else if (call.name == QLatin1String("GetSqlSetFields"))
                GetSqlSetFields(run, call);
            return fieldscript::Step::Next;
        });
    } catch (const std::exception &) {
        // A command that cannot run leaves the value entered as it is.
    }
}

void TFEdit::DBEditEhUpdateData(QWidget *editor)
{
    RunScript(editor, EditScript);
}

void TFEdit::DBLookupComboboxEhUpdateData(QWidget *editor)
{
    RunScript(editor, LookupScript);
}

void TFEdit::DBLookupTreeUpdateData(QWidget *editor)
{
    RunScript(editor, TreeScript);
}

void TFEdit::FireUpdateData(QWidget *component)
{
    // An editor that is not registered defaults to Memo and has no script, so nothing runs.
    const EditEditorKind kind = kinds_.value(component, EditEditorKind::Memo);
    if (scripts_.value(component).isEmpty())
        return;
    // Only lookup and tree scripts are fired here; a plain editor's script is not.
    if (kind == EditEditorKind::Lookup)
        DBLookupComboboxEhUpdateData(component);
    else if (kind == EditEditorKind::Tree)
        DBLookupTreeUpdateData(component);
}

void TFEdit::DBNumberUpdateData(QWidget *editor)
{
    auto *bound = dynamic_cast<vk::DataEditor *>(editor);
    if (!bound || !bound->dataSet())
        return;
    // Formulas run only for a field whose definition row gives one.
    const QString formula = EditFormulaHost::FormulaOf(*this, bound->fieldName());
    if (formula.trimmed().isEmpty())
        return;
    EditFormulaHost host(*this);
    bool handled = false;
    try {
        // depth is scoped, so it is released even when the evaluation throws.
        FormulaDepth depth(formulaDepth_);
        RunHeaderFormulas(host, *bound->dataSet(), bound->fieldName(), formula, handled);
    } catch (const std::exception &) {
        // A failed evaluation ends the remaining statements without a word.
    }
}
