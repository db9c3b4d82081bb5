// What was made of the last few texts asked for: a fill asks for the same two or three formula
// texts on every handler of every line, and comparing those few costs less than hashing a text.
#pragma once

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
