// "自动填充": the commands of the action's hint fill lines or parameter values
// of the open bill from its other data: panel cutting (UBillPanelCut.cpp), a
// total spread over a line's rows, a column's script run again on every row,
// and the parameter page's aggregates and the lines' remarks.
#include "bills/UBill.h"
#include "bills/FillSteps.h"
#include "bills/SubmitOpenCells.h"

#include "common/Captions.h"
#include "dataset/Field.h"
#include "engine/MetadataLookups.h"
#include "forms/MessageBox.h"
#include "grid/DataGrid.h"
#include "grid/GridColumns.h"

#include <QAction>
#include <QPointer>
#include <QScopeGuard>

namespace {

// The parameter text of the command named at the working text's front (up to
// its first ");", with "," appended); the working text keeps what follows.
QString TakeCommand(QString &work, const QString &name)
{
    const qsizetype at = work.indexOf(name);
    QString rest = work.mid(at < 0 ? 0 : at + name.size());
    const qsizetype close = rest.indexOf(QStringLiteral(");"));
    const QString params = (close < 0 ? rest : rest.left(close)) + QLatin1Char(',');
    work = close < 0 ? QString() : rest.mid(close + 2);
    return params;
}

} // namespace

void TFBILL::ActAutoFillExecute()
{
    QAction *save = Action(QStringLiteral("ActSave"));
    if (!save || !save->isEnabled())
        return;
    // Every command pumps events; the busy mark keeps the window's other actions out.
    if (TryBeginBusy())
        return;
    const QPointer<TFBILL> alive(this);
    auto busy = qScopeGuard([&] {
        if (alive)
            EndBusy();
    });
    SubmitOpenCells(*this);
    if (!alive)
        return;
    QString work = Action(QStringLiteral("ActAutoFill"))->toolTip();
    AutoFillFlags flags;
    using Run = void (*)(TFBILL &, const QString &, AutoFillFlags &);
    static const std::pair<QLatin1String, Run> commands[] = {
        {QLatin1String("OnAutoPCBKL("), [](TFBILL &b, const QString &p, AutoFillFlags &f) { b.OnAutoPCBKL(p, f); }},
        {QLatin1String("OnAutoCut("), [](TFBILL &b, const QString &p, AutoFillFlags &f) { b.OnAutoCut(p, f); }},
        {QLatin1String("OnReComput("), [](TFBILL &b, const QString &p, AutoFillFlags &f) { b.OnReComput(p, f); }},
        {QLatin1String("OnAutoFill("), [](TFBILL &b, const QString &, AutoFillFlags &) { b.OnAutoFill(); }},
    };
    try {
        for (const auto &[name, run] : commands) {
            if (!work.contains(name))
                continue;
            // Panels are planned only on a bill being entered or changed; nothing else runs then.
            if (name == QLatin1String("OnAutoPCBKL(") && Mode() != QStringLiteral(u"添加") &&
                Mode() != QStringLiteral(u"修改"))
                return;
            const QString params = TakeCommand(work, name);
            run(*this, params, flags);
            if (!alive)
                return;
        }
    } catch (const std::exception &e) {
        if (alive)
            vk::messageBox(QString::fromUtf8(e.what()), vk::CaptionError, vk::MsgButtons::Ok, vk::MsgIcon::Error,
                           vk::ModalResult::None, true, this);
    }
}

