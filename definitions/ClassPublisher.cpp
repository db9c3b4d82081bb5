// Publishing module definitions into the live tables and the databases.
#include "definitions/ClassPublisher.h"

#include "definitions/BillNoSql.h"
#include "definitions/DefinitionRules.h"
#include "definitions/ReportSql.h"
#include "protocol/SqlQuote.h"

#include <QRegularExpression>

namespace zelvo::defs {
namespace {

// Rights that fields and classes call for.
constexpr int kRightImage = 32;
constexpr int kRightPrice = 110;
constexpr int kRightAudit = 50;
constexpr int kRightUnaudit = 60;
constexpr int kRightClose = 55;
constexpr int kRightReopen = 65;
constexpr int kRightStandardBill = 70;

QString ClassLabel(const DefRow &cls)
{
    return cls.text(QStringLiteral("FNumber")) + QLatin1Char(' ') + cls.text(QStringLiteral("FName"));
}

QString FidCondition(int fid)
{
    return QStringLiteral(" where FID=") + QString::number(fid);
}

} // namespace

QString ColumnDefinition(const QString &creationText, const QString &field, bool forAlter)
{
    const qsizetype at = creationText.indexOf(BracketName(field));
    if (at < 0)
        return {};
    QString def = creationText.mid(at);
    const qsizetype comma = def.indexOf(QLatin1String(",\r\n"));
    if (comma >= 0)
        def = def.left(comma);
    const qsizetype lineEnd = def.indexOf(QLatin1String("\r\n"));
    if (lineEnd >= 0)
        def = def.left(lineEnd);
    if (forAlter) {
        static const QRegularExpression defaultClause(
            QStringLiteral("\\s+CONSTRAINT\\s+\\S+\\s+DEFAULT\\s*\\(\\([^)]*\\)\\)"),
            QRegularExpression::CaseInsensitiveOption);
        def.remove(defaultClause);
    }
    return def.trimmed();
}

ClassPublisher::ClassPublisher(DefinitionServer &server, QString systemDatabase, QString companyDatabase)
    : server_(server)
    , system_(std::move(systemDatabase))
    , company_(std::move(companyDatabase))
{}

bool ClassPublisher::exec(const QString &database, const QString &sql, const QString &who)
{
    QString error;
    if (server_.Exec(database, sql, &error))
        return true;
    refusals_.append({who, sql, error});
    return false;
}

bool ClassPublisher::value(const QString &database, const QString &sql, QVariant *out, const QString &who)
{
    QString error;
    if (server_.Value(database, sql, out, &error))
        return true;
    refusals_.append({who, sql, error});
    return false;
}

bool ClassPublisher::rows(const QString &database, const QString &sql, DefRows *out, const QString &who)
{
    QString error;
    if (server_.Rows(database, sql, out, &error))
        return true;
    refusals_.append({who, sql, error});
    return false;
}

bool ClassPublisher::exists(const QString &database, const QString &object, const QString &who)
{
    QVariant v;
    // An unanswered test counts as "exists": nothing is created over a table that may hold data.
    if (!value(database, ExistenceQuery(object), &v, who))
        return true;
    return !v.isNull() && v.toLongLong() >= 0;
}

bool ClassPublisher::Compile(int fid, ClassTexts *texts)
{
    DefRows cls, fields;
    const QString who = QStringLiteral("FID ") + QString::number(fid);
    if (!rows(system_, QStringLiteral("select * from DTClassBill") + FidCondition(fid), &cls, who) || cls.isEmpty() ||
        !rows(system_,
              QStringLiteral("select * from DTClassBillEntry") + FidCondition(fid) +
                  QStringLiteral(" Order By FTableType,FIndex"),
              &fields, ClassLabel(cls.first())))
        return false;
    return Compile(cls.first(), fields, cls.first().flag(QStringLiteral("FLookUpFags")), texts);
}

bool ClassPublisher::Compile(const DefRow &classRow, const DefRows &fields, bool lookUpFagsSaved, ClassTexts *texts)
{
    DefRows cls{classRow}, all, viewRows;
    const QString label = ClassLabel(classRow);
    if (!rows(
            system_,
            QStringLiteral(
                "select FID,FFiled,FDataType,FFormatStr,FLong,FLookUpTableID,FKeyFiled,FComboBoxKey from DTClassBillEntry"),
            &all, label))
        return false;
    // The class's own rows as the designer holds them, the other classes' as saved.
    const int fid = classRow.integer(QStringLiteral("FID"));
    all.removeIf([fid](const DefRow &r) { return r.integer(QStringLiteral("FID")) == fid; });
    all += fields;
    const ClassTableTexts generated = GenerateTableTexts(cls.first(), fields, all);
    texts->tables = generated.tables;
    texts->warnings = generated.warnings;
    QVariant change;
    value(system_, ChangeRightQuery(cls.first().text(QStringLiteral("FNumber"))), &change, label);
    const bool fags = lookUpFagsSaved;
    QString viewText;
    if (fags) {
        const QString head = QStringLiteral(
            " SELECT t.FNumber, t.FName, t.FTableName, c.FID, c.FIndex, c.FFiled, c.FFiledDesc, c.FDataType, c.FFormatStr, "
            "c.FVFieldName, c.FDisplayFiled, c.FDataLong, c.FIsList, c.FKeyFiled, c.FRequired, c.FIsSetFiled, c.Fdefault, "
            "c.FLookUpTableID, T2.FLookUpFags, T2.FTableName AS FLookUpTableName, T2.FNumber AS FLookUpFNumber, "
            "c.FComboBoxKey, c.FComboBoxStr FROM ");
        const QString tail =
            QStringLiteral(" AS t INNER JOIN ") + BracketName(system_) +
            QStringLiteral(".dbo.DTClassBillEntry AS c ON t.FID = c.FID LEFT OUTER JOIN ") + BracketName(system_) +
            QStringLiteral(
                ".dbo.DTClassBill AS T2 ON c.FLookUpTableID = T2.FID  where c.FTableType='FTableName' and t.FNumber= ") +
            QuotedSql(cls.first().text(QStringLiteral("FNumber"))) + QStringLiteral(" ORDER BY FIndex");
        rows(system_, head + BracketName(system_) + QStringLiteral(".dbo.TClassBill") + tail, &viewRows, label);
        // A class not published yet has no live row: its design-time row names the table.
        if (viewRows.isEmpty())
            rows(system_, head + BracketName(system_) + QStringLiteral(".dbo.DTClassBill") + tail, &viewRows, label);
        const QString table = viewRows.isEmpty() ? cls.first().text(QStringLiteral("FTableName"))
                                                 : viewRows.first().text(QStringLiteral("FTableName"));
        viewText = GenerateViewText(table, viewRows);
    }
    texts->viewSql = ChooseViewSql(fags, viewText, !change.isNull(), generated.historyCollection);
    return true;
}

bool ClassPublisher::StoreTexts(int fid, const ClassTexts &texts)
{
    QString sets;
    for (auto it = texts.tables.cbegin(); it != texts.tables.cend(); ++it)
        sets += BracketName(it.key() + QStringLiteral("SQL")) + QLatin1Char('=') + SqlLiteral(it.value()) +
                QLatin1Char(',');
    sets += QStringLiteral("[ViewSQL]=") + SqlLiteral(texts.viewSql);
    return exec(system_, QStringLiteral("UPDATE DTClassBill SET ") + sets + FidCondition(fid),
                QStringLiteral("FID ") + QString::number(fid));
}

void ClassPublisher::EnsureSystemTables(const QString &database)
{
    for (const NamedText &table : SystemTables()) {
        if (exists(database, table.name, database))
            continue;
        if (!exec(database, table.text, database))
            continue;
        ++counts_.objectsCreated;
        if (table.name == QLatin1String("SYSACC"))
            exec(database, SysaccFirstRow(), database);
    }
}

void ClassPublisher::EnsureBillNoSetup(const QString &database, const QString &moduleNumber, const DefRow &field)
{
    for (const NamedText &object : BillNoObjects())
        if (!exists(database, object.name, moduleNumber) && exec(database, object.text, moduleNumber))
            ++counts_.objectsCreated;
    const QString prefix = field.text(QStringLiteral("FKeyFiled"));
    const QString pattern = field.text(QStringLiteral("FLookUpFileds"));
    const QString format = field.text(QStringLiteral("FDisplayFiled"));
    QVariant row;
    if (!value(database, BillNoRowQuery(moduleNumber), &row, moduleNumber))
        return;
    exec(database,
         row.isNull() ? BillNoRowInsert(moduleNumber, prefix, pattern, format)
                      : BillNoRowUpdate(moduleNumber, prefix, pattern, format),
         moduleNumber);
}

void ClassPublisher::EnsureModuleRight(const QString &moduleNumber, int rightId)
{
    const QString db = BracketName(system_);
    QVariant guid;
    if (!value(system_,
               QStringLiteral("SELECT module_Newid FROM ") + db + QStringLiteral(".dbo.module WHERE (module_id_s = ") +
                   QuotedSql(moduleNumber) + QStringLiteral(")"),
               &guid, moduleNumber) ||
        guid.toString().isEmpty())
        return;
    const QString g = QuotedSql(guid.toString());
    QVariant tied;
    if (!value(system_,
               QStringLiteral("SELECT module_Newid FROM ") + db +
                   QStringLiteral(".dbo.modright WHERE (modright_rightid_n = ") + QString::number(rightId) +
                   QStringLiteral(") AND (module_Newid = ") + g + QStringLiteral(")"),
               &tied, moduleNumber) ||
        !tied.toString().isEmpty())
        return;
    exec(system_,
         QStringLiteral("INSERT INTO ") + db +
             QStringLiteral(".dbo.modright (module_Newid, modright_rightid_n)VALUES (") + g + QLatin1Char(',') +
             QString::number(rightId) + QLatin1Char(')'),
         moduleNumber);
}

int ClassPublisher::CreateModuleRows(const DefRows &classes)
{
    DefRows modules;
    if (!rows(system_, QStringLiteral("SELECT module_id_s FROM module"), &modules, QStringLiteral("module")))
        return 0;
    QSet<QString> known;
    for (const DefRow &m : modules)
        known.insert(m.text(QStringLiteral("module_id_s")));
    int added = 0;
    for (const DefRow &cls : classes) {
        const QString number = cls.text(QStringLiteral("FNumber"));
        if (number.isEmpty() || known.contains(number))
            continue;
        QVariant guid;
        if (!value(system_, QStringLiteral("select newid()"), &guid, ClassLabel(cls)) || guid.toString().isEmpty())
            continue;
        const QString project = LeadingNonDigits(number);
        const QString billType = cls.text(QStringLiteral("FBillType")).isEmpty()
                                     ? QStringLiteral("基本资料")
                                     : cls.text(QStringLiteral("FBillType"));
        const QString insert =
            QStringLiteral(
                "INSERT INTO module (module_projectid_s, module_id_s, module_name_s, module_upid_s, module_Detail, "
                "module_Level, module_Display, module_Class, module_Newid) VALUES (") +
            SqlLiteral(project) + QLatin1Char(',') + SqlLiteral(number) + QLatin1Char(',') +
            SqlLiteral(cls.text(QStringLiteral("FName"))) + QLatin1Char(',') +
            SqlLiteral(number.left(project.size() + 2)) + QStringLiteral(",1,1,0,") + SqlLiteral(billType) +
            QLatin1Char(',') + SqlLiteral(guid.toString()) + QLatin1Char(')');
        if (exec(system_, insert, ClassLabel(cls))) {
            known.insert(number);
            ++added;
        }
    }
    return added;
}

void ClassPublisher::BuildClassSQL(int fid)
{
    DefRows definition;
    const QString who = QStringLiteral("FID ") + QString::number(fid);
    if (!rows(system_, ReportDefinitionQuery(fid), &definition, who))
        return;
    if (definition.isEmpty()) {
        refusals_.append({who, ReportDefinitionQuery(fid), QStringLiteral("没有字段定义")});
        return;
    }
    const QString number = definition.first().text(QStringLiteral("FNumber"));
    const QString label = number + QLatin1Char(' ') + definition.first().text(QStringLiteral("FName"));
    QString problem;
    const QString text = BuildReportText(definition, system_, &problem);
    if (text.isEmpty()) {
        refusals_.append({label, QStringLiteral("打印"), problem.isEmpty() ? QStringLiteral("没有字段") : problem});
        return;
    }
    const QString where = QStringLiteral(" WHERE FNumber=") + QuotedSql(number) + QStringLiteral(" and FName='打印'");
    DefRows existing;
    if (!rows(system_, QStringLiteral("SELECT * FROM sysreport") + where, &existing, label))
        return;
    if (!existing.isEmpty()) {
        // A report reworked by hand stays as it is.
        if (existing.first().text(QStringLiteral("FDefaultInterID")) != kReportSampleKey)
            return;
        exec(system_, QStringLiteral("UPDATE sysreport SET FSQLString=") + SqlLiteral(text) + where, label);
        return;
    }
    exec(system_,
         QStringLiteral("INSERT INTO sysreport (FNumber, FName, FSQLString, FDefaultInterID) VALUES (") +
             SqlLiteral(number) + QStringLiteral(",N'打印',") + SqlLiteral(text) + QLatin1Char(',') +
             SqlLiteral(kReportSampleKey) + QLatin1Char(')'),
         label);
}

void ClassPublisher::alignColumns(const QString &database, const QString &table, const QString &tableType, int fid,
                                  const QString &text, const QString &who)
{
    // Nullability is compared with what creation gives: a key field is NOT NULL too.
    // The table is named in brackets, as the existence test names it, so that a
    // reserved word or a quote in its name finds the same table.
    const QString query =
        QStringLiteral("SELECT B.FFiled,O.name as FName from ") + BracketName(system_) +
        QStringLiteral(
            ".dbo.DTClassBillEntry AS B LEFT OUTER JOIN (SELECT name,case when isnullable=1 then 'False' else 'True' end "
            "as FRequired FROM sys.syscolumns WHERE (id = OBJECT_ID(N") +
        QuotedSql(BracketName(table)) + QStringLiteral("))) AS O ON B.FFiled = O.name where B.FTableType=") +
        QuotedSql(tableType) +
        QStringLiteral(
            " and ((O.name is null) OR (O.FRequired<>(case when B.FRequired=1 or B.FIsSetFiled=1 then 'True' else "
            "'False' end) and not B.FDataType in ('uniqueidentifier','Select'))) and B.FID=") +
        QString::number(fid);
    DefRows differing;
    if (!rows(database, query, &differing, who))
        return;
    for (const DefRow &d : differing) {
        const bool missing = d.isNull(QStringLiteral("FName"));
        const QString def = ColumnDefinition(text, d.text(QStringLiteral("FFiled")), !missing);
        if (def.isEmpty())
            continue; // a field without a column
        const QString statement = QStringLiteral("Alter table ") + BracketName(table) +
                                  (missing ? QStringLiteral(" add ") : QStringLiteral(" alter column ")) + def;
        if (exec(database, statement, who))
            ++(missing ? counts_.columnsAdded : counts_.columnsAltered);
    }
}

bool ClassPublisher::liveColumns(const QString &table, QString *columns, const QString &who)
{
    // Every live column takes the design-time column of its name; a column only
    // the design-time table has (FCdssName) is left behind.
    DefRows names;
    if (!rows(system_,
              QStringLiteral("select name from sys.syscolumns where id = OBJECT_ID(") + QuotedSql(table) +
                  QStringLiteral(") order by colid"),
              &names, who))
        return false;
    QStringList list;
    for (const DefRow &n : names)
        list << BracketName(n.text(QStringLiteral("name")));
    if (list.isEmpty()) {
        refusals_.append({who, table, QStringLiteral("没有这个表")});
        return false;
    }
    *columns = list.join(QLatin1Char(','));
    return true;
}

void ClassPublisher::PublishClass(int fid)
{
    DefRows cls, fields;
    const QString id = QStringLiteral("FID ") + QString::number(fid);
    if (!rows(system_, QStringLiteral("select * from DTClassBill") + FidCondition(fid), &cls, id))
        return;
    if (cls.isEmpty()) {
        refusals_.append(
            {id, QStringLiteral("select * from DTClassBill") + FidCondition(fid), QStringLiteral("没有这个类别")});
        return;
    }
    const DefRow &c = cls.first();
    const QString who = ClassLabel(c);
    const QString number = c.text(QStringLiteral("FNumber"));
    if (!rows(system_,
              QStringLiteral("select * from DTClassBillEntry") + FidCondition(fid) +
                  QStringLiteral(" Order By FTableType,FIndex"),
              &fields, who))
        return;
    const QString target = TargetDatabase(fid, system_, company_);
    const QString viewSql = c.text(QStringLiteral("ViewSQL"));

    for (const QString &tableType : TableTypes()) {
        const QString tableName = c.text(tableType);
        if (tableName.isEmpty())
            continue;
        // A name the table rules refuse would be looked up as another table: it is refused here.
        if (const QString problem = TableNameProblem(tableName); !problem.isEmpty()) {
            refusals_.append({who, tableType + QStringLiteral(": ") + tableName, problem});
            continue;
        }
        const QString table = PhysicalTableName(tableName);
        const QString text = c.text(tableType + QStringLiteral("SQL"));
        if (!exists(target, table, who)) {
            if (exec(target, text, who))
                ++counts_.tablesCreated;
        } else {
            alignColumns(target, table, tableType, fid, text, who);
        }
        const QString history = table + QStringLiteral("Version");
        const qsizetype at = viewSql.indexOf(QStringLiteral("CREATE TABLE [dbo].") + BracketName(history));
        if (at < 0)
            continue;
        QString historyText = viewSql.mid(at);
        const qsizetype go = historyText.indexOf(QLatin1String("\r\nGO"));
        if (go >= 0)
            historyText = historyText.left(go);
        if (!exists(target, history, who)) {
            if (exec(target, historyText, who))
                ++counts_.tablesCreated;
        } else {
            alignColumns(target, history, tableType, fid, historyText, who);
        }
    }

    for (const DefRow &f : fields) {
        const QString type = f.text(QStringLiteral("FDataType"));
        if (type == QLatin1String("Image"))
            EnsureModuleRight(number, kRightImage);
        else if (type == QLatin1String("Price"))
            EnsureModuleRight(number, kRightPrice);
        if (f.text(QStringLiteral("FTableType")) == QLatin1String("FTableName") &&
            f.text(QStringLiteral("FFiled")) == QLatin1String("FStatus") && type == QLatin1String("ComboBox")) {
            const QString items = f.text(QStringLiteral("FComboBoxStr"));
            if (items.contains(QStringLiteral("审核"))) {
                EnsureModuleRight(number, kRightAudit);
                EnsureModuleRight(number, kRightUnaudit);
            }
            if (items.contains(QStringLiteral("关闭"))) {
                EnsureModuleRight(number, kRightClose);
                EnsureModuleRight(number, kRightReopen);
            }
        }
    }

    for (const DefRow &f : fields)
        if (f.text(QStringLiteral("Fdefault")) == QLatin1String("GetBillNo()") &&
            !f.text(QStringLiteral("FKeyFiled")).isEmpty() && !f.text(QStringLiteral("FDisplayFiled")).isEmpty())
            EnsureBillNoSetup(target, number, f);

    // The live rows of the class replaced as a whole, class row and field rows together.
    QString classColumns, fieldColumns;
    if (!liveColumns(QStringLiteral("TClassBill"), &classColumns, who) ||
        !liveColumns(QStringLiteral("TClassBillEntry"), &fieldColumns, who))
        return;
    const QString cond = FidCondition(fid);
    if (!exec(system_,
              QStringLiteral("BEGIN TRANSACTION\r\nDELETE FROM TClassBillEntry") + cond +
                  QStringLiteral("\r\nDELETE FROM TClassBill") + cond + QStringLiteral("\r\nINSERT INTO TClassBill (") +
                  classColumns + QStringLiteral(") SELECT ") + classColumns + QStringLiteral(" FROM DTClassBill") +
                  cond + QStringLiteral("\r\nINSERT INTO TClassBillEntry (") + fieldColumns +
                  QStringLiteral(") SELECT ") + fieldColumns + QStringLiteral(" FROM DTClassBillEntry") + cond +
                  QStringLiteral("\r\nCOMMIT TRANSACTION"),
              who))
        return;

    if (c.flag(QStringLiteral("FLookUpFags")) && !viewSql.isEmpty()) {
        const QString view = PhysicalTableName(c.text(QStringLiteral("FTableName"))) + QStringLiteral("_V");
        // A view that exists keeps its text; that is counted, not refused.
        if (exists(target, view, who))
            ++counts_.viewsKept;
        else if (exec(target, viewSql, who))
            ++counts_.viewsCreated;
    }

    if (fid > kFirstCompanyFid && c.text(QStringLiteral("FBillType")) == QStringLiteral("标准单据")) {
        BuildClassSQL(fid);
        EnsureModuleRight(number, kRightStandardBill);
    }
    ++counts_.classesPublished;
}

void ClassPublisher::CopyAllDefinitions()
{
    exec(
        system_,
        QStringLiteral(
            "BEGIN TRANSACTION\r\ndelete from TClassBillEntry insert into TClassBillEntry select * from dbo.DTClassBillEntry "
            "delete from TClassBill insert into TClassBill select * from dbo.DTClassBill\r\nCOMMIT TRANSACTION"),
        QStringLiteral("简单更新"));
}

QString ClassPublisher::Summary() const
{
    QString text;
    for (const Refusal &r : refusals_)
        text += r.className + QStringLiteral("\n  ") + r.statement.left(300) + QStringLiteral("\n  ") + r.error +
                QLatin1Char('\n');
    return text;
}

} // namespace zelvo::defs
