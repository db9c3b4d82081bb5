// The demo data folder made once per test run and copied into each in-process
// server's folder. Loading the demo account through the T-SQL layer is most of
// a server test's start; a copy of the finished files is the same data for a
// fraction of the time.
//
// ctest makes the template first (the DemoTemplate fixture, make_demo_template)
// and names its root in ZELVO_DEMO_TEMPLATE; without it, or when the copy
// fails, a server makes its data itself as the program does.
#pragma once

#include <QString>

namespace appserver::testing {

// Makes a fresh template below `root` and points root/current at it; the
// templates made before are removed. False with the reason in `error`.
bool MakeDemoTemplate(const QString &root, QString *error);

// Copies the current template below `root` into the empty folder `dataDir`.
// False when there is none or the copy failed; `dataDir` is then empty again.
bool CopyDemoTemplate(const QString &root, const QString &dataDir);

// Copies the database `from` of the data folder `dataDir` into a new database
// `to` beside it (a second account made from the first without loading it
// again). False with the reason in `error`.
bool CopyDemoDatabase(const QString &dataDir, const QString &from, const QString &to, QString *error);

// The template root named by ZELVO_DEMO_TEMPLATE, empty when unset.
QString DemoTemplateRoot();

} // namespace appserver::testing
