// "转入": the requirement run of the MRP window. Prepares what the
// calculation reads (rounding digits, production parameters, the stock rows
// of the header's stock mode) and runs it with the requirement tree held still
// and the result grid detached, so that a large bill of material is not redrawn
// row by row.
#include "mrp/MrpCalc.h"
#include "mrp/UMrp.h"

#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "dataset/Field.h"
#include "engine/MetadataLookups.h"
#include "common/Captions.h"
#include "forms/MessageBox.h"
#include "grid/DataGrid.h"
#include "grid/GridColumns.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>

namespace {

const char ParamsSql[] =
    "SELECT T.VKI, PRODCDCSEntry.MINQTY, PRODCDCSEntry.MAXQTY, PRODCDCSEntry.MUQTY FROM (SELECT VKI, (SELECT TOP (1) "
    "VKI FROM PRODCDCS WHERE (PRODUCT.CLAS LIKE CLAS + '%') ORDER BY CLAS DESC) AS CDCSVKI FROM PRODUCT) AS T INNER "
    "JOIN PRODCDCSEntry ON T.CDCSVKI = PRODCDCSEntry.MASVKI";

void PostIfActiveEditing(vk::DataSet &d)
{
    if (d.active() && (d.state() == vk::DataSetState::Edit || d.state() == vk::DataSetState::Insert))
        d.post();
}

} // namespace

void TFMRP::ActExpotExecute()
{
    const QPointer<TFMRP> alive(this);
    // The run's writes are no user changes; the window may be gone when it ends.
    struct Quiet {
        QPointer<TFMRP> w;
        ~Quiet()
        {
            if (w)
                --w->quietFields_;
        }
    } quiet{alive};
    ++quietFields_;
    const bool panel = ShowWorking();
    struct Hide {
        QPointer<TFMRP> w;
        bool on;
        ~Hide()
        {
            if (w && on)
                w->HideWorking();
        }
    } hide{alive, panel};
    vk::DataSet &tree = *DetailDataSet(QStringLiteral("Cdss"));
    vk::DataSet &results = *DetailDataSet(QStringLiteral("Cdss3"));
    MrpCalcInput in;
    in.Tree = &tree;
    in.Header = &Cds1();
    in.Results = &results;
    in.ActiveRows = &FActiveRows;
    in.ExtraBase = &extraBase_;
    // The stock column: its lookup names the stock rows' key.
    vk::DataSet *stock = FindDataSet(QStringLiteral("TC1718"));
    for (const vk::GridColumn &c : FCdss->columns().all()) {
        if (c.lookup.list && c.lookup.resultField == QLatin1String("KQTY")) {
            in.StockRowField = c.fieldName;
            in.StockKeyField = c.lookup.keyField;
            stock = c.lookup.list;
        } else if (c.lookup.list && c.fieldName == QLatin1String("SUBVKI")) {
            in.Items = c.lookup.list;
            in.ItemKeyField = c.lookup.keyField;
        }
        if (c.fieldName == QLatin1String("QTY"))
            in.Digits = MrpQtyDigits(c.displayFormat);
    }
    for (vk::DataSet *d : {&tree, DetailDataSet(QStringLiteral("Cdss2")), &results})
        PostIfActiveEditing(*d);
    results.setFiltered(false);
    vk::DataSet params;
    if (results.findField(QStringLiteral("ORDQTY"))) {
        try {
            const vk::Variant rows = Proxy().OpenDataDB(COMPANIES, QString::fromLatin1(ParamsSql));
            if (rows.isBytes()) {
                params.setData(rows.toBytes());
                in.Params = &params;
            }
        } catch (const std::exception &) {
            // Without parameters the run adds no extras.
        }
    }
    if (!alive)
        return;
    // The stock rows of the header's mode; each run starts from them.
    const vk::Field *modeField = Cds1().findField(QStringLiteral("KStorMode"));
    in.StockMode = stock && modeField ? modeField->asInteger() : 0;
    if (stock) {
        if (in.StockMode == 1) {
            const QByteArray rows = RunQueryBill(QStringLiteral("QueryBill:Zelvo0501K,SetFileds:VKI,"), Cds1());
            if (!rows.isEmpty())
                stock->setData(rows);
        } else if (in.StockMode == 2) {
            const QString table = GetModuleTableNameByFID(Proxy(), 1718, QStringLiteral("FTableName"));
            stock->setData(Proxy()
                               .OpenDataDB(COMPANIES, QStringLiteral("select FMaterialID,0 KQTY,FQTY from ") + table)
                               .toBytes());
        } else if (!FStockData.isEmpty()) {
            stock->setData(FStockData);
        }
        in.Stock = stock;
    }
    if (!alive)
        return;
    QElapsedTimer paint;
    paint.start();
    in.Progress = [&](int stage, int row, int count) {
        if (paint.elapsed() < 50 && row != count)
            return;
        paint.restart();
        QLabel *label = stage == 1 ? Label1 : Label2;
        label->setText(QStringLiteral(u"正在操作第") + QString::number(row) + QStringLiteral(u"行共") +
                       QString::number(count) + QStringLiteral(u"行"));
        label->show();
        label->repaint();
    };
    // The tree holds still while the run changes its rows: it hears once, when the run is over,
    // and only when a row changed (a rerun that changes nothing leaves it as it is laid out). The
    // result grid follows again, as after any reload, when the run is over.
    struct Still {
        QPointer<TFMRP> w;
        vk::DataSet &tree, &results;
        Still(TFMRP *window, vk::DataSet &t, vk::DataSet &r)
            : w(window)
            , tree(t)
            , results(r)
        {
            tree.disableControls();
            w->FCdss3->setDataSet(nullptr);
        }
        ~Still()
        {
            if (!w)
                return;
            tree.enableControls();
            w->FCdss3->setDataSet(&results);
        }
    };
    try {
        const Still still(this, tree, results);
        RunMrpCalculation(in);
    } catch (const MrpCycleError &e) {
        if (alive)
            vk::messageBox(QStringLiteral(u"物料清单循环引用，不能计算: ") + e.Item(), vk::CaptionHint,
                           vk::MsgButtons::Ok, vk::MsgIcon::Warning, vk::ModalResult::None, true, this);
        return;
    }
    if (alive)
        RunResultQtyHandler(results);
}

// The result grid's QTY column handler over the run's totals, once: its statements total the
// column and fill every row ("SumList(", "UpdateAll:"), so one run over the last total leaves what
// a run after every changed total would, without going over the whole list again each time.
void TFMRP::RunResultQtyHandler(vk::DataSet &results)
{
    const int column = FCdss3->columns().indexOfField(QStringLiteral("QTY"));
    vk::Field *qty = results.findField(QStringLiteral("QTY"));
    if (column < 0 || !qty || !results.active() || results.isEmpty() || FCdss3->dataSet() != &results)
        return;
    const vk::UpdateDataHook hook = FCdss3->columns().at(column).onUpdateData;
    if (!hook)
        return;
    const QPointer<TFMRP> alive(this);
    results.edit();
    vk::UpdateData data{qty->asString(), qty->value(), false, false};
    hook(data);
    if (!alive)
        return;
    if (results.state() == vk::DataSetState::Edit || results.state() == vk::DataSetState::Insert)
        results.post();
}
