// The bill window: one generic document window that the builders fill from a
// module's definition. Openers create it, set the module and the mode (its
// caption), load the header row, build it with InitBillForm and show it
// modally; a parked bill (ModalResult No) stays alive for its opener.
#pragma once

#include "bills/BillLineDefaults.h"
#include "bills/RememberedField.h"
#include "windowparts/ServerDateAsk.h"
#include "engine/BillForm.h"

#include "dataset/DataSet.h"
#include "forms/Form.h"
#include "grid/UpdateData.h"

#include <QHash>
#include <QMap>
#include <QPointer>
#include <QRecursiveMutex>

#include <deque>
#include <functional>

#include <memory>
#include <mutex>

class BillFillBatch;
struct DeferredTotal;
class QAction;
class QMenu;
class TFMRP;
struct ShellCaches;
class TKQW;
class TVKTCPClient;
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
    // The numbers the date editor drew since the last save, and the one a new bill opened with: a
    // stored bill's save releases their reservations (the one it keeps is in use, the others went
    // unused), as a new bill's save releases all of the user's.
    QStringList FDrawnBillNos;
    QString FPendingLookupIds = QStringLiteral("-1");

    // ---- BillForm
    QWidget &Window() override { return *this; }
    QString FModuleID() const override { return ModuleIdText; }
    QString Mode() const override { return windowTitle(); }
    int FFontRatio() const override { return fontRatio_; }
    vk::DataSet &Cds1() override { return Cds1_; }
    vk::DataSet *DetailDataSet(const QString &name) override;
    vk::DataGrid *DetailGrid(const QString &name) override;
    // The grid "F" + the dataset's name, or null.
    vk::DataGrid *DetailGridFor(const vk::DataSet &ds);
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
    double ServerDateDefault(bool withTime) override;
    void BindHeaderEditor(QWidget *editor, const QString &dataType) override;
    void BindDetailHandler(vk::DataGrid &grid, const QString &fieldName, const QString &handler) override;

    // ---- detail grids (UBillGrids.cpp)
    // The handler names bound to a grid's column.
    QStringList DetailHandlers(const vk::DataGrid &grid, const QString &fieldName) const;
    // A click on a cell of a file-path column opens the path as a document.
    void FCdssCellClick(vk::DataGrid &grid, int row, int column);
    // Opens a file path of a cell or a header editor, asking first for one that would run.
    void OpenFilePath(const QString &path);
    // Header file-path editors (UBillFilePaths.cpp): a click opens the file, a double click
    // chooses one.
    void DIRClick(QWidget *sender);
    void DIRDblClick(QWidget *sender);

    // ---- busy mark and data lock
    bool TryBeginBusy(); // true: busy, the caller does nothing
    void EndBusy();
    void Lock();
    void UnLock(); // a lock not held is left alone

    // ---- field scripts (UBillScripts.cpp: editors, whose data.handled refuses the value; UBillColumnScripts.cpp and
    // UBillColumnCommands.cpp: detail columns). Header scripts run nothing while a
    // timer "Timer1" (the long update's watchdog) runs or before "CDS" is built.
    bool FBulkFill = false;        // rows are being filled in bulk; the filler sets their keys itself
    bool FPostEditRefresh = false; // lookup lists follow every entry
    // The data lock for as long as the guard lives; it releases exactly what it took.
    std::unique_lock<QRecursiveMutex> DataLock() { return std::unique_lock<QRecursiveMutex>(dataLock_); }
    void DBEditEhUpdateData(QWidget *sender, vk::UpdateData &data);
    void DBDateTimeUpdateData(QWidget *sender, vk::UpdateData &data);
    void DBComboBoxEhUpdateData(QWidget *sender, vk::UpdateData &data);
    void DBLookupComboboxEhUpdateData(QWidget *sender, vk::UpdateData &data);
    void DBLookupTreeUpdateData(QWidget *sender, vk::UpdateData &data);
    void ColumnUpdateData(vk::DataGrid &grid, int column, vk::UpdateData &data);
    void ColumnComboBoxUpdateData(vk::DataGrid &grid, int column, vk::UpdateData &data);
    // ---- header-to-detail cascades and change queries (UBillMainFieldPush.cpp, UBillChangeQuery.cpp)
    // Writes value into every detail field whose default is the marker ("GetMainField(Cds1:FDate)"),
    // and on through the defaults that follow those fields; datasets in edit are skipped.
    void PushMainField(const QString &marker, const vk::Variant &value);
    // The change query of a detail text field: its SQL for the new value, result columns into the row.
    void SDataChange(vk::Field &changed);
    // After a header handler's lines: "是否更新明细表！" and the push, the lock released first.
    void MainFieldPushAfter(QWidget *editor, int handler, const vk::Variant &value,
                            std::unique_lock<QRecursiveMutex> &lock);

    // ---- closing
    // The close question; true when the window may close with the result.
    bool FormCloseQuery(vk::ModalResult result);
    // Frees what the window holds unless parked, and the record locks under
    // the bill's key (not in "浏览").
    void FormClose(vk::ModalResult result);
    bool Closed() const { return closed_; }

    // ---- save (UBillSave.cpp)
    // Builds and sends the save batch; true when the server applied it.
    bool SaveBill(QString &Notices, QString &KeyCondition);
    // The bill's key condition from the header's key fields (asked once per window).
    QString BillKeyCondition();
    // Adds the window's notice line and loads the header and details again.
    void ReloadBill(QString &Notices, const QString &KeyCondition);
    // The key field of a detail dataset ("VKI" without a master) and its prefix ("MAS").
    QString MasterKeyField(vk::DataSet &dataSet);
    QString MasterKeyPrefix(vk::DataSet &dataSet);
    void ActSaveExecute();
    void Cds1BeforePost(vk::DataSet &ds);
    // The transport whose desktop lines carry the save's notices (the program's when null).
    TVKTCPClient *NoticeTcp = nullptr;

    // Lookup data changed elsewhere: the ids wait for "刷新资料".
    void WMLookupChanged(const QString &ids);

    // The actions the builder added (report items, special-modify items).
    QList<QAction *> ActionL;

    // The print of the report the action names (its caption), under the right "打印".
    void ActPrintExecute(QAction *sender);

    // ---- change mode and versions (UBillVersions.cpp), column handlers by name (UBillColumnRun.cpp)
    void ActBEditExecute();
    void ActBVersionExecute();
    void ActBBackExecute();
    // A column's update-data handler run by its bound name with a text and value, as if the
    // user had entered them (the copy fires them); false when no handler of that name is set.
    using ColumnHandler =
        std::function<void(vk::DataGrid &, const QString &field, const QString &text, const vk::Variant &value)>;
    void SetColumnHandler(const QString &name, ColumnHandler handler);
    bool RunColumnHandler(const QString &name, vk::DataGrid &grid, const QString &field, const QString &text,
                          const vk::Variant &value);
    // ---- grid display settings, cell colours (UBillLayout.cpp) and field rights (UBillRights.cpp)
    // "表格显示设定" for the active grid; the user's rows are rewritten in one batch.
    void ActSetingExecute();
    // The grid the settings are for: the detail grid that has (or last had) the focus.
    vk::DataGrid *SettingsGrid();
    // Which header editors and detail columns may be edited, and the print and MRP actions.
    void ApplyFieldRights();
    // ---- detail lines (UBillLine*.cpp): line numbers, defaults, delete, moves, red/blue
    // 1: a new line follows the current one; -1: the next one goes before it.
    int FEntryInsertStep = 1;
    vk::DataGrid *FActiveGrid = nullptr;
    QPointer<QWidget> FActiveControl;
    // FEntryID := 1..n in index order; the new line (added) of an insert
    // before the current one goes where the FEntryID field's tag says.
    void RenumberAfterInsert(vk::DataSet &ds, vk::Bookmark added);
    void RenumberEntries(vk::DataSet &ds);
    void CdssBeforeInsert(vk::DataSet &ds);
    void CdssAfterInsert(vk::DataSet &ds);
    void CdssBeforePost(vk::DataSet &ds);
    void CdssAfterPost(vk::DataSet &ds);
    void CdssAfterCancel(vk::DataSet &ds);
    void CdssBeforeDelete(vk::DataSet &ds);
    void Cdss2BeforeDelete(vk::DataSet &ds);
    void Cdss3BeforeDelete(vk::DataSet &ds);
    void CdssAfterDelete(vk::DataSet &ds);
    void Cds1AfterInsert(vk::DataSet &ds);
    void Cds1PostError(vk::DataSet &ds, const vk::DataSetError &error, vk::DataAction &action);
    void FCdssEnter(vk::DataGrid &grid);
    void FCdssExit(vk::DataGrid &grid);
    void ActInsertExecute();
    void ActRowDelExecute();
    void ActPriorExecute();
    void ActNextExecute();
    void ActRedBlueExecute();
    // The footer formulas of a grid after one of its lines went (joined with the formulas).
    void FooterFormulasAfterDelete(vk::DataSet &ds);
    // ---- the parameter page (UBillParams.cpp)
    vk::DataSet &CDSParam() override { return CDSParam_; }
    QWidget &Param() override { return *Param_; }
    bool FParamsPending = true;
    // The page "参数" shown: the first time, builds the panel and shows the
    // parameters the lines name.
    void TabParamsShow();
    void LoadParamData();
    // Every parameter editor back home, hidden; those the lines' BASERemark
    // names ("[" + CNAME + "]") shown.
    void ShowBillParams();
    // ---- field formulas (UBillFormulas.cpp)
    // A formula column's cell was committed with text (typed, or handed on by another formula).
    void FAmountChange(vk::DataGrid &grid, int column, QString &text, vk::Variant &value, bool &useText, bool &handled);
    // A number editor of the header handed its value to the field.
    void DBNumberUpdateData(QWidget *editor, bool &handled);
    // FSetSize or FSetSizeID changed: the size columns take the row's size labels.
    void FSetSizeChange(vk::Field &sender);
    // The update handler bound to a column, called as if the value had been typed; false when
    // the column has none.
    bool CallColumnUpdate(vk::DataGrid &grid, int column, QString &text, vk::Variant &value, bool &useText,
                          bool &handled);
    // The column script's handler (ColumnUpdateData) called with the parts of an entry.
    void ColumnUpdateDataText(vk::DataGrid &grid, int column, QString &text, vk::Variant &value, bool &useText,
                              bool &handled);
    // The formula text of a field from the definitions ("CDS"); "" when none.
    QString DefinitionFormula(const QString &tableType, const QString &field);
    // The same for the grid "F" + the lines' dataset name.
    QString LineFormula(const vk::DataSet &lines, const QString &field);

    QToolBar *ToolBar1;
    vk::DataGrid *FCdss, *FCdss2, *FCdss3, *FCdss4, *FCdss5, *FCdss6;
    vk::RecordGrid *VFCdss3;
    QTimer *ReAll;

    // ---- working panel, watchdog, delayed footer sums, open-window registry (UBillFrame.cpp)
    // Shows the working panel; false (nothing done) when it already shows.
    bool BeginLongUp();
    void EndLongUp();
    // A long update runs (its working panel shows, or shows before the window paints again).
    bool LongUpActive() const;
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

    // ---- "自动填充" (UBillAutoFill.cpp) and its panel cutting (UBillPanelCut.cpp): the commands of the
    // action's hint run in turn; the two flags of their column update calls last for one run.
    struct AutoFillFlags {
        bool useText = false, handled = false;
    };
    void ActAutoFillExecute();
    void OnAutoPCBKL(const QString &params, AutoFillFlags &flags);
    void OnAutoCut(const QString &params, AutoFillFlags &flags);
    void OnReComput(const QString &params, AutoFillFlags &flags);
    void OnAutoFill();

    // ---- source picks and pulls that the window's keys start (UBillPicks.cpp)
    // Copies the rows a user picks from a source module's list into Target, each
    // picked row locked for this bill; MasterKey is the header's VKI.
    void PickSourceRows(const QString &SourceKind, const QString &CopyRules, const QString &FilterRules,
                        vk::DataSet &Master, vk::DataSet &Target, const QString &MasterKey, const QString &Function);
    // Copies the source rows that a scanned code finds into Target.
    void PullSourceByBarCode(const QString &SourceKind, const QString &CopyRules, const QString &FilterRules,
                             vk::DataSet &Master, vk::DataSet &Target, const QString &BarCode, const QString &MasterKey,
                             const QString &Function);
    // ---- the query pull of a bar-code editor whose hint runs "GetQueryToBill(" (UBillQueryPull.cpp)
    void QueryPull(QWidget &editor);
    // ---- special modification (UBillSpecialModify.cpp): "特别修改" edits a record of another module
    // in the record-edit window; the item's hint names the module, the record and the lookup to refresh.
    void ActEOtherExecute(QAction *sender);

    // ---- status actions (UBillStatus.cpp): audit and unaudit, close and reopen of the bill and of one line
    enum class BillState { Locked, Open, UnderApproval };
    void ActAExecute();
    void ActOExecute();
    void N3Click(); // "行业务关闭"
    void N4Click(); // "行业务反关闭"
    // Read-only or open for editing, as the bill's status says; ends with ApplyFieldRights.
    void SetBillState(BillState state);
    // The line-close fields the AfterSave "SetCloseQty(" commands name, and their columns shown
    // (with the grid's pop-up menu OMenu) while ActO is visible.
    void SetupLineClose();
    void ShowLineCloseColumns();
    void StatusFormShow();
    void BindStatusHandlers();
    bool FLineCloseMode = false; // SetCloseQty acts on the current line of FActiveGrid only
    QStringList FLineCloseList;  // FTableType + ":" + FFiled + ";" per line-close field
    QMenu *OMenu = nullptr;
    // ---- keys and pick commands (UBillKeys.cpp, UBillKeySteps*.cpp, UBillOrderChange.cpp,
    // UBillComboFilters.cpp, UBillFloatBoxes.cpp, UBillQuerySample.cpp)
    QString FSourceScript; // the chosen source kind's parameters, rewritten before every pick or pull
    QString FLastBarCode;  // the last code this window pulled
    // A scanned code with the source kind's parameters as they stood at its scan.
    struct BarCodeScan {
        QString kind, script, filterRules, target, code, masterKey, function;
    };
    // The codes to pull, the one being pulled first: a code scanned during a pull waits its turn.
    std::deque<BarCodeScan> barCodeScans_;
    // Attaches the key handlers to a control: the key-down handler, the Enter filter of the
    // editors that are no memos, the drop-down and double-click handlers of the choosers.
    void BindKeys(QWidget *control);
    // The parameter panel's lookup combos: Delete clears, every other key as PKeyDown.
    void BindParamKeys();
    // Key is set to 0 when the key was taken.
    void PKeyDown(QWidget *sender, int &key, Qt::KeyboardModifiers shift);
    void NKeyDown(QWidget *sender, int &key, Qt::KeyboardModifiers shift);
    void PKeyPress(QWidget *sender, QChar &key);
    void GKeyPress(QWidget *sender, QChar &key);
    void DblClick(QWidget *sender);
    // The commands the key table starts (UBillKeySteps*.cpp, UBillQuerySample.cpp).
    void KeyBarCodePull(QWidget &box);      // Enter in a bar-code box
    void KeyQuerySample(QWidget &memo);     // Ctrl+F1
    void KeyLineCopy(QWidget &grid);        // Ctrl+F2
    void KeyBasicRecordCopy(QWidget &grid); // Ctrl+F9
    void KeyF7Pick(QWidget &control);       // F7
    void KeyCellFill(QWidget &grid);        // F3
    void KeyFocusNext(bool next);
    // Clears the busy mark the key handler holds (before modal pick windows that take it anew).
    void EndKeyBusy();
    void FOrderInterChange(vk::Field &sender);
    void ComboboxDropDown(QWidget *sender);
    void ComboboxCloseUp(QWidget *sender, bool accept);
    // Shows the parameter editors named ("[" + name + "]") in the text in the box GroupParams.
    void ShowParamGroup(const QString &text);
    void Button1Click(); // "X" of IMAGEGB
    void Button3Click(); // "X" of GroupParams
    QGroupBox *IMAGEGB = nullptr, *GroupParams = nullptr;
    // The modal pick of a lookup module's record and the copy of a basic record (Ctrl+F9); tests
    // put their own pick windows here. Both return Null when the user cancels.
    using ModuleListPick =
        std::function<vk::Variant(const QString &module, const QString &fields, const QString &current)>;
    ModuleListPick PickFromModuleList;
    ModuleListPick CopyBasicRecord;
    // ---- related documents (UBillSourceList.cpp): "关联查询" shows or hides the box SourceList, whose
    // grid (dataset "CdsSourceList") lists the documents taken from and into this bill; a double
    // click opens the row's bill for browsing.
    void ActSourceListExecute();
    void Button2Click(); // "X" of SourceList
    void SourceListDblClick();
    QGroupBox *SourceList = nullptr;

    // ---- merge to bill, kit expansion and write-off (UBillSumtoBill.cpp, UBillKitExpand.cpp, UBillAutoSu.cpp)
    void ActSumtoBillExecute();     // "合并到表": the header key script's TMtoBill and SumtoBill commands
    void ActAutoSuExecute();        // "自动冲账"
    void ActAutoReSettingExecute(); // "项目填入": reads its command, changes nothing
    // The commands of one merge run; each checks its definition before it changes a line.
    void SumtoBill(const QString &params, class MergeRun &run);
    void TMtoBill(const QString &params, class MergeRun &run);
    // The data of the merges' secondary stock as at the first merge in this window; empty until then.
    QByteArray FSavedStor2Data;
    // The column of the field in the grid hears the field's text and value as if typed; nothing
    // without such a column or handler.
    void ColumnUpdateCall(vk::DataGrid *grid, const QString &field);
    void BindMergeHandlers();
    qint64 FLongUpRepaint = 0; // the working panel's last repaint of a progress step
    // The working panel of a long update begun under a paint hold: shown only when the window
    // may paint while it runs (ShowLongUp).
    bool FLongUpHeld = false;
    void ShowLongUp();
    bool EditorHasFocus() const;
    // ---- material requirements (UBillMrp.cpp, UBillMrpToBill.cpp): "运行MRP" over the MRP
    // window, its one save batch (false: refused, told), and the "MrpToBill(" pulls.
    void ActMrpExecute();
    bool SendMrpBatch(TFMRP &mrp, const QString &billKey);
    void ActMRP2Execute(QAction *sender);
    // False when a pending edit was refused (its message shown, its values kept).
    bool MrpToBillLine(const QString &params);

