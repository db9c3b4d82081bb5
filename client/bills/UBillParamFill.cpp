// "自动填充"'s parameter fill: the "Select" parameters take their aggregate of
// a detail grid, every parameter's value is written into the parameter rows
// ("Cdss2"), and each line's remark is its template with the parameters' values
// put in for "[" + name + "]".
#include "bills/UBill.h"
#include "bills/FillSteps.h"

#include "common/Captions.h"
#include "dataset/Field.h"
#include "engine/MetadataLookups.h"
#include "forms/MessageBox.h"
#include "grid/DataGrid.h"
#include "grid/editors/DataEditor.h"

#include <QPointer>
#include <QScopeGuard>

namespace {

// Each "[" + name + "]" of the text replaced once, left to right, by what
// resolve gives for the name; false from resolve keeps it as written. A "["
// without "]" is kept as written too.
QString ReplacePlaceholders(const QString &text, const std::function<bool(const QString &, QString &)> &resolve)
{
    // Copies the text between placeholders as is and resolves each bracketed name in turn. For
    // example, with resolve giving "1" for x, "A[x]B[y" becomes "A1B[y": after the first pair,
    // from is 4, and the second "[" has no "]" after it.
    QString out;
    qsizetype from = 0;
    while (true) {
        const qsizetype open = text.indexOf(QLatin1Char('['), from);
        // The "]" is searched for only after the "[", so in "[a[b]" the name is "a[b".
        const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1Char(']'), open + 1);
        if (close < 0) {
            out += text.mid(from);
            return out;
        }
        out += text.mid(from, open - from);
        const QString name = text.mid(open + 1, close - open - 1);
        QString value;
        // A refused name keeps its brackets in the output.
        out += resolve(name, value) ? value : text.mid(open, close - open + 1);
        from = close + 1;
    }
}

// The field a caption names in a grid, from the definitions; empty when none.
QString FieldOfCaption(vk::DataSet &cds, const QString &grid, const QString &caption)
{
    return cds
        .lookup(QStringLiteral("FTableType;FFiledDesc"), vk::Variant(vk::VariantList{grid, caption}),
                QStringLiteral("FFiled"))
        .toString();
}

// The aggregate one "Select" editor asks for; grid stays empty when the function is not one of
// MAX, MIN or SUM.
struct Aggregate {
    QString function, grid, caption, filter;
};

Aggregate ReadAggregate(const QString &hint)
{
    Aggregate a;
    // With no "(", the function and keys are both empty. Only the first 500 characters after "("
    // are read.
    const qsizetype open = hint.indexOf(QLatin1Char('('));
    a.function = hint.left(open < 0 ? 0 : open).trimmed().toUpper();
    QString keys = open < 0 ? QString() : hint.mid(open + 1, 500);
    if (const qsizetype close = keys.indexOf(QStringLiteral(");")); close >= 0)
        keys.truncate(close);
    // The trailing comma matches the one added to each MrpToBill command before its parameters are
    // read.
    keys += QLatin1Char(',');
    // Each function names its grid and field under its own keys. Filter is shared.
    static const QHash<QString, std::pair<QString, QString>> names{
        {QStringLiteral("MAX"), {QStringLiteral("MAXBill"), QStringLiteral("MAXField")}},
        {QStringLiteral("MIN"), {QStringLiteral("MINBill"), QStringLiteral("MINField")}},
        {QStringLiteral("SUM"), {QStringLiteral("SumBill"), QStringLiteral("SumField")}},
    };
    const auto it = names.find(a.function);
    // The caller skips a parameter with an unknown function because its grid is empty.
    if (it == names.end())
        return a;
    a.grid = GetParamValue(keys, it->first);
    a.caption = GetParamValue(keys, it->second);
    a.filter = GetParamValue(keys, QStringLiteral("Filter"));
    return a;
}

// A flag field may be stored as a number (1 and 0) where the table has no Boolean type.
void SetFlag(vk::Field &f, bool on)
{
    if (f.dataType() == vk::FieldType::Boolean)
        f.setValue(on);
    else
        f.setValue(on ? 1 : 0);
}

} // namespace

