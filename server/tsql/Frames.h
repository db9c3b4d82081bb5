// Variable frames: the batch's own frame and one per running procedure, function or EXEC('…'),
// each with its variables and the temp tables it owns.
#pragma once

#include "tsql/ResultSet.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace appserver::tsql {

struct Variable {
    SqlType type;
    Value value;
    QString tableName; // table variables: the temp table holding the rows
};

struct Frame {
    QHash<QString, Variable> vars; // by upper-case name
    QString procedure;
    QStringList tempTables;     // #tables created here, dropped when the frame ends
    QStringList tableVariables; // temp tables behind table variables, dropped when the frame ends
    bool isRoutine = false;
    bool ownsTempTables = false; // a routine or EXEC('…'): #tables made here end with the frame
    std::optional<Value> returnValue;
    SqlType returnType = SqlType::of(FieldKind::Integer); // the type returnValue is in
    QString currentDbAtEntry;
};

// A variable's key: its name in upper case. A name without small letters or anything beyond
// ASCII (the lifted values' names, names written in capitals) is its own key.
inline QString upperName(const QString &name)
{
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u >= 0x80 || (u >= u'a' && u <= u'z'))
            return name.toUpper();
    }
    return name;
}

// The frames of the running batch, innermost last; there is always one.
class FrameStack {
public:
    FrameStack() { reset(); }

    Frame &current() { return frames_.back(); }
    const Frame &current() const { return frames_.back(); }
    void push(Frame f) { frames_.push_back(std::move(f)); }
    void pop() { frames_.pop_back(); }
    size_t depth() const { return frames_.size(); }
    // A new batch starts with one empty frame.
    void reset()
    {
        frames_.clear();
        frames_.emplace_back();
    }
    // A variable of the innermost frame (variables are not seen across frames).
    Variable *find(const QString &name)
    {
        auto it = frames_.back().vars.find(upperName(name));
        return it == frames_.back().vars.end() ? nullptr : &it.value();
    }

private:
    std::vector<Frame> frames_;
};

} // namespace appserver::tsql
