// The rule texts of a source kind: the copy rules ("target!source;" entries)
// and the filter rules, which become the where text of the source list.
#pragma once

#include <QList>
#include <QString>

#include <functional>

namespace vk {
class DataSet;
class Field;
}

struct SourceRule {
    QString target; // a field of the target, or prefix "." field of the master (filled while empty)
    QString source; // a field of the picked row
    // The master field a "prefix.field" target fills; empty for a plain target.
    QString masterField() const;
};

// "target!source;" entries; an entry without "!" is left out.
QList<SourceRule> SplitSourceRules(const QString &text);

// The where text of the filter rules: for each "field!source;" entry, source is a
// master field or "grid.field" of the row a bill grid stands on (gridData finds
// the grid's dataset). Texts are quoted and numbers written from their value, so
// a value never changes what the text does. False when a required master field is
// empty: the pick or pull ends without a word. where is " where " + conditions, or "".
bool SourceWhereText(const QString &filterRules, vk::DataSet &master,
                     const std::function<vk::DataSet *(const QString &grid)> &gridData, QString &where);

// A field's value in an SQL text or a filter: numbers written from the value, texts quoted.
QString SourceLiteral(const vk::Field &f);

// The source kind as the FID it must be; false for anything else.
bool SourceKindId(const QString &kind, qint64 &id);
