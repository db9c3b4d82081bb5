// "用户属性" / "组属性": the groups of a user or the members of a group.
// "<-添加" and "删除->" move items between the two lists; "保存" stores the
// memberships in one call.
#pragma once

#include "forms/Form.h"
#include "shell/GroupUserStore.h"

class QLineEdit;
class QListWidget;
class QPushButton;

class TFuserOption : public vk::Form {
    Q_OBJECT
public:
    TFuserOption(Tgroupuser &store, bool groupMode, const QString &id, QWidget *parent = nullptr);

    QLineEdit *edt_id;
    QListWidget *lst1; // current memberships
    QListWidget *lst2; // the others
    QPushButton *btn3; // "<-添加"
    QPushButton *btn4; // "删除->"

    void btn3Click();
    void btn4Click();
    void AcsaveExecute();

private:
    Tgroupuser &store_;
    bool groupMode_;
    QStringList loaded_; // lst1's ids as read: a save writes only what changed since
};
