// The module list window: one module's rows in a grid under a toolbar of the
// module's operations, an MDI child of the main window. The builder
// (InitChildForm) fills it; packets reach it by WM_DATACHANGED.
#pragma once

#include "dataset/DataSet.h"
#include "dataset/Variant.h"

#include <QByteArray>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <mutex>

namespace vk {
class DataGrid;
class GridSearchPanel;
class GridTreeView;
class TreeList;
struct GridExportRequest;
}
class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QStatusBar;
class QToolBar;
class IKQW;
class TFMain;
struct ShellCaches;
class TFTReport;
class TFBILL;

class TFChild : public QWidget {
    Q_OBJECT
public:
    TFChild(IKQW &proxy, TFMain *main, QWidget *parent = nullptr);
    ~TFChild() override;

    QString FModuleID;
    QString FModuleClass;
    int FPickMode = 0;
    QString FListSelect, FListWhere, FListOrder;
    bool FAutoRefresh = true;
    bool FHasAdvancedModify = false;
    // A bill window the user parked ("寄存"), kept hidden for the next opening
    // (BillExecutor.cpp owns it: shows it again or closes it).
    TFBILL *FParkedBill = nullptr;
    // The module's class id: a notice naming a class of the same table
    // refreshes the list.
    int FClassID = 0;
    // In the open-window registry (from the first rows on).
    bool FRegistered = false;
    // Query-analysis windows: the query module, its kept parameter dialog, and
    // whether the columns follow each packet's fields.
    QString FReportModule;
    TFTReport *FParamDialog = nullptr;
    bool FAutoColumns = false;
    // The user's font height against the form's design font, in per cent;
    // the defined column widths are scaled by it.
    int FFontRatio = 100;
    // The definition rows of the list (a query window: the stored query's
    // column rows, whose titles columns that follow the packet take).
    vk::DataSet CDS;

    QToolBar *ToolBar1;
    QStatusBar *StatusBar1;
    QLabel *Panel2;
    QLabel *Lrenew;
    QCheckBox *RefreshB;
    vk::DataGrid *DBGridEh1;
    // A tree query's rows as a tree, shown in the grid's place (QueryAnalysis.cpp); null in
    // every other list.
    vk::GridTreeView *ME = nullptr;
    // The grid's search edit: filters while typing; the text outlives a refresh.
    vk::GridSearchPanel *SearchPanel;
    vk::DataSet Cds1;
    QAction *ActSeting, *ActClose, *ActOK;
    // The working panel: shown until the first rows arrive, and by the grid
    // exports for their progress line.
    QWidget *Panel4;
    QLabel *Label4;

    // Stores a packet to be applied by the next WM_DATACHANGED with lParam 0.
    void SetPacket(const QByteArray &packet);
    // Loads the stored packet into the list; the previous rows stay when it
    // does not load.
    void ApplyData();
    // Runs the list query again and posts its packet to the window.
    void RequeryList();
    // The user closed the window; it is freed when the event loop next gets to it,
    // so an operation that waited meanwhile stops on this, not only once it is gone.
    bool Closed() const { return closed_; }
    // Tells the registry what the message thread needs to refresh the list:
    // its class, its query and whether "消息更新" is ticked.
    void UpdateRegistration();

    // The busy mark, shared with the main window for an MDI list.
    bool BeginBusy(); // true: refused
    void EndBusy();
    // Takes the mark again after a modal window, waiting for whoever took it
    // meanwhile; from the sixth failed try on the mark is forced free.
    void RetakeBusy();

    // The first showing: the stored rows are applied, or a query window
    // without rows runs its query. Runs once.
    void FormShow();
    // The module opener shows the window before its list query has answered:
    // the showing then leaves the working panel up until FirstRows brings them.
    void AwaitFirstRows();
    void FirstRows(const QByteArray &packet);

    // A double click on a row (ListDrillDown.cpp): the row's query module with
    // the row's values, the picker's confirmation or the modify operation, or
    // the stored sub-query of the column's script.
    void DBGridEh1DblClick();
    // Text typed into the search panel stops the notice-driven refresh, which would
    // bring rows the user is not looking for; an empty text lets it run again.
    void DBGridEh1SearchPanelSearchEditChange(const QString &text);

