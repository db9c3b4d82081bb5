// Publishing module definitions: the creation texts of a class ("运转"), the
// class procedure of "更新" / "单一更新" (missing tables and history tables made,
// missing columns added, nullability altered, live rows copied, rights added,
// bill numbers set up, the view made, the default report rebuilt), the module
// rows of new classes and the system tables of the company database.
//
// Every statement's outcome is checked. Publishing goes on past a statement
// the server refuses, and gathers the refusals so the caller shows them at the
// end in one summary naming the class, the statement and the error.
#pragma once

#include "definitions/DefinitionServer.h"
#include "definitions/TableSql.h"

#include <QList>
#include <QMap>
#include <QString>

namespace zelvo::defs {

struct Refusal {
    QString className; // FNumber + " " + FName, or the object when no class is concerned
    QString statement;
    QString error;
};

// What one publisher did, for the summary and for checking that publishing
// again without change makes nothing new.
struct PublishCounts {
    int tablesCreated = 0;
    int columnsAdded = 0;
    int columnsAltered = 0;
    int viewsCreated = 0;
    int viewsKept = 0;      // the view existed, its text was not applied
    int objectsCreated = 0; // bill-number and system objects
    int classesPublished = 0;
};

// The texts "运转" gives a class: the creation text per table type (the column
// T + "SQL") and ViewSQL.
struct ClassTexts {
    QMap<QString, QString> tables;
    QString viewSql;
    QStringList warnings;
};

class ClassPublisher {
public:
    ClassPublisher(DefinitionServer &server, QString systemDatabase, QString companyDatabase);

    // "运转": the texts of the class from its saved design-time rows. False
    // when the rows cannot be read.
    bool Compile(int fid, ClassTexts *texts);
    // The same from a class row and field rows as the designer holds them;
    // lookUpFagsSaved: FLookUpFags of the saved class row.
    bool Compile(const DefRow &classRow, const DefRows &fields, bool lookUpFagsSaved, ClassTexts *texts);
    // Writes the texts into the class's DTClassBill row.
    bool StoreTexts(int fid, const ClassTexts &texts);

    // The system tables of a database (UseSeting … SYSACC), each only when missing.
    void EnsureSystemTables(const QString &database);
    // The bill-number objects of a database and the module's t_BillNO row,
    // from the field row that draws bill numbers.
    void EnsureBillNoSetup(const QString &database, const QString &moduleNumber, const DefRow &field);
    // Ties a right to a module unless it is tied already.
    void EnsureModuleRight(const QString &moduleNumber, int rightId);
    // "生成模块": a module row for every class without one. Returns the rows added.
    int CreateModuleRows(const DefRows &classes);
    // The default print report "打印" of a class, unless it was reworked by hand.
    void BuildClassSQL(int fid);

    // The class procedure for one saved class.
    void PublishClass(int fid);
    // "简单更新": the live tables replaced by the design-time tables, all or nothing.
    void CopyAllDefinitions();

    const QList<Refusal> &Refusals() const { return refusals_; }
    const PublishCounts &Counts() const { return counts_; }
    // One text naming every refusal; empty when there was none.
    QString Summary() const;

private:
    bool exec(const QString &database, const QString &sql, const QString &who);
    bool value(const QString &database, const QString &sql, QVariant *out, const QString &who);
    bool rows(const QString &database, const QString &sql, DefRows *out, const QString &who);
    bool exists(const QString &database, const QString &object, const QString &who);
    bool liveColumns(const QString &table, QString *columns, const QString &who);
    void alignColumns(const QString &database, const QString &table, const QString &tableType, int fid,
                      const QString &text, const QString &who);

    DefinitionServer &server_;
    QString system_;
    QString company_;
    QList<Refusal> refusals_;
    PublishCounts counts_;
};

// The column definition of a field cut from a creation text (from "[field]"
// to the end of its line); empty when the text holds no such column. For
// "alter column" the default clause is left out, which the server refuses there.
QString ColumnDefinition(const QString &creationText, const QString &field, bool forAlter);

} // namespace zelvo::defs
