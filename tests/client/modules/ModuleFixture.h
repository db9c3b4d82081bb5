// The shell fixture with the module windows installed: module tests open their
// windows through the program's own opener and give it back at the end.
#pragma once

#include "ShellFixture.h"
#include "modules/ChildForm.h"
#include "modules/UChild.h"
#include "shell/ModuleBar.h"
#include "shell/ModuleOpener.h"
#include "shell/UMain.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QAction>
#include <QToolBar>
#include <QToolButton>

class ModuleServer : public ShellServer {
protected:
    void SetUp() override
    {
        ShellServer::SetUp();
        InstallModuleWindows();
    }
    void TearDown() override
    {
        SetModuleOpener({});
        ShellServer::TearDown();
    }

    // The list's toolbar button whose action caption starts with `caption`.
    static QToolButton *ListButton(TFChild &list, const QString &caption)
    {
        for (QToolButton *b : list.ToolBar1->findChildren<QToolButton *>())
            if (b->defaultAction() && b->defaultAction()->text().startsWith(caption))
                return b;
        return nullptr;
    }

    // The module bar's button of the module numbered `number`.
    static QToolButton *BarButton(TModuleBar &bar, const QString &number)
    {
        for (int h = 0; h < bar.HeaderCount(); ++h)
            for (QToolButton *b : bar.Buttons(h))
                if (b->property("moduleText").toString().startsWith(number + QLatin1Char(' ')))
                    return b;
        return nullptr;
    }

    // Opens a module in the main window and waits for its rows.
    TFChild *OpenList(TFMain &main, const QString &text)
    {
        // A user opens modules from the window in front, bringing it there first when another
        // desktop's window is; a window not yet active has no active sub-window to find the list by.
        if (main.isVisible() && !main.isActiveWindow()) {
            main.activateWindow();
            WaitFor([&] { return main.isActiveWindow(); });
        }
        main.ChildExecute(text);
        QMdiSubWindow *sub = main.MdiArea->activeSubWindow();
        TFChild *child = sub ? qobject_cast<TFChild *>(sub->widget()) : nullptr;
        if (child)
            WaitFor([&] { return child->Cds1.active(); });
        return child;
    }
};
