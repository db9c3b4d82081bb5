// What the rule engines need of the window a document action runs in: its
// definition dataset "CDS" and the data lock around reading it. A bill
// window, a record-edit window or a list answers it; tests use a plain one.
#pragma once

#include <QString>

#include <memory>

class DefinitionMemo;
class QWidget;
class TKQW;

namespace vk {
class DataSet;
}

class RuleHost {
public:
    virtual ~RuleHost() = default;
    // The dataset named "CDS" of the window; null when it has none.
    virtual vk::DataSet *DefinitionDataSet() = 0;
    // The window's data lock (re-entrant); a window without one does nothing.
    virtual void LockData() {}
    virtual void UnlockData() {}
    // The parent of the engines' message boxes.
    virtual QWidget *Window() { return nullptr; }
    // A record-edit window: the code check runs only there.
    virtual bool IsRecordEdit() const { return false; }
    // A record-edit window runs the update handler of one of its lookup
    // editors again (the code check renews a code through it).
    virtual void RerunEditorHandler(QWidget *) {}
    // A record-edit window runs none of the rules' statements; a check that its store must ask
    // again (another desktop may store between the check and the store) is kept for that store.
    virtual void KeepStoreCheck(const QString &) {}
    // A bill window: the FIFO audit check reads its lines, not the stored ones.
    virtual bool IsBillWindow() const { return false; }
    // The server the commands ask (the program's proxy unless the window has its own).
    virtual TKQW *Server();
    // A dataset of the window by name ("Cds1", "Cdss" …); null when it has none.
    virtual vk::DataSet *WindowDataSet(const QString &) { return nullptr; }
    // A bill window closing or reopening one line: the name of its active grid
    // ("FCdss" …) and the key of that grid's current line; empty otherwise.
    virtual bool LineCloseMode() const { return false; }
    virtual QString ActiveGridName() const { return {}; }
    virtual QString ActiveLineKey() const { return {}; }
    // Where the definition answers of the window's server are kept; null: asked every time.
    virtual std::shared_ptr<DefinitionMemo> Definitions() { return nullptr; }
};