    // The server the window works through (the record-edit openers use it too).
    IKQW &Proxy() const { return proxy_; }
    TFMain *MainWindow() const { return main_; } // null for a list of its own (a picker)

    // The caches the window reads definitions through (null without a main window).
    std::shared_ptr<ShellCaches> SharedCaches() const { return registry_; }

    // Query lists of modules that allow it: row check boxes, and Ctrl+C
    // copies the ticked rows (else the selected ones) as tab-separated text.
    void EnableRowCopy();
    void CopyRows();

    // Exports the grid (engine/GridExchange.h). Rows that reach the window meanwhile wait until
    // the rows the user saw are written, then show; the window refuses other work until then.
    bool ExportGrid(const vk::GridExportRequest &request);

    // Runs an operation of the toolbar: right check, then its work.
    void RunOperation(QAction *action);
    // The operations of a query-analysis window (QueryAnalysis.cpp).
    void ExecuteQuery(QAction *action);
    void StartQuery();
    // Prints the rows the query list shows (QueryPrint.cpp).
    void PrintQuery(const QString &caption);
    // The search operation: the condition dialog again, then the list under
    // its filter (ListSearch.cpp).
    void SearchList();

    // The tree filter beside the list (TreeFilter.cpp): the rows of a
    // tree-lookup field's module; a node shows the list rows under it.
    vk::TreeList *dxDBTreeView1;
    QSplitter *Splitter1;
    vk::DataSet Tree;
    QString FTreeModule;
    QString FTreeQuery; // the statement the tree rows were read with (read again after a change)
    QString FTreeField, FTreeKeyField, FTreeParentField; // filtered field, key and parent of the tree rows
    void dxDBTreeView1Click();

    // The IN-list filter (InListFilter.cpp): values typed one by one, the
    // list showing the rows whose FInFilterField is one of them.
    QGroupBox *GroupBox1;
    QLineEdit *Edit1;
    QPushButton *SpeedButton1;
    QLabel *Label1;
    QString FInFilterField, FInFilterValues;
    void Edit1Enter();
    void SpeedButton1Click();
    // Ctrl+F12 of a flow-bill list shows or hides the filter group.
    void DKeyDown();

    // The user's layout rows of this window (ListLayout.h).
    vk::DataSet GridSeting;
    QString GridSetingKey() const;
    void LoadGridSeting();
    // Applies the layout rows to the grid: order, visibility, widths, colour rules, frozen columns.
    void SetGridIndex();
    // The tree's width in the layout rows (the row of the field the tree filters); 0 when none.
    int StoredTreeWidth() const;
    // The display settings: stores the layout shown, lets the user edit it, applies and stores it.
    void ActSetingExecute();

    // Pickers: "确定" closes the modal window with OK; Enter and a double
    // click on the grid confirm the current row.
    void ActOKExecute();
    void SetPickKeys();
    // The rows ticked in a source-row pick.
    QList<vk::Bookmark> PickedRows() const;

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void RunOperationNow(QAction *action);
    // The tree, the filter group and the grid in their panes.
    void buildFilterPanes(QWidget *grid);
    void buildInListFilter();
    void buildWorkingPanel();
    // Columns that follow the packet: titles from CDS, the key columns hidden.
    void FieldColumnsFromPacket();

    // The first tool button's operation of a code; null when none.
    QAction *ToolAction(int code) const;
    void OpenLinkedQuery();
    bool OpenColumnQuery();
    void RowModuleNotAvailable(const QString &moduleClass);

    void GridSetingAfterInsert(vk::DataSet &rows);
    void AppendLayoutRows();
    bool StoreGridLayout();

    IKQW &proxy_;
    TFMain *main_;
    QPointer<TFMain> mainAlive_; // for the destructor, which may run while the main window goes
    std::shared_ptr<ShellCaches> registry_;
    std::mutex lock_;
    QByteArray packet_;
    bool busy_ = false;
    bool loading_ = false;
    bool exporting_ = false;
    bool shown_ = false;
    bool awaitingRows_ = false;
    bool closed_ = false;
};
