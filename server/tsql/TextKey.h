// Tables keyed by whole batch texts, and a text hashed once for looking it up in several of them.
#pragma once

#include <QHash>
#include <QString>

#include <cstddef>
#include <unordered_map>

namespace appserver::tsql {

struct HashedText {
    explicit HashedText(const QString &t)
        : text(t)
        , hash(qHash(t))
    {}
    const QString &text;
    size_t hash;
};

struct TextHash {
    using is_transparent = void;
    size_t operator()(const QString &t) const noexcept { return qHash(t); }
    size_t operator()(const HashedText &t) const noexcept { return t.hash; }
};

struct TextEqual {
    using is_transparent = void;
    bool operator()(const QString &a, const QString &b) const noexcept { return a == b; }
    bool operator()(const HashedText &a, const QString &b) const noexcept { return a.text == b; }
    bool operator()(const QString &a, const HashedText &b) const noexcept { return a == b.text; }
};

template <class T>
using TextMap = std::unordered_map<QString, T, TextHash, TextEqual>;

} // namespace appserver::tsql
