// The users-and-groups window "用户组": the users and the groups of the
// company on two tabs. Each action first checks its right on the
// administration module "RILO0101"; a refused right is said in a box.
#pragma once

#include "shell/GroupUserStore.h"

#include <QWidget>
#include <memory>

class IKQW;
class QAction;
class QMdiArea;
class QMenuBar;
class QTabWidget;
class QTableWidget;

class TFgroupuser : public QWidget {
    Q_OBJECT
public:
    explicit TFgroupuser(IKQW *proxy, QWidget *parent = nullptr);

    QMenuBar *mm1; // "系统" → "退出"
    QTabWidget *pgc1;
    QTableWidget *dbg1; // users
    QTableWidget *dbg2; // groups
    QAction *Acexit, *Acnew, *Acmod, *Acright, *Acoption, *Acenabled, *Actpsw;

    void LoadUsers();
    void LoadGroups();
    void AcnewExecute();
    void AcmodExecute();
    void AcrightExecute();
    void AcoptionExecute();
    void AcenabledExecute();
    // The password reset of the current user row: two masked input boxes.
    void ActpswExecute();
    // Closes the window (its MDI frame too).
    void AcexitExecute();

protected:
    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    bool allowed(const QString &right);
    bool onGroups() const;
    IKQW *proxy_;
    std::unique_ptr<Tgroupuser> GroupUserStore;
};

// The one users-and-groups window, made when there is none.
TFgroupuser *ShowGroupUserWindow(QMdiArea *area, IKQW *proxy);
