// The record-edit window builder (see InitEditForm.h).
#include "engine/InitEditForm.h"

#include "engine/BillFieldDef.h"
#include "engine/EditForm.h"
#include "engine/FieldKinds.h"

#include "connection/LoginContext.h"
#include "definitions/BillDataSql.h"
#include "protocol/SqlQuote.h"
#include "serverapi/IKQW.h"
#include "runtime/ShellCaches.h"

#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "grid/editors/ChoiceEditors.h"
#include "grid/editors/DateEditors.h"
#include "grid/editors/LookupTreeEditor.h"
#include "grid/editors/PictureEditor.h"
#include "grid/editors/TextEditors.h"
#include "text/Gb18030.h"

#include <QAction>
#include <QLabel>
#include <QRegularExpression>

#include <stdexcept>
#include <vector>

namespace {

// The narrowest the window is made: the width computed at the end never drops below this or the
// window's current width.
constexpr int DesignWidth = 360;

// The statements of the combined call's reply by their text, as the client composes them.
struct CombinedReply {
    // Statement texts in the order of the reply's list, so texts[i] belongs to packets[i]; both
    // stay empty when the combined call was skipped or failed.
    QStringList texts;
    vk::VariantList packets;
    // Linear search for the first text equal to sql, ignoring case, so a lookup only hits when the
    // caller composes exactly the statement the reply lists; an empty reply or no match gives a
    // null packet, on which callers read on their own.
    vk::Variant take(const QString &sql) const
    {
        for (qsizetype i = 0; i < texts.size(); ++i)
            if (texts[i].compare(sql, Qt::CaseInsensitive) == 0)
                return packets[i];
        return vk::Variant::null();
    }
};

// One server call for the definition and the lookup tables the caches do not hold fresh.
CombinedReply AskCombined(IKQW &proxy, const QString &moduleNumber, ShellCaches *caches)
{
    // Stays empty for the RILO application and on any failure below, so every take() then returns
    // null.
    CombinedReply reply;
    if (AppName == QLatin1String("RILO"))
        return reply;
    // Items are key:value pairs each ended by ";;": the fid data list, the databases, the user,
    // the module and the edit definition are asked together.
    QString request = QStringLiteral("GetFidDataList:True;;DBNAME:") + DBNAME + QStringLiteral(";;COMPANIES:") +
                      COMPANIES + QStringLiteral(";;VkUser:") + VkUser + QStringLiteral(";;Moduleid:") + moduleNumber +
                      QStringLiteral(";;EditDef:True;;");
    // The lookup cache writes the GetFidData item naming what it lacks; without caches the item is
    // sent empty.
    request += caches ? caches->FidCache.BuildGetFidDataText() : QStringLiteral("GetFidData:;;");
    try {
        QString list;
        const vk::Variant data = proxy.GetBillData(request, list);
        // Any line ending splits the list and empty lines are dropped, so the count compared below
        // is that of real statement texts.
        const QStringList texts = list.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")), Qt::SkipEmptyParts);
        // A reply whose list and packets differ in count pairs no text with a sure packet.
        if (data.isArray() && data.arrayCount() == texts.size()) {
            reply.texts = texts;
            reply.packets = data.toArray();
        }
    } catch (const std::exception &) {
        // the statements are then asked one by one
    }
    return reply;
}

// The state the editor builders share during one InitEditForm call. cds is the edited record
// (Cds1), not the definition rows; R is the font ratio in percent that scales every size;
// inserting tells whether Cds1 is a new record; priceRight is the user's right checked once per
// module.
struct Build {
    EditForm &form;
    IKQW &proxy;
    ShellCaches *caches;
    vk::DataSet &cds;
    const CombinedReply &reply;
    int R = 100;
    bool inserting = false;
    bool priceRight = true;
};

// A field gets a label and an editor only when its definition marks it as editable, and a
// price-guarded type only when the user has the price right; both loops in InitEditForm use this
// same test, so labels and editors stay paired.
bool Editable(const Build &b, const BillFieldDef &d)
{
    return d.FIsEditer && !(FieldTypeOf(d.FDataType)->priceRight && !b.priceRight);
}

// "true"/"false" in any case, or a number (0 is false); anything else raises.
bool DefaultBoolean(const QString &text)
{
    // Worked cases: " TRUE " gives true, "0" gives false, "2.5" gives true, and "yes" raises,
    // which ends the whole window build.
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const double n = t.toDouble(&ok);
    if (!ok)
        throw std::runtime_error(QStringLiteral("'%1' is not a valid boolean value").arg(t).toStdString());
    return n != 0;
}

// Looks in the edited record Cds1, not in the definition rows; null when the record has no such
// field.
vk::Field *RecordField(Build &b, const QString &name)
{
    return b.form.Cds1().findField(name);
}

// A field the record lacks is skipped without an error.
void SetText(Build &b, const QString &field, const QString &text)
{
    if (vk::Field *f = RecordField(b, field))
        f->setAsString(text);
}

// Fdefault is "FindUPTOP(n)": mid(10) drops the ten characters "FindUPTOP(" and the cut at ')'
// keeps n, e.g. "FindUPTOP(3)" gives "3)" and then "3", so digits is 3. A non-positive or
// unreadable n asks the server nothing and gives an empty code.
QString NextFreeCode(Build &b, const BillFieldDef &d, const QString &table)
{
    QString n = d.Fdefault.mid(10);
    n.truncate(n.indexOf(QLatin1Char(')')));
    bool ok = false;
    const int digits = n.trimmed().toInt(&ok);
    QString code;
    if (ok && digits > 0) {
        const vk::Variant v = b.proxy.GetVarDB(COMPANIES, NextFreeCodeSql(table, b.form.FParentCode(), digits));
        // A null or unassigned answer (no free code found) leaves the field's default empty.
        code = v.isNullOrUnassigned() ? QString() : v.toString();
    }
    // Set after every call, whether or not a code was read, so the parent code of the next search
    // is this text.
    b.form.FParentCode() = QStringLiteral("FindUPTOP");
    return code;
}

// The default of a text or number editor.
void TextDefault(Build &b, const BillFieldDef &d, const QString &table)
{
    // Four cases: a server GUID, the login user's name, the next free code, else the default text
    // stored as it is.
    const QString &t = d.Fdefault;
    if (t == QLatin1String("Newid()")) {
        if (vk::Field *f = RecordField(b, d.FFiled))
            f->setValue(b.proxy.GetVarDB(COMPANIES, QStringLiteral("Select Newid()")));
    } else if (t == QLatin1String("User()")) {
        SetText(b, d.FFiled, UserName);
    } else if (t.startsWith(QLatin1String("FindUPTOP("))) {
        SetText(b, d.FFiled, NextFreeCode(b, d, table));
    } else {
        SetText(b, d.FFiled, t);
    }
}

// The default of a row without an editor.
void FieldDefault(Build &b, const BillFieldDef &d)
{
    // Like TextDefault but without the FindUPTOP case, so a "FindUPTOP(...)" default of a field
    // without an editor is stored as literal text.
    vk::Field *f = RecordField(b, d.FFiled);
    if (!f)
        return;
    if (d.Fdefault == QLatin1String("Newid()"))
        f->setValue(b.proxy.GetVarDB(COMPANIES, QStringLiteral("Select Newid()")));
    else if (d.Fdefault == QLatin1String("User()"))
        f->setAsString(UserName);
    else
        f->setAsString(d.Fdefault);
}

// The lookup dataset "TC" + id, shared by every editor of the id.
vk::DataSet *LookupData(Build &b, const BillFieldDef &d, bool tree)
{
    // Keyed by lookup table id only, so a second editor of the same id gets the first one's
    // dataset with the index and filter that editor's definition gave it.
    const QString name = QStringLiteral("TC") + QString::number(d.FLookUpTableID);
    if (vk::DataSet *have = b.form.FindDataSet(name))
        return have;
    vk::DataSet &list = b.form.AddDataSet(name);
    QString sql;
    vk::Variant packet = vk::Variant::null();
    // The cache is asked first; on a miss with a table name, the combined reply, then a single
    // server read, and whatever packet results is put back into the cache.
    if (b.caches)
        b.caches->FidCache.GetFidData(d.FLookUpTableID, sql, packet);
    if (packet.isNullOrUnassigned() && !d.FLookUpTableName.isEmpty()) {
        sql = zelvo::defs::LookupTableQuery(DBNAME, d.FLookUpTableID, d.FLookUpTableName, QString());
        packet = b.reply.take(sql);
        if (packet.isNullOrUnassigned())
            packet = b.proxy.OpenData(sql);
        if (b.caches)
            b.caches->FidCache.PutFidData(d.FLookUpTableID, packet, sql);
    }
    // Without a packet the list stays inactive and is returned bare: no index, filter or master
    // link, and callers test active() before attaching it.
    if (!packet.isNullOrUnassigned())
        list.setData(packet.toBytes());
    if (!list.active())
        return &list;
    if (!d.FLookUpFileds.isEmpty()) {
        // A case-insensitive index over the lookup fields becomes the list's order.
        vk::IndexDef index;
        index.name = name + QStringLiteral("Index");
        index.fields = d.FLookUpFileds;
        index.caseInsensitive = true;
        list.addIndex(index);
        list.setIndexName(index.name);
    }
    QString filter = d.FMasterFilter;
    // Example: FKeyFiled "FNumber", own value "01" and FMasterFilter "FStop=0" give FNumber= the
    // value as QuotedSql renders it, then " and FStop=0". A new record, a missing field or a null
    // value filters on the fixed key text instead.
    if (tree && d.Script.contains(QLatin1String("OnEditOpenFiltered();"))) {
        // The tree opens on the record's own class only (a new record: none).
        const vk::Field *own = RecordField(b, d.FFiled);
        const QString value = b.inserting || !own || own->isNull() ? QStringLiteral("112212211242") : own->asString();
        QString keyFilter = d.FKeyFiled + QLatin1Char('=') + QuotedSql(value);
        filter = filter.trimmed().isEmpty() ? keyFilter : keyFilter + QStringLiteral(" and ") + filter;
        list.setFilter(filter);
        list.setFiltered(true);
    } else {
        // Here the filter text is set but the filtered flag is not switched on.
        list.setFilter(filter);
    }
    // The link needs all three names. "TD5" becomes "TC5" and "Ds1" becomes "Cds1"; a master the
    // window lacks leaves the list unlinked, and when found the master index replaces the lookup
    // index set above as current.
    if (!d.FMaster.isEmpty() && !d.FIndexField.isEmpty() && !d.FMasterField.isEmpty()) {
        QString master = d.FMaster;
        if (master.startsWith(QLatin1String("TD")))
            master = QStringLiteral("TC") + master.mid(2);
        else if (master == QLatin1String("Ds1"))
            master = QStringLiteral("Cds1");
        if (vk::DataSet *m = b.form.FindDataSet(master)) {
            vk::IndexDef index;
            index.name = name + QStringLiteral("Master");
            index.fields = d.FIndexField;
            list.addIndex(index);
            list.setIndexName(index.name);
            list.setMasterSource(m);
            list.setMasterFields(d.FMasterField);
        }
    }
    return &list;
}

// Returns the editor for the current definition row on panel P, or null for a type without an
// editor. The width is the data length scaled, e.g. FDataLong 200 at R 125 gives 250.
QWidget *CreateEditor(Build &b, const BillFieldDef &d, int top, int left, const QString &table)
{
    QWidget *parent = &b.form.P();
    const int width = d.FDataLong * b.R / 100;
    const FieldType type = FieldTypeOf(d.FDataType);
    // Defaults are applied only to a new record that has a non-empty default.
    const bool doDefault = b.inserting && !d.Fdefault.isEmpty();
    // The shared finish: name "TE" + FIndex, position, width, enabled state and handler binding;
    // the check box and the picture do their own instead.
    auto place = [&](QWidget *e, EditEditorKind kind) {
        e->setObjectName(QStringLiteral("TE") + QString::number(d.FIndex));
        e->setAccessibleName(d.FFiledDesc); // its caption, for who cannot see the label beside it
        e->move(left, top);
        e->setFixedWidth(width);
        e->setEnabled(d.FEnabled);
        b.form.BindEditor(e, kind, d.Script);
        return e;
    };
    switch (type->record) {
    case FieldEditor::Memo: {
        auto *e = new vk::DbMemo(parent);
        e->clear();
        e->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // E.g. FHeight 60 at R 100 gives (56 × 100 / 100) − 4 = 52; never below 10.
        e->setFixedHeight(std::max((d.FHeight - 4) * b.R / 100 - 4, 10));
        e->setDataField(&b.cds, d.FFiled);
        if (doDefault)
            SetText(b, d.FFiled, d.Fdefault);
        return place(e, EditEditorKind::Memo);
    }
    case FieldEditor::Text: {
        auto *e = new vk::DbTextEdit(parent);
        e->setFrame(false);
        const bool password = d.FFormatStr == QLatin1String("*");
        if (password) {
            // The stored hash is no text for anyone's eyes: the editor shows a mask
            // (the window keeps it), not the field's bytes.
            e->setReadOnly(true);
            e->setEchoMode(QLineEdit::Password);
            // Names the field for the window, since this editor is not bound to it.
            e->setProperty("PasswordField", d.FFiled);
        } else {
            e->setDataField(&b.cds, d.FFiled);
        }
        if (doDefault)
            TextDefault(b, d, table);
        return place(e, password ? EditEditorKind::Password : EditEditorKind::Text);
    }
    case FieldEditor::Number: {
        auto *e = new vk::DbNumberEdit(parent);
        e->setFrame(false);
        e->setDisplayFormat(d.FFormatStr);
        // The format's length minus two, at least 0: "0.00" (4 characters) gives 2 places, "0"
        // gives 0.
        e->setProperty("DecimalPlaces", std::max(0, static_cast<int>(d.FFormatStr.size()) - 2));
        e->setDataField(&b.cds, d.FFiled);
        if (doDefault)
            TextDefault(b, d, table);
        return place(e, EditEditorKind::Number);
    }
    case FieldEditor::Date: {
        // A format longer than 11 characters gets the date-time editor, e.g. "yyyy-MM-dd hh:mm";
        // "yyyy-MM-dd" (10) gets the date-only one.
        vk::DbDateTimeEdit *e = d.FFormatStr.size() > 11 ? new vk::DbDateTimeEdit(parent) : new vk::DbDateEdit(parent);
        e->setFrame(false);
        e->setDataField(&b.cds, d.FFiled);
        if (doDefault) {
            // "Today()" takes the server's date as an OLE date number; any other default is stored
            // as text.
            if (d.Fdefault == QLatin1String("Today()")) {
                if (vk::Field *f = RecordField(b, d.FFiled))
                    f->setValue(vk::Variant::fromOleDate(b.proxy.GetServerDate()));
            } else {
                SetText(b, d.FFiled, d.Fdefault);
            }
        }
        return place(e, EditEditorKind::Date);
    }
    case FieldEditor::Choice: {
        // A true key text makes a check box instead of a combo: square by its own height, 3 px
        // lower to line up with the label, and always enabled whatever FEnabled says.
        if (ChecksTrue(d.FComboBoxKey)) {
            auto *e = new vk::DbCheckBox(parent);
            e->setText(QString());
            e->setDataField(&b.cds, d.FFiled);
            if (doDefault)
                SetText(b, d.FFiled, DefaultBoolean(d.Fdefault) ? QStringLiteral("1") : QStringLiteral("0"));
            e->move(left, top + 3);
            e->setFixedWidth(e->sizeHint().height());
            e->setEnabled(true);
            b.form.BindEditor(e, EditEditorKind::Check, d.Script);
            return e;
        }
        auto *e = new vk::DbComboBox(parent);
        const QRegularExpression lines(QStringLiteral("\r\n|\r|\n"));
        // Both texts split on any line ending, so display text i pairs with key i.
        e->setItems(d.FComboBoxStr.split(lines), d.FComboBoxKey.split(lines));
        e->setDataField(&b.cds, d.FFiled);
        if (doDefault)
            SetText(b, d.FFiled, d.Fdefault);
        return place(e, EditEditorKind::Combo);
    }
    case FieldEditor::Tree: {
        vk::DataSet *list = LookupData(b, d, true);
        auto *e = new vk::DbLookupTree(parent);
        e->setDataField(&b.cds, d.FFiled);
        // An inactive list leaves the tree bound to its field but with nothing to choose from.
        if (list->active()) {
            e->setLookup(list, d.FKeyFiled, d.FDisplayFiled, d.FFormatStr, d.FLookUpFileds);
            e->refresh();
        }
        if (doDefault)
            SetText(b, d.FFiled, d.Fdefault);
        return place(e, EditEditorKind::Tree);
    }
    case FieldEditor::Lookup: {
        vk::DataSet *list = LookupData(b, d, false);
        auto *e = new vk::DbLookupCombo(parent);
        e->setFrame(false);
        vk::ColumnLookup lookup;
        // An inactive list is not attached; the drop-down is twice the unscaled data length when
        // lookup fields are shown.
        lookup.list = list->active() ? list : nullptr;
        lookup.keyField = d.FKeyFiled;
        lookup.resultField = d.FDisplayFiled;
        lookup.listFields = d.FLookUpFileds;
        if (!d.FLookUpFileds.isEmpty())
            lookup.dropDownWidth = d.FDataLong * 2;
        e->setLookup(lookup);
        if (type->keyLookup)
            e->setToolTip(d.FMasterFilter);
        e->setDataField(&b.cds, d.FFiled);
        if (doDefault)
            SetText(b, d.FFiled, d.Fdefault);
        return place(e, EditEditorKind::Lookup);
    }
    case FieldEditor::Picture: {
        // Made without a parent and reparented later; its name "DTE" + FIndex differs from the
        // other editors', and its height FHeight − 4 (at least 10) is not scaled by R.
        auto *e = new vk::DbImage(nullptr);
        e->setObjectName(QStringLiteral("DTE") + QString::number(d.FIndex));
        e->setAccessibleName(d.FFiledDesc);
        e->setFixedSize(width, std::max(d.FHeight - 4, 10));
        e->setDataField(&b.cds, d.FFiled);
        e->setParent(parent);
        // The row's top is offset by the panel's own y.
        e->move(left, top + parent->y());
        // Qt hides a widget whose parent is changed, so it must be shown again.
        e->show();
        b.form.BindEditor(e, EditEditorKind::Picture, d.Script);
        return e;
    }
    case FieldEditor::None: break;
    }
    // The caller still advances top for this row, keeping later editors beside their labels.
    return nullptr;
}

} // namespace

