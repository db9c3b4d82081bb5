// What the rule engines need of the window a document action runs in: its
// definition dataset "CDS" and the data lock around reading it. A bill
// window, a record-edit window or a list answers it; tests use a plain one.
#pragma once

class QWidget;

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
};
