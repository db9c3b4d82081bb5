// The module list window: one module's rows in a grid under a toolbar of the
// module's operations, an MDI child of the main window. The builder
// (InitChildForm) fills it; packets reach it by WM_DATACHANGED.
#pragma once

#include "dataset/DataSet.h"
#include "dataset/Variant.h"

#include <QByteArray>
#include <QWidget>
#include <mutex>

namespace vk {
class DataGrid;
}
class QAction;
class QCheckBox;
class QLabel;
class QToolBar;
class IKQW;
class TFMain;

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

    QToolBar *ToolBar1;
    QLabel *Panel2;
    QLabel *Lrenew;
    QCheckBox *RefreshB;
    vk::DataGrid *DBGridEh1;
    vk::DataSet Cds1;
    QAction *ActSeting, *ActClose;

    // Stores a packet to be applied by the next WM_DATACHANGED with lParam 0.
    void SetPacket(const QByteArray &packet);
    // Loads the stored packet into the list; the previous rows stay when it
    // does not load.
    void ApplyData();
    // Runs the list query again and posts its packet to the window.
    void RequeryList();

    // The busy mark, shared with the main window for an MDI list.
    bool BeginBusy(); // true: refused
    void EndBusy();

    // Runs an operation of the toolbar: right check, then its work.
    void RunOperation(QAction *action);

    // The user's layout rows of this window (ListLayout.h).
    vk::DataSet GridSeting;
    QString GridSetingKey() const;
    void LoadGridSeting();
    // Applies the layout rows to the grid: order, visibility, widths, colour rules, frozen columns.
    void SetGridIndex();
    // The display settings: stores the layout shown, lets the user edit it, applies and stores it.
    void ActSetingExecute();

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void GridSetingAfterInsert(vk::DataSet &rows);
    void AppendLayoutRows();
    bool StoreGridLayout();

    IKQW &proxy_;
    TFMain *main_;
    std::mutex lock_;
    QByteArray packet_;
    bool busy_ = false;
    bool loading_ = false;
    bool shown_ = false;
};
