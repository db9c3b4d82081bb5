// A user's saved filter schemes of a module (TModCase, one row per scheme, and
// TModCaseEntry, its condition rows) in the company database, and the list
// fields a condition may name. Every text the statements carry is quoted.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

class IKQW;

struct CaseScheme {
    int id = 0;
    QString name;
};

// A list field a condition may name: its field text and its caption.
struct CaseField {
    QString fieldText;
    QString caption;
};

// The name of the scheme every user has for every module listed once.
inline const QString DefaultSchemeName = QStringLiteral(u"默认");
// The statement whose table a scheme's condition rows are saved into.
inline const QString SchemeRowsProbe = QStringLiteral("select * from TModCaseEntry where 1=2");

QString SchemeListSql(const QString &moduleNumber, const QString &user);
QString SchemeInsertSql(const QString &moduleNumber, const QString &name, const QString &user);
QString SchemeRowsSql(int schemeId);
QStringList SchemeDeleteSql(int schemeId);
// The module's list fields as field texts, with their captions.
QString CaseFieldsSql(const QString &moduleNumber);

// The user's schemes of the module in ID order; empty when none or the
// server refused.
std::vector<CaseScheme> ReadSchemes(IKQW &proxy, const QString &moduleNumber, const QString &user);
// The user's schemes, after making the default one when there is none.
std::vector<CaseScheme> ReadSchemesMakingDefault(IKQW &proxy, const QString &moduleNumber, const QString &user);
enum class SchemeSave { Saved, NameTaken, Refused };
// Adds a scheme unless the user has one of that name for the module already. The check goes in
// the insert's batch, so two desktops of one user saving one name at once make one scheme.
SchemeSave InsertScheme(IKQW &proxy, const QString &moduleNumber, const QString &name, const QString &user);
// Deletes a scheme with its rows.
bool DeleteScheme(IKQW &proxy, int schemeId);
std::vector<CaseField> ReadCaseFields(IKQW &proxy, const QString &moduleNumber);