protected:
    bool event(QEvent *e) override;

    void formShow() override;
    void done(int r) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    // Field scripts: the column's update-data hook runs the handlers bound to it.
    void BindColumnUpdateData(vk::DataGrid &grid, const QString &fieldName);
    void BindHeaderScript(QWidget *editor, const QString &dataType);
    void BindFilePathEditor(QWidget *editor);
    void HeaderUpdateData(QWidget *sender, int handler, vk::UpdateData &data);
    void ColumnKeyListStep(vk::DataGrid &grid, int column, vk::UpdateData &data);
    void ColumnCacheStep(vk::DataGrid &grid, int column);

    QAction *addAction(const QString &name, const QString &caption, bool visible, bool toolbar = true);
    // Every action runs its handler by the action's name (UBillActions.cpp).
    void BindActionHandlers();
    void RunHandler(const QString &name, QAction *sender);
    // Runs an action or a key's command: an error leaving it is shown, and the busy mark, the
    // working panel and the data lock it took are given back (UBillActions.cpp).
    void RunGuarded(const std::function<void()> &action);
    // Actions the bill window does not offer say so after the busy guard.
    void NotYetExecute(QAction *sender);
    void ActCloseExecute();
    void ActyqExecute();
    void ActRenewItemExecute();
    // The change mode's handlers and the drop-down of "变更" (UBillVersions.cpp).
    void BindVersionHandlers();
    void SetAllGridsReadOnly();
    // ---- grid import and export of the active grid (UBillImport.cpp)
    void BindImportHandlers();
    bool MayImport(const QStringList &rights); // any of the rights, asked in order; silent
    bool BeginImport(const QString &right);    // busy guard and right; the busy mark is ended again
    void ActInputExecute();
    void ActKMInputExecute();
    void ActInputEditExecute();
    void ActOutputExecute();
    QMap<QString, ColumnHandler> columnHandlers_;
    void BindCellColours(); // UBillLayout.cpp
    bool StoreGridSeting(); // UBillLayout.cpp
    // ---- save (UBillSave.cpp)
    void BindSaveHandlers();
    TKQW *CallProxy() const;

    vk::DataSet Cds1_, GridSeting_;
    vk::DataSet Cdss_[6];
    std::map<QString, std::unique_ptr<vk::DataSet>> built_sets_;
    quint64 builtSetsChanges_ = 1; // counts the sets made anew
    // The parameter page; its lookup fields read datasets of built_sets_.
    void InitParamPage(QWidget *page);
    vk::DataSet CDSParam_;
    QWidget *Param_ = nullptr;
    QMap<QString, QAction *> actions_;
    QMap<QString, std::function<void(QAction *)>> handlers_;
    QGroupBox *P_;
    QWidget *Panel3_, *Total_, *Memo_, *W_;
    QTabWidget *PageControl1_;
    QMap<QString, QWidget *> tabs_;
    BillBuildResult built_;
    QMultiMap<QString, QString> detailHandlers_; // grid + "!" + field -> handler
    // The last columns asked for: a fill of many lines asks for the same few on every line.
    struct HandlersSeen {
        QString gridName, field;
        QStringList handlers;
    };
    mutable std::vector<HandlersSeen> handlersSeen_;
    int fontRatio_ = 100;
    std::mutex busyLock_;
    bool busy_ = false;
    quint64 busyRound_ = 0; // one more for every busy action begun
    // The header editors the rights find by name, walked for once per busy action: an audit
    // applies the rights three times over (UBillRights.cpp).
    struct HeaderEditorIndex;
    std::shared_ptr<const HeaderEditorIndex> headerEditors_;
    QRecursiveMutex dataLock_;
    bool closed_ = false;
    // A new bill's header as the build left it (its defaults): closing it untouched asks nothing.
    vk::VariantList freshHeader_;
    bool freshHeaderTaken_ = false;
    vk::VariantList HeaderValues() const;

    // ---- detail lines (UBillLine*.cpp)
    void AttachLineHandlers();
    bool eventFilter(QObject *watched, QEvent *event) override;
    void ReleaseSourceLock(vk::DataSet &ds);
    void ReverseMerge(vk::DataSet &ds);
    void ZeroSumListField(vk::DataSet &ds);
    void ResetSizeSet(const QString &sizeField);
    // The value of a new line's default text; false when the server gave none.
    bool LineDefault(vk::DataSet &ds, const QString &text, vk::Variant &value);
    // When the lines of ds take "Newid()" keys and the pool holds fewer than two large pools:
    // fetches, in one call, the large pools that bring it to two.
    void FetchLineKeysAhead(const vk::DataSet &ds);
    void SetEntryIDs(vk::DataSet &ds, const std::vector<vk::Bookmark> &order, vk::Bookmark current);
    void MoveLine(int step);
    bool renumbering_ = false;
    // FEntryID and FKEntryID of the line dataset last posted: asked on every line.
    RememberedField lineEntryField_{QLatin1StringView("FEntryID")};
    RememberedField lineKeyField_{QLatin1StringView("FKEntryID")};
    bool postErrorShown_ = false;
    std::vector<vk::Bookmark> linesBeforeInsert_; // to tell the line an insert added
    QStringList pendingSizeSets_;                 // size sets of deleted lines, reset once the delete is done
    BillLineDefaults lineDefaults_;
    ServerDateAsk headerDates_;
    // ---- field formulas (UBillFormulas.cpp)
    void AttachHeaderFormulas(QWidget *editor);
    void FormulaFailed(const std::exception &e, bool calculator);
    int formulaDepth_ = 0;
    // Formula texts by table type and field, read once per version of "CDS".
    QHash<QString, QString> formulaTexts_;
    const vk::DataSet *formulaTextsOf_ = nullptr;
    quint64 formulaTextsVersion_ = 0;
    // "CDS", the definitions' rows, as found at builtSetsChanges_ definitionsAt_: asked on every line.
    vk::DataSet *Definitions();
    vk::DataSet *definitions_ = nullptr;
    quint64 definitionsAt_ = 0;
    struct FormulaSeen {
        QString tableType, field, text;
    };
    std::vector<FormulaSeen> formulasSeen_; // the last texts asked for, as handlersSeen_

    // ---- frame (UBillFrame.cpp)
    void BuildWorkingPanel();
    void RegisterOpen();
    void UnregisterOpen();
    std::shared_ptr<ShellCaches> registry_;
    QList<QPointer<vk::DataGrid>> footerRefreshGrids_;
    bool footerArmed_ = false;
    QString footerMaster_;
    int dataLockDepth_ = 0;
    // ---- keys (UBillKeys*.cpp)
    void AttachKeyHandlers();
    void BindComboFilters(QWidget *control);
    bool F7FloatBoxes(vk::DataGrid &grid);
    bool F7SourceKind(QWidget &combo);
    bool F7GridLookup(vk::DataGrid &grid, bool copyRecord);
    void F7GridSourcePicks(vk::DataGrid &grid);
    void F7LookupCombo(QWidget &combo);
    void F7LookupTree(QWidget &tree);
    void ReloadLookupList(vk::DataSet &list, const QString &id, const QString &filter, const QString &sortFields,
                          bool keepIndex);
    // The chosen kind's key of the FSrurceType combo, its parameters into FSourceScript; false
    // without "CDS", its definition row or a chosen kind.
    bool SourceKindParams(QWidget &combo, QString &kind, QString &masterKey);
    void PlaceBeside(QWidget &box, vk::DataGrid &grid, bool correct);
    void BuildFloatBoxes();
    void BuildSourceListBox(); // UBillSourceList.cpp
    void RefreshGridLookups(const QString &gridName);
    bool keyBusyHeld_ = false;

    // ---- fills of many lines at once (UBillFillBatch.cpp): the header's and the lines' views
    // and the header totals of the line formulas wait for the end of the fill.
public:
    // fillPostsLines: the filler posts each line itself once it is whole (a source pick).
    void BeginFillBatch(bool fillPostsLines = false);
    void EndFillBatch(); // tells the views and writes the held-back totals
    // The lines' views follow now, ahead of the end of a fill that is not nested in another;
    // false when the fill is nested (or there is none) and they wait on.
    bool ReleaseFillLines();
    bool DeferFillTotal(const DeferredTotal &total);
    void FillTotalRead(vk::DataSet &ds, const QString &field);
    bool FillPostsLine(const vk::DataSet &ds) const;

private:
    void WriteHeldTotals(); // UBillFormulas.cpp
    std::unique_ptr<BillFillBatch> fillBatch_;
    int fillBatchDepth_ = 0;
};
