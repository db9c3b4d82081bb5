// The messages of this desktop, in memory for the client's life, and the two
// views of them the message window shows: every message, and the to-do list
// (the messages of the administrator and the user's colleagues, unread or
// read).
#pragma once

#include "shell/NoticeLine.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QSet>
#include <QSortFilterProxyModel>

struct MessageRow {
    QDateTime sDateTime;
    int status = 0; // 0 unread, 1 read, 2 done
    QString userId, userCName, moduleId, execType, vki, billNo, moduleName;
    // The notice claimed another sender than the one the server vouches for
    // (or none vouched): shown marked, with the claim beside the sender.
    bool senderMismatch = false;
    bool senderUnverified = false; // no server vouched for any sender
    QString claimedName;
    QString senderUser; // as the relay stamped it; empty when none did
};

// The sender as the lists show it: marked with what the notice claimed when
// that does not fit.
QString SenderText(const MessageRow &row);

class TMessageStore : public QAbstractTableModel {
    Q_OBJECT
public:
    // Columns: "SDateTime", "Status", "UserCName", "modulename", "ExecType", "FBillNo".
    enum Column { ColTime, ColStatus, ColSender, ColModule, ColExecType, ColBillNo, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    // A "MESSAGE:" notice: status -1 deletes the row of its key, otherwise the
    // row of its key is replaced or a row appended. A row once stored changes
    // only by a notice the relay stamped with its own sender or with the
    // receiving user; anyone may add a row under a new key.
    void Store(const Notice &notice, const QString &receiver = {});
    void MarkRead(int row);
    void MarkRead(const QString &vki) { MarkRead(find(vki)); }
    int UnreadCount() const;
    const MessageRow &Row(int row) const { return rows_.at(row); }
    int Count() const { return int(rows_.size()); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    void UnreadChanged(int count);

private:
    int find(const QString &vki) const;
    QList<MessageRow> rows_;
};

// The to-do view: senders of the given upper-case names (or ids), with
// status 0 ("待办事") or above 0 ("已办事"). The names are a set, never a
// filter text. A notice no server vouched for is never a to-do.
class TTodoFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void SetSenders(const QSet<QString> &names);
    const QSet<QString> &Senders() const { return senders_; }
    void SetDone(bool done);
    bool Done() const { return done_; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QSet<QString> senders_;
    bool done_ = false;
};
