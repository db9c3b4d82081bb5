// "合并到表": the header key script's commands run line by line under the busy
// mark and the working panel. SumtoBill merges the source grid's lines into
// the summary grid's lines by key: quantities summed, bill numbers collected,
// smallest dates kept, quantities covered from a secondary stock first and
// then spread over stock rows, one summary line per stock row.
#include "bills/BillMergeRun.h"

#include "bills/BillBuildError.h"
#include "windowparts/FieldScript.h"
#include "common/Captions.h"
#include "engine/MetadataLookups.h"
#include "forms/MessageBox.h"
#include "grid/FooterTotals.h"
#include "grid/GridColumns.h"

#include <QAction>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace {

struct SumParams {
    explicit SumParams(const QString &t)
    {
        auto v = [&](const char *key) { return GetParamValue(t, QString::fromLatin1(key)); };
        sumBill = v("SumBill");
        fromBill = v("FromBill");
        sumKeys = merge::Items(v("SumBillKeyS"));
        fromKeys = merge::Items(v("FromBillKeyS"));
        fromQty = v("FromBillQty");
        sumQty = v("SumBillQty");
        toQty = v("ToQTY");
        toKQty = v("ToKQTY");
        noSum = merge::Items(v("FBillNoSum"));
        noFrom = merge::Items(v("FBillNoFrom"));
        minDate = merge::Items(v("MINDATE"));
        otherSum = merge::Items(v("OtherSumQtys"));
        otherFrom = merge::Items(v("OtherFromQtys"));
        rSumNotGo = v("RSumNotGo") == QLatin1String("True");
        deleteZero = v("DeleteZero") == QLatin1String("True");
        storDataSet = v("StorDataSet");
        storFilter = v("StorFilter");
        storIndex = v("StorIndex").replace(QLatin1Char('/'), QLatin1Char(';'));
        storMaster = v("StorMaster").replace(QLatin1Char('/'), QLatin1Char(';'));
        toStor = v("ToStor");
        setStor = v("SetStor");
        storQty = v("StorQty");
        stor2DataSet = v("Stor2DataSet");
        stor2HField = v("Stor2HField");
        stor2LField = v("Stor2LField");
        stor2Keys = v("Stor2KeyFields").replace(QLatin1Char('/'), QLatin1Char(';'));
        stor2Qty = v("Stor2Qty");
    }
    QString sumBill, fromBill, fromQty, sumQty, toQty, toKQty;
    QStringList sumKeys, fromKeys, noSum, noFrom, minDate, otherSum, otherFrom;
    bool rSumNotGo, deleteZero;
    QString storDataSet, storFilter, storIndex, storMaster, toStor, setStor, storQty;
    QString stor2DataSet, stor2HField, stor2LField, stor2Keys, stor2Qty;
    bool others() const { return !otherSum.isEmpty() && !otherFrom.isEmpty(); }
};

// A working copy of a window's dataset; a copy linked to the summary lines as their detail is
// unlinked before it goes, whatever way the command ends.
class WorkingCopy {
public:
    vk::DataSet ds;
    ~WorkingCopy() { ds.setMasterSource(nullptr); }
};

} // namespace

void TFBILL::BindMergeHandlers()
{
    handlers_.insert(QStringLiteral("ActSumtoBill"), [this](QAction *) { ActSumtoBillExecute(); });
    handlers_.insert(QStringLiteral("ActAutoSu"), [this](QAction *) { ActAutoSuExecute(); });
    handlers_.insert(QStringLiteral("ActAutoReSetting"), [this](QAction *) { ActAutoReSettingExecute(); });
}

void TFBILL::ColumnUpdateCall(vk::DataGrid *grid, const QString &field)
{
    vk::DataSet *ds = grid ? grid->dataSet() : nullptr;
    const int column = ds ? grid->columns().indexOfField(field) : -1;
    vk::Field *f = column >= 0 ? ds->findField(field) : nullptr;
    if (!f)
        return;
    QString text = f->asString();
    vk::Variant value = f->value();
    bool useText = true, handled = true;
    CallColumnUpdate(*grid, column, text, value, useText, handled);
}

