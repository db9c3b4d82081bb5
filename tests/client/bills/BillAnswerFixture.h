// The demo's bills from their lists with every box noted (text and caption)
// and its Yes/No answered from a list the test writes, the version pick
// answered with a chosen version (or cancelled), and bill windows handed to
// the test's steps.
#pragma once

#include "BillRoadFixture.h"

#include "bills/TFindVersion.h"

#include "dataset/Field.h"

#include <QComboBox>
#include <QPushButton>

#include <deque>

class BillAnswers : public BillRoad {
protected:
    void SetUp() override
    {
        BillRoad::SetUp();
        watch.reset();
        watch = std::make_unique<vk::ScopedModalHook>([this](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
            if (r.box) {
                boxes.push_back(r.box->text);
                captions.push_back(r.box->caption);
                if (r.box->buttons != vk::MsgButtons::YesNo)
                    return vk::ModalResult::Ok;
                if (answers.empty())
                    return answer;
                const vk::ModalResult next = answers.front();
                answers.pop_front();
                return next;
            }
            if (auto *bill = qobject_cast<TFBILL *>(r.form)) {
                shownBills.push_back(bill);
                if (onBill)
                    onBill(*bill);
                return bill->modalResult();
            }
            if (auto *pick = qobject_cast<TFindVersion *>(r.form)) {
                offered.clear();
                for (int i = 0; i < pick->ComboBox1->count(); ++i)
                    offered << pick->ComboBox1->itemText(i);
                preselected = pick->ComboBox1->currentText();
                if (onPick)
                    onPick();
                if (chosen.isEmpty()) {
                    pick->BitBtn2->click();
                } else {
                    pick->ComboBox1->setCurrentIndex(pick->ComboBox1->findText(chosen));
                    pick->BitBtn1->click();
                }
                return pick->modalResult();
            }
            // A list's query-condition dialog is confirmed as it stands.
            if (r.form && r.form->objectName() == QLatin1String("FDialog"))
                return vk::ModalResult::Ok;
            return vk::ModalResult::Cancel;
        });
    }

    // Moves the cursor to the row whose field reads the text (keys compare as text, any case).
    static bool LocateText(vk::DataSet &ds, const QString &field, const QString &text)
    {
        for (ds.first(); !ds.eof(); ds.next())
            if (ds.fieldByName(field).asString().compare(text, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }

    std::vector<QString> captions;
    std::deque<vk::ModalResult> answers; // Yes/No answers in order; then `answer`
    QString chosen;                      // the version to pick; empty: "取消"
    QStringList offered;
    QString preselected;
    std::function<void()> onPick; // runs while the version pick is open
};