void TFBILL::OnAutoCut(const QString &params, AutoFillFlags &flags)
{
    auto P = [&](const char *key) { return GetParamValue(params, QString::fromLatin1(key)); };
    vk::DataGrid *sourceGrid = DetailGrid(P("SDataSet"));
    vk::DataGrid *targetGrid = DetailGrid(P("ToDataSet"));
    vk::DataSet *source = sourceGrid ? sourceGrid->dataSet() : nullptr;
    vk::DataSet *target = targetGrid ? targetGrid->dataSet() : nullptr;
    if (!source || !target)
        throw vk::DataSetError(QStringLiteral("grid %1 or %2 not found").arg(P("SDataSet"), P("ToDataSet")));
    const QString toField = P("ToField");
    target->fieldByName(toField); // an unknown field stops the command before any change
    const QString cutRow = P("CutRow"), cutAllQty = P("CutAllQty"), xQty = P("XQty");

    const bool longUp = BeginLongUp();
    Lock();
    // All source lines are walked; the source gets its master back on every path.
    vk::DataSet *const master = source->masterSource();
    const QPointer<TFBILL> alive(this);
    auto restore = qScopeGuard([&] {
        if (!alive)
            return;
        UnLock();
        if (fill::Editing(*target))
            target->cancel();
        source->setMasterSource(master);
        if (longUp)
            EndLongUp();
    });
    source->setMasterSource(nullptr);
    const int column = targetGrid->columns().indexOfField(toField);
    const int count = source->recordCount();
    int at = 0;
    for (source->first(); !source->eof(); source->next()) {
        LongUpStep(++at, count);
        if (!alive)
            return;
        const vk::Bookmark line = source->bookmark();
        const int n = source->fieldByName(cutRow).asInteger();
        double total = source->fieldByName(cutAllQty).asFloat();
        const double portion = source->fieldByName(xQty).asFloat();
        for (int k = 1; k <= n; ++k) {
            if (target->recordCount() >= k) {
                target->setRecNo(k);
                target->edit();
            } else {
                target->append();
            }
            const double part = portion >= total ? total : portion;
            target->fieldByName(toField).setValue(part);
            total -= part;
            if (column >= 0) {
                vk::Field &f = target->fieldByName(toField);
                QString text = f.asString();
                vk::Variant value = f.value();
                targetGrid->columns().setLastText(column, text);
                UnLock();
                CallColumnUpdate(*targetGrid, column, text, value, flags.useText, flags.handled);
                if (!alive)
                    return;
                Lock();
            }
            if (fill::Editing(*target))
                target->post();
        }
        while (target->recordCount() > (n > 0 ? n : 0)) {
            target->last();
            target->deleteRecord();
        }
        // A column script may have moved the source; the walk goes on from this line.
        if (source->bookmarkValid(line))
            source->gotoBookmark(line);
    }
}

void TFBILL::OnReComput(const QString &params, AutoFillFlags &flags)
{
    const QString name = QLatin1Char('F') + GetParamValue(params, QStringLiteral("DataSet"));
    vk::DataGrid *grid = DetailGrid(name);
    vk::DataSet *ds = grid ? grid->dataSet() : nullptr;
    if (!ds)
        throw vk::DataSetError(QStringLiteral("grid %1 not found").arg(name));
    const QString field = GetParamValue(params, QStringLiteral("ReComputField"));
    const int column = grid->columns().indexOfField(field);
    if (column < 0)
        throw vk::DataSetError(QStringLiteral("Field '%1' not found").arg(field));

    const bool longUp = BeginLongUp();
    const QPointer<TFBILL> alive(this);
    auto end = qScopeGuard([&] {
        if (!alive)
            return;
        if (fill::Editing(*ds))
            ds->cancel();
        if (longUp)
            EndLongUp();
    });
    const int count = ds->recordCount();
    int at = 0;
    for (ds->first(); !ds->eof(); ds->next()) {
        LongUpStep(++at, count);
        if (!alive)
            return;
        const vk::Bookmark row = ds->bookmark();
        ds->edit();
        vk::Field &f = ds->fieldByName(field);
        QString text = f.asString();
        vk::Variant value = f.value();
        grid->columns().setLastText(column, text);
        CallColumnUpdate(*grid, column, text, value, flags.useText, flags.handled);
        if (!alive)
            return;
        if (fill::Editing(*ds))
            ds->post();
        if (ds->bookmarkValid(row))
            ds->gotoBookmark(row);
    }
}
