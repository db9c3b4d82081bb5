// The query-condition dialog of a module list: rows of conditions over the
// module's list fields, a period and a status preset, and the user's named
// schemes of conditions, saved per module. Its caption is the module number
// that every scheme statement it makes is keyed by.
#pragma once

#include "modules/FilterScheme.h"

#include "dataset/DataSet.h"
#include "forms/Form.h"

#include <QPointer>

class IKQW;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;

namespace vk {
class DataGrid;
}

class TFDialog : public vk::Form {
    Q_OBJECT
public:
    explicit TFDialog(IKQW &proxy, QWidget *parent = nullptr);
    ~TFDialog() override;

    QListWidget *ListView1;
    vk::DataGrid *DBGridEh1;
    vk::DataSet ClientDataSet1;
    QToolButton *SpeedButton1, *SpeedButton2, *SpeedButton3;
    QComboBox *FStatus, *SDATE;
    QPushButton *Button1, *Button2;
    QGroupBox *GroupBox1;
    QLineEdit *Edit1;
    QPushButton *Button3, *Button4;

    // The scheme whose rows are shown.
    int FCaseID = 0;

    // The field column's choices: field texts stored, captions shown.
    void SetFields(const std::vector<CaseField> &fields);
    // One item per scheme (caption the name, the id kept with it).
    void SetSchemes(const std::vector<CaseScheme> &schemes);
    // Reads the user's schemes of the module again.
    void FillSchemes();
    // Shows the rows of a scheme and makes it the current one.
    void LoadScheme(int schemeId);

    void ListView1Click();
    void SpeedButton1Click(); // save as a scheme: asks for the name
    void Button3Click();      // the name confirmed
    void Button4Click();      // the name cancelled
    void SpeedButton2Click(); // delete the current scheme
    void SpeedButton3Click(); // delete the current condition row

private:
    void loadRows(const vk::Variant &packet);
    void followFieldType();
    void watchField();
    void setEditing(bool on);
    IKQW &proxy_;
    QList<QPointer<QWidget>> disabledWhileNaming_;
    bool loadingRows_ = false; // the rows' fields are being made anew
};
