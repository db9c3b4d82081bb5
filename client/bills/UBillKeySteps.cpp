// The commands of the bill window's keys that fill lines: the bar-code pull (Enter in a
// bar-code box), the line copy (Ctrl+F2), the basic-record copy (Ctrl+F9) and the cell fill (F3).
#include "bills/UBill.h"

#include "common/Captions.h"
#include "dataset/Field.h"
#include "engine/MetadataLookups.h"
#include "forms/MessageBox.h"
#include "grid/DataGrid.h"
#include "grid/editors/ChoiceEditors.h"

#include <QApplication>
#include <QLineEdit>

#include <utility>

namespace {

QString DefText(const vk::DataSet &cds, const char *field)
{
    const vk::Field *f = cds.findField(QString::fromLatin1(field));
    return f && !f->isNull() ? f->asString() : QString();
}

// The parameter text of a command in a script: from after "Name(" up to ");", with "," added.
QString CommandParams(const QString &script, const QString &command)
{
    const qsizetype at = script.indexOf(command);
    if (at < 0)
        return QString();
    QString text = script.mid(at + command.size());
    if (const qsizetype end = text.indexOf(QStringLiteral(");")); end >= 0)
        text.truncate(end);
    return text + QLatin1Char(',');
}

void WarnBox(TFBILL &bill, const QString &text)
{
    vk::messageBox(text, vk::CaptionHint, vk::MsgButtons::Ok, vk::MsgIcon::Warning, vk::ModalResult::None, true, &bill);
}

} // namespace

bool TFBILL::SourceKindParams(QWidget &combo, QString &kind, QString &masterKey)
{
    auto *box = qobject_cast<vk::DbComboBox *>(&combo);
    vk::DataSet *cds = FindDataSet(QStringLiteral("CDS"));
    if (!box || !cds || !cds->active())
        return false;
    masterKey.clear();
    if (vk::DataSet *ds = box->dataSet(); ds && ds->active())
        if (const vk::Field *vki = ds->findField(QStringLiteral("VKI")))
            masterKey = vki->asString();
    cds->setFiltered(false);
    if (!cds->locate(QStringLiteral("FFiled"), vk::Variant(QStringLiteral("FSrurceType"))) || box->currentIndex() < 0)
        return false;
    const vk::Field *f = box->field();
    kind = f && !f->isNull() ? f->asString() : box->currentText();
    // "kind:(parameters);" per kind in the definition's list texts.
    const QString list = DefText(*cds, "FLookUpFileds");
    const QString head = kind + QStringLiteral(":(");
    const qsizetype at = list.indexOf(head);
    FSourceScript.clear();
    if (at >= 0) {
        FSourceScript = list.mid(at + head.size());
        if (const qsizetype end = FSourceScript.indexOf(QStringLiteral(");")); end >= 0)
            FSourceScript.truncate(end);
    }
    return true;
}

void TFBILL::RefreshGridLookups(const QString &gridName)
{
    vk::DataGrid *grid = DetailGrid(gridName);
    if (!grid)
        return;
    // Setting a column again makes the grid read its list anew.
    for (int i = 0; i < grid->columns().count(); ++i)
        if (grid->columns().at(i).lookup.isSet())
            grid->columns().set(i, grid->columns().at(i));
}

void TFBILL::KeyBarCodePull(QWidget &w)
{
    auto *box = qobject_cast<QLineEdit *>(&w);
    if (!box)
        return;
    const QString n = w.objectName().mid(QStringLiteral("GetBillNo").size());
    auto *combo = findChild<QWidget *>(QStringLiteral("TE") + n);
    QString kind, masterKey, filterRules, target, function;
    {
        const auto lock = DataLock();
        if (!combo || !SourceKindParams(*combo, kind, masterKey))
            return;
        vk::DataSet &cds = *FindDataSet(QStringLiteral("CDS"));
        filterRules = DefText(cds, "FDisplayFiled");
        target = DefText(cds, "FKeyFiled");
        function = DefText(cds, "FFunction");
    }
    EndKeyBusy();
    // The scanner goes on while the pull waits for the server, and the keys of the next code
    // are taken then: the box is emptied for them and the code counts as the last one now.
    const QString code = box->text();
    box->clear();
    const bool pulling = !barCodeScans_.empty();
    // The same code scanned twice in a row is pulled once.
    if (code == std::exchange(FLastBarCode, code)) {
        if (!pulling)
            RefreshGridLookups(QLatin1Char('F') + target);
        return;
    }
    // A code taken during another's pull (its reply, or a wait while its line is made) is pulled
    // after it: a line appended inside the making of another would post that one half made.
    barCodeScans_.push_back({kind, FSourceScript, filterRules, target, code, masterKey, function});
    if (pulling)
        return;
    const QPointer<TFBILL> alive(this);
    while (!barCodeScans_.empty()) {
        const BarCodeScan scan = barCodeScans_.front();
        if (vk::DataSet *ds = FindDataSet(scan.target))
            PullSourceByBarCode(scan.kind, scan.script, scan.filterRules, Cds1_, *ds, scan.code, scan.masterKey,
                                scan.function);
        if (!alive)
            return;
        barCodeScans_.pop_front();
        RefreshGridLookups(QLatin1Char('F') + scan.target);
    }
}