// The fill runs in three passes that share CDSParam_ and Cdss_[1]: aggregates into the parameters,
// then parameters into rows, then rows into the line remarks. Dialogs and progress steps may close
// the window, so alive is checked after each of them.
void TFBILL::OnAutoFill()
{
    const QPointer<TFBILL> alive(this);
    TabParamsShow();
    if (!alive)
        return;
    if (!FParamsPending)
        ShowBillParams();
    const bool longUp = BeginLongUp();
    // Ends the long-up it began on every exit, including the throws below, unless the window is
    // gone.
    auto end = qScopeGuard([&] {
        if (alive && longUp)
            EndLongUp();
    });
    vk::DataSet *cds = FindDataSet(QStringLiteral("CDS"));
    if (!cds)
        throw vk::DataSetError(QStringLiteral("no definitions"));

    // Aggregates of the "Select" parameters.
    for (const QString &editorName : built_.FSelectParamNames.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        auto *editor = dynamic_cast<vk::DataEditor *>(findChild<QWidget *>(editorName));
        vk::Field *target = editor ? editor->field() : nullptr;
        if (!target)
            continue;
        const Aggregate a = ReadAggregate(findChild<QWidget *>(editorName)->toolTip());
        if (a.grid.isEmpty())
            continue;
        // A fee grid may be named by its caption.
        QString grid = a.grid;
        // A grid given by the caption stored in FCdss4Name, FCdss5Name or FCdss6Name is replaced
        // by that grid's own name. The first match wins.
        for (const char *fee : {"FCdss4", "FCdss5", "FCdss6"}) {
            const vk::Field *caption = cds->findField(QLatin1String(fee) + QStringLiteral("Name"));
            if (caption && !caption->asString().isEmpty() && caption->asString() == grid) {
                grid = QString::fromLatin1(fee);
                break;
            }
        }
        QString unknown;
        // The filter names columns by caption. For example, "[A]>0" becomes "F1>0" when caption A
        // is field F1 of that grid. Only the first unknown caption is kept for the warning.
        const QString filter = ReplacePlaceholders(a.filter, [&](const QString &caption, QString &field) {
            field = FieldOfCaption(*cds, grid, caption);
            if (field.isEmpty() && unknown.isEmpty())
                unknown = caption;
            return !field.isEmpty();
        });
        // An unknown caption leaves the parameter's current value as it was, and the other
        // parameters still run.
        if (!unknown.isEmpty()) {
            vk::messageBox(
                QStringLiteral(u"%1 的条件中的 [%2] 不是 %3 的字段，未计算。").arg(editorName, unknown, grid),
                vk::CaptionHint, vk::MsgButtons::Ok, vk::MsgIcon::Warning, vk::ModalResult::None, true, this);
            if (!alive)
                return;
            continue;
        }
        vk::DataGrid *g = DetailGrid(grid);
        vk::DataSet *ds = g ? g->dataSet() : nullptr;
        // A missing grid or field stops the whole fill here. The guard still ends the long-up.
        if (!ds)
            throw vk::DataSetError(QStringLiteral("grid %1 not found").arg(grid));
        const QString fieldName = FieldOfCaption(*cds, grid, a.caption);
        if (fieldName.isEmpty())
            throw vk::DataSetError(QStringLiteral("Field '%1' not found").arg(a.caption));
        double result = 0;
        {
            const QString oldFilter = ds->filter();
            const bool oldFiltered = ds->filtered();
            // Turned off before the filter text is set back, so the old filter applies only when
            // filtering is on again.
            auto unfilter = qScopeGuard([&] {
                ds->setFiltered(false);
                ds->setFilter(oldFilter);
                ds->setFiltered(oldFiltered);
            });
            ds->setFilter(filter);
            ds->setFiltered(true);
            const vk::Field &f = ds->fieldByName(fieldName);
            // MAX and MIN take the first row's value as their start. For example, MIN over 3, -2,
            // 5 goes 3, then -2, then stays -2. With no rows passing the filter, the result is 0.
            bool firstRow = true;
            for (ds->first(); !ds->eof(); ds->next()) {
                const double v = f.asFloat();
                if (a.function == QLatin1String("SUM"))
                    result += v;
                else if (firstRow || (a.function == QLatin1String("MAX") ? v > result : v < result))
                    result = v;
                firstRow = false;
            }
        }
        vk::DataSet &params = target->dataSet();
        // The parameter row is left in edit and is not posted here.
        if (!fill::Editing(params))
            params.edit();
        target->setValue(result);
    }

    // Every parameter's value into its row of the parameter rows.
    vk::DataSet &params = CDSParam_;
    vk::DataSet &rows = Cdss_[1];
    if (params.active() && rows.active()) {
        const int m = params.fieldCount();
        for (int i = 0; i < m; ++i) {
            LongUpStep(i + 1, m);
            if (!alive)
                return;
            const QString name = params.field(i).fieldName();
            const qsizetype bar = name.indexOf(QLatin1Char('_'));
            // Parameters share a row by the part of the name before the first "_". For example,
            // "Color_ID" and "Color" both write the row with CNAME "Color".
            const QString code = bar < 0 ? name : name.left(bar);
            if (rows.locate(QStringLiteral("CNAME"), code))
                rows.edit();
            else {
                rows.append();
                rows.fieldByName(QStringLiteral("CNAME")).setValue(code);
            }
            const vk::Field *shown = params.findField(code);
            // FValue is the value of the field named by the code itself. A suffixed field only
            // adds its own value as KeyValue.
            rows.fieldByName(QStringLiteral("FValue")).setValue(shown ? shown->asString() : QString());
            // Every row starts unused here. The remark pass marks again only the rows some line
            // names.
            SetFlag(rows.fieldByName(QStringLiteral("isEnabled")), false);
            rows.fieldByName(QStringLiteral("ProcVKI")).clear();
            if (bar >= 0)
                rows.fieldByName(QStringLiteral("KeyValue")).setValue(params.field(i).asString());
            rows.post();
        }
    }

    // Each line's remark from its template; the parameters it names are marked used by the line.
    vk::DataSet &lines = Cdss_[0];
    if (!lines.active() || !lines.findField(QStringLiteral("BASERemark")))
        return;
    // recordCount gives the total for the progress steps.
    const int count = lines.recordCount();
    int at = 0;
    for (lines.first(); !lines.eof(); lines.next()) {
        LongUpStep(++at, count);
        if (!alive)
            return;
        lines.edit();
        // The line's ProcVKI is copied into each row its remark uses.
        const vk::Variant proc = lines.fieldByName(QStringLiteral("ProcVKI")).value();
        QStringList used;
        const QString remark = ReplacePlaceholders(
            lines.fieldByName(QStringLiteral("BASERemark")).asString(), [&](const QString &name, QString &value) {
                if (!rows.active() || !rows.locate(QStringLiteral("CNAME"), name))
                    return false; // no parameter of that name: kept as written
                // Each value put in ends with a space.
                value = rows.fieldByName(QStringLiteral("FValue")).asString() + QLatin1Char(' ');
                // A lookup parameter marks the row of its key field's code instead of its own
                // name.
                if (const vk::Field *f = params.findField(name))
                    used << (f->fieldKind() == vk::FieldKind::Lookup ? f->keyFields().section(QLatin1Char('_'), 0, 0)
                                                                     : name);
                return true;
            });
        // The remark is the filled template with RemarkAdd appended.
        lines.fieldByName(QStringLiteral("Remark"))
            .setValue(remark + lines.fieldByName(QStringLiteral("RemarkAdd")).asString());
        lines.post();
        // Rows are marked after the line is posted. A row named by several lines keeps the ProcVKI
        // of the last one.
        for (const QString &code : used)
            if (rows.locate(QStringLiteral("CNAME"), code)) {
                rows.edit();
                SetFlag(rows.fieldByName(QStringLiteral("isEnabled")), true);
                rows.fieldByName(QStringLiteral("ProcVKI")).setValue(proc);
                rows.post();
            }
    }
}
