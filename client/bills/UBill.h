// The bill window: one generic document window that the builders fill from a
// module's definition. Openers create it, set the module and the mode (its
// caption), load the header row, build it with InitBillForm and show it
// modally; a parked bill (ModalResult No) stays alive for its opener.
#pragma once

#include "engine/BillForm.h"

#include "dataset/DataSet.h"
#include "forms/Form.h"

#include <QMap>
#include <QPointer>
#include <QRecursiveMutex>

#include <functional>

#include <memory>
#include <mutex>

class QAction;
struct ShellCaches;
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
    void Lock();
    void UnLock(); // a lock not held is left alone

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

    QToolBar *ToolBar1;
    vk::DataGrid *FCdss, *FCdss2, *FCdss3, *FCdss4, *FCdss5, *FCdss6;
    vk::RecordGrid *VFCdss3;
    QTimer *ReAll;

    // ---- working panel, watchdog, delayed footer sums, open-window registry (UBillFrame.cpp)
    // Shows the working panel; false (nothing done) when it already shows.
    bool BeginLongUp();
    void EndLongUp();
    // A progress step of a long loop: "正在操作第", row, "行共", count, "行"; arms the watchdog.
    void LongUpStep(int row, int count);
    void Timer1Timer();
    // A detail dataset's footer rules (the detail's own handlers call these): a post, a delete or
    // a scroll under the last scrolled master arms them; after a scroll the grids that follow the
    // dataset wait for ReAll.
    void ArmFooter();
    void FooterBeforeScroll(const vk::DataSet &ds);
    void FooterAfterScroll(const vk::DataSet &ds);
    void ReAllTimer();
    bool FDivisionByZero = false;
    qint64 FLongUpStamp = 0;
    int FSavedRightWidth = 0, FSavedBottomHeight = 0;
    QWidget *Panel4;
    QLabel *Label1, *Label2, *Label3, *Label4, *Label5;
    bool FActivated = false;
    QTimer *Timer1;
    // Ticks in milliseconds of a steady clock.
    static qint64 TickCount();

protected:
    bool event(QEvent *e) override;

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

    // ---- frame (UBillFrame.cpp)
    void BuildWorkingPanel();
    void RegisterOpen();
    void UnregisterOpen();
    std::shared_ptr<ShellCaches> registry_;
    QList<QPointer<vk::DataGrid>> footerRefreshGrids_;
    bool footerArmed_ = false;
    QString footerMaster_;
    int dataLockDepth_ = 0;
};
