// The bill window's grid import and export actions: "导入" (Excel), "文本导入"
// (text), "导入修改" (Excel changes to existing lines) and "导出模版" (the
// active grid as an Excel template). Options come from the hints that the
// builder fills from the header key script.
#include "bills/UBill.h"

#include "connection/Delay.h"
#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "engine/GridExchange.h"
#include "engine/MetadataLookups.h"
#include "forms/MessageBox.h"
#include "grid/DataGrid.h"
#include "dataset/DataSet.h"

#include <QAction>
#include <QPointer>

namespace {

// Shows the working panel around a service call; hides it only when it showed it, also after an exception.
class LongUp {
public:
    explicit LongUp(TFBILL &bill)
        : bill_(&bill)
        , shown_(bill.BeginLongUp())
    {}
    ~LongUp()
    {
        if (shown_ && bill_)
            bill_->EndLongUp();
    }
    LongUp(const LongUp &) = delete;
    LongUp &operator=(const LongUp &) = delete;

private:
    QPointer<TFBILL> bill_;
    bool shown_;
};

} // namespace

void TFBILL::BindImportHandlers()
{
    handlers_.insert(QStringLiteral("ActInput"), [this](QAction *) { ActInputExecute(); });
    handlers_.insert(QStringLiteral("ActKMInput"), [this](QAction *) { ActKMInputExecute(); });
    handlers_.insert(QStringLiteral("ActInputEdit"), [this](QAction *) { ActInputEditExecute(); });
    handlers_.insert(QStringLiteral("ActOutput"), [this](QAction *) { ActOutputExecute(); });
}

bool TFBILL::MayImport(const QStringList &rights)
{
    TKQW *proxy = Proxy ? Proxy : ServerProxy;
    if (!proxy)
        return false;
    const QPointer<TFBILL> alive(this);
    // A missing right ends the action without a word.
    for (const QString &right : rights) {
        vk::Variant msgs;
        const bool may = proxy->CheckRight(VkUser, ModuleIdText, right, msgs);
        if (!alive)
            return false;
        if (may)
            return true;
    }
    return false;
}

namespace {

// Imported lines are added after the bill's own: a line appended while the cursor stands on an
// earlier line takes the number after that line, which the next line already has.
void ToLastLine(vk::DataSet &rows)
{
    if (rows.state() == vk::DataSetState::Browse && !rows.isEmpty())
        rows.last();
}

} // namespace

// Runs an import after the busy guard and the right; the busy mark ends once the right is granted.
bool TFBILL::BeginImport(const QString &right)
{
    const QPointer<TFBILL> alive(this);
    Delay(20);
    if (!alive || TryBeginBusy())
        return false;
    const bool may = MayImport({right});
    if (!alive)
        return false;
    EndBusy();
    return may && FActiveGrid && FActiveGrid->dataSet();
}

void TFBILL::ActInputExecute()
{
    if (!BeginImport(QStringLiteral(u"导入")))
        return;
    vk::DataGrid &grid = *FActiveGrid;
    vk::DataSet &rows = *grid.dataSet();
    // A detail of a detail whose master line is not there yet: both come from the workbook.
    vk::DataSet *master = rows.masterSource();
    const bool withMaster = master && master != &Cds1_ && master->isEmpty();
    // A replacing import clears the lines once the workbook is chosen and read: a cancelled
    // dialog or an unreadable file leaves them.
    const QPointer<TFBILL> alive(this);
    vk::BeforeRows clearFirst;
    if (Action(QStringLiteral("ActInput"))->toolTip().contains(QStringLiteral("OnInputDel(")))
        clearFirst = [this, alive, &rows] {
            // Each line goes through the grid's delete rules; a line they keep stops the import.
            try {
                if (rows.state() == vk::DataSetState::Edit || rows.state() == vk::DataSetState::Insert)
                    rows.cancel();
                while (alive && !rows.isEmpty()) {
                    rows.first();
                    rows.deleteRecord();
                }
            } catch (const vk::AbortError &) {
                return false;
            } catch (const std::exception &e) {
                if (alive)
                    vk::showException(e, this);
                return false;
            }
            return alive.data() != nullptr;
        };
    vk::DataGrid *masterGrid = withMaster ? DetailGrid(QLatin1Char('F') + master->name) : nullptr;
    ToLastLine(rows);
    const LongUp panel(*this);
    if (masterGrid) {
        vk::importBillFromExcel(*masterGrid, grid, clearFirst);
    } else {
        // The lines' new keys come from the server while the workbook is read, in one call: a
        // second one could outlast the read.
        vk::importGridFromExcel(
            grid, {},
            [this, alive, &rows] {
                if (alive)
                    FetchLineKeysAhead(rows);
                return false;
            },
            clearFirst);
    }
}

void TFBILL::ActKMInputExecute()
{
    if (!BeginImport(QStringLiteral(u"文本导入")))
        return;
    const QString hint = Action(QStringLiteral("ActKMInput"))->toolTip();
    ToLastLine(*FActiveGrid->dataSet());
    const LongUp panel(*this);
    if (hint.contains(QStringLiteral("InportFormAllTxt(")))
        vk::importTextByLayout(hint, *FActiveGrid);
    else
        vk::importTabText(*FActiveGrid);
}

void TFBILL::ActInputEditExecute()
{
    if (!BeginImport(QStringLiteral(u"导入修改")))
        return;
    QString params = Action(QStringLiteral("ActInputEdit"))->toolTip().mid(12);
    const qsizetype end = params.indexOf(QStringLiteral(");"));
    if (end >= 0)
        params.truncate(end);
    params += QLatin1Char(',');
    // Only the grid the command names takes the changes.
    if (FActiveGrid->objectName() != GetParamValue(params, QStringLiteral("GridName")))
        return;
    const LongUp panel(*this);
    vk::importGridEditFromExcel(
        GetParamValue(params, QStringLiteral("FindKey")),
        QLatin1Char('/') + GetParamValue(params, QStringLiteral("EditFileds")) + QLatin1Char('/'), *FActiveGrid);
}

void TFBILL::ActOutputExecute()
{
    const QPointer<TFBILL> alive(this);
    Delay(20);
    if (!alive || TryBeginBusy())
        return;
    const bool may = MayImport({QStringLiteral(u"导入"), QStringLiteral(u"导出"), QStringLiteral(u"导入修改")});
    if (!alive)
        return;
    if (!may || !FActiveGrid) {
        EndBusy();
        return;
    }
    {
        const LongUp panel(*this);
        vk::GridExportRequest request;
        request.kind = vk::GridExportKind::Quick;
        try {
            vk::exportGrid(*FActiveGrid, request);
        } catch (const std::exception &) {
            // The export has said what failed.
        }
    }
    if (alive)
        EndBusy();
}
