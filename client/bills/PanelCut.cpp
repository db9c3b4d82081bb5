// Panel cutting as plain functions (see PanelCut.h).
#include "bills/PanelCut.h"

#include <QHash>

#include <cmath>

namespace panelcut {

namespace {

int Trunc(double v)
{
    return static_cast<int>(std::floor(v));
}

int Ceil(int n, int per)
{
    return (n + per - 1) / per;
}

bool Positive(double a, double b)
{
    return a > 0 && b > 0;
}

} // namespace

Yield ComputeBoardYield(int need, double SL, double SW, double LL, double LW)
{
    if (!Positive(SL, SW) || !Positive(LL, LW))
        return {0, 1.0};
    const int along = Trunc(LL / SL) * Trunc(LW / SW);
    const int turned = Trunc(LL / SW) * Trunc(LW / SL);
    const int cap = turned > along ? turned : along; // a tie keeps the panels along
    const int count = need > cap ? cap : need;
    return {count, 1.0 - SL * SW * count / (LL * LW)};
}

Layout CutLayout(int n, double SL, double SW, double LL, double LW)
{
    Layout out;
    if (n <= 0 || !Positive(SL, SW) || !Positive(LL, LW))
        return out;
    // Rows run across the board's width; of the two ways to lay them the one
    // using less of the board's length wins, a tie keeps SW across.
    const int perAcross = SL <= LW ? Trunc(LW / SL) : 0;
    const int perAlong = SW <= LW ? Trunc(LW / SW) : 0;
    if (perAcross == 0 && perAlong == 0)
        return out;
    out.across = perAcross > 0 && (perAlong == 0 || Ceil(n, perAcross) * SW < Ceil(n, perAlong) * SL);
    out.a = out.across ? SL : SW;
    out.b = out.across ? SW : SL;
    out.perRow = out.across ? perAcross : perAlong;
    out.rows = Ceil(n, out.perRow);
    const double a = out.a, b = out.b;
    const double usedLen = b * out.rows;
    const int inRow = out.perRow > n ? n : out.perRow;
    const double usedWid = inRow * a;
    const int rem = out.perRow > n ? 0 : out.perRow * out.rows - n; // empty places of the last row
    const double d1 = LL - usedLen, d2 = LW - usedWid;
    Piece first, second, third;
    if (d2 < d1) {
        // The board's end across its whole width; the strip beside the rows.
        first = {usedLen, 0, d1, LW};
        if (rem > 0) {
            second = {usedLen - b, usedWid - a * rem, b, d2 + a * rem};
            third = {0, usedWid, usedLen - b, d2};
        } else {
            second = {0, usedWid, usedLen, d2};
        }
    } else {
        // The strip along the board's whole length; the end beside the rows.
        first = {0, usedWid, LL, d2};
        if (rem > 0) {
            second = {usedLen - b, usedWid - a * rem, d1 + b, a * rem};
            third = {usedLen, 0, d1, usedWid - a * rem};
        } else {
            second = {usedLen, 0, d1, usedWid};
        }
    }
    for (const Piece &p : {second, first, third})
        if (Positive(p.len, p.wid))
            out.pieces.push_back(p);
    return out;
}

Plan PlanCuts(std::vector<Line> &lines, std::vector<Board> &boards, double scrapWidth, double keepWidth)
{
    Plan plan;
    for (const Board &b : boards)
        if (!Positive(b.LL, b.LW))
            ++plan.skippedSizes;
    QHash<QString, std::vector<int>> byKey; // boards of each material, in list order
    for (int i = 0; i < int(boards.size()); ++i)
        if (Positive(boards[i].LL, boards[i].LW))
            byKey[boards[i].key].push_back(i);
    QHash<QString, int> issueAt; // size and stock key -> issue line
    for (int li = 0; li < int(lines.size()); ++li) {
        Line &line = lines[li];
        line.cut = 0;
        line.cost = 0;
        if (line.need <= 0)
            continue;
        if (!Positive(line.SL, line.SW)) {
            ++plan.skippedSizes;
            continue;
        }
        int need = line.need;
        while (need > 0) {
            // The board wasting the least share of itself; of equals the
            // narrower, then the shorter, then the one listed first.
            int best = -1;
            Yield bestYield;
            for (int bi : byKey.value(line.key)) {
                const Board &b = boards[bi];
                if (b.qty <= 0 || b.LL < line.SL || b.LW < line.SW)
                    continue;
                if (!line.stor.isEmpty() && b.stor.compare(NoStock, Qt::CaseInsensitive) != 0 && b.stor != line.stor)
                    continue;
                const Yield y = ComputeBoardYield(need, line.SL, line.SW, b.LL, b.LW);
                if (y.count <= 0)
                    continue;
                if (best < 0 || y.waste < bestYield.waste ||
                    (y.waste == bestYield.waste &&
                     (b.LW < boards[best].LW || (b.LW == boards[best].LW && b.LL < boards[best].LL)))) {
                    best = bi;
                    bestYield = y;
                }
            }
            if (best < 0)
                break; // the line keeps the panels it has
            const Board chosen = boards[best];
            const int n = bestYield.count;
            const double u = chosen.price / (chosen.LL * chosen.LW);
            line.cut += n;
            line.cost += n * u * line.SL * line.SW;
            if (chosen.stor.compare(NoStock, Qt::CaseInsensitive) != 0) {
                const QString at = QString::number(chosen.LL) + QLatin1Char('x') + QString::number(chosen.LW) +
                                   QLatin1Char('|') + chosen.stor;
                auto it = issueAt.find(at);
                if (it == issueAt.end()) {
                    it = issueAt.insert(at, int(plan.issues.size()));
                    plan.issues.push_back({chosen.LL, chosen.LW, chosen.stor, chosen.key, 0, 0});
                }
                plan.issues[*it].qty -= 1;
                plan.issues[*it].value -= chosen.price;
            }
            boards[best].qty -= 1;
            for (const Piece &p : CutLayout(n, line.SL, line.SW, chosen.LL, chosen.LW).pieces) {
                const double longer = p.len > p.wid ? p.len : p.wid;
                const double shorter = p.len > p.wid ? p.wid : p.len;
                if (shorter < scrapWidth) {
                    line.cost += u * p.len * p.wid; // scrap, charged to the line
                    continue;
                }
                if (shorter < keepWidth)
                    continue; // too narrow to keep, too wide to charge
                byKey[line.key].push_back(int(boards.size()));
                boards.push_back({longer, shorter, 1, u * p.len * p.wid, NoStock, line.key, li});
            }
            need = line.need - line.cut;
        }
    }
    return plan;
}

} // namespace panelcut