// take() matches the reply by this exact text, so it must stay the statement the combined call
// lists.
QString EditDefinitionSql(const QString &moduleNumber)
{
    return zelvo::defs::EditDefinitionQuery(moduleNumber);
}

// Example with digits 3: for every CODE ≥ parentCode, a numeric tail counts up with zero padding
// ("A009" gives "A010"), else the last character is raised ("A0B" gives "A0C"). The outer join
// keeps candidates not yet in the table, and the order by picks the smallest.
QString NextFreeCodeSql(const QString &table, const QString &parentCode, int digits)
{
    const QString n = QString::number(digits);
    return QStringLiteral("SELECT TOP (1) U.UPCODE FROM (SELECT LEFT(CODE, LEN(CODE) - ") + n +
           QStringLiteral(") + CASE WHEN Isnumeric(RIGHT(CODE, ") + n +
           QStringLiteral(")) = 1 THEN RIGHT('0000000000' + CONVERT(varchar(20), CONVERT(int, RIGHT(CODE, ") + n +
           QStringLiteral(")) + 1), ") + n + QStringLiteral(")") + QStringLiteral(" ELSE LEFT(RIGHT(CODE, ") + n +
           QStringLiteral("), ") + n + QStringLiteral(" - 1) + Char(Ascii(RIGHT(CODE, 1)) + 1) END AS UPCODE FROM ") +
           table + QStringLiteral(" WHERE (CODE >= ") + QuotedSql(parentCode) +
           QStringLiteral(")) AS U LEFT OUTER JOIN ") + table + QStringLiteral(" AS P ON U.UPCODE = P.CODE") +
           QStringLiteral(" WHERE (P.CODE IS NULL) ORDER BY U.UPCODE");
}

