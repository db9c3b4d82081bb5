// How the days' ledgers take goods out of batches: a pick spread over an item's batches, and the
// batches a set of lines would overdraw.
#pragma once

#include <QString>
#include <QStringList>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace business_day {

using BatchKey = std::pair<QString, QString>; // item, batch

// The batches the lines would take below what the ledger holds (on hand for an audit, else free);
// empty when they pass.
template <class Line, class Stock>
QString ShortageOf(const std::vector<Line> &taking, const std::map<BatchKey, Stock> &held, bool audit)
{
    std::map<BatchKey, qint64> sums;
    for (const Line &l : taking)
        sums[{l.item, l.batch}] += l.qty;
    QStringList short_;
    for (const auto &[key, sum] : sums) {
        const auto b = held.find(key);
        const qint64 have = b == held.end() ? 0 : audit ? b->second.qty : b->second.free;
        if (have < sum)
            short_ << key.first + QLatin1Char(' ') + key.second;
    }
    return short_.join(QLatin1Char(','));
}

// How a pick spreads the picked source lines over their item's batches: by batch, from what each
// holds; an item without stock gets one empty line. `make(source key, item, batch, qty)` builds a
// line of the day's kind.
template <class Stock, class Source, class Make>
auto SpreadOver(const std::map<BatchKey, Stock> &held, const std::map<QString, Source> &sources,
                const std::vector<QString> &picked, const Make &make)
{
    using Line = decltype(make(QString(), QString(), QString(), qint64()));
    std::map<QString, std::vector<std::pair<QString, qint64>>> batches;
    for (const auto &[key, b] : held)
        if (b.qty > 0)
            batches[key.first].push_back({key.second, b.qty});
    std::vector<Line> out;
    for (const QString &id : picked) {
        const Source &source = sources.at(id);
        auto &mine = batches[source.item];
        qint64 remaining = source.qty;
        if (mine.empty()) {
            out.push_back(make(source.key, source.item, QString(), 0));
            continue;
        }
        for (std::size_t i = 0; i < mine.size();) {
            const qint64 take = std::min(mine[i].second, remaining);
            out.push_back(make(source.key, source.item, mine[i].first, take));
            mine[i].second -= take;
            remaining -= take;
            const bool tookAll = remaining == 0 && take > 0;
            if (mine[i].second == 0)
                ++i;
            if (tookAll)
                break;
        }
    }
    return out;
}

} // namespace business_day
