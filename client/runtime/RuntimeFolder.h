// Where the running client may write: the program folder when it is writable, else the per-user
// application data folder.
#pragma once

#include <QString>

// True when files can be created in the folder.
bool FolderWritable(const QString &folder);

// The folder for files the client writes while it runs: the program folder
// when writable, else the per-user application data folder.
QString RuntimeFolder();
