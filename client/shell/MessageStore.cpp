// The message list and its to-do view.
#include "shell/MessageStore.h"

#include <QColor>
#include <QTextDocument>

// Linear search by key that returns the first matching row, or -1 when none matches; MarkRead(int)
// treats -1 as out of range, so marking an unknown key does nothing.
int TMessageStore::find(const QString &vki) const
{
    for (int i = 0; i < rows_.size(); ++i)
        if (rows_[i].vki == vki)
            return i;
    return -1;
}

namespace {

// A case-insensitive match in which an empty first name never matches, so a notice with no relay
// stamp cannot claim a stored row, not even one whose own stamp is empty.
bool sameUser(const QString &a, const QString &b)
{
    return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

void TMessageStore::Store(const Notice &n, const QString &receiver)
{
    // The row already holding this key decides the outcome: a delete or replacement hits that row,
    // and an unknown key leads to an append.
    const int at = find(n.key);
    // The key is all a notice names a row by, and anyone can send one.
    if (at >= 0 && !sameUser(n.senderUser, rows_[at].senderUser) && !sameUser(n.senderUser, receiver))
        return;
    // Status -1 removes the row, and the remove calls around it keep attached views and the to-do
    // filter in step; a delete for an unknown key changes nothing.
    if (n.status == -1) {
        if (at >= 0) {
            beginRemoveRows({}, at, at);
            rows_.removeAt(at);
            endRemoveRows();
        }
    } else {
        // The time is this client's arrival time. The sender counts as unverified only when there
        // is a mismatch and no relay stamp. The claim falls back to the claimed user id when no
        // name came with it.
        MessageRow r{QDateTime::currentDateTime(),
                     n.status,
                     n.userId,
                     n.userCName,
                     n.moduleId,
                     n.execType,
                     n.key,
                     n.billNo,
                     n.moduleName,
                     n.senderMismatch,
                     n.senderMismatch && n.senderUser.isEmpty(),
                     n.claimedName.isEmpty() ? n.claimedUserId : n.claimedName,
                     n.senderUser};
        // A replaced row keeps its position, and the change signal covers every column, so the
        // status, sender and bill number all repaint.
        if (at >= 0) {
            rows_[at] = r;
            emit dataChanged(index(at, 0), index(at, ColumnCount - 1));
        } else {
            // Rows are only ever appended at the end, so row order is order of first arrival.
            beginInsertRows({}, int(rows_.size()), int(rows_.size()));
            rows_.append(r);
            endInsertRows();
        }
    }
    // Emitted after every notice, even a delete that found nothing.
    emit UnreadChanged(UnreadCount());
}

// Sets the status to 1 whatever it was before, so a done row (2) also shows as read afterwards.
void TMessageStore::MarkRead(int row)
{
    if (row < 0 || row >= rows_.size())
        return;
    rows_[row].status = 1;
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
    emit UnreadChanged(UnreadCount());
}

// Only status 0 counts: read and done rows are not unread.
int TMessageStore::UnreadCount() const
{
    int n = 0;
    for (const MessageRow &r : rows_)
        n += r.status == 0 ? 1 : 0;
    return n;
}

// A flat table: any valid parent has no children.
int TMessageStore::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}
int TMessageStore::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

// Centre alignment is answered before the row is read, so it applies to every cell.
QVariant TMessageStore::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    const MessageRow &r = rows_[index.row()];
    // Only for a mismatched sender: red text, and a tooltip naming the server-vouched sender ("无"
    // when none vouched) beside the claim; other roles fall through to the display text.
    if (index.column() == ColSender && r.senderMismatch) {
        if (role == Qt::ForegroundRole)
            return QColor(Qt::red);
        // The claim is whatever the sender typed: a tip would render markup in it.
        if (role == Qt::ToolTipRole)
            return Qt::convertFromPlainText(QStringLiteral(u"服务器证实的发送人：") +
                                            (r.senderUnverified ? QStringLiteral(u"无") : r.userCName) +
                                            QStringLiteral(u"；消息自称：") + r.claimedName);
    }
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case ColTime: return r.sDateTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // A status outside 0..2 shows as empty text.
    case ColStatus: {
        static const QString names[] = {QStringLiteral(u"未读"), QStringLiteral(u"已读"), QStringLiteral(u"已处理")};
        return r.status >= 0 && r.status < 3 ? names[r.status] : QString();
    }
    case ColSender: return SenderText(r);
    case ColModule: return r.moduleName;
    case ColExecType: return r.execType;
    case ColBillNo: return r.billNo;
    default: return {};
    }
}

QVariant TMessageStore::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // The titles are in the order of the Column enum, so each section number indexes its own
    // title.
    static const QString titles[] = {QStringLiteral(u"发送时间"), QStringLiteral(u"状态"),
                                     QStringLiteral(u"发送人"),   QStringLiteral(u"模块"),
                                     QStringLiteral(u"请求类型"), QStringLiteral(u"单号")};
    return section >= 0 && section < ColumnCount ? titles[section] : QVariant();
}

void TTodoFilter::SetSenders(const QSet<QString> &names)
{
    senders_ = names;
    // Re-runs filterAcceptsRow over every source row.
    invalidateFilter();
}

void TTodoFilter::SetDone(bool done)
{
    done_ = done;
    invalidateFilter();
}

// A row passes when its sender name or id is in the set exactly as written, and its status fits
// the done flag. For example, a status-2 row from "ADMIN" with senders {"ADMIN"} appears only
// after SetDone(true); a status-0 row appears only with SetDone(false).
bool TTodoFilter::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    auto *store = qobject_cast<TMessageStore *>(sourceModel());
    if (!store || sourceRow >= store->Count())
        return false;
    const MessageRow &r = store->Row(sourceRow);
    if (r.senderUnverified)
        return false;
    return (senders_.contains(r.userCName) || senders_.contains(r.userId)) && (done_ ? r.status > 0 : r.status == 0);
}

// For example, a verified "张三" claiming "李四" shows as "张三（自称 李四）", and an unverified one as "？（自称
// 李四）"; a claim that is empty or equals the sender shows the sender alone.
QString SenderText(const MessageRow &row)
{
    if (!row.senderMismatch)
        return row.userCName;
    const QString sender = row.senderUnverified ? QStringLiteral(u"？") : row.userCName;
    return row.claimedName.isEmpty() || row.claimedName == sender
               ? sender
               : sender + QStringLiteral(u"（自称 ") + row.claimedName + QStringLiteral(u"）");
}