void TFBILL::ActSumtoBillExecute()
{
    // When TryBeginBusy reports true the method returns before any Frame exists, so EndBusy is
    // never called for a mark this run did not take.
    if (TryBeginBusy())
        return;
    // Whatever way the run ends: the watchdog stops, the panel goes when this run showed it, the
    // mark is released.
    struct Frame {
        TFBILL &bill;
        bool longUp = false;
        ~Frame()
        {
            bill.Timer1->stop();
            if (longUp)
                bill.EndLongUp();
            bill.FPostEditRefresh = false;
            bill.EndBusy();
        }
    };
    // The frame lives on the heap so it can be released at a chosen point: frame.reset() below
    // ends the busy mark, the watchdog and the panel before the footer pass runs.
    std::unique_ptr<Frame> frame(new Frame{*this});
    const vk::DataSet *cds = FindDataSet(QStringLiteral("CDS"));
    // A running watchdog timer, or a missing or inactive CDS, ends the run here; the frame still
    // stops the timer and releases the mark.
    if (Timer1->isActive() || !cds || !cds->active())
        return;

    // defs walks CDS's data under its own filter: only FTableName rows for field VKI whose
    // DBLookupComboboxEhUpdateData script is not empty.
    vk::DataSet defs;
    defs.setData(cds->data());
    defs.setFilter(QStringLiteral("FTableType='FTableName' and FFiled='VKI' and DBLookupComboboxEhUpdateData<>''"));
    defs.setFiltered(true);
    // One MergeRun is shared by every call in every script, collecting the footer grids and the
    // secondary stock name that are used after the loop.
    MergeRun run(*this);
    bool done = false;
    try {
        for (defs.first(); !defs.eof(); defs.next()) {
            // BeginLongUp is tried for each definition row; once it reports that this run showed
            // the panel, the flag stays set so the frame closes the panel exactly once.
            if (BeginLongUp())
                frame->longUp = true;
            const QString script =
                defs.fieldByName(QStringLiteral("DBLookupComboboxEhUpdateData")).asString().trimmed();
            // Each script line may hold several calls; only TMtoBill and SumtoBill are taken, run
            // in the order they appear, all with the same MergeRun.
            for (const QString &line : fieldscript::ScriptLines(script))
                for (const fieldscript::ScriptCall &call :
                     fieldscript::LineCalls(line, {QStringLiteral("TMtoBill"), QStringLiteral("SumtoBill")})) {
                    if (call.name == QLatin1String("TMtoBill"))
                        TMtoBill(call.params, run);
                    else
                        SumtoBill(call.params, run);
                }
        }
        // done becomes true only when every definition ran; any exception leaves it false, and the
        // footer pass below is skipped.
        done = true;
    } catch (const MergeDefinitionError &e) {
        // Definition errors are worded with the module id, refusals are shown as thrown, an
        // AbortError is silent, and anything else is shown as an error.
        vk::messageBox(BillBuildErrorText(ModuleIdText, e), vk::CaptionHint, vk::MsgButtons::Ok, vk::MsgIcon::Warning,
                       vk::ModalResult::None, true, this);
    } catch (const MergeRefusal &e) {
        vk::messageBox(QString::fromUtf8(e.what()), vk::CaptionHint, vk::MsgButtons::Ok, vk::MsgIcon::Warning,
                       vk::ModalResult::None, true, this);
    } catch (const vk::AbortError &) {
    } catch (const std::exception &e) {
        vk::messageBox(QString::fromUtf8(e.what()), vk::CaptionError, vk::MsgButtons::Ok, vk::MsgIcon::Error,
                       vk::ModalResult::None, true, this);
    }
    // The secondary stock shows what it held at the first merge.
    if (!run.stor2DataSet.isEmpty() && !FSavedStor2Data.isEmpty())
        if (vk::DataSet *stor2 = FindDataSet(run.stor2DataSet))
            stor2->setData(FSavedStor2Data);
    // Releasing the frame here ends the busy mark before the footer handlers run.
    frame.reset();
    if (!done)
        return;

    // The footer sums once more, each summed column through its column's handler.
    for (const QString &name : run.footerGrids) {
        vk::DataGrid *grid = DetailGrid(name);
        vk::DataSet *ds = grid ? grid->dataSet() : nullptr;
        if (!ds || !grid->footerVisible())
            continue;
        grid->viewport()->update();
        // The loop also stops as soon as the dataset is empty; each Sum column gets an edit before
        // its handler, and the grid posts once at the end.
        for (int c = 0; c < grid->columns().count() && !ds->isEmpty(); ++c) {
            if (grid->columns().at(c).footer != vk::FooterKind::Sum)
                continue;
            merge::Edit(*ds);
            ColumnUpdateCall(grid, grid->columns().at(c).fieldName);
        }
        merge::Post(*ds);
    }
}

