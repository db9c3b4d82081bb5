// One source row copied into a bill's dataset by the copy rules: the new line
// (or the master's current record), its key and source kind, every rule's
// value, then the target grid's column handlers of the rules as if each value
// had been typed, and, in a bulk fill, the registration of the first key-list
// column with the lookup-row thread.
#pragma once

#include "rules/SourceRules.h"

#include "dataset/Variant.h"

#include <QStringList>

#include <initializer_list>
#include <vector>

class SourcePickHost;

namespace vk {
class DataSet;
class Field;
}

class SourceCopy {
public:
    SourceCopy(SourcePickHost &host, QList<SourceRule> rules, vk::DataSet &master, vk::DataSet &target,
               const QString &sourceKind, bool gridAttached, bool bulk);
    // A value of the row read already (by the pick, for its lock): not read again for the copy.
    struct ReadValue {
        const vk::Field *field;
        const vk::Variant &value;
    };
    // Copies the row the dataset stands on.
    void CopyRow(vk::DataSet &row, std::initializer_list<ReadValue> read = {});

    // A "prefix.field" rule: the master's field takes the value while it is empty.
    static void FillMasterField(vk::DataSet &master, const QString &field, const vk::DataSet &row,
                                const QString &source);

private:
    // The source dataset's fields of the rules, found again when the rows come from another dataset.
    void FindSourceFields(const vk::DataSet &row);
    // The target's fields and the rules' column handlers, found on the first row: the grid and its
    // handlers stay what they are for the length of a copy.
    void FindTargetFields();
    // One rule's value into its target field or, for a master rule, the master's field; again:
    // written a second time, after the column's handler.
    void CopyValue(qsizetype rule, const vk::DataSet &row, bool again);
    void RunColumnHandler(qsizetype rule);
    // A rule's source value on the current row.
    const vk::Variant &SourceValue(qsizetype rule);

    SourcePickHost &host_;
    QList<SourceRule> rules_;
    QStringList masterFields_; // per rule: the master field it fills, or empty
    const vk::DataSet *sourceSet_ = nullptr;
    std::vector<const vk::Field *> sources_; // per rule
    const vk::Field *newid_ = nullptr;
    bool heldValues_ = false;         // the row's values are read once, into values_
    std::vector<vk::Variant> values_; // per plain rule: the current row's source value
    vk::Variant read_;                // a value read as it is asked for
    bool targetFound_ = false;
    std::vector<vk::Field *> targets_;    // per rule: the target field; null for a master rule
    std::vector<vk::DataSet *> keyLists_; // per rule: the column's drop-down list, if any
    std::vector<qsizetype> handled_;      // the rules whose column has an update handler, in order
    vk::Field *key_ = nullptr, *kindNumber_ = nullptr, *kindText_ = nullptr;
    vk::DataSet &master_, &target_;
    bool attached_, bulk_;
    vk::Variant kindNumberValue_, kindTextValue_; // the source kind as each field takes it, made once
};

// The dataset is editing or inserting.
bool SourceEditing(const vk::DataSet &ds);
// Appends a line for a source row to the target. From the last line the new one is numbered after
// every line, not given the number of the line behind the one the cursor stood on (a bill opened
// to modify stands on its first); a master's record is appended where it stands.
void AppendSourceLine(vk::DataSet &target, const vk::DataSet &master);
