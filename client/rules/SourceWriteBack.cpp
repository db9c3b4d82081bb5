// Write-back into source documents.
#include "rules/SourceWriteBack.h"

#include "rules/RuleCommands.h"
#include "rules/RuleHost.h"
#include "rules/RuleQueries.h"
#include "rules/RuleText.h"
#include "rules/StoredRows.h"

#include "connection/LoginContext.h"
#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "protocol/SqlQuote.h"

#include <stdexcept>

namespace {

// masField is the document-line column that holds the bill key (MASVKI by default). tt and fld are
// the two halves of SrurceType around its dot. vki is the line column matched against the source
// table's VKI. docTable is the table resolved for tt in this module. usum and udlv are the
// '/'-style field lists that Quantities increases or decreases.
struct WriteBack {
    QString masField, tt, fld, vki, table, docTable;
    QString usum, udlv;
};

QString Column(const QString &typeAndField)
{
    // Returns the text after the first dot. With no dot, indexOf gives -1 and mid(0) returns the
    // whole text, so "B.FQty" and "FQty" both give "FQty".
    return typeAndField.mid(typeAndField.indexOf(QLatin1Char('.')) + 1);
}

// The source modules the document's lines name, in order, each once.
QStringList SourceModules(RuleRun &run, const WriteBack &w)
{
    QStringList fids;
    // Only the AfterSave engine with a host reads the window's own lines. It asks for the dataset
    // named by tt without its first character; for example, tt "XB" asks for "B".
    vk::DataSet *lines = run.After && run.Host ? run.Host->WindowDataSet(w.tt.mid(1)) : nullptr;
    if (lines && lines->active()) {
        const StoredRows rows(*lines);
        const int f = rows.field(w.fld);
        for (const vk::Bookmark row : rows.rows()) {
            // Each line's value read once (isNull reads it too).
            const vk::Variant value = rows.value(row, f);
            // A null line value becomes an empty entry. RunUpdateSrurce skips that entry rather
            // than treating it as a module.
            const QString v = value.isNullOrUnassigned() ? QString() : value.toString().trimmed();
            if (!fids.contains(v))
                fids << v;
        }
        return fids;
    }
    // Without open window lines, the stored lines of this bill are read from the server: SELECT
    // DISTINCT fld from docTable where masField equals the quoted key.
    const auto stored = AskColumn(run, COMPANIES,
                                  QStringLiteral("SELECT DISTINCT ") + w.fld + QStringLiteral(" FROM ") + w.docTable +
                                      QStringLiteral(" where ") + w.masField + QLatin1Char('=') + QuotedKey(run));
    if (!stored)
        throw std::runtime_error(QStringLiteral(u"读取源单没有得到服务器的回答！").toStdString());
    // Values are trimmed before the duplicate test, so "12" and "12 " count as the same module.
    for (const QString &v : *stored)
        if (!fids.contains(v.trimmed()))
            fids << v.trimmed();
    return fids;
}

// A source module's line passes when its key is followed by this command's
// UDlvField value, or failing that by its USumField value.
bool SourceLineTaken(const QString &line, const QString &key, const WriteBack &w)
{
    // This is a plain substring test. For example, key "SumField:" with udlv "FDlv" looks for
    // "SumField:FDlv". If udlv or usum is empty, any line holding the key passes.
    return line.contains(key + w.udlv) || line.contains(key + w.usum);
}

QString ParamsOf(const QString &line)
{
    // Drops the first 11 characters, which is the length of both "UpdateCost(" and "UpdateStor(".
    // It then cuts at the first ");" and appends a comma, so the last key:value ends with a comma
    // like the others.
    QString C = line.mid(11);
    if (const qsizetype end = C.indexOf(QStringLiteral(");")); end >= 0)
        C.truncate(end);
    return C + QLatin1Char(',');
}

void SourceCost(RuleRun &run, const WriteBack &w, const QString &C, const QString &sign)
{
    // sign is " - T." or " + T.", so the statement lowers or raises UpdateField by the summed
    // SumField. The sums cover SumTable rows whose VKI is among the SrurceKeyS values of
    // SrurceTable rows belonging to this bill; they are grouped by SumKeyS and joined back through
    // UpdateKeyS.
    const QString table = Key(C, "UpdateTable"), field = Key(C, "UpdateField"), sumField = Key(C, "SumField"),
                  sumKey = Key(C, "SumKeyS");
    AddStatement(run, QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + field + QLatin1Char('=') + table +
                          QLatin1Char('.') + field + sign + sumField + QStringLiteral(" FROM ") + table +
                          QStringLiteral(" INNER JOIN (SELECT ") + sumKey + QStringLiteral(", SUM(") + sumField +
                          QStringLiteral(") AS ") + sumField + QStringLiteral(" FROM ") + Key(C, "SumTable") +
                          QStringLiteral(" WHERE (VKI IN (SELECT DISTINCT ") + Key(C, "SrurceKeyS") +
                          QStringLiteral(" FROM ") + Key(C, "SrurceTable") + QStringLiteral(" WHERE ") + w.masField +
                          QStringLiteral(" =") + QuotedKey(run) + QStringLiteral(")) GROUP BY ") + sumKey +
                          QStringLiteral(") AS T ON ") + table + QLatin1Char('.') + Key(C, "UpdateKeyS") +
                          QStringLiteral(" = T.") + sumKey);
}

void SourceStock(RuleRun &run, const WriteBack &w, int fid, const QString &C)
{
    // This mirrors StockStatements in StockCommands.cpp, with one difference. The source rows are
    // those of the source module's table (TableOfFid with SrurceType) whose VKI appears in the
    // w.vki column of this bill's document lines.
    const QString ST = TableOf(run, Key(C, "StorBillMod"), Key(C, "StorBillName"));
    const QString A = Key(C, "SrurceType"), type = Key(C, "UpdateType");
    const QStringList storKeys = ListItems(Key(C, "StorBillKeys")), srcKeys = ListItems(Key(C, "SrurceKeys"));
    QStringList joins;
    // Stock key i is paired with source key i at the same position in the two lists.
    for (qsizetype i = 0; i < storKeys.size(); ++i)
        joins << ST + QLatin1Char('.') + storKeys[i] + QLatin1Char('=') + A + QLatin1Char('.') + ItemAt(srcKeys, i);
    const QStringList updates = ListItems(Key(C, "UpdateField")), sources = ListItems(Key(C, "SrurceField"));
    QStringList sets;
    QString sums;
    for (qsizetype i = 0; i < updates.size(); ++i) {
        const QString f = ItemAt(sources, i);
        // type is operator text placed between the two columns. For example, type "+" gives "FQty
        // = ST.FQty+A.FNum", and each source field is also summed under its own name.
        sets << updates[i] + QStringLiteral(" = ") + ST + QLatin1Char('.') + updates[i] + type + A + QLatin1Char('.') +
                    f;
        sums += QStringLiteral(",SUM(") + f + QStringLiteral(") AS ") + f;
    }
    QString keys = Key(C, "SrurceKeys"), filter = Key(C, "SrurceFilter");
    // '/' stands for a comma in these values, because ',' separates the parameters themselves.
    keys.replace(QLatin1Char('/'), QLatin1Char(','));
    filter.replace(QLatin1Char('/'), QLatin1Char(','));
    AddStatement(run, QStringLiteral("UPDATE ") + ST + QStringLiteral(" SET ") + sets.join(QLatin1Char(',')) +
                          QStringLiteral(" FROM ") + ST + QStringLiteral(" INNER JOIN (SELECT ") + keys + sums +
                          QStringLiteral(" FROM ") + TableOfFid(run, fid, A) +
                          QStringLiteral(" WHERE     (VKI IN (SELECT ") + w.vki + QStringLiteral(" FROM ") +
                          w.docTable + QStringLiteral(" AS ") + w.tt + QStringLiteral(" WHERE (") + w.tt +
                          QLatin1Char('.') + w.masField + QStringLiteral(" =") + QuotedKey(run) +
                          QStringLiteral(")))") + filter + QStringLiteral(" GROUP BY ") + keys +
                          QStringLiteral(") AS ") + A + QStringLiteral(" ON ") + joins.join(QStringLiteral(" and ")));
    *run.Notices += QStringLiteral("BASIC:修改;Moduleid:") + Key(C, "StorBillMod") + QStringLiteral(";VKI:") + run.Key +
                    QLatin1Char('\r');
}

void SourceLines(RuleRun &run, const WriteBack &w, int fid, const QString &text, const QString &costSign)
{
    // Only UpdateCost and UpdateStor lines that name this command's udlv or usum field are
    // replayed. All other lines of the source module's rule text are ignored.
    for (const QString &line : RuleLines(text)) {
        if (line.contains(QStringLiteral("UpdateCost(")) && SourceLineTaken(line, QStringLiteral("SumField:"), w))
            SourceCost(run, w, ParamsOf(line), costSign);
        else if (line.contains(QStringLiteral("UpdateStor(")) &&
                 SourceLineTaken(line, QStringLiteral("SrurceField:"), w))
            SourceStock(run, w, fid, ParamsOf(line));
    }
}

void Quantities(RuleRun &run, const WriteBack &w, int fid, const QString &qtyKey)
{
    QString Q = qtyKey;
    // A quantity key holding '!' is a list of "fid!expression/" parts, and the part for this fid
    // is kept. For example, "12!B.FQ/15!B.FQ2/" with fid 15 gives "B.FQ2". A final part without
    // '/' is kept whole, because left(-1) returns everything. A fid with no part gives an empty Q.
    if (Q.contains(QLatin1Char('!'))) {
        const QString mark = QString::number(fid) + QLatin1Char('!');
        const qsizetype at = Q.indexOf(mark);
        Q = at < 0 ? QString() : Q.mid(at + mark.size());
        Q = Q.left(Q.indexOf(QLatin1Char('/')));
    }
    const QString SQ = TableOfFid(run, fid, w.table);
    // AfterSave adds Q to the usum fields and takes it from the udlv fields; BeforeSave does the
    // reverse. An unchanged document therefore leaves the source lines as they were.
    const QString s1 = run.After ? QStringLiteral("+") : QStringLiteral("-");
    const QString s2 = run.After ? QStringLiteral("-") : QStringLiteral("+");
    QStringList sets;
    for (const QString &u : ListItems(w.usum))
        if (!u.isEmpty())
            sets << u + QStringLiteral(" = ") + SQ + QLatin1Char('.') + u + s1 + Q;
    for (const QString &d : ListItems(w.udlv))
        if (!d.isEmpty())
            sets << d + QStringLiteral(" = ") + SQ + QLatin1Char('.') + d + s2 + Q;
    // The inner SELECT reads docTable without an alias, so it uses bare column names; the outer
    // join then refers to them through the tt alias.
    const QString q = Column(Q), v = Column(w.vki);
    AddStatement(run, QStringLiteral("UPDATE ") + SQ + QStringLiteral(" SET ") + sets.join(QLatin1Char(',')) +
                          QStringLiteral(" FROM ") + SQ + QStringLiteral(" INNER JOIN (SELECT ") + w.masField +
                          QLatin1Char(',') + v + QStringLiteral(",SUM(") + q + QStringLiteral(") AS ") + q +
                          QStringLiteral(" FROM ") + w.docTable + QStringLiteral(" WHERE ") + w.masField +
                          QStringLiteral(" =") + QuotedKey(run) + QStringLiteral(" GROUP BY ") + w.masField +
                          QLatin1Char(',') + v + QStringLiteral(") AS ") + w.tt + QStringLiteral(" ON ") + SQ +
                          QStringLiteral(".VKI=") + w.vki + QStringLiteral(" WHERE     (") + w.tt + QLatin1Char('.') +
                          w.masField + QStringLiteral(" =") + QuotedKey(run) + QLatin1Char(')'));
}

} // namespace

