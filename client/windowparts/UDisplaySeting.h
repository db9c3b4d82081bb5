// The grid display settings dialog: the user orders the columns of one grid,
// sets their widths and visibility, writes their cell colour rules and marks
// the column the list freezes at. It edits the caller's layout rows in place.
#pragma once

#include "forms/Form.h"

#include <QColor>

namespace vk {
class DataGrid;
class DataSet;
} // namespace vk
class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

class TFDisplaySeting : public vk::Form {
    Q_OBJECT
public:
    explicit TFDisplaySeting(QWidget *parent = nullptr);
    ~TFDisplaySeting() override;

    // The layout rows to edit (filtered and ordered by the caller).
    void setDs(vk::DataSet *rows);
    vk::DataSet *Ds() const { return ds_; }
    QColor sampleColor() const { return sample_; }

    vk::DataGrid *DBGridEh1;
    QToolButton *ToolButton1, *ToolButton2;
    QGroupBox *GroupBox1;
    QComboBox *Cmd, *ComboBox1;
    QLineEdit *FieldNameS, *Edit1;
    QPushButton *Button3, *Button4, *Button5, *Button6;
    QLabel *Label1, *ColorL;
    QPlainTextEdit *DBMemoEh1;
    QMenu *PopupMenu1;
    QAction *N1;
    QPushButton *Button1, *Button2;

    void ToolButton1Click(); // 上移
    void ToolButton2Click(); // 下移
    void Button3Click();     // Add
    void Button4Click();     // 选择颜色
    void Button5Click();     // 提交
    void Button6Click();     // 清除所有条件
    void N1Click();          // 锁定列

protected:
    void formShow() override;

private:
    class RowFollower;
    void swapWithNeighbour(int step, int parkedIndex);
    void appendRuleLine(const QString &line);
    void setSample(const QColor &color);
    void showCurrentRow();

    vk::DataSet *ds_ = nullptr;
    RowFollower *follower_ = nullptr;
    QColor sample_;
};