void TFBILL::SumtoBill(const QString &params, MergeRun &run)
{
    using merge::Num;
    // A pending edit on Cds1_ is posted so header values typed by the user are stored before
    // Stor2HField is read from it below; edit mode is then restored.
    if (Cds1_.state() == vk::DataSetState::Edit || Cds1_.state() == vk::DataSetState::Insert) {
        Cds1_.post();
        Cds1_.edit();
    }
    const SumParams p(params);

    // The definition, checked whole before any line changes.
    vk::DataGrid &sumGrid = run.Grid(QStringLiteral("SumBill"), p.sumBill);
    vk::DataGrid &fromGrid = run.Grid(QStringLiteral("FromBill"), p.fromBill);
    vk::DataSet &sum = *sumGrid.dataSet();
    vk::DataSet &from = *fromGrid.dataSet();
    // Merging a grid into itself would walk and change the same cursor, so this is refused.
    if (&sum == &from)
        throw MergeDefinitionError(QStringLiteral(u"SumBill 与 FromBill 是同一表格"));
    // SameCount throws when a pair of lists differs in length; key fields are matched by position,
    // so the first SumBillKeyS field pairs with the first FromBillKeyS field.
    MergeRun::SameCount(QStringLiteral("SumBillKeyS/FromBillKeyS"), p.sumKeys, p.fromKeys);
    if (p.sumKeys.isEmpty())
        throw MergeDefinitionError(QStringLiteral(u"SumBillKeyS 为空"));
    MergeRun::SameCount(QStringLiteral("FBillNoSum/FBillNoFrom"), p.noSum, p.noFrom);
    // Extra quantities are checked and used only when both lists are given.
    if (p.others())
        MergeRun::SameCount(QStringLiteral("OtherSumQtys/OtherFromQtys"), p.otherSum, p.otherFrom);
    std::vector<vk::Field *> sumKeys, fromKeys, otherSum, otherFrom;
    for (const QString &k : p.sumKeys)
        sumKeys.push_back(&MergeRun::Need(sum, QStringLiteral("SumBillKeyS"), k));
    for (const QString &k : p.fromKeys)
        fromKeys.push_back(&MergeRun::Need(from, QStringLiteral("FromBillKeyS"), k));
    vk::Field &sumQty = MergeRun::Need(sum, QStringLiteral("SumBillQty"), p.sumQty);
    vk::Field &fromQty = MergeRun::Need(from, QStringLiteral("FromBillQty"), p.fromQty);
    if (p.others()) {
        for (const QString &k : p.otherSum)
            otherSum.push_back(&MergeRun::Need(sum, QStringLiteral("OtherSumQtys"), k));
        for (const QString &k : p.otherFrom)
            otherFrom.push_back(&MergeRun::Need(from, QStringLiteral("OtherFromQtys"), k));
    }
    // Without a stock these two fields are optional and may be null; with a primary or secondary
    // stock they become required (ToQTY below, ToKQTY further down).
    vk::Field *toQty = p.toQty.isEmpty() ? nullptr : sum.findField(p.toQty);
    vk::Field *toKQty = p.toKQty.isEmpty() ? nullptr : sum.findField(p.toKQty);

    // The stock rows: a copy linked as a detail of the summary lines, filtered and ordered as configured.
    WorkingCopy stockCopy, stock2Copy;
    vk::DataSet *stock = nullptr, *stock2 = nullptr;
    vk::Field *toStor = nullptr, *setStor = nullptr, *storQty = nullptr;
    if (!p.storDataSet.isEmpty()) {
        const vk::DataSet &source = run.DataSet(QStringLiteral("StorDataSet"), p.storDataSet);
        toQty = &MergeRun::Need(sum, QStringLiteral("ToQTY"), p.toQty);
        toStor = &MergeRun::Need(sum, QStringLiteral("ToStor"), p.toStor);
        stock = &stockCopy.ds;
        stock->name = p.storDataSet;
        stock->setData(source.data());
        setStor = &MergeRun::Need(*stock, QStringLiteral("SetStor"), p.setStor);
        storQty = &MergeRun::Need(*stock, QStringLiteral("StorQty"), p.storQty);
        // Errors from an invalid filter, index or master field list are reported as definition
        // errors naming those three parameters.
        try {
            stock->setFilter(p.storFilter);
            // Blank filter text leaves the copy unfiltered rather than applying an empty filter.
            stock->setFiltered(!p.storFilter.trimmed().isEmpty());
            stock->setIndexFieldNames(p.storIndex);
            stock->setMasterFields(p.storMaster);
            stock->setMasterSource(&sum);
        } catch (const std::exception &e) {
            throw MergeDefinitionError(QStringLiteral("StorFilter/StorIndex/StorMaster: ") +
                                       QString::fromUtf8(e.what()));
        }
    }
    vk::Field *stor2Qty = nullptr, *stor2H = nullptr, *stor2L = nullptr;
    if (!p.stor2DataSet.isEmpty()) {
        const vk::DataSet &source = run.DataSet(QStringLiteral("Stor2DataSet"), p.stor2DataSet);
        toKQty = &MergeRun::Need(sum, QStringLiteral("ToKQTY"), p.toKQty);
        stor2H = &MergeRun::Need(Cds1_, QStringLiteral("Stor2HField"), p.stor2HField);
        stor2L = &MergeRun::Need(sum, QStringLiteral("Stor2LField"), p.stor2LField);
        stock2 = &stock2Copy.ds;
        stock2->name = p.stor2DataSet;
        stock2->setData(source.data());
        stor2Qty = &MergeRun::Need(*stock2, QStringLiteral("Stor2Qty"), p.stor2Qty);
        // Exactly two key fields are needed; at locate time they are matched to the header's
        // Stor2HField value and the summary line's Stor2LField value, in that order.
        const QStringList keys = p.stor2Keys.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        if (keys.size() != 2)
            throw MergeDefinitionError(QStringLiteral(u"Stor2KeyFields 须为两个字段"));
        for (const QString &k : keys)
            MergeRun::Need(*stock2, QStringLiteral("Stor2KeyFields"), k);
        // The secondary stock's data is saved only while FSavedStor2Data is empty, so later merges
        // keep the state from the first one; ActSumtoBillExecute restores it after the run.
        if (FSavedStor2Data.isEmpty())
            FSavedStor2Data = stock2->data();
        run.stor2DataSet = p.stor2DataSet;
    }

    // A grid with a visible footer is recorded once by name for the footer pass after all merges.
    for (vk::DataGrid *g : {&sumGrid, &fromGrid})
        if (g->footerVisible() && !run.footerGrids.contains(g->objectName()))
            run.footerGrids << g->objectName();
    FActiveGrid = &sumGrid;

    // Reset: every summary line starts from nothing, so a second run gives the same lines.
    for (sum.first(); !sum.eof(); sum.next()) {
        run.Step(sum);
        sum.edit();
        for (vk::Field *f : {toQty, toKQty})
            if (f) {
                f->setValue(0);
                // RSumNotGo silences column handlers during the reset only; the merge steps below
                // still call them.
                if (!p.rSumNotGo)
                    run.Call(&sumGrid, f->fieldName());
            }
        sumQty.setValue(0);
        for (const QString &name : p.noSum)
            if (vk::Field *f = sum.findField(name))
                f->setValue(QStringLiteral("/"));
        if (!p.rSumNotGo)
            run.Call(&sumGrid, sumQty.fieldName());
        for (vk::Field *f : otherSum) {
            f->setValue(0);
            if (!p.rSumNotGo)
                run.Call(&sumGrid, f->fieldName());
        }
        merge::Post(sum);
    }

    // collected has one slot per FBillNoSum field, refilled from the matching FBillNoFrom field of
    // each source line.
    QStringList collected;
    for (int i = 0; i < p.noSum.size(); ++i)
        collected << QString();
    // The source's bill numbers into the current summary line, each once.
    auto mergeBillNos = [&] {
        for (int i = 0; i < p.noSum.size(); ++i) {
            vk::Field *f = sum.findField(p.noSum[i]);
            if (!f)
                continue;
            const QString t = f->asString();
            const QString &v = collected[i];
            // Text that already contains v is left alone; an empty v is always contained, so it
            // changes nothing. "/" or empty text is replaced, otherwise v is appended after a
            // slash: "A1" then "B2" gives "A1/B2".
            if (t.contains(v))
                continue;
            f->setValue(t.isEmpty() || t == QLatin1String("/") ? v : t + QLatin1Char('/') + v);
        }
    };
    // insert places the new line at the cursor, used while splitting over stock rows; append adds
    // it at the end. The new line takes the source's MINDATE values and key values, and each key
    // column's handler runs.
    auto newLine = [&](bool insert) {
        insert ? sum.insert() : sum.append();
        for (const QString &name : p.minDate)
            if (vk::Field *f = sum.findField(name); f && from.findField(name))
                f->setValue(from.fieldByName(name).value());
        for (size_t k = 0; k < sumKeys.size(); ++k) {
            sumKeys[k]->setValue(fromKeys[k]->value());
            run.Call(&sumGrid, sumKeys[k]->fieldName());
        }
    };
    // A new line starts at 0 like a reset one, the secondary stock's quantity too, so that a
    // second run shows the same lines.
    auto zeroWhereEmpty = [&] {
        for (vk::Field *f : {toQty, toKQty})
            if (f && f->isNull())
                f->setValue(0);
        if (sumQty.isNull())
            sumQty.setValue(0);
    };
    // The stock copy shows the rows of the current summary line again, on the row it was on.
    auto follow = [&](vk::Bookmark at) {
        // Setting the master fields again reapplies the detail range for the summary line the
        // cursor is now on.
        stock->setMasterFields(stock->masterFields());
        if (at.isValid() && stock->bookmarkValid(at))
            stock->gotoBookmark(at);
    };

    const QString locateKeys = p.sumKeys.join(QLatin1Char(';'));
    for (from.first(); !from.eof(); from.next()) {
        run.Step(from);
        // A bill-number field missing from the source leaves that slot with the previous line's
        // value.
        for (int i = 0; i < p.noFrom.size(); ++i)
            if (const vk::Field *f = from.findField(p.noFrom[i]))
                collected[i] = f->asString();
        double q = Num(fromQty);
        vk::VariantList keys;
        for (const vk::Field *f : fromKeys)
            keys << f->value();
        // A single key is passed as a plain value and several keys as an array, the two forms
        // locate takes.
        const vk::Variant keyValues = keys.size() == 1 ? keys.first() : vk::Variant::array(keys);

        // When a line is found the cursor stays on it and the quantities are added there;
        // otherwise a fresh line is appended and zeroed.
        if (!sum.locate(locateKeys, keyValues)) {
            newLine(false);
            zeroWhereEmpty();
            mergeBillNos();
        }
        for (const QString &name : p.minDate) {
            vk::Field *f = sum.findField(name);
            const vk::Field *s = from.findField(name);
            if (!f || !s || s->isNull())
                continue;
            // The earlier value wins and a null source is skipped: if the summary holds 5 and the
            // source 3, the compare gives > 0 and 3 is kept.
            if (f->isNull() || vk::Variant::compare(f->value(), s->value()) > 0) {
                merge::Edit(sum);
                f->setValue(s->value());
                merge::Post(sum);
            }
        }

        // The secondary stock first.
        if (stock2 && stock2->locate(p.stor2Keys, vk::Variant::array({stor2H->value(), stor2L->value()}))) {
            // The secondary stock covers first: with s = 4 and q = 10, take = 4, ToKQTY falls by
            // 4, the summed quantity rises by 4, the stock row is left at 0 and 6 goes on to the
            // stock rows.
            double s = Num(*stor2Qty);
            if (s > 0) {
                merge::Edit(sum);
                const double take = std::min(s, q);
                toKQty->setValue(Num(*toKQty) - take);
                sumQty.setValue(Num(sumQty) + take);
                s -= take;
                q -= take;
                stock2->edit();
                stor2Qty->setValue(s);
                stock2->post();
            }
        }

        if (stock && q > 0) {
            follow({});
            // The row whose SetStor equals the line's ToStor is where the spread starts; if no
            // such row exists nothing moves here and the source quantity is cut below.
            if (stock->locate(p.setStor, toStor->value())) {
                vk::Bookmark at = stock->bookmark();
                bool rows = true;
                // Each pass empties one stock row; the bound holds however the filter treats empty rows.
                for (int passes = static_cast<int>(stock->allRows().size()); rows && q > Num(*storQty); --passes) {
                    if (passes <= 0) {
                        rows = false;
                        break;
                    }
                    const double have = Num(*storQty);
                    merge::Edit(sum);
                    toQty->setValue(Num(*toQty) + have);
                    q -= have;
                    sumQty.setValue(Num(sumQty) + have);
                    mergeBillNos();
                    sum.post();
                    follow(at);
                    // The position is kept in case the emptied row drops out of the filtered copy
                    // and its bookmark goes.
                    const int position = stock->recNo();
                    stock->edit();
                    storQty->setValue(0);
                    stock->post();
                    // On to the next stock row: the filter dropped the empty one, or it is passed over.
                    if (stock->bookmarkValid(at)) {
                        stock->gotoBookmark(at);
                        stock->next();
                        rows = !stock->eof();
                    } else {
                        rows = !stock->isEmpty();
                        if (rows)
                            stock->setRecNo(std::min(position, stock->recordCount()));
                    }
                    at = rows ? stock->bookmark() : vk::Bookmark{};
                    if (q > 0 && rows) {
                        // The next row's SetStor value becomes the new line's ToStor, so each
                        // summary line records the stock row it draws from.
                        const vk::Variant next = setStor->value();
                        // The new line carries the same keys. follow(at) then shows that line's
                        // stock rows again and returns to the row the loop continues on.
                        newLine(true);
                        toStor->setValue(next);
                        zeroWhereEmpty();
                        mergeBillNos();
                        follow(at);
                    }
                }
                if (q > 0 && !rows) {
                    // No stock row covers the rest: the source line keeps what was merged.
                    merge::Edit(from);
                    // With a source quantity of 10 and 3 not covered, the source keeps 7 and its
                    // handler runs; if nothing was covered it drops to 0 without a handler call.
                    if (Num(fromQty) - q > 0) {
                        fromQty.setValue(Num(fromQty) - q);
                        run.Call(&fromGrid, fromQty.fieldName());
                    } else {
                        fromQty.setValue(0);
                    }
                    from.post();
                    q = 0;
                }
                // The remainder fits in the current row, which is reduced by it; the new or
                // current line records the same amount.
                if (q > 0) {
                    merge::Edit(sum);
                    toQty->setValue(Num(*toQty) + q);
                    sumQty.setValue(Num(sumQty) + q);
                    mergeBillNos();
                    sum.post();
                    follow(at);
                    stock->edit();
                    storQty->setValue(Num(*storQty) - q);
                    stock->post();
                    q = 0;
                }
            }
        } else {
            // With no stock, or nothing left after the secondary stock, only the bill numbers are
            // merged; the quantity is added further down.
            merge::Edit(sum);
            mergeBillNos();
        }
        if (stock) {
            // With a stock, the source loses whatever was not covered (with no matching row it
            // keeps only the secondary stock's take). q is cleared because the stock steps already
            // added what they covered to the summed quantity.
            merge::Edit(from);
            fromQty.setValue(Num(fromQty) - q);
            run.Call(&fromGrid, fromQty.fieldName());
            q = 0;
            merge::Post(from);
        }
        merge::Edit(sum);
        // Without a stock, the whole remaining source quantity is added here.
        sumQty.setValue(Num(sumQty) + q);
        run.Call(&sumGrid, sumQty.fieldName());
        // Extra quantities are added from each source line in full, whatever the stock did.
        for (size_t i = 0; i < otherSum.size(); ++i) {
            otherSum[i]->setValue(Num(*otherFrom[i]) + Num(*otherSum[i]));
            run.Call(&sumGrid, otherSum[i]->fieldName());
        }
        merge::Post(sum);
    }

    if (!p.deleteZero)
        return;
    // Lines left at zero go, without the handlers of a user's delete.
    auto deleteZero = [&](vk::DataSet &ds, const vk::Field &qty) {
        merge::DeleteEventsOff off(ds);
        // The position advances only past kept rows; after a delete the next row takes the same
        // position, and recordCount is read again on each pass.
        for (int position = 1; position <= ds.recordCount();) {
            ds.setRecNo(position);
            run.Step(ds);
            if (Num(qty) != 0)
                ++position;
            else
                ds.deleteRecord();
        }
        // Entries are renumbered only when the dataset has an FEntryID field.
        if (ds.findField(QStringLiteral("FEntryID")))
            RenumberEntries(ds);
    };
    deleteZero(sum, sumQty);
    deleteZero(from, fromQty);
}
