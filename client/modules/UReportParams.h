// The parameter dialog of a stored query: one record of parameter values,
// edited through the controls the query runner builds from the parameter
// definitions. The list window keeps it, so the last values stay filled in.
#pragma once

#include "dataset/DataSet.h"
#include "dataset/Variant.h"
#include "forms/Form.h"

#include <QList>
#include <QStringList>

#include <functional>

class QAction;
class QPushButton;
class QScrollArea;
class QStatusBar;
class QTimer;
namespace vk {
struct Packet;
}

class TFTReport : public vk::Form {
    Q_OBJECT
public:
    explicit TFTReport(QWidget *parent = nullptr);

    QScrollArea *W;
    QWidget *P;
    QStatusBar *StatusBar1;
    QAction *ActClose, *ActSave;
    QPushButton *BtnSave, *BtnClose;
    vk::DataSet Cds1; // the parameter record
    QTimer *Timer1;   // the automatic confirmation
    int FFontRatio = 100;
    int FParamCount = 0;
    bool FAutoConfirm = false;

    // The values a lookup parameter offers: the lookup module's (FID) rows'
    // values of one field.
    using LookupValues = std::function<QStringList(int fid, const QString &field)>;

    // F7 in a text or lookup parameter: one record picked from the list of the
    // module (its FID as text) for the field; Null when nothing was picked.
    using RecordPick = std::function<vk::Variant(const QString &module, const QString &field, const QString &current)>;
    RecordPick PickRecord;

    // Labels and controls from the definition rows (FName, FDataType, FParam,
    // FWidth, FResultFiled, FLookUpTableID).
    void BuildControls(const vk::Packet &definitions, const LookupValues &lookup = {});

    // Posts the controls' values; a value that does not post keeps the dialog
    // open with the error's text.
    void ActSaveExecute();
    void ActCloseExecute();

protected:
    void formShow() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Binding {
        QWidget *control;
        QString field;
    };
    QList<Binding> bindings_;

    void loadControls();
    void storeControls();
    void pickInto(QWidget *control);
};
