// Paths in file-path cells and editors come from tables others write: the
// desktop opens one at once only when its type goes to a document viewer;
// anything else (programs, scripts, archives a runtime starts, unknown types)
// is opened only when the user says so.
#pragma once

#include <QString>

class QWidget;

// True when the file's type, by its name, is a document type (text, PDF,
// office documents, pictures, sound, video) and the file is no executable.
bool OpensAsDocument(const QString &path);

// Opens the path with the desktop's program, asking first unless it opens as
// a document; false when it was not opened.
bool OpenFilePath(const QString &path, QWidget *parent);
