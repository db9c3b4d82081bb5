// "自动冲账" raises every row's written-off amount by the available amount,
// never beyond the row's full amount; "项目填入" reads its command and changes
// nothing.
#include "bills/BillMergeRun.h"

#include "bills/BillBuildError.h"
#include "bills/SubmitOpenCells.h"
#include "windowparts/FieldScript.h"
#include "common/Captions.h"
#include "engine/MetadataLookups.h"
#include "forms/MessageBox.h"
#include "grid/GridColumns.h"

#include <QAction>

namespace {

// The command's parameter text in an action's hint; empty without the command.
QString HintCallParams(const QString &hint, const QString &name)
{
    if (!hint.contains(name + QLatin1Char('(')))
        return {};
    const QList<fieldscript::ScriptCall> calls = fieldscript::LineCalls(hint, {name});
    return calls.isEmpty() ? QString() : calls.first().params;
}

} // namespace

void TFBILL::ActAutoSuExecute()
{
    if (TryBeginBusy())
        return;
    struct Busy {
        TFBILL &bill;
        ~Busy() { bill.EndBusy(); }
    } busy{*this};
    SubmitOpenCells(*this);
    const QString params = HintCallParams(Action(QStringLiteral("ActAutoSu"))->toolTip(), QStringLiteral("OnAutoSu"));
    if (params.isEmpty())
        return;
    try {
        MergeRun run(*this);
        const QString rowsName = GetParamValue(params, QStringLiteral("SuBill")).trimmed();
        vk::DataSet &rows = run.DataSet(QStringLiteral("SuBill"), rowsName);
        vk::Field &full =
            MergeRun::Need(rows, QStringLiteral("FSuAmt"), GetParamValue(params, QStringLiteral("FSuAmt")).trimmed());
        vk::Field &done =
            MergeRun::Need(rows, QStringLiteral("SetSu"), GetParamValue(params, QStringLiteral("SetSu")).trimmed());
        // The available amount: a field of the same row, or "dataset.field" of another dataset's current row.
        const QString source = GetParamValue(params, QStringLiteral("WSuAmt")).trimmed();
        const qsizetype dot = source.indexOf(QLatin1Char('.'));
        vk::DataSet &amounts = dot < 0 ? rows : run.DataSet(QStringLiteral("WSuAmt"), source.left(dot));
        vk::Field &available =
            MergeRun::Need(amounts, QStringLiteral("WSuAmt"), dot < 0 ? source : source.mid(dot + 1));

        vk::DataGrid *grid = DetailGrid(QLatin1Char('F') + rowsName);
        const int column = grid && grid->dataSet() == &rows ? grid->columns().indexOfField(done.fieldName()) : -1;
        bool useText = false, handled = false;
        for (rows.first(); !rows.eof(); rows.next()) {
            merge::Edit(rows);
            const double a = merge::Num(full), b = merge::Num(done), w = merge::Num(available);
            vk::Variant v = a - b > w ? b + w : a;
            if (column >= 0) {
                // The column hears the new amount while the field still holds the old one.
                QString text = v.toString();
                CallColumnUpdate(*grid, column, text, v, useText, handled);
            }
            done.setValue(v.isNullOrUnassigned() ? vk::Variant(a - b > w ? b + w : a) : v);
            rows.post();
        }
    } catch (const MergeDefinitionError &e) {
        vk::messageBox(BillBuildErrorText(ModuleIdText, e), vk::CaptionHint, vk::MsgButtons::Ok, vk::MsgIcon::Warning,
                       vk::ModalResult::None, true, this);
    } catch (const vk::AbortError &) {
    } catch (const std::exception &e) {
        vk::messageBox(QString::fromUtf8(e.what()), vk::CaptionError, vk::MsgButtons::Ok, vk::MsgIcon::Error,
                       vk::ModalResult::None, true, this);
    }
}

void TFBILL::ActAutoReSettingExecute()
{
    // The command is read as every command is; no key of it does anything.
    (void)HintCallParams(Action(QStringLiteral("ActAutoReSetting"))->toolTip(), QStringLiteral("OnAutoReSetting"));
}
