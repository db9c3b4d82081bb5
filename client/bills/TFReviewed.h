// The approval dialog of a bill ("审批流"): the bill's approval steps, the
// approver's remark, "通过" and "驳回". It decides the current row only; the
// caller picks that row, stores the rows and counts the result.
#pragma once

#include "dataset/DataSet.h"
#include "forms/Form.h"

#include <QStringList>

class QPushButton;
namespace vk {
class DataGrid;
class DbMemo;
} // namespace vk

class TFReviewed : public vk::Form {
    Q_OBJECT
public:
    explicit TFReviewed(QWidget *parent = nullptr);
    ~TFReviewed() override;

    vk::DataSet Cds1;   // the bill's ReviewEntry rows
    QStringList RightD; // the steps (DMASVKI) the user may decide

    vk::DataGrid *DBGridEh1;
    vk::DbMemo *DBMemoEh1;
    QPushButton *Button1, *Button2;

    // Both decisions off: the rows are only shown.
    void setShowOnly(bool on);

    void Button1Click(); // "通过"
    void Button2Click(); // "驳回"

private:
    void takeRemark();
    void decide(int status);
};
