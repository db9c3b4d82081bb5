// The message window "My Job": the user box, the favourite buttons, the to-do
// list ("待办事" / "已办事") and the message list. It lives inside the main
// window; the main window fills it and stores messages into it.
#pragma once

#include "shell/Favourites.h"
#include "shell/MessageStore.h"

#include <QWidget>

#include <functional>
#include <vector>

class QGroupBox;
class QLabel;
class QTableView;
class QToolButton;

class TFMessage : public QWidget {
    Q_OBJECT
public:
    explicit TFMessage(QWidget *parent = nullptr);

    TMessageStore *Messages() const { return store_; }
    TTodoFilter *Todo() const { return todo_; }

    // Lays out one button per favourite, rows of as many as the box's width
    // takes: x from 24 in steps of 81, rows 97 apart.
    void SetFavourites(const std::vector<FavouriteModule> &favourites);
    const std::vector<FavouriteModule> &Favourites() const { return favourites_; }

    // The handlers the main window supplies.
    std::function<void(const QString &moduleText)> OnFavourite; // a favourite button
    std::function<void()> OnRefresh;                            // "刷新"
    std::function<void(const MessageRow &row)> OnOpenBill;      // a double-click on a message
    std::function<void()> OnChooseFavourites;                   // "常用功能设定"

    QLabel *Label1;            // the user's name
    QLabel *Label2;            // "刷新"
    QGroupBox *GWGN;           // "常用功能"
    QToolButton *SpeedButton2; // "待办事"
    QToolButton *SpeedButton3; // "已办事"
    QTableView *DBGridEh1;     // messages
    QTableView *DBGridEh2;     // to-do

    // Opens the message of a grid row through OnOpenBill, which marks it
    // read once it takes it (a busy main window refuses it).
    void OpenRow(QTableView *grid, int row);
    void MarkRead(const QString &vki) { store_->MarkRead(vki); }
    // Frees the window (the main window's shut-down). A bill opened from one of
    // its rows may still be open, with the grid's double-click under it: the
    // window then hides, and goes once that click is handled.
    void Release();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TMessageStore *store_;
    TTodoFilter *todo_;
    std::vector<FavouriteModule> favourites_;
    int opening_ = 0;       // rows being opened
    bool released_ = false; // freed once the last opening is over
};
