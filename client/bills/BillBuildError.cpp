// The bill window's build failure text (see BillBuildError.h).
#include "bills/BillBuildError.h"

QString BillBuildErrorText(const QString &caption, const std::exception &e)
{
    return QStringLiteral(u"系统模块") + caption + QStringLiteral(u"配置错误请与系统管理员联系！\r") +
           QString::fromUtf8(e.what());
}
