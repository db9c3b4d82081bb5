// Source picks and bar-code pulls of the bill window: the window answers what
// the picks of client/rules ask of it.
#include "bills/UBill.h"

#include "rules/BarCodePull.h"
#include "rules/SourcePick.h"
#include "rules/SourcePickHost.h"

#include "common/Captions.h"
#include "connection/UnitServer.h"
#include "forms/MessageBox.h"
#include "forms/PaintHold.h"
#include "dataset/Field.h"
#include "grid/DataGrid.h"
#include "grid/GridColumns.h"

#include <QPointer>

#include <algorithm>
#include <vector>

namespace {
class BillPickHost : public SourcePickHost {
public:
    explicit BillPickHost(TFBILL &bill)
        : bill_(bill)
    {}
    ~BillPickHost() override
    {
        for (const QMetaObject::Connection &c : watches_)
            QObject::disconnect(c);
    }
    BillPickHost(const BillPickHost &) = delete;
    BillPickHost &operator=(const BillPickHost &) = delete;

    QWidget *Window() override { return &bill_; }
    IKQW *Server() override { return bill_.Proxy ? bill_.Proxy : ServerProxy; }
    vk::DataSet *DefinitionRow() override { return bill_.FindDataSet(QStringLiteral("CDS")); }
    vk::DataSet *GridDataSet(const QString &gridName) override
    {
        vk::DataGrid *grid = bill_.DetailGrid(gridName);
        if (!grid)
            grid = bill_.findChild<vk::DataGrid *>(gridName);
        return grid ? grid->dataSet() : nullptr;
    }
    vk::DataSet *FindDataSet(const QString &name) override { return bill_.FindDataSet(name); }
    void SetBulkFill(bool on) override
    {
        bill_.FBulkFill = on;
        bulk_ = on;
        if (on)
            bill_.BeginFillBatch(true); // the copy posts each line once, whole
        else
            bill_.EndFillBatch();
    }
    void LockData() override { bill_.Lock(); }
    void UnlockData() override { bill_.UnLock(); }
    bool BeginLongUp() override { return bill_.BeginLongUp(); }
    void EndLongUp() override { bill_.EndLongUp(); }
    void LongUpStep(int row, int count) override { bill_.LongUpStep(row, count); }

    void DetachGrid(vk::DataSet &target) override
    {
        if (vk::DataGrid *grid = GridOf(target))
            grid->setDataSet(nullptr);
    }
    void AttachGrid(vk::DataSet &target) override
    {
        // The lines' views follow before the grid comes back, so that it lays the rows out once;
        // the held totals are still written after, through its footers.
        const bool released = bulk_ && bill_.ReleaseFillLines();
        if (vk::DataGrid *grid = bill_.DetailGrid(QLatin1Char('F') + target.name)) {
            grid->setDataSet(&target);
            // The grid takes the current line as the release would have told it.
            if (released) {
                target.disableControls();
                target.enableControls();
            }
        }
    }
    bool ColumnUpdates(vk::DataSet &target, const QString &field, vk::DataSet **keyList) override
    {
        int column = -1;
        vk::DataGrid *grid = ColumnOf(target, field, column);
        if (!grid || bill_.DetailHandlers(*grid, field).isEmpty())
            return false;
        *keyList = grid->columns().at(column).lookup.list;
        return true;
    }
    void RunColumnUpdate(vk::DataSet &target, const QString &field, const QString &text,
                         const vk::Variant &value) override
    {
        int column = -1;
        if (vk::DataGrid *grid = ColumnOf(target, field, column)) {
            QString t = text;
            vk::Variant v = value;
            bool useText = true, handled = true;
            bill_.CallColumnUpdate(*grid, column, t, v, useText, handled);
        }
    }
    std::function<void(const QStringList &)> RefusedLocksHandler(vk::DataSet &target) override
    {
        const QPointer<TFBILL> bill(&bill_);
        const QString name = target.name;
        return [bill, name](const QStringList &keys) {
            if (!bill)
                return;
            vk::DataSet *ds = bill->FindDataSet(name);
            int dropped = 0;
            if (ds && ds->active() && ds->findField(QStringLiteral("VKI"))) {
                const auto lock = bill->DataLock();
                for (const QString &key : keys) {
                    try {
                        if (ds->locate(QStringLiteral("VKI"), vk::Variant(key))) {
                            ds->deleteRecord();
                            ++dropped;
                        }
                    } catch (const std::exception &) {
                        // A line the user holds in an edit that will not post stays; the next save tells.
                    }
                    if (!bill)
                        return;
                }
            }
            if (bill)
                TellRowsHeld(bill, dropped);
        };
    }

private:
    vk::DataGrid *GridOf(vk::DataSet &target)
    {
        vk::DataGrid *grid = bill_.DetailGridFor(target);
        return grid && grid->dataSet() == &target ? grid : nullptr;
    }
    vk::DataGrid *ColumnOf(vk::DataSet &target, const QString &field, int &column)
    {
        // Asked for the same few columns on every line of a pick: kept until the target's name,
        // its grid's data set or the grid's columns change.
        for (const KeptColumn &k : kept_)
            if (k.target == &target && k.field == field && k.name == target.name) {
                if (k.grid && k.grid->dataSet() == &target) {
                    column = k.column;
                    return k.grid;
                }
                break;
            }
        vk::DataGrid *grid = GridOf(target);
        column = grid ? grid->columns().indexOfField(field) : -1;
        if (column < 0)
            return nullptr;
        Keep({&target, field, target.name, grid, column});
        return grid;
    }

