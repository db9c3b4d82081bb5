// The password-change window: checks the old password, the confirmation and
// the password rule, and stores the new password's hash in the company database.
#pragma once

#include "forms/Form.h"
#include "serverapi/IKQW.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

class TFormlogin : public vk::Form {
    Q_OBJECT
public:
    // The proxy is used, not owned.
    explicit TFormlogin(IKQW *proxy, QWidget *parent = nullptr);

    void btnOKClick();
    void btncancelClick();

    QFrame *pnl1;
    QFrame *pnl2;
    QLabel *Label1;
    QLineEdit *Edit2; // user id (read-only)
    QLabel *Label4;
    QLineEdit *Edit4; // old password
    QLabel *Label2;
    QLineEdit *Edit1; // new password
    QLabel *Label5;
    QLineEdit *Edit3; // confirmation
    QPushButton *btnOK;
    QPushButton *btncancel;

    // Closing the window (取消, the frame, Escape) also ends a wait for the server.
    void reject() override;

protected:
    void formShow() override;

private:
    void changePassword();
    IKQW *proxy_;
};
