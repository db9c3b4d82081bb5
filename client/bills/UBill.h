// The bill window: one generic document window that the builders fill from a
// module's definition. Openers create it, set the module and the mode (its
// caption), load the header row, build it with InitBillForm and show it
// modally; a parked bill (ModalResult No) stays alive for its opener.
#pragma once

#include "engine/BillForm.h"

#include "dataset/DataSet.h"
#include "forms/Form.h"

#include <QHash>
#include <QMap>
#include <QRecursiveMutex>

#include <functional>

#include <memory>
#include <mutex>

class QAction;
class TKQW;
class QGroupBox;
class QLabel;
class QScrollArea;
class QSplitter;
class QTabWidget;
class QTimer;
class QToolBar;
namespace vk {
class DataGrid;
class Field;
class RecordGrid;
}

class TFBILL : public vk::Form, public BillForm {
    Q_OBJECT
public:
    explicit TFBILL(QWidget *parent = nullptr);
    ~TFBILL() override;

    QString ModuleIdText;
    // The server the window reads and writes through (the global proxy when null).
    TKQW *Proxy = nullptr;
    bool FDataChanged = false;
    QString FPendingLookupIds = QStringLiteral("-1");

    // ---- BillForm
    QWidget &Window() override { return *this; }
    QString FModuleID() const override { return ModuleIdText; }
    QString Mode() const override { return windowTitle(); }
    int FFontRatio() const override { return fontRatio_; }
    vk::DataSet &Cds1() override { return Cds1_; }
    vk::DataSet *DetailDataSet(const QString &name) override;
    vk::DataGrid *DetailGrid(const QString &name) override;
    vk::DataSet &GridSeting() override { return GridSeting_; }
    vk::DataSet &AddDataSet(const QString &name) override;
    vk::DataSet *FindDataSet(const QString &name) override;
    QAction *Action(const QString &name) override;
    QAction *AddActionLike(const QString &caption, const QString &like) override;
    QGroupBox &P() override { return *P_; }
    QWidget &Panel3() override { return *Panel3_; }
    QWidget &Total() override { return *Total_; }
    QWidget &Memo() override { return *Memo_; }
    QWidget &W() override { return *W_; }
    QTabWidget &PageControl1() override { return *PageControl1_; }
    void SetTabVisible(const QString &tabName, bool visible, const QString &caption = QString()) override;
    BillBuildResult &Built() override { return built_; }
    void BindHeaderEditor(QWidget *editor, const QString &dataType) override;
    void BindDetailHandler(vk::DataGrid &grid, const QString &fieldName, const QString &handler) override;

    // ---- detail grids (UBillGrids.cpp)
    // The handler names bound to a grid's column.
    QStringList DetailHandlers(const vk::DataGrid &grid, const QString &fieldName) const;
    // A click on a cell of a file-path column opens the path as a document.
    void FCdssCellClick(vk::DataGrid &grid, int row, int column);

    // ---- busy mark and data lock
    bool TryBeginBusy(); // true: busy, the caller does nothing
    void EndBusy();
    void Lock() { dataLock_.lock(); }
    void UnLock() { dataLock_.unlock(); }

    // ---- closing
    // The close question; true when the window may close with the result.
    bool FormCloseQuery(vk::ModalResult result);
    // Frees what the window holds unless parked, and the record locks under
    // the bill's key (not in "浏览").
    void FormClose(vk::ModalResult result);
    bool Closed() const { return closed_; }

    // Lookup data changed elsewhere: the ids wait for "刷新资料".
    void WMLookupChanged(const QString &ids);

    // The actions the builder added (report items, special-modify items).
    QList<QAction *> ActionL;

    // The print of the report the action names (its caption), under the right "打印".
    void ActPrintExecute(QAction *sender);

    // ---- field formulas (UBillFormulas.cpp)
    // A formula column's cell was committed with text (typed, or handed on by another formula).
    void FAmountChange(vk::DataGrid &grid, int column, QString &text, vk::Variant &value, bool &useText,
                       bool &handled);
    // A number editor of the header handed its value to the field.
    void DBNumberUpdateData(QWidget *editor, bool &handled);
    // FSetSize or FSetSizeID changed: the size columns take the row's size labels.
    void FSetSizeChange(vk::Field &sender);
    // The update handler bound to a column, called as if the value had been typed; false when
    // the column has none.
    bool CallColumnUpdate(vk::DataGrid &grid, int column, QString &text, vk::Variant &value, bool &useText,
                          bool &handled);
    // The column script's handler; it runs nothing until the field scripts come.
    void ColumnUpdateData(vk::DataGrid &grid, int column, QString &text, vk::Variant &value, bool &useText,
                          bool &handled);
    // The formula text of a field from the definitions ("CDS"); "" when none.
    QString DefinitionFormula(const QString &tableType, const QString &field);
    bool FDivisionByZero = false;
    qint64 FLongUpStamp = 0;
    QTimer *Timer1 = nullptr;

    QToolBar *ToolBar1;
    vk::DataGrid *FCdss, *FCdss2, *FCdss3, *FCdss4, *FCdss5, *FCdss6;
    vk::RecordGrid *VFCdss3;
    QTimer *ReAll;

protected:
    void formShow() override;
    void done(int r) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    QAction *addAction(const QString &name, const QString &caption, bool visible, bool toolbar = true);
    // Every action runs its handler by the action's name (UBillActions.cpp).
    void BindActionHandlers();
    void RunHandler(const QString &name, QAction *sender);
    // Actions whose work comes later say so after the busy guard.
    void NotYetExecute(QAction *sender);
    void ActCloseExecute();
    void ActyqExecute();
    void ActRenewItemExecute();
    void ActSetingExecute() {} // the display settings come later

    vk::DataSet Cds1_, GridSeting_;
    vk::DataSet Cdss_[6];
    std::map<QString, std::unique_ptr<vk::DataSet>> built_sets_;
    QMap<QString, QAction *> actions_;
    QMap<QString, std::function<void(QAction *)>> handlers_;
    QGroupBox *P_;
    QWidget *Panel3_, *Total_, *Memo_, *W_;
    QTabWidget *PageControl1_;
    QMap<QString, QWidget *> tabs_;
    BillBuildResult built_;
    QMultiMap<QString, QString> detailHandlers_; // grid + "!" + field -> handler
    int fontRatio_ = 100;
    std::mutex busyLock_;
    bool busy_ = false;
    QRecursiveMutex dataLock_;
    bool closed_ = false;
    // ---- field formulas (UBillFormulas.cpp)
    void AttachFormulaColumns(vk::DataGrid &grid);
    void AttachHeaderFormulas(QWidget *editor);
    void FormulaFailed(const std::exception &e, bool calculator);
    void Timer1Report();
    int formulaDepth_ = 0;
    // Formula texts by table type and field, read once per version of "CDS".
    QHash<QString, QString> formulaTexts_;
    const vk::DataSet *formulaTextsOf_ = nullptr;
    quint64 formulaTextsVersion_ = 0;
};
