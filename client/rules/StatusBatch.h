// The one batch of a bill's status action (audit, unaudit, close, reopen):
// the rules' statements, the status update and the check, applied by the
// server whole or not at all. The bill window and the bill list build it
// alike.
#pragma once

#include "dataset/Variant.h"

#include <QString>

#include <functional>

class RuleHost;
class TKQW;

class StatusBatch {
public:
    // An empty text adds nothing.
    void add(const char *kind, const QString &text);
    bool isEmpty() const { return kinds_.isEmpty(); }
    qsizetype size() const { return kinds_.size(); }
    // One UpDataBill call to the program's data database.
    bool send(TKQW &proxy, QString &error) const;

private:
    vk::VariantList kinds_, texts_, deltas_;
};

// The stored FStatus of the bill the condition selects; -1 when the server gave none.
int StoredBillStatus(TKQW &proxy, const QString &module, const QString &condition);
// "Update [db].dbo.<master> set FStatus=<status> where <condition>".
QString BillStatusUpdate(TKQW &proxy, const QString &module, int status, const QString &condition);

// A close or reopen (of a bill, or of a line with an empty status update):
// the BeforeSave statements, the status update, the check and the AfterSave
// statements into the batch, each rule text only when the module has one.
// False when a rule refused (its message shown) or the window went (alive).
bool AddStatusRules(const QString &module, const QString &action, const QString &key, const QString &statusUpdate,
                    bool hasBeforeSave, bool hasAfterSave, RuleHost &host, const std::function<bool()> &alive,
                    StatusBatch &batch, QString &notices);
