// Two desktops on one server, each with its main window, for bills worked from their lists at
// both: boxes noted and answered (a question by Yes), bill windows handed to onBill, a source
// picker to onPicker, a list's conditions taken as they stand. The pick's lock threads connect by
// desktop A's program globals.
#pragma once

#include "BillSaveFixture.h"

#include "bills/UBill.h"
#include "connection/LoginContext.h"
#include "connection/UnitTCPClient.h"
#include "modules/UChild.h"
#include "rules/LockThread.h"
#include "shell/UMain.h"

#include <QPointer>

#include <functional>
#include <memory>

class TwoDesktopServer : public BillListServer {
protected:
    void SetUp() override
    {
        BillListServer::SetUp();
        a = NewDesktop();
        b = NewDesktop();
        // The program's globals, which a pick's lock thread connects by: desktop A's.
        ServerProxy = a.proxy;
        TcpClient = a.tcp.get();
        mainA = std::make_unique<TFMain>(QStringLiteral("A"), ShellLink{a.proxy, a.tcp.get()});
        mainB = std::make_unique<TFMain>(QStringLiteral("B"), ShellLink{b.proxy, b.tcp.get()});
        mainA->show();
        mainB->show();
        // Boxes and bill windows as the fixture answers them; a source picker goes to onPicker.
        watch = std::make_unique<vk::ScopedModalHook>([this](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
            if (r.box) {
                boxes.push_back(r.box->text);
                if (onQuestion)
                    onQuestion(r.box->text);
                return r.box->buttons == vk::MsgButtons::YesNo ? vk::ModalResult::Yes : vk::ModalResult::Ok;
            }
            if (auto *bill = qobject_cast<TFBILL *>(r.form); bill && onBill) {
                const QPointer<TFBILL> alive(bill);
                onBill(*bill);
                return alive ? alive->modalResult() : vk::ModalResult::Cancel;
            }
            if (auto *picker = r.form ? r.form->findChild<TFChild *>() : nullptr; picker && onPicker) {
                const QPointer<QWidget> form(r.form);
                onPicker(*picker);
                auto *f = qobject_cast<vk::Form *>(form.data());
                return f ? f->modalResult() : vk::ModalResult::Cancel;
            }
            if (r.form && r.form->objectName() == QLatin1String("FDialog"))
                return vk::ModalResult::Ok; // a list's conditions, taken as they stand
            return vk::ModalResult::Cancel;
        });
    }
    void TearDown() override
    {
        EXPECT_TRUE(VKLockThread::WaitAllEnded(30000)) << "a pick's lock thread is still at work";
        mainA.reset();
        mainB.reset();
        ServerProxy = nullptr;
        TcpClient = nullptr;
        BillListServer::TearDown();
    }

    // Keeps of the module's BeforeSave and AfterSave rules the lines that `keep` accepts.
    void KeepRuleLines(const QString &module, const std::function<bool(const QString &)> &keep)
    {
        KeepRuleLinesBy(a.proxy, module, keep);
    }

    Desktop a, b;
    std::unique_ptr<TFMain> mainA, mainB;
    std::function<void(TFChild &)> onPicker;
};
