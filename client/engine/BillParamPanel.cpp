// The bill's parameter page (see BillParamPanel.h).
#include "engine/BillParamPanel.h"

#include "engine/BillForm.h"
#include "engine/BillLookups.h"
#include "engine/MetadataLookups.h"

#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "grid/editors/ChoiceEditors.h"
#include "grid/editors/TextEditors.h"
#include "runtime/ShellCaches.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>

#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// A missing column reads as empty text.
QString Text(const vk::DataSet &rows, const QString &column)
{
    const vk::Field *f = rows.findField(column);
    return f ? f->asString() : QString();
}

QStringList Lines(const QString &text)
{
    // Only trailing empty lines are dropped: "a\r\nb\n\n" gives ["a","b"], while inner blank lines
    // stay.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(lineBreak);
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The rows of a looked-up module's table: the FID cache while fresh, else
// the company database (system tables, FID 1 to 99, through the system database).
vk::Variant ModuleRows(TKQW &proxy, const QString &module)
{
    const int fid = GetModuleTableFID(proxy, module, QStringLiteral("FTableName"));
    TFidCache *cache = Caches ? &Caches->FidCache : nullptr;
    QString cachedSql;
    vk::Variant packet;
    // The cache is consulted and filled only for a positive FID; a cache hit returns before any
    // table-name lookup.
    if (cache && fid > 0)
        cache->GetFidData(fid, cachedSql, packet);
    if (!packet.isNullOrUnassigned())
        return packet;
    const QString table = GetModuleTableName(proxy, module, QStringLiteral("FTableName"));
    // FIDs 1 to 99 read the table through the bracketed system database; all others read it
    // unqualified.
    const QString sql = fid >= 1 && fid <= 99
                            ? QStringLiteral("select * from [") + DBNAME + QStringLiteral("].dbo.") + table
                            : QStringLiteral("select * from ") + table;
    packet = proxy.OpenDataDB(COMPANIES, sql);
    if (cache && fid > 0)
        cache->PutFidData(fid, packet, sql);
    return packet;
}

enum class Kind { String, Int, ComboBox, Select, KeyLookUp, LookUp };

// An unknown kind is a text parameter.
Kind KindOf(const QString &clas)
{
    // Matching is exact and case-sensitive, so "lookup" or "LOOKUP" becomes a text parameter.
    static const std::pair<const char *, Kind> kinds[] = {{"String", Kind::String},       {"Int", Kind::Int},
                                                          {"ComboBox", Kind::ComboBox},   {"Select", Kind::Select},
                                                          {"KeyLookUp", Kind::KeyLookUp}, {"LookUp", Kind::LookUp}};
    for (const auto &[name, kind] : kinds)
        if (clas == QLatin1String(name))
            return kind;
    return Kind::String;
}

// A "Select" parameter is filled by the auto-fill action, never typed: its
// editor stays disabled whatever its binding says.
class SelectParamEdit : public vk::DbTextEdit {
public:
    using vk::DbTextEdit::DbTextEdit;

protected:
    // Whatever enables the editor, it is disabled again right after the base handling.
    void changeEvent(QEvent *e) override
    {
        vk::DbTextEdit::changeEvent(e);
        if (e->type() == QEvent::EnabledChange && isEnabled())
            setEnabled(false);
    }
};

// A lookup field waiting to be added to the parameter dataset; lookup fields can only be added
// after createDataSet has made the data fields.
struct PendingLookup {
    QString name, keyField, keyColumn, resultColumn;
    vk::FieldType type;
    int size;
    vk::DataSet *list;
};

// An editor waiting for its field; binding is done once the parameter dataset and its one row
// exist.
struct Binding {
    vk::DataEditor *editor;
    QString field;
};

} // namespace

