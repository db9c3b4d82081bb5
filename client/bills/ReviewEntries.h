// A bill's approval: its steps copied from the module's approval definition at
// the first audit, the step the user may decide shown in "审批流", the
// decision stored, and the bill's approval state counted from the server.
#pragma once

#include <QString>

class QWidget;
class TKQW;
namespace vk {
class DataSet;
}

// The approval state of a bill.
enum ReviewState : int {
    ReviewNone = 0,     // no approval needed: approvals off, or the module has no definition
    ReviewPassed = 1,   // every step passed
    ReviewRejected = 2, // no step passed
    ReviewNoTurn = 3,   // cancelled, not the user's turn, shown only, or a failure
    ReviewPartly = 5,   // some steps passed
};

// The approval state of the bill `key` of module `moduleId`; `header` is the
// bill's header rows (the bill window's, or a list's with the bill current),
// whose FBillNo the rows carry. `showOnly` shows the rows without decisions.
// Fails closed: any failure shows what failed and answers ReviewNoTurn, so
// nothing is audited on it. A decision is stored before the answer.
int BuildReviewEntries(TKQW &proxy, const QString &moduleId, const QString &key, vk::DataSet *header, bool showOnly,
                       QWidget *parent = nullptr);

// The statement of a status batch that raises the bill's "changed meanwhile" error unless the
// stored steps of the bill `key` still give `state` (ReviewPassed, ReviewPartly or
// ReviewRejected): another approver may decide between the count and the batch.
QString ReviewStateGuard(const QString &key, int state);
