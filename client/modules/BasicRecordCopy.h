// The copy of a basic-data record that a bill's lookup points to, completed in
// the record-edit window; and the notices of basic records, which every
// record-edit opener sends.
#pragma once

#include "dataset/Variant.h"

#include <QString>

#include <functional>

class IKQW;
class TFEdit;
class TVKTCPClient;
namespace vk {
class DataSet;
}

// Copies the record whose VKI is SourceKey of the module with class id
// LookupFID into a new record, lets the user complete and save it. The value
// of the first of KeyFields in the new record; Null when cancelled, when the
// module is unknown or when the server refused the record.
vk::Variant CopyBasicRecord(IKQW &proxy, const QString &LookupFID, const QString &KeyFields, const QString &SourceKey);

// Fills the record-edit window's new record from Source, a row of the same
// table: what the window's defaults filled stays, CODE is left out, FID and
// FStatus become 0; then every editor's update handler runs once.
void FillCopiedRecord(TFEdit &edit, const vk::DataSet &Source);

// Sends notice lines (each ending "\r") to the other desktops, one per module,
// on the given message connection (null: the program's).
void SendBasicNotices(const QString &notices, TVKTCPClient *tcp = nullptr);
// Where the notices go instead of the program's message connection (tests);
// an empty function restores it.
void SetBasicNoticeSender(std::function<void(const QString &line)> send);

// The record-edit window's F7 pick goes through the module lists.
void InstallRecordEditPick();
