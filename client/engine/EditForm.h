// What the record-edit window builder fills: the parts of the record-edit
// window it finds by name and the handlers it binds. The window (client/bills)
// implements it; the builder knows nothing else of the window.
#pragma once

#include <QString>

class QAction;
class QWidget;

namespace vk {
class DataSet;
}

// The kinds of editor whose handlers the window binds.
enum class EditEditorKind { Text, Number, Password, Memo, Date, Combo, Check, Lookup, Tree, Picture };

class EditForm {
public:
    virtual ~EditForm() = default;

    virtual QWidget &EditWindow() = 0;
    // The edited record and the panel the labels and editors go on.
    virtual vk::DataSet &Cds1() = 0;
    virtual QWidget &P() = 0;
    // "读取身份证": hidden until a field script asks for it.
    virtual QAction &ActReadIDCard() = 0;
    // The user's font height × 100 div the form's design font height.
    virtual int FFontRatio() const = 0;
    virtual void SetModuleID(const QString &module) = 0;
    // The code a new record is added under; the builder reads and overwrites it.
    virtual QString &FParentCode() = 0;

    // Datasets the builder makes ("CDS", "TC" + id), owned by the window;
    // FindDataSet also finds Cds1.
    virtual vk::DataSet &AddDataSet(const QString &name) = 0;
    virtual vk::DataSet *FindDataSet(const QString &name) = 0;

    // Binds the window's handlers to an editor ("TE" + FIndex) of a kind;
    // script is the field's script (empty: none).
    virtual void BindEditor(QWidget *editor, EditEditorKind kind, const QString &script) = 0;
    // An editor the record may not change: disabled (a check box read-only),
    // and kept so when the editor shows another value.
    virtual void LockEditor(QWidget *editor) = 0;
    // The window is built: it enters the open-window registry.
    virtual void Built() = 0;
};
