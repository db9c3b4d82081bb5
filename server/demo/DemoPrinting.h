// The demo's printing: a default template for each of its four standard bills
// and its stock query, in the file store where clients fetch templates, and the
// company row the prints show.
#pragma once

#include <QString>

namespace appserver::demo {

struct DemoAccount;

// Writes each template the file store lacks ("<module>打印.rtm"); a template
// there already (a user's design) stays. With companyRow the company database's
// SYSACC row gets the demo company. False with the reason in `error`.
bool AddDemoPrinting(const QString &dataFolder, const DemoAccount &account, bool companyRow, QString *error);

} // namespace appserver::demo
