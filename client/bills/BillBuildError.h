// What an opener says when the bill window's build raised: the module's
// definition is at fault, and why.
#pragma once

#include <QString>

#include <exception>

// "系统模块" + caption + "配置错误请与系统管理员联系！" + CR + the reason.
QString BillBuildErrorText(const QString &caption, const std::exception &e);
