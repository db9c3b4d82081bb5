// The MRP run window ("VarnholtMRP"): the MRP record of one bill, its
// requirement rows as a bill-of-material tree (keys/pans), the result rows,
// and "转入", the requirement run. "保存" closes with OK; the opener (the bill
// window) sends the one save batch. The builder InitMRPForm fills it.
#pragma once

#include "engine/MrpForm.h"

#include "windowparts/ServerDateAsk.h"

#include "dataset/DataSet.h"
#include "forms/Form.h"
#include "grid/UpdateData.h"

#include <QHash>
#include <QStringList>

#include <map>
#include <memory>

class QAction;
class QLabel;
class QToolBar;
class MrpTreeView;
class TKQW;
namespace vk {
class DataGrid;
}

class TFMRP : public vk::Form, public MrpForm {
    Q_OBJECT
public:
    explicit TFMRP(TKQW &proxy, QWidget *parent = nullptr);
    ~TFMRP() override;

    // ---- MrpForm
    QWidget &Window() override { return *this; }
    QString Mode() const override { return BillMode; }
    int FFontRatio() const override { return FontRatio; }
    vk::DataSet &Cds1() override { return Cds1_; }
    vk::DataSet *DetailDataSet(const QString &name) override;
    vk::DataGrid *DetailGrid(const QString &name) override;
    vk::DataSet &GridSeting() override { return GridSeting_; }
    vk::DataSet &AddDataSet(const QString &name) override;
    vk::DataSet *FindDataSet(const QString &name) override;
    QGroupBox &P() override { return *P_; }
    bool SaveEnabled() const override;
    void SetModuleID(const QString &module) override { FModuleID = module; }
    void AddGridName(const QString &grid) override;
    void SetStockField(const QString &field) override { FStockField = field; }
    void BindFormulaColumn(vk::DataGrid &grid, int column) override;
    void BindDataSetHandlers() override;
    void SetGridIndex() override;

    TKQW &Proxy() const { return proxy_; }
    QString BillMode;
    int FontRatio = 100;
    QString FModuleID, FGridNames, FStockField;
    QByteArray FStockData; // the stock rows the opener prepared
    int FActiveRows = -1;
    QStringList FGuidPool;

    QAction *ActClose, *ActSave, *ActExpot;
    QToolBar *ToolBar1;
    // FCdss holds the requirement columns and rows; MT1 shows them as a tree.
    vk::DataGrid *FCdss, *FCdss3;
    MrpTreeView *MT1;
    QWidget *Panel4;
    QLabel *Label1, *Label2, *Label3, *Label4;

    // ---- frame (UMrp.cpp)
    bool ShowWorking();
    void HideWorking();
    // A stored query ("QueryBill:" number ",SetFileds:" a/b ",") over a dataset's current row.
    QByteArray RunQueryBill(const QString &params, vk::DataSet &source);
    void ActCloseExecute();
    // ---- the requirement run (UMrpRequirementRun.cpp)
    void ActExpotExecute();
    // The result grid's QTY column handler, run once over the run's totals.
    void RunResultQtyHandler(vk::DataSet &results);
    // ---- save (UMrpSave.cpp)
    void ActSaveExecute();
    // Stores the user's column layout under "MRPBill".
    void StoreGridSeting();
    // ---- defaults and formulas (UMrpDefaults.cpp)
    void CdssAfterInsert(vk::DataSet &ds);
    void JSAfterInsert(const QString &module, vk::DataSet &ds);
    // The server date (and time) for a date default; 0 when no answer came (told once).
    double ServerDateDefault(bool withTime) override;
    // ---- formulas and field changes (UMrpFormulas.cpp)
    void FAmountChange(vk::DataGrid &grid, int column, vk::UpdateData &data);
    void OnFieldChange(vk::Field &field);
    // The formula text of the first definition row of the field, under CDS's filter.
    QString DefinitionFormula(const QString &field);
    void Cds1PostError(vk::DataSet &ds, const vk::DataSetError &error, vk::DataAction &action);
    // The next GUID of the pool; 60 are fetched in one call when it is empty.
    QString NextGuid();

protected:
    void formShow() override;
    void done(int r) override;

private:
    TKQW &proxy_;
    vk::DataSet Cds1_, Cdss_, Cdss2_, Cdss3_, GridSeting_;
    std::map<QString, std::unique_ptr<vk::DataSet>> sets_;
    QGroupBox *P_;
    int savedResultHeight_ = 0;
    bool postErrorShown_ = false;
    bool layoutStored_ = false;
    int formulaDepth_ = 0;
    int quietFields_ = 0;              // field changes made by the window itself run no handler
    QHash<quint32, double> extraBase_; // the requirement rows' extras before the first run
    ServerDateAsk serverDates_;        // told once per window when no date comes

    // Holds field changes quiet while the window writes fields itself.
    class QuietFields {
    public:
        explicit QuietFields(int &count)
            : count_(count)
        {
            ++count_;
        }
        ~QuietFields() { --count_; }
        QuietFields(const QuietFields &) = delete;
        QuietFields &operator=(const QuietFields &) = delete;

    private:
        int &count_;
    };
    // The defaults of the row's empty fields whose column is not read-only.
    void FillEmptyDefaults(vk::DataSet &ds);
};
