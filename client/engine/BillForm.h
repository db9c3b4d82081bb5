// What the bill window builder fills: the parts of the bill window that the
// builders find by name, the texts and lists they leave for the window, and
// the handlers they bind. The bill window (client/bills) implements it; the
// builders know nothing else of the window.
#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <vector>

class QAction;
class QGroupBox;
class QTabWidget;
class QWidget;

namespace vk {
class DataGrid;
class DataSet;
} // namespace vk

// What the builder writes for the window to read.
struct BillBuildResult {
    QString FNoDeleteGrids;
    QString FCopyQuestion;
    QString FCtrlF9Script; // the module's script when it holds "OnCtrlF9(" (the bill's Ctrl+F9)
    QString FConditionalColumns;
    QString FFooterGrids;
    QStringList FDefaultTexts{QString()}; // tags of detail fields start at 1
    std::vector<vk::DataSet *> FDetailDataSets;
    int BillR = 0; // the module's grid style
    bool PriceRight = true;
    // Data sources the builder made ("TD" + field + id, "DssQ" …) by name;
    // the fixed ones ("Ds1", "Dss" … "Dss6") are found by their names.
    std::map<QString, vk::DataSet *> DataSources;

    // The parameter page (BillParamPanel): each parameter's editor and its
    // home place on "Param"; the names ("ComParamF" + CODE + ";") of the
    // "Select" editors.
    struct ParamControl {
        QWidget *editor = nullptr;
        int left = 0, top = 0;
    };
    std::vector<ParamControl> FParamControls;
    QString FSelectParamNames;
};

class BillForm {
public:
    virtual ~BillForm() = default;

    // The form: every control the builder creates is its child, found by name.
    virtual QWidget &Window() = 0;
    virtual QString FModuleID() const = 0;
    // The edit mode: "添加", "修改", "浏览", "变更", "复制".
    virtual QString Mode() const = 0;
    // The user's font height × 100 div the form's design font height.
    virtual int FFontRatio() const = 0;

    virtual vk::DataSet &Cds1() = 0;
    // "Cdss" … "Cdss6"; null for other names.
    virtual vk::DataSet *DetailDataSet(const QString &name) = 0;
    // "FCdss" … "FCdss6"; null for other names.
    virtual vk::DataGrid *DetailGrid(const QString &name) = 0;
    virtual vk::DataSet &GridSeting() = 0;
    // A data set the builder makes ("CDS", "TC" + id …), owned by the window;
    // FindDataSet also finds Cds1 and the detail datasets by name.
    virtual vk::DataSet &AddDataSet(const QString &name) = 0;
    virtual vk::DataSet *FindDataSet(const QString &name) = 0;

    virtual QAction *Action(const QString &name) = 0;
    // A new action of the window with the caption, and the image and handler
    // of the fixed action `like` (the handler sees the new action).
    virtual QAction *AddActionLike(const QString &caption, const QString &like) = 0;
    virtual QGroupBox &P() = 0;
    virtual QWidget &Panel3() = 0;
    // The panels of the totals and memo tabs and the picture box.
    virtual QWidget &Total() = 0;
    virtual QWidget &Memo() = 0;
    virtual QWidget &W() = 0;
    virtual QTabWidget &PageControl1() = 0;
    // Shows or hides a page's tab ("TabTotal", "TabMemo", "TabImage", "TabFCdss4" …).
    virtual void SetTabVisible(const QString &tabName, bool visible, const QString &caption = QString()) = 0;

    virtual BillBuildResult &Built() = 0;

    // The server's date (and time) for a header date default, asked again when an answer is lost;
    // 0 when none came (the user is told once).
    virtual double ServerDateDefault(bool withTime) = 0;

    // The parameter page (BillParamPanel): its dataset and its panel.
    virtual vk::DataSet &CDSParam() = 0;
    virtual QWidget &Param() = 0;

    // Binds the window's handlers of a header editor ("TE" + FIndex) of a
    // data type, and of a detail grid's column.
    virtual void BindHeaderEditor(QWidget *editor, const QString &dataType) = 0;
    // Binds a window handler by name ("ColumnUpdateData", "FAmountChange",
    // "ColumnComboBoxUpdateData", "SDataChange", "FSetSizeChange",
    // "FCdssCellClick") to a column of a detail grid (its field for the
    // change handlers, the grid for the click).
    virtual void BindDetailHandler(vk::DataGrid &grid, const QString &fieldName, const QString &handler) = 0;
};
