// The fields of a dataset by name, under the case rule of QString::compare(Qt::CaseInsensitive):
// windows look fields up by name many times a row, too often for a scan of the list.
#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <memory>
#include <vector>

namespace vk {

class Field;

// A hash of name by case-folded code points: names equal under the case-insensitive comparison
// hash alike.
size_t foldedNameHash(const QString &name, size_t seed) noexcept;
// a.compare(b, Qt::CaseInsensitive) == 0, quicker for ASCII names.
bool sameFieldName(QStringView a, QStringView b) noexcept;

// A name that hashes and compares by case-folded code points, as the case-insensitive
// comparison does. Its folded hash is kept: every probe of a table compares keys, and names of
// different hashes (or of the same spelling) need no case-insensitive comparison.
struct FoldedFieldName {
    explicit FoldedFieldName(const QString &n)
        : name(n)
        , folded(foldedNameHash(n, 0))
    {}
    QString name;
    size_t folded;
    friend bool operator==(const FoldedFieldName &a, const FoldedFieldName &b)
    {
        return a.folded == b.folded && (a.name == b.name || sameFieldName(a.name, b.name));
    }
    friend size_t qHash(const FoldedFieldName &k, size_t seed) noexcept { return ::qHash(k.folded, seed); }
};

// The names of a field list being read, to refuse a repeated one: a hash per name rather than a
// case-insensitive comparison with every name before it (a packet of a hundred fields is read
// on every load).
class FieldNameSet {
public:
    void reserve(qsizetype n) { names_.reserve(n); }
    // Adds name; false, leaving the set as it was, when an equal name is in already.
    bool insert(const QString &name);

private:
    QSet<FoldedFieldName> names_;
};

class FieldNameIndex {
public:
    // Forgets the names: the next lookup reads the field list again.
    void invalidate()
    {
        valid_ = false;
        generation_ = nextGeneration();
    }
    // Changes whenever the field list does, and differs between indexes: fields resolved from
    // names stay good while it holds.
    quint64 generation() const { return generation_; }
    // Fields made anew (a reload, a clone cursor): the names other held are kept when fields holds
    // them in the same places, else read again at the next lookup. A new generation either way.
    void adopt(const FieldNameIndex &other, const std::vector<std::unique_ptr<Field>> &fields);
    // Fields copied one for one from other's list (names never change): its names as they are.
    void share(const FieldNameIndex &other)
    {
        positions_ = other.positions_;
        count_ = other.count_;
        valid_ = other.valid_;
        generation_ = nextGeneration();
    }

    // The position of the field called name in fields, or -1.
    int find(const std::vector<std::unique_ptr<Field>> &fields, const QString &name) const;

private:
    using Key = FoldedFieldName;

    void rebuild(const std::vector<std::unique_ptr<Field>> &fields) const;

    mutable QHash<Key, int> positions_;
    mutable size_t count_ = 0;
    mutable bool valid_ = false;
    quint64 generation_ = nextGeneration();

    static quint64 nextGeneration();
};

} // namespace vk
