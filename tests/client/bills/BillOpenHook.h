// The modal hook a test puts in before it opens a bill from its list, answering as a user
// would: every box is noted and answered (a question by `answer`, any other box by OK); the
// bill window that opens is shown, handed to the steps and closed by its close action; any
// other window is cancelled.
#pragma once

#include "bills/UBill.h"
#include "forms/ModalHook.h"
#include "support/ActiveWindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QPointer>
#include <QTest>

#include <functional>
#include <vector>

// How far the bill window is brought up before the steps.
enum class BillShow { AsOpened, Exposed, Active };

// What becomes of the bill window after the steps.
enum class BillClose { Always, IfStillOpen, Never };

struct BillOpening {
    std::function<void(TFBILL &)> steps;
    vk::ModalResult answer = vk::ModalResult::Yes; // to a Yes/No question
    BillShow show = BillShow::Active;
    BillClose close = BillClose::Always; // by its close action
};

// shown is set once a bill window came; boxes receives the texts of the boxes answered.
inline vk::ModalHook BillOpenHook(std::vector<QString> &boxes, bool &shown, BillOpening how)
{
    return [&boxes, &shown, how = std::move(how)](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        if (r.box) {
            boxes.push_back(r.box->text);
            return r.box->buttons == vk::MsgButtons::YesNo ? how.answer : vk::ModalResult::Ok;
        }
        auto *bill = qobject_cast<TFBILL *>(r.form);
        if (!bill)
            return vk::ModalResult::Cancel;
        shown = true;
        if (how.show != BillShow::AsOpened) {
            bill->show();
            bill->activateWindow();
            EXPECT_TRUE(how.show == BillShow::Active ? WaitForActiveWindow(bill) : QTest::qWaitForWindowExposed(bill));
        }
        const QPointer<TFBILL> alive(bill);
        if (how.steps)
            how.steps(*bill);
        if (!alive)
            return vk::ModalResult::Cancel;
        if (how.close == BillClose::Always || (how.close == BillClose::IfStillOpen && alive->isVisible()))
            alive->Action(QStringLiteral("ActClose"))->trigger();
        return alive->modalResult();
    };
}