void BuildBillParamPanel(BillForm &bill, TKQW &proxy)
{
    // Every server wait comes first, each followed by a look whether the
    // window is still there; the panel is then built without waiting.
    const QPointer<QWidget> alive(&bill.Window());
    vk::DataSet params;
    params.setData(proxy
                       .OpenDataDB(COMPANIES, QStringLiteral("Select * from ") +
                                                  GetModuleTableName(proxy, ParamModule, QStringLiteral("FTableName")) +
                                                  QStringLiteral(" Order By CODE"))
                       .toBytes());
    // Each module's rows are fetched once; modules whose "CDS" dataset the bill already has are
    // not fetched.
    std::map<QString, vk::Variant> fetched;
    QSet<QString> codes;
    for (params.first(); !params.eof(); params.next()) {
        if (!alive)
            return;
        // The editors are found by "ComParamF" + CODE: two of one name would be one.
        const QString code = Text(params, QStringLiteral("CODE"));
        if (codes.contains(code))
            throw std::runtime_error(QStringLiteral("parameter code %1 is used twice").arg(code).toStdString());
        codes.insert(code);
        const QString module = Text(params, QStringLiteral("MODNO"));
        // "LookUp" matches both the KeyLookUp and LookUp classes.
        if (Text(params, QStringLiteral("CLAS")).contains(QLatin1String("LookUp")) && !fetched.count(module) &&
            !bill.FindDataSet(QStringLiteral("CDS") + module))
            fetched[module] = ModuleRows(proxy, module);
    }
    if (!alive)
        return;
    // The "CDS" + module dataset is made from the fetched rows only on first use and then found on
    // later rows.
    auto moduleLookup = [&](const QString &module) -> vk::DataSet & {
        const QString name = QStringLiteral("CDS") + module;
        if (vk::DataSet *existing = bill.FindDataSet(name))
            return *existing;
        vk::DataSet &ds = bill.AddDataSet(name);
        ds.setData(fetched[module].toBytes());
        return ds;
    };
    QWidget &panel = bill.Param();
    BillBuildResult &built = bill.Built();
    // Cleared so a rebuild does not keep the controls of an earlier build.
    built.FParamControls.clear();
    // The editor width is 120 scaled by the font ratio in percent; a ratio of 100 gives 120.
    const int width = bill.FFontRatio() * 120 / 100;
    int rowTop = 20, nextX = 20;
    vk::FieldDefs defs;
    std::vector<PendingLookup> lookups;
    std::vector<Binding> bindings;
    // Holds the most recent KeyLookUp's key field, which ties each later LookUp row to that
    // record.
    QString lastKeyField;

    for (params.first(); !params.eof(); params.next()) {
        const QString code = Text(params, QStringLiteral("CODE"));
        const QString cname = Text(params, QStringLiteral("CNAME"));
        const QString clas = Text(params, QStringLiteral("CLAS"));
        const Kind kind = KindOf(clas);
        const QString editorName = QStringLiteral("ComParamF") + code;
        auto *label = new QLabel(cname, &panel);
        label->setFont(panel.font());
        label->adjustSize();
        const int labelWidth = label->width();
        QWidget *editor = nullptr;
        bool wrapAgainstPanel = false;

        if (clas.contains(QLatin1String("LookUp"))) {
            vk::DataSet &list = moduleLookup(Text(params, QStringLiteral("MODNO")));
            const QString keyColumn = Text(params, QStringLiteral("FKeyFiled"));
            const QString shownColumn = Text(params, QStringLiteral("FDisplayFiled"));
            const vk::Field &shown = list.fieldByName(shownColumn);
            if (kind == Kind::KeyLookUp) {
                const vk::Field &key = list.fieldByName(keyColumn);
                // For example, CNAME "Customer" with key "FItemID" gives the data field
                // "Customer_FItemID", which holds the chosen key.
                lastKeyField = cname + QLatin1Char('_') + keyColumn;
                defs.append(vk::FieldDef(lastKeyField, key.dataType(), key.size()));
                auto *combo = new vk::DbLookupCombo(&panel);
                vk::ColumnLookup lookup;
                lookup.list = &list;
                lookup.keyField = keyColumn;
                lookup.resultField = shownColumn;
                lookup.listFields = shownColumn;
                QStringList extra;
                // DATALIST lines name other parameters by CNAME, and each one found adds its
                // display column to the drop-down. The bookmark restores the row, because locate
                // moves the cursor the outer loop walks.
                if (!Text(params, QStringLiteral("DATALIST")).trimmed().isEmpty()) {
                    const vk::Bookmark here = params.bookmark();
                    for (const QString &line : Lines(Text(params, QStringLiteral("DATALIST"))))
                        if (params.locate(QStringLiteral("CNAME"), line))
                            extra << Text(params, QStringLiteral("FDisplayFiled"));
                    params.gotoBookmark(here);
                }
                if (!extra.isEmpty()) {
                    AddDropDownColumns(lookup.dropDownColumns, extra.join(QLatin1Char(';')), width);
                    lookup.dropDownWidth = 3 * width;
                }
                combo->setLookup(lookup);
                // The tooltip shows the match as text, e.g. "FName like 'AB%'".
                combo->setToolTip(shownColumn + QStringLiteral(" like '") + Text(params, QStringLiteral("LeftLike")) +
                                  QStringLiteral("%'"));
                bindings.push_back({combo, lastKeyField});
                editor = combo;
                // Only key-lookup combos wrap against the panel's width; every other editor wraps
                // against the window's width.
                wrapAgainstPanel = true;
            } else {
                auto *edit = new vk::DbTextEdit(&panel);
                edit->setReadOnly(true);
                bindings.push_back({edit, cname});
                editor = edit;
            }
            // A "LookUp" shows another column of the record its "KeyLookUp" above chose.
            if (!lastKeyField.isEmpty())
                lookups.push_back({cname, lastKeyField, keyColumn, shownColumn, shown.dataType(), shown.size(), &list});
        } else {
            if (kind == Kind::ComboBox) {
                auto *combo = new vk::DbComboBox(&panel);
                combo->setItems(Lines(Text(params, QStringLiteral("DATALIST"))));
                combo->setEditable(true);
                combo->setEditText(Text(params, QStringLiteral("FDefault")));
                bindings.push_back({combo, cname});
                editor = combo;
            } else {
                auto *edit = kind == Kind::Select ? new SelectParamEdit(&panel) : new vk::DbTextEdit(&panel);
                bindings.push_back({edit, cname});
                editor = edit;
            }
            if (kind == Kind::Select) {
                // The names collect as "ComParamF01;ComParamF02;", each ended by ';'.
                built.FSelectParamNames += editorName + QLatin1Char(';');
                editor->setToolTip(Text(params, QStringLiteral("FUNSTR")));
                editor->setEnabled(false);
            }
            // Int and Select parameters are stored as Float, and every other non-lookup kind as a
            // 200-character String.
            const bool number = kind == Kind::Int || kind == Kind::Select;
            defs.append(vk::FieldDef(cname, number ? vk::FieldType::Float : vk::FieldType::String, number ? 0 : 200));
        }
        editor->setObjectName(editorName);
        editor->setFont(panel.font());
        const int height = editor->sizeHint().height();
        const int room = wrapAgainstPanel ? panel.width() : bill.Window().width();
        // Example: label 60, nextX 400 and width 120 give 615 > 600, so the editor starts a new
        // row height + 10 lower, at x 20.
        if (labelWidth + nextX + width + 35 > room) {
            rowTop += height + 10;
            nextX = 20;
        }
        // The editor starts 15 past the label's width; the label sits 5 pixels to its left,
        // centred vertically on it.
        const int left = labelWidth + nextX + 15;
        editor->setGeometry(left, rowTop, width, height);
        label->setBuddy(editor);
        label->move(left - labelWidth - 5, rowTop + (height - label->height()) / 2);
        nextX = left + width;
        // Each editor's left and top are kept in FParamControls together with the editor.
        built.FParamControls.push_back({editor, left, rowTop});
    }

    vk::DataSet &target = bill.CDSParam();
    // The order matters: data fields, then lookup fields, then one appended row, then the
    // bindings, so every editor binds to an existing field in an editable row.
    target.close();
    target.createDataSet(defs);
    for (const PendingLookup &l : lookups)
        target.addLookupField(l.name, l.type, l.size, l.keyField, l.list, l.keyColumn, l.resultColumn);
    target.append();
    for (const Binding &b : bindings)
        b.editor->setDataField(&target, b.field);

    // Defaults of the kinds that look nothing up, then the saved values.
    for (params.first(); !params.eof(); params.next()) {
        // Both lookup classes end in "LookUp" and keep no default here.
        if (Text(params, QStringLiteral("CLAS")).endsWith(QLatin1String("LookUp")))
            continue;
        if (vk::Field *f = target.findField(Text(params, QStringLiteral("CNAME")))) {
            const QString value = Text(params, QStringLiteral("FDefault"));
            // An empty default clears the field instead of storing empty text.
            if (value.isEmpty())
                f->clear();
            else
                f->setAsString(value);
        }
    }
    // Saved values in Cdss2 override the defaults. They are read from a copy, so walking it leaves
    // Cdss2's own cursor where it was.
    if (vk::DataSet *saved = bill.DetailDataSet(QStringLiteral("Cdss2")); saved && saved->active()) {
        vk::DataSet values;
        values.setData(saved->data());
        values.first();
        ApplyParamValues(target, values);
    }
    target.post();
    // The parameter rows are kept as "ParamData", the dataset ParamCode reads.
    bill.AddDataSet(QStringLiteral("ParamData")).setData(params.data());
}

