// What was made of the last few texts asked for: a fill asks for the same two or three formula
// texts on every handler of every line, and comparing those few costs less than hashing a text.
#pragma once

#include <QHash>
#include <QString>

#include <array>

template <class T, size_t N = 4>
class RecentTexts {
public:
    // Valid until the next keep().
    const T *find(const QString &text) const
    {
        for (const Entry &e : entries_)
            if (e.set && e.text == text)
                return &e.value;
        return nullptr;
    }
    void keep(const QString &text, T value)
    {
        entries_[next_] = Entry{true, text, std::move(value)};
        next_ = (next_ + 1) % N;
    }

private:
    struct Entry {
        bool set = false;
        QString text;
        T value{};
    };
    std::array<Entry, N> entries_;
    size_t next_ = 0;
};

// What was made of each text asked for, up to a few hundred texts: the last few are compared
// first, then the rest hashed; past the bound all are forgotten and made again when asked.
template <class T>
class KeptTexts {
public:
    template <class Make>
    T get(const QString &text, Make make)
    {
        if (const T *r = recent_.find(text))
            return *r;
        T out;
        if (const auto it = all_.constFind(text); it != all_.cend()) {
            out = *it;
        } else {
            out = make();
            if (all_.size() >= kKept)
                all_.clear();
            all_.insert(text, out);
        }
        recent_.keep(text, out);
        return out;
    }

private:
    static constexpr qsizetype kKept = 256;
    RecentTexts<T> recent_;
    QHash<QString, T> all_;
};
