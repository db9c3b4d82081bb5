// The version pick of a changed bill: a list of the stored version numbers
// (choose only), "确认" and "取消".
#pragma once

#include "forms/Form.h"

class QComboBox;
class QPushButton;

class TFindVersion : public vk::Form {
    Q_OBJECT
public:
    explicit TFindVersion(QWidget *parent = nullptr);

    QComboBox *ComboBox1;
    QPushButton *BitBtn1, *BitBtn2;

protected:
    void formShow() override;
};
