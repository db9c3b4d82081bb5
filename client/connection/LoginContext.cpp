// Storage of the login-context globals and their text form.
#include "connection/LoginContext.h"

QString VkUser;
QString UserName;
QString AppName;
QString SDBNAME;
QString COMPANIES;
QString DBNAME;
QString UseCOMPANIES;
QDateTime LookDate;
QString AccName;
QString AcctName;
QString ProPsString;
QString Lis;

QString LoginContextText()
{
    return QStringLiteral("VkUser:") + VkUser + ';' + QStringLiteral("AcctName:") + AcctName + ';' +
           QStringLiteral("ProPsString:") + ProPsString + ';' + QStringLiteral("UserName:") + UserName + ';' +
           QStringLiteral("AppName:") + AppName + ';' + QStringLiteral("Lis:") + Lis + ';' +
           QStringLiteral("AccName:") + AccName + ';' + QStringLiteral("COMPANIES:") + COMPANIES + ';' +
           QStringLiteral("SDBNAME:") + SDBNAME + ';' + QStringLiteral("DBNAME:") + DBNAME + ';' +
           QStringLiteral("UseCOMPANIES:") + UseCOMPANIES + ';';
}

QString AppDatabase()
{
    return AppName == QLatin1String("RILO") ? DBNAME : COMPANIES;
}