    struct KeptColumn {
        const vk::DataSet *target;
        QString field, name;
        QPointer<vk::DataGrid> grid;
        int column;
    };
    void Keep(KeptColumn kept)
    {
        std::erase_if(kept_, [&](const KeptColumn &k) { return k.target == kept.target && k.field == kept.field; });
        vk::GridColumns *columns = &kept.grid->columns();
        // A columns object gone is no longer among the watched: one made anew where it stood is.
        if (std::find(watched_.begin(), watched_.end(), columns) == watched_.end()) {
            watched_.push_back(columns);
            const auto forget = [this] { kept_.clear(); };
            watches_.push_back(QObject::connect(columns, &vk::GridColumns::layoutChanged, forget));
            watches_.push_back(QObject::connect(columns, &vk::GridColumns::columnChanged, forget));
        }
        kept_.push_back(std::move(kept));
    }

    TFBILL &bill_;
    bool bulk_ = false;
    std::vector<KeptColumn> kept_;
    std::vector<QPointer<vk::GridColumns>> watched_;
    std::vector<QMetaObject::Connection> watches_;
};

// A copy that failed: a refusal the dataset already reported ends it quietly.
void CopyFailed(QWidget *window, const std::exception &e)
{
    if (dynamic_cast<const vk::AbortError *>(&e))
        return;
    vk::messageBox(QString::fromUtf8(e.what()), vk::CaptionHint, vk::MsgButtons::Ok, vk::MsgIcon::Warning,
                   vk::ModalResult::None, true, window);
}

SourcePickArgs ArgsOf(const QString &SourceKind, const QString &CopyRules, const QString &FilterRules,
                      vk::DataSet &Master, vk::DataSet &Target, const QString &MasterKey, const QString &Function)
{
    SourcePickArgs args;
    args.sourceKind = SourceKind;
    args.copyRules = CopyRules;
    args.filterRules = FilterRules;
    args.master = &Master;
    args.target = &Target;
    args.masterKey = MasterKey;
    args.function = Function;
    return args;
}
} // namespace

void TFBILL::PickSourceRows(const QString &SourceKind, const QString &CopyRules, const QString &FilterRules,
                            vk::DataSet &Master, vk::DataSet &Target, const QString &MasterKey, const QString &Function)
{
    BillPickHost host(*this);
    const QPointer<TFBILL> alive(this);
    // The picked rows show once, copied (the picker itself paints while it runs).
    const vk::PaintHold paintOnce(*this);
    try {
        ::PickSourceRows(host, ArgsOf(SourceKind, CopyRules, FilterRules, Master, Target, MasterKey, Function));
    } catch (const std::exception &e) {
        // The rows copied so far stay; the user hears why the rest did not come.
        if (alive)
            CopyFailed(this, e);
    }
}

void TFBILL::PullSourceByBarCode(const QString &SourceKind, const QString &CopyRules, const QString &FilterRules,
                                 vk::DataSet &Master, vk::DataSet &Target, const QString &BarCode,
                                 const QString &MasterKey, const QString &Function)
{
    BillPickHost host(*this);
    const QPointer<TFBILL> alive(this);
    try {
        ::PullSourceByBarCode(host, ArgsOf(SourceKind, CopyRules, FilterRules, Master, Target, MasterKey, Function),
                              BarCode);
    } catch (const std::exception &e) {
        if (alive)
            CopyFailed(this, e);
    }
}
