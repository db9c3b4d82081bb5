// The one batch of a bill's status action (audit, unaudit, close, reopen, a
// process step): the rules' statements, the status update and the check,
// applied by the server whole or not at all. The bill window and the bill
// list build it alike.
#pragma once

#include "connection/UnitServer.h"
#include "dataset/Variant.h"

#include <QString>

#include <functional>

class RuleHost;

class StatusBatch {
public:
    // An empty text adds nothing.
    void add(const char *kind, const QString &text);
    bool isEmpty() const { return kinds_.isEmpty(); }
    qsizetype size() const { return kinds_.size(); }
    // One UpDataBill call to the program's data database. A reply given up is
    // asked for again; when it still does not come, false with
    // BatchOutcomeUnknown as the error.
    bool send(TKQW &proxy, QString &error) const;

private:
    vk::VariantList kinds_, texts_, deltas_;
};

// The stored FStatus of the bill the condition selects; -1 when the server gave none.
int StoredBillStatus(TKQW &proxy, const QString &module, const QString &condition);
// What the server raises when a status change or a delete finds the bill no
// longer in the status it was decided on (another desktop changed it
// meanwhile); the batch then changes nothing.
inline const QString BillChangedMeanwhile = QStringLiteral(u"本单据已被其他用户修改,请重新查看!");
// Whether a batch's error text is that one.
bool ChangedMeanwhile(const QString &error);
// "Update [db].dbo.<master> set FStatus=<status> where (<condition>) and
// FStatus=<from>", raising BillChangedMeanwhile when no row held <from>
// (-1: a NULL status).
QString BillStatusUpdate(TKQW &proxy, const QString &module, int status, const QString &condition, int from);
// "Update [db].dbo.<master> set <assignments> where (<condition>) and
// FStatus=<from>", raising BillChangedMeanwhile when no row matched: for a
// change decided on the bill's status (and on what else the condition pins).
QString GuardedBillUpdate(TKQW &proxy, const QString &module, const QString &assignments, const QString &condition,
                          int from);
// The statement that raises BillChangedMeanwhile unless the bill still holds
// the status <from>: for the steps that change no status themselves.
QString BillStatusGuard(TKQW &proxy, const QString &module, const QString &condition, int from);
// The statement that raises BillChangedMeanwhile unless <table> holds, under
// <condition>, the rows whose <key> values are <keys> and no other: the lines a
// bill window read. Another desktop's save that added or removed lines meets no
// row this save changes, so only this tells it. Without keys (a table without
// the key field, a null key) the number of rows alone is compared.
QString BillLinesGuard(const QString &table, const QString &condition, const QString &key, const vk::VariantList &keys,
                       qsizetype rows);

// A close or reopen (of a bill, or of a line with an empty status update):
// the guard (BillStatusGuard: first, so that a bill changed meanwhile is what
// the batch reports), the BeforeSave statements, the status update, the check
// and the AfterSave statements into the batch, each rule text only when the
// module has one.
// False when a rule refused (its message shown) or the window went (alive).
bool AddStatusRules(const QString &module, const QString &action, const QString &key, const QString &guard,
                    const QString &statusUpdate, bool hasBeforeSave, bool hasAfterSave, RuleHost &host,
                    const std::function<bool()> &alive, StatusBatch &batch, QString &notices);
