// Definition exchange files (".XVK"): one class per file, its DTClassBill row
// and its DTClassBillEntry rows as XML data packets between fixed marks, no
// header, no line breaks of its own.
#pragma once

#include "dataset/Packet.h"

#include <QByteArray>
#include <QString>

namespace vk {
class DataSet;
}

namespace zelvo::shell {

// The name a save dialog's answer is written to: ".XVK" appended when it holds no ".".
QString XvkFileName(const QString &chosen);
// folder + module number + ".XVK", the number's path characters replaced, so
// the file always lands in the folder.
QString XvkFileInFolder(const QString &folder, const QString &moduleNumber);

QByteArray XvkText(const QByteArray &classPacketXml, const QByteArray &fieldPacketXml);
// Writes the whole file at once (an old file of the name is replaced only
// when the new one is complete). False with the reason.
bool WriteXvkFile(const QString &path, const QByteArray &text, QString *error);

struct XvkContent {
    vk::Packet classes; // at least one row, with FID
    vk::Packet fields;  // rows of those classes only
};
// Reads a file; false with a message naming the file and what is wrong.
bool ReadXvkFile(const QString &path, XvkContent *content, QString *error);
bool ParseXvk(const QByteArray &text, XvkContent *content, QString *error);

// Makes the file's values of the designer's column types, before anything is
// taken in; false with a message naming the value that does not fit.
bool FitXvk(XvkContent *content, const vk::DataSet &classes, const vk::DataSet &fields, QString *error);

// Takes a file's rows (fitted by FitXvk) into the designer's datasets: the class row with the same
// FID is edited or a new one appended; field rows are matched by FID,
// FTableType and FIndex. Columns are copied by name where both have them.
void ImportXvk(const XvkContent &content, vk::DataSet &classes, vk::DataSet &fields);

} // namespace zelvo::shell
