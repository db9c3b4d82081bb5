// Storing the record of a record-edit window: the openers' save once the
// window closed with OK. The server's refusal comes back as text.
#pragma once

#include <QString>
#include <QStringList>

class IKQW;
namespace vk {
class DataSet;
}

// When the record has changes: its VKEditTime (when the table has one) takes
// the server's time, and the delta is applied to the table in one call. True
// when there was nothing to store or the server applied it; the change log is
// then merged. On false the record keeps its changes and error says why:
// BatchOutcomeUnknown when the reply never came, even asked for again (the
// server may have stored it: it must not be sent again). The checks (statements that raise an
// error) run in the same batch, before the delta.
bool SaveEditRecord(IKQW &proxy, vk::DataSet &record, const QString &table, QString &error,
                    const QStringList &checks = {});

// The notice of a changed basic record: "BASIC:" + mode + ";Moduleid:" +
// module + ";VKI:" + key.
QString BasicNotice(const QString &mode, const QString &module, const QString &key);
