// The source pick: the list of a source module shown as a modal picker, the
// picked rows copied into a bill's dataset by the source kind's copy rules,
// each copied row locked for the bill by the pick's lock thread, quantities
// spread over stock batches where the target keeps batch numbers, and more
// than a hundred rows filled in bulk.
#pragma once

#include "dataset/DataSet.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

class IKQW;
class QWidget;
class SourcePickHost;
class VKLockThread;

struct SourcePickArgs {
    QString sourceKind;  // FID of the source module
    QString copyRules;   // "target!source;" entries
    QString filterRules; // "field!source;" entries: the list's where text
    vk::DataSet *master = nullptr;
    vk::DataSet *target = nullptr;
    QString masterKey; // VKI of the locks
    QString function;  // "红字单据": the red list
};

// What the picker is asked to show.
struct SourcePickerRequest {
    QString caption;       // "number name" of the source module
    QString inFilterField; // the field the IN-list box filters on
    int mode = 1;          // 1 source rows, 2 those of a red bill
    QString where;         // " where " + conditions, or ""
    QWidget *parent = nullptr;
};

// Shows the source list modally; on OK with ticked rows calls take with the list's rows and
// the ticked ones while the list still stands. The module list windows install it.
using SourceRowsTaker = std::function<void(vk::DataSet &rows, const QList<vk::Bookmark> &picked)>;
using SourcePicker = std::function<void(IKQW &, const SourcePickerRequest &, const SourceRowsTaker &)>;
SourcePicker SetSourcePicker(SourcePicker picker);

// The text a red bill's function carries.
inline constexpr char16_t RedBillFunction[] = u"红字单据";
// More rows than this are filled in bulk.
inline constexpr int BulkFillRows = 100;

// The pick. lockThread: made for the pick when null (tests give their own); it gets "CLOSE"
// on every path.
void PickSourceRows(SourcePickHost &host, const SourcePickArgs &args, VKLockThread *lockThread = nullptr);

// The copy of the picked rows (after the picker's OK), apart for tests: rows and picked as the
// picker gives them. Returns how many rows others hold (skipped).
int CopyPickedRows(SourcePickHost &host, const SourcePickArgs &args, vk::DataSet &rows,
                   const QList<vk::Bookmark> &picked, VKLockThread &lockThread);

// A row key as locks compare it, as the server compares GUIDs: without braces, in any case.
QString LockKeyText(const QString &key);

// The rows others hold, by their key as locks compare it. A key written as the server writes it
// (upper-case ASCII, with or without its braces) is found as it stands: every picked row is looked
// up while others hold locks.
class HeldRows {
public:
    void Insert(const QString &key, const QString &user);
    bool IsEmpty() const { return plain_.isEmpty(); }
    // The user who holds the row, or null.
    const QString *Find(const QString &rowKey) const;

private:
    QHash<QString, QString> plain_;  // LockKeyText -> user
    QHash<QString, QString> braced_; // "{" + LockKeyText + "}" -> user
};

// The message that rows others hold were left out.
void TellRowsHeld(QWidget *parent, int count);
