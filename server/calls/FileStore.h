// The server's file store: report templates, module packages and the client's
// program files that clients check, fetch and upload by name. All files sit in
// one folder; a name can never reach outside it.
#pragma once

#include <QByteArray>
#include <QString>

namespace appserver {

class FileStore {
public:
    explicit FileStore(QString root);

    // A plain file name: not empty, no path separator, no "..", no drive
    // prefix, no control characters.
    static bool ValidName(const QString &name);

    // The file's last-write time as a local OLE date; false when absent.
    bool Time(const QString &name, double &oleTime) const;
    bool Read(const QString &name, QByteArray &content, double &oleTime) const;
    // Writes a temporary file beside the target with the given time and
    // renames it over the target, so readers see the old or the new file whole.
    bool Write(const QString &name, const QByteArray &content, double oleTime, QString &error) const;

private:
    QString PathOf(const QString &name) const;
    QString root_;
};

} // namespace appserver
