// The login-context globals: written once by the login, read everywhere after it
// (SQL texts, call texts, notice lines, file names), and handed to module
// packages as one text.
#pragma once

#include <QDateTime>
#include <QString>

extern QString VkUser;       // user id as stored in sysuser
extern QString UserName;     // the user's name
extern QString AppName;      // the program's name; "RILO" is system management
extern QString SDBNAME;      // account number, four digits
extern QString COMPANIES;    // the account's company database
extern QString DBNAME;       // the account's system database
extern QString UseCOMPANIES; // DBNAME for "RILO", else COMPANIES
extern QString AccName;      // the chosen account line
extern QString AcctName;     // company name of the application
extern QString ProPsString;  // never written; stays empty
extern QString Lis;          // never written; stays empty
// The company's lock date, read by the main window at start: no date before it is entered.
extern QDateTime LookDate;

// "VkUser:...;AcctName:...;...;UseCOMPANIES:...;" in the fixed order packages read.
QString LoginContextText();

// The database of the application's own data calls: DBNAME for "RILO", else COMPANIES.
QString AppDatabase();