bool RunUpdateSrurce(RuleRun &run, const QString &params)
{
    WriteBack w;
    w.masField = Key(params, "BillMASVKI");
    if (w.masField.isEmpty())
        w.masField = QStringLiteral("MASVKI");
    const QString type = Key(params, "SrurceType");
    // For example, "B.FSrcFid" gives tt "B" and fld "FSrcFid". Without a dot, left(-1) and Column
    // both return the whole text.
    w.tt = type.left(type.indexOf(QLatin1Char('.')));
    w.fld = Column(type);
    w.vki = Key(params, "SrurceVKI");
    w.table = Key(params, "SrurceTableName");
    w.usum = Key(params, "USumField");
    w.udlv = Key(params, "UDlvField");
    w.docTable = TableOf(run, run.ModuleNumber, w.tt);
    // For each source module, three steps run in order. First the BeforeSave lines with " - T.",
    // then the quantity update, then the AfterSave lines with " + T.". An empty entry is skipped,
    // and a value that is not a number throws.
    for (const QString &text : SourceModules(run, w)) {
        if (text.isEmpty())
            continue;
        bool ok = false;
        const int fid = text.toInt(&ok);
        if (!ok)
            throw std::runtime_error(QString("a source module that is no number: " + text).toStdString());
        const ModuleRules rules = ModuleRuleTexts(run, fid);
        SourceLines(run, w, fid, rules.BeforeSave, QStringLiteral(" - T."));
        Quantities(run, w, fid, Key(params, "SrurceQty"));
        SourceLines(run, w, fid, rules.AfterSave, QStringLiteral(" + T."));
    }
    return true;
}
