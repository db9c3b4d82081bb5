// Data-interface modules: a module row names a package (a shared library in
// the program folder) and a form class it registers. The package is fetched
// from the server when the server's signed version is newer than the one
// installed beside it, through the self-update's
// signed-manifest check; the checked bytes are loaded, and its form is shown
// modally.
#pragma once

#include <QString>

class IKQW;
class QWidget;

// Where packages and the public key that signs them are found.
struct PackageOptions {
    QString programDir;    // packages load from here, by absolute path
    QString publicKeyFile; // the self-update's key
};

// The options packages are opened with: the self-update's folder and key
// unless a caller (a test) replaced them.
PackageOptions &PackageSettings();

// A package row's file name: a bare name ending in ".so", without folder
// separators and without "..", and none of the program's own files.
bool IsPackageFileName(const QString &name);

// Opens the data-interface module. Nothing happens without a package row, when
// the download fails (the download reports it) or when the package does not
// register the class. Raises on a bad file name, a manifest that does not
// verify or match the file, an older version than the one installed, and a
// package that does not load: the caller reports a
// configuration error.
void OpenInterfaceModule(IKQW &proxy, const QString &moduleId, QWidget *owner,
                         const PackageOptions &options = PackageSettings());