// The definition comes from the edit-definition cache, else the combined reply, else a single
// read; any packet but an unassigned one, a null one included, is put into the cache.
void InitEditForm(EditForm &form, IKQW &proxy, const QString &moduleNumber, ShellCaches *caches)
{
    form.SetModuleID(moduleNumber);
    const QString sql = EditDefinitionSql(moduleNumber);
    QString cachedSql;
    vk::Variant packet = vk::Variant::null();
    if (caches)
        caches->EditDefCache.GetKeyData(moduleNumber, cachedSql, packet);
    // Stays empty when the definition came from the cache, so lookups then read from the lookup
    // cache or the server.
    CombinedReply reply;
    if (packet.isNullOrUnassigned()) {
        reply = AskCombined(proxy, moduleNumber, caches);
        packet = reply.take(sql);
        if (packet.isNullOrUnassigned())
            packet = proxy.OpenDataDB(DBNAME, sql);
        if (caches && !packet.isUnassigned())
            caches->EditDefCache.PutKeyData(moduleNumber, packet, sql);
    }
    // The definition rows; the editors bind to Cds1, not to this.
    vk::DataSet &cds = form.AddDataSet(QStringLiteral("CDS"));
    if (!packet.isNullOrUnassigned())
        cds.setData(packet.toBytes());
    vk::Variant msgs;
    Build b{form, proxy, caches, form.Cds1(), reply};
    // A non-positive font ratio falls back to 100.
    b.R = form.FFontRatio() > 0 ? form.FFontRatio() : 100;
    b.priceRight = proxy.CheckRight(VkUser, moduleNumber, QStringLiteral(u"单价"), msgs);
    vk::DataSet &rec = form.Cds1();
    // An active record without rows becomes a new record, so the defaults below apply; an inactive
    // record is left alone.
    if (rec.active() && rec.recordCount() == 0 && rec.state() != vk::DataSetState::Insert)
        rec.append();
    b.inserting = rec.state() == vk::DataSetState::Insert;
    QWidget &window = form.EditWindow();
    QWidget &panel = form.P();
    // Without definition rows the window is finished with no labels or editors.
    if (!cds.active()) {
        form.Built();
        return;
    }

    // Each definition row is read once: reading a row looks up every column by name.
    std::vector<BillFieldDef> defs;
    std::vector<QString> tableNames;
    // Both lists are filled in row order and read by the same index in the editor pass.
    for (cds.first(); !cds.eof(); cds.next()) {
        defs.push_back(ReadFieldDef(cds));
        tableNames.push_back(DefText(cds, QStringLiteral("FTableName")));
    }

    // Labels.
    int top = 8, labelWidth = 0;
    for (const BillFieldDef &d : defs) {
        // Shown for a VKI field with that script even when the field itself gets no editor.
        if (d.Script.contains(QLatin1String("OnGetCVR(")) && d.FFiled == QLatin1String("VKI")) {
            form.ActReadIDCard().setVisible(true);
            form.ActReadIDCard().setToolTip(d.Script);
        }
        if (!Editable(b, d))
            continue;
        if (d.FRequired)
            if (vk::Field *f = rec.findField(d.FFiled))
                f->setRequired(true);
        const QString caption = d.FFiledDesc + (d.FRequired ? QStringLiteral("*") : QString());
        auto *label = new QLabel(caption, &panel);
        label->setObjectName(QStringLiteral("L") + QString::number(d.FIndex));
        // GB18030 byte length × 8 px, scaled: a caption of four Chinese characters plus "*" is 9
        // bytes, so 72 px at R 100.
        const int width = vk::gbByteLength(caption) * 8 * b.R / 100;
        label->setFixedWidth(width);
        label->move(18, top);
        labelWidth = std::max(labelWidth, width);
        // The same scaled step is taken for the same rows in the editor pass, so each editor sits
        // at its label's top.
        top += d.FHeight * b.R / 100;
    }
    panel.setFixedHeight(top + 8);
    // Content above 470 px caps the window at 570; otherwise the height is top + 108, e.g. top 300
    // gives 408.
    int windowHeight = top + 100 > 570 ? 570 : top + 108;
    int windowWidth = std::max(window.width(), DesignWidth);

    // Editors.
    top = 8;
    // Labels start at x 18, so editors start 4 px right of the widest label.
    const int left = labelWidth + 22;
    // The cursor still walks the rows, as the editors are made with their row current.
    std::size_t row = 0;
    // Row is bounded by defs, which the first pass filled from these same rows.
    for (cds.first(); !cds.eof() && row < defs.size(); cds.next(), ++row) {
        const BillFieldDef &d = defs[row];
        if (!Editable(b, d)) {
            // Fields without an editor still get their defaults in a new record.
            if (b.inserting && !d.Fdefault.isEmpty())
                FieldDefault(b, d);
            continue;
        }
        QWidget *e = CreateEditor(b, d, top, left, tableNames[row]);
        // A row without an editor keeps its place, so later editors stay beside their labels.
        top += d.FHeight * b.R / 100;
        // Pictures and rows without an editor get neither a buddy nor a lock.
        if (!e || qobject_cast<vk::DbImage *>(e))
            continue;
        // The label names its editor to assistive tools too (on Linux a drop-down list's own name is its value).
        if (auto *label = panel.findChild<QLabel *>(QStringLiteral("L") + QString::number(d.FIndex)))
            label->setBuddy(e);
        // Locked when an existing record's field is not editable, or when the field is disabled.
        if ((!b.inserting && !d.FIsEdit) || !d.FEnabled)
            form.LockEditor(e);
    }
    // E.g. FDataLong 300 and labelWidth 80 give 444 at R 100; the widest field decides.
    for (const BillFieldDef &d : defs)
        windowWidth = std::max(windowWidth, (d.FDataLong + labelWidth + 64) * b.R / 100);
    panel.setMinimumWidth(windowWidth - 20);
    window.resize(windowWidth, windowHeight);
    form.Built();
}
