// "CheckCode" (see CodeCheck.h).
#include "rules/CodeCheck.h"

#include "rules/RuleCommands.h"
#include "rules/RuleHost.h"
#include "rules/RuleQueries.h"

#include "connection/LoginContext.h"
#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "protocol/SqlQuote.h"

#include <QWidget>

namespace {

// The FIndex of the definition row of a field; empty when there is none.
QString EditorIndex(vk::DataSet &definitions, const QString &field)
{
    const vk::Field *name = definitions.findField(QStringLiteral("FFiled"));
    const vk::Field *index = definitions.findField(QStringLiteral("FIndex"));
    if (!name || !index)
        return {};
    for (const vk::Bookmark b : definitions.allRows())
        if (definitions.valueAt(b, name->index()).toString().compare(field, Qt::CaseInsensitive) == 0)
            return definitions.valueAt(b, index->index()).toString();
    return {};
}

} // namespace

bool RunCheckCode(RuleRun &run, const QString &params)
{
    vk::DataSet *record = run.Host ? run.Host->WindowDataSet(QStringLiteral("Cds1")) : nullptr;
    const QString codeField = Key(params, "CodeFiled"), classField = Key(params, "ClasFiled");
    const vk::Field *code = record ? record->findField(codeField) : nullptr;
    if (!code)
        return true;
    // The field name comes from the definitions; the code is data.
    const QString table = DefinitionText(run, QStringLiteral("FTableName"));
    const auto taken =
        AskRows(run, COMPANIES,
                QStringLiteral("SELECT ") + codeField + QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE ") +
                    codeField + QStringLiteral(" = ") + QuotedSql(code->asString()));
    if (!taken)
        return RefuseUnanswered(run, QStringLiteral("CheckCode"));
    if (!taken->isEmpty()) {
        if (record->state() != vk::DataSetState::Edit && record->state() != vk::DataSetState::Insert)
            record->edit();
        const QString index = run.Definitions ? EditorIndex(*run.Definitions, classField) : QString();
        QWidget *window = run.Host->Window();
        if (QWidget *editor =
                window && !index.isEmpty() ? window->findChild<QWidget *>(QStringLiteral("TE") + index) : nullptr)
            run.Host->RerunEditorHandler(editor);
        if (record->state() == vk::DataSetState::Edit || record->state() == vk::DataSetState::Insert)
            record->post();
    }
    // Another desktop may store the code between the question and the store: the store asks
    // again and refuses, and the next save renews the code.
    const QString refusal = QLatin1Char(' ') + DefinitionCaption(run, QString(), codeField).value_or(codeField) +
                            QStringLiteral(u" 重复不能保存！");
    run.Host->KeepStoreCheck(RefuseIfAny(table,
                                         codeField + QStringLiteral(" = ") + QuotedSql(code->asString()) +
                                             QStringLiteral(" AND VKI <> ") + QuotedKey(run),
                                         refusal));
    return true;
}
