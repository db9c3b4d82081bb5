// The record-edit window: one record of a basic-data module, added, changed,
// copied or given a picture. The builder (InitEditForm) puts one labelled
// editor per field on the panel P; the window checks the record, runs the
// module's BeforeSave rules as a check and closes with OK. Its opener stores
// the record and sends the notice.
#pragma once

#include "engine/EditForm.h"
#include "rules/RuleHost.h"

#include "dataset/DataSet.h"
#include "forms/Form.h"
#include "grid/UpdateData.h"

#include <QHash>
#include <QStringList>
#include <QSet>
#include <QPointer>

#include <functional>

#include <map>
#include <memory>

class IKQW;
class QAction;
class QLabel;
class QScrollArea;
class QStatusBar;
class QToolBar;
struct ShellCaches;

class TFEdit : public vk::Form, public EditForm, public RuleHost {
    Q_OBJECT
public:
    // The proxy and caches the window works through (null: the program's).
    explicit TFEdit(IKQW *proxy = nullptr, std::shared_ptr<ShellCaches> caches = {}, QWidget *parent = nullptr);
    ~TFEdit() override;

    QString FModuleID;
    QString ParentCode;
    int FontRatio = 100;

    // ---- EditForm
    QWidget &EditWindow() override { return *this; }
    vk::DataSet &Cds1() override { return Cds1_; }
    QWidget &P() override { return *P_; }
    QAction &ActReadIDCard() override { return *ActReadIDCard_; }
    int FFontRatio() const override { return FontRatio; }
    void SetModuleID(const QString &module) override { FModuleID = module; }
    QString &FParentCode() override { return ParentCode; }
    vk::DataSet &AddDataSet(const QString &name) override;
    vk::DataSet *FindDataSet(const QString &name) override;
    void BindEditor(QWidget *editor, EditEditorKind kind, const QString &script) override;
    void Built() override;
    void LockEditor(QWidget *editor) override;
    bool FBuilt = false;

    // ---- RuleHost
    vk::DataSet *DefinitionDataSet() override { return FindDataSet(QStringLiteral("CDS")); }
    QWidget *Window() override { return this; }
    bool IsRecordEdit() const override { return true; }
    void RerunEditorHandler(QWidget *editor) override { FireUpdateData(editor); }
    void KeepStoreCheck(const QString &statement) override { FStoreChecks << statement; }
    // The checks the rules of the last save kept for the opener's store (SaveEditRecord).
    const QStringList &StoreChecks() const { return FStoreChecks; }
    // The rules ask the server the window saves to, and read its record.
    TKQW *Server() override;
    vk::DataSet *WindowDataSet(const QString &name) override { return FindDataSet(name); }

    IKQW &Proxy() const;
    ShellCaches *Registry() const { return registry_.get(); }

    QAction *ActClose, *ActSave;
    QToolBar *ToolBar1;
    QScrollArea *W;
    QLabel *Img;
    QStatusBar *StatusBar1;
    QLabel *StatusPanel[2];

    // The picture view: the panel hidden, the record's picture shown.
    void ShowPictureView();
    bool PictureView() const { return pictureView_; }

    // ---- save (UEditSave.cpp)
    void ActSaveExecute();
    void Cds1AfterInsert(vk::DataSet &ds);
    void Cds1PostError(vk::DataSet &ds, const vk::DataSetError &error, vk::DataAction &action);

    // ---- field scripts and formulas (UEditScripts.cpp)
    // Runs the update handler of a lookup combo or tree on the value it shows.
    void FireUpdateData(QWidget *component);
    void DBNumberUpdateData(QWidget *editor);
    void DBEditEhUpdateData(QWidget *editor);
    void DBLookupComboboxEhUpdateData(QWidget *editor);
    void DBLookupTreeUpdateData(QWidget *editor);

    // ---- keys and lookups (UEditKeys.cpp)
    void PKeyDown(QWidget *editor, QKeyEvent *key, bool &handled);
    void ComboboxDropDown(QWidget *combo);
    void ComboboxCloseUp(QWidget *combo);
    // Lookup data changed elsewhere: the named lookup datasets are loaded again at once.
    void WMLookupChanged(const QString &ids);
    // The lookup dataset "TC" + id again: from the cache (when fresh and
    // allowed), else from the server.
    void ReloadLookup(int id, bool cacheFirst);
    // F7's pick of one record of a module (the list windows install it).
    using ModulePicker =
        std::function<vk::Variant(IKQW &proxy, const QString &module, const QString &fields, const QString &current)>;
    static void SetModulePicker(ModulePicker picker);

    // ---- picture, password and ID card (UEditPicture.cpp)
    void ImgDblClick();
    void PasswordDblClick(QWidget *editor);
    void ActReadIDCardExecute();
    // The folder the reader library writes its card files into.
    QString CardFolder;
    bool Reading() const { return reading_; }

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void formShow() override;
    void done(int r) override;
    void closeEvent(QCloseEvent *e) override;

private:
    QStringList FStoreChecks;
    void RunScript(QWidget *editor, int handler);
    void ShowPicture();
    // A password editor shows a mask while its field holds a value.
    void ShowPasswordMask(QWidget *editor);
    void Unregister();

    IKQW *proxy_;
    std::shared_ptr<ShellCaches> registry_;
    vk::DataSet Cds1_;
    std::map<QString, std::unique_ptr<vk::DataSet>> sets_;
    QWidget *P_;
    QAction *ActReadIDCard_;
    QHash<QWidget *, QString> scripts_;
    QHash<QWidget *, EditEditorKind> kinds_;
    QSet<QWidget *> locked_;
    bool registered_ = false;
    bool pictureView_ = false;
    bool reading_ = false;
    bool stopReading_ = false;
    int formulaDepth_ = 0;
};
