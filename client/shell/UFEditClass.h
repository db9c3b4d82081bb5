// The class definition designer "类别定义": the administrator edits the
// design-time module definitions, generates their creation texts ("运转"),
// publishes them ("更新", "单一更新", "简单更新"), makes module rows ("生成模块")
// exchanges classes through ".XVK" files and copies a class to another
// account ("转到").
#pragma once

#include "common/AdminUser.h"

#include "dataset/DataSet.h"
#include "definitions/ClassPublisher.h"
#include "forms/Form.h"

#include <QStringList>

class IKQW;
class QAction;
class QComboBox;
class QMenu;
class QTabWidget;

namespace vk {
class DataGrid;
}

class TFEditClass : public vk::Form {
    Q_OBJECT
public:
    explicit TFEditClass(IKQW &proxy, QWidget *parent = nullptr);
    ~TFEditClass() override;

    // Opens the designer modally for the administrator; does nothing for anybody else.
    static void ShowFor(const QString &userId, IKQW &proxy, QWidget *parent = nullptr);

    vk::DataSet ClientDataSet1; // DTClassBill rows
    vk::DataSet ClientDataSet2; // DTClassBillEntry rows of the current class
    vk::DataSet REP;            // the other accounts' system databases
    vk::DataGrid *DBGridEh1 = nullptr;
    vk::DataGrid *DBGridEh2 = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QComboBox *DBLookupComboboxEh1 = nullptr; // the target of "转到"

    void ActCloseExecute();
    void ActNewExecute();
    void ActCopyExecute();
    // Ctrl+F11 in the class grid asks for the new number; false when nothing changed.
    bool RenumberClass(const QString &answer);
    // Ctrl+F2 in the field grid: a copy of the current field row, left in insert state.
    void DuplicateFieldRow();
    bool ActSaveExecute(); // false when the server refused the changes (they stay)
    void ActDelExecute();
    void ActCOMPExecute();
    void ActReNewExecute();
    void ActMODExecute();
    void ActionenewExecute();
    void ToolButton12Click();
    void ActfontExecute();
    // "转到": the current class's saved rows into the chosen account's system database.
    void ToolButton10Click();
    // "批改显示": asks for the field name and the two formats.
    void ToolButton11Click();
    // The batch change with its answers; false when they do not qualify.
    bool ChangeDisplayFormats(const QString &fieldName, const QString &oldFormat, const QString &newFormat);
    void XML1Click();
    void XML2Click();
    void XML3Click();

    // The refusals of the last publishing command, as shown in its summary.
    const QList<zelvo::defs::Refusal> &LastRefusals() const { return refusals_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildPages();
    void bindPages();
    void commitEditors();
    void loadAccounts();
    void emptyDefinitionCaches();
    bool compileCurrent(QStringList *problems);
    void reload();
    bool hasUnsavedChanges();
    void postPending();
    int currentFid() const;
    zelvo::defs::DefRow currentClassRow() const;
    zelvo::defs::DefRows currentFieldRows() const;
    void finishPublishing(zelvo::defs::ClassPublisher &publisher);
    QByteArray classFileText(int fid, QString *error);
    void showProblem(const QString &text);

    IKQW &proxy_;
    QStringList tableTypes_;
    QStringList dataTypes_;
    QList<zelvo::defs::Refusal> refusals_;
};
