// The demo's bills from their lists as a user works them: boxes are noted and
// answered, bill windows and print previews handed to the test's steps.
#pragma once

#include "ModuleFixture.h"
#include "LumenoFixture.h"

#include "bills/UBill.h"
#include "connection/LoginContext.h"
#include "connection/StartupConfig.h"
#include "print/UnitPub.h"

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>

#include <functional>

class BillRoad : public ModuleServer {
protected:
    void SetUp() override
    {
        ModuleServer::SetUp();
        ASSERT_TRUE(program.isValid());
        SetProgramDir(program.path());
        AcctName = QStringLiteral(u"演示公司");
        // Boxes are noted and answered as a user would; the bill and the preview by the test's steps.
        watch = std::make_unique<vk::ScopedModalHook>([this](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
            if (r.box) {
                boxes.push_back(r.box->text);
                return r.box->buttons == vk::MsgButtons::YesNo ? answer : vk::ModalResult::Ok;
            }
            if (auto *bill = qobject_cast<TFBILL *>(r.form)) {
                shownBills.push_back(bill);
                if (onBill)
                    onBill(*bill);
                return bill->modalResult();
            }
            if (r.form && r.form->objectName() == QLatin1String("Fprint")) {
                ++previews;
                if (onPreview)
                    onPreview(*r.form);
                r.form->reject();
                return vk::ModalResult::Cancel;
            }
            // A list's query-condition dialog is confirmed as it stands.
            if (r.form && r.form->objectName() == QLatin1String("FDialog"))
                return vk::ModalResult::Ok;
            if (r.form && onForm)
                onForm(*r.form);
            return vk::ModalResult::Cancel;
        });
    }
    void TearDown() override
    {
        watch.reset();
        SetProgramDir(QString());
        ModuleServer::TearDown();
    }

    static QToolButton *BillButton(TFBILL &bill, const char *action)
    {
        return qobject_cast<QToolButton *>(bill.ToolBar1->widgetForAction(bill.Action(QString::fromLatin1(action))));
    }
    static QAction *MenuItem(QToolButton *button, const QString &caption)
    {
        if (!button || !button->menu())
            return nullptr;
        for (QAction *a : button->menu()->actions())
            if (a->text() == caption)
                return a;
        return nullptr;
    }
    // Prints what the preview shows to a PDF file and gives its pages.
    QStringList PrintToPdf(const std::function<void()> &press, const QString &name)
    {
        const QString pdf = QDir(program.path()).filePath(name);
        onPreview = [pdf](QDialog &form) {
            lumeno::testing::answerNextPrintDialog(pdf);
            form.findChild<QToolButton *>(QStringLiteral("spbPreviewPrint"))->click();
        };
        press();
        onPreview = {};
        return QFileInfo::exists(pdf) ? lumeno::testing::pdfPages(pdf) : QStringList();
    }

    QTemporaryDir program;
    std::unique_ptr<vk::ScopedModalHook> watch;
    std::function<void(TFBILL &)> onBill;
    std::function<void(QDialog &)> onPreview;
    std::function<void(QDialog &)> onForm; // any other modal window, before it is cancelled
    std::vector<QPointer<TFBILL>> shownBills;
    vk::ModalResult answer = vk::ModalResult::Yes;
    int previews = 0;
};