// Puts target in edit mode when needed, then walks source from its current row to the end; the
// caller positions source first.
void ApplyParamValues(vk::DataSet &target, vk::DataSet &source)
{
    if (target.state() != vk::DataSetState::Edit && target.state() != vk::DataSetState::Insert)
        target.edit();
    // With an inactive source the target is left in edit mode and unchanged.
    if (!source.active())
        return;
    const vk::Field &name = source.fieldByName(QStringLiteral("CNAME"));
    const vk::Field &key = source.fieldByName(QStringLiteral("KeyValue"));
    const vk::Field &value = source.fieldByName(QStringLiteral("FValue"));
    for (; !source.eof(); source.next()) {
        vk::Field *f = target.findField(name.asString());
        if (!f)
            continue;
        // A lookup field takes its value through its key field: "Customer" sets "Customer_FItemID"
        // from KeyValue. Rows with an empty KeyValue leave the key unchanged.
        if (f->fieldKind() == vk::FieldKind::Lookup) {
            if (!key.asString().isEmpty())
                target.fieldByName(f->keyFields()).setValue(key.value());
        } else {
            f->setValue(value.value());
        }
    }
}

// Finds the CODE of the parameter with the given CNAME; empty when no row matches.
QString ParamCode(vk::DataSet &paramData, const QString &cname)
{
    const vk::Variant code = paramData.lookup(QStringLiteral("CNAME"), cname, QStringLiteral("CODE"));
    return code.isNullOrUnassigned() ? QString() : code.toString();
}
