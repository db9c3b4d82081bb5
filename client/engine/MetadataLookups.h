// Small lookups nearly every part of the window engine calls: values of a
// parameter text, replace-all, the stored fields of a table type, a module's
// table names, FID, rule texts, number and bill type, and the action log.
#pragma once

#include "dataset/Packet.h"
#include "dataset/Variant.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class IKQW;
class TKQW;
namespace vk {
class DataSet;
}

// The table names of the modules asked so far, one row per module and table
// type; held by the proxy for its life.
class ModuleTableCache {
public:
    struct Row {
        int FID = 0;
        QString FNumber;
        QString FTableType;
        QString TabValue;
    };
    const Row *find(const QString &moduleNumber, const QString &tableType) const;
    const Row *find(int fid, const QString &tableType) const;
    // Replaces the rows of the modules the fetched rows belong to, so asking
    // again for a table type that is none of the seven does not grow the cache.
    void replace(const QList<Row> &fetched);
    qsizetype size() const { return rows_.size(); }

private:
    QList<Row> rows_;
};

// The value after the first "Key:" in the text, up to the next ","; empty
// when the key is missing or no "," ends its value.
QString GetParamValue(const QString &Text, const QString &Key);
// The same for a key spelled in Latin-1 (a command's own parameter names), without a copy of it.
QString GetParamValue(const QString &Text, QLatin1StringView Key);
// Every occurrence of Old replaced, searching again from the start after each
// replacement. When New contains Old one left-to-right pass is made instead,
// since searching again would never end.
QString ReplaceAllStr(const QString &Source, const QString &Old, const QString &New);
// The same on the caller's own text.
void ReplaceAllInPlace(QString &Text, const QString &Old, const QString &New);
// ",F1,F2…": the stored fields of a table type in a "CDS" definition packet,
// each once; empty when there is none.
QString GetTableFieldList(const QString &TableType, const vk::Variant &Definition);
// The same from the packet already read, for a caller that asks for several table types.
QString GetTableFieldList(const QString &TableType, const vk::Packet &Definition);
// The same for several table types at once, in one walk of the open "CDS" dataset's rows (all
// of them, as its packet holds them): each asked type to its list.
QHash<QString, QString> GetTableFieldLists(const QStringList &TableTypes, const vk::DataSet &Definition);

QString GetModuleTableName(TKQW &Proxy, const QString &ModuleNumber, const QString &TableType);
QString GetModuleTableNameByFID(TKQW &Proxy, int FID, const QString &TableType);
// 0 on any failure.
int GetModuleTableFID(TKQW &Proxy, const QString &ModuleNumber, const QString &TableType);
// Forgets the proxy's table names and the kept definition answers (engine/DefinitionMemo.h),
// so lookups read published definitions again.
void ClearModuleTableCache(TKQW &Proxy);

// Through the global proxy, uncached.
QString GetBeforeSave(int FID);
QString GetAfterSave(int FID);
// Raise std::runtime_error when no row answers.
QString GetModuleNumber(int FID);
QString GetBillType(const QString &ModuleNumber);
// The same through a window's own proxy.
QString GetBillType(IKQW &Proxy, const QString &ModuleNumber);

// One sysLog row with the server's time; false when the server refused it.
bool WriteSysLog(const QString &ModuleID, const QString &RightName, int FID, const QString &Remark);
// The same through a window's own proxy.
bool WriteSysLog(TKQW &Proxy, const QString &ModuleID, const QString &RightName, int FID, const QString &Remark);