void TFBILL::KeyLineCopy(QWidget &w)
{
    auto *grid = qobject_cast<vk::DataGrid *>(&w);
    vk::DataSet *ds = grid ? grid->dataSet() : nullptr;
    if (!ds || !ds->active())
        return;
    try {
        if (ds->state() == vk::DataSetState::Edit || ds->state() == vk::DataSetState::Insert)
            ds->post();
        if (ds->isEmpty())
            return;
        // The current line as it stands; the new line's defaults come first.
        vk::VariantList line;
        for (int i = 0; i < ds->fieldCount(); ++i)
            line.append(ds->field(i).value());
        // A new line takes the number after the current one: from the last, the copy is numbered
        // after every line rather than given the number of the line behind the one copied.
        ds->last();
        ds->append();
        for (int i = 0; i < ds->fieldCount(); ++i) {
            vk::Field &f = ds->field(i);
            if (f.fieldKind() != vk::FieldKind::Data || f.readOnly() ||
                f.fieldName().compare(QLatin1String("FEntryID"), Qt::CaseInsensitive) == 0 ||
                f.fieldName().compare(QLatin1String("FKEntryID"), Qt::CaseInsensitive) == 0)
                continue;
            if (f.isNull() || f.asString().isEmpty())
                f.setValue(line[i]);
        }
    } catch (const vk::AbortError &) {
    } catch (const std::exception &e) {
        EndKeyBusy();
        WarnBox(*this, QString::fromUtf8(e.what()));
    }
}

void TFBILL::KeyBasicRecordCopy(QWidget &w)
{
    auto *grid = qobject_cast<vk::DataGrid *>(&w);
    const int column = grid ? grid->currentColumn() : -1;
    if (!grid || column < 0 || grid->isReadOnly() || grid->columns().at(column).readOnly)
        return;
    const QString params = CommandParams(built_.FCtrlF9Script, QStringLiteral("OnCtrlF9("));
    const QString field = grid->columns().at(column).fieldName;
    if (GetParamValue(params, QStringLiteral("GridName")) != grid->objectName() ||
        !GetParamValue(params, QStringLiteral("FieldName")).contains(QLatin1Char('/') + field + QLatin1Char('/')) ||
        field.compare(QLatin1String("FBatchNo"), Qt::CaseInsensitive) == 0)
        return;
    F7GridLookup(*grid, true);
}

void TFBILL::KeyCellFill(QWidget &w)
{
    auto *grid = qobject_cast<vk::DataGrid *>(&w);
    const int column = grid ? grid->currentColumn() : -1;
    vk::DataSet *ds = grid ? grid->dataSet() : nullptr;
    if (!ds || !ds->active() || column < 0 || grid->isReadOnly())
        return;
    const vk::GridColumn c = grid->columns().at(column);
    if (c.readOnly || !c.script.contains(QLatin1String("F3Fill(")))
        return;
    vk::Field *field = ds->findField(c.fieldName);
    if (!field || ds->isEmpty())
        return;
    try {
        if (ds->state() == vk::DataSetState::Browse)
            ds->edit();
        // Choosers and date columns take no typed text.
        if (c.lookup.isSet() || c.hasKeyList() || c.editsAsDate())
            return;
        const int caret = grid->editorCaret();
        const QString text = grid->editorText();
        if (caret <= 0 || text.isEmpty())
            return;
        const QString params = CommandParams(c.script, QStringLiteral("F3Fill("));
        QString found;
        if (vk::DataSet *table = FindDataSet(GetParamValue(params, QStringLiteral("FindTable")));
            table && table->active())
            if (const vk::Field *f = table->findField(GetParamValue(params, QStringLiteral("FindField"))))
                found = f->asString();
        const QString filled = text.left(caret) + GetParamValue(params, QStringLiteral("LeftStr")) + found +
                               GetParamValue(params, QStringLiteral("RightStr")) + text.mid(caret);
        // An open cell editor shows (and later stores) the filled text too.
        if (auto *line = qobject_cast<QLineEdit *>(QApplication::focusWidget()); line && grid->isAncestorOf(line))
            line->setText(filled);
        field->setValue(filled);
    } catch (const vk::AbortError &) {
    } catch (const std::exception &e) {
        EndKeyBusy();
        WarnBox(*this, QString::fromUtf8(e.what()));
    }
}
