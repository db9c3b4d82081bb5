// "CheckCode": before a new basic-data record is stored, a code that another
// record took meanwhile is renewed by the class editor's handler. It never
// refuses; it runs in record-edit windows only.
#pragma once

#include <QString>

struct RuleRun;

bool RunCheckCode(RuleRun &run, const QString &params);
