// Lookups of fields by name (see FieldNameIndex.h).
#include "dataset/FieldNameIndex.h"

#include "dataset/Field.h"

#include <atomic>

namespace vk {

namespace {
// Field names are nearly always ASCII, whose case folding is A-Z to a-z.
constexpr char16_t asciiFolded(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}
} // namespace

size_t foldedNameHash(const QString &s, size_t seed) noexcept
{
    size_t h = seed;
    const QChar *p = s.constData();
    for (qsizetype i = 0; i < s.size(); ++i) {
        char32_t c = p[i].unicode();
        if (c < 0x80) {
            h = h * 31 + asciiFolded(char16_t(c));
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < s.size() && p[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(p[i].unicode(), p[i + 1].unicode());
            ++i;
        }
        h = h * 31 + QChar::toCaseFolded(c);
    }
    return ::qHash(h, seed);
}

bool FieldNameSet::insert(const QString &name)
{
    FoldedFieldName key(name);
    const qsizetype before = names_.size();
    names_.insert(std::move(key));
    return names_.size() != before;
}

quint64 FieldNameIndex::nextGeneration()
{
    static std::atomic<quint64> last{0};
    return ++last;
}

bool sameFieldName(QStringView a, QStringView b) noexcept
{
    if (a.size() != b.size())
        return false; // folding keeps UTF-16 lengths, so equal names have equal lengths
    for (qsizetype i = 0; i < a.size(); ++i) {
        const char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x == y)
            continue;
        // Past ASCII (the Kelvin sign folds to 'k'), the full comparison decides.
        if (x >= 0x80 || y >= 0x80)
            return a.compare(b, Qt::CaseInsensitive) == 0;
        if (asciiFolded(x) != asciiFolded(y))
            return false;
    }
    return true;
}

void FieldNameIndex::rebuild(const std::vector<std::unique_ptr<Field>> &fields) const
{
    positions_.clear();
    positions_.reserve(static_cast<qsizetype>(fields.size()));
    // The first of equal names wins, as the scan it replaces found it.
    for (size_t i = 0; i < fields.size(); ++i) {
        Key key(fields[i]->fieldName());
        if (!positions_.contains(key))
            positions_.insert(std::move(key), static_cast<int>(i));
    }
    count_ = fields.size();
    valid_ = true;
}

void FieldNameIndex::adopt(const FieldNameIndex &other, const std::vector<std::unique_ptr<Field>> &fields)
{
    generation_ = nextGeneration();
    // One name per field: a list holding a name twice (or a field left out) is read again.
    bool same =
        other.valid_ && other.count_ == fields.size() && static_cast<size_t>(other.positions_.size()) == fields.size();
    for (auto it = other.positions_.cbegin(); same && it != other.positions_.cend(); ++it)
        same = fields[static_cast<size_t>(it.value())]->fieldName() == it.key().name;
    if (!same) {
        valid_ = false;
        return;
    }
    positions_ = other.positions_;
    count_ = other.count_;
    valid_ = true;
}

int FieldNameIndex::find(const std::vector<std::unique_ptr<Field>> &fields, const QString &name) const
{
    if (!valid_ || count_ != fields.size())
        rebuild(fields);
    const Key key(name);
    const auto it = positions_.constFind(key);
    if (it == positions_.cend())
        return -1;
    const int i = it.value();
    // The field still has the name it was indexed under (the key matched name without regard to case).
    if (fields[static_cast<size_t>(i)]->fieldName() == it.key().name)
        return i;
    // A list changed without telling: read it again.
    rebuild(fields);
    const auto again = positions_.constFind(key);
    return again == positions_.cend() ? -1 : again.value();
}

} // namespace vk
