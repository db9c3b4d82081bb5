// Panel cutting through "自动填充" on a bill window, four cases (one size, mixed sizes, offcut
// reuse, 300 lines on 40 board rows):
// - yield: panel area over the net area of the stock boards issued (taken less the offcuts
//   coming back), beside a first-fit-decreasing guillotine shelf cut with rotation over the
//   same panels and boards, and the area bound (panel area over the fewest whole boards that
//   could hold it). Goal: within 5 points of the shelf cut on the one-size case.
// - time: the command (its progress steps counted out) beside the same rule as a plain
//   function over arrays, in interleaved pairs. Goal: <= 10x.
#include "bills/PanelCut.h"
#include "bills/UBill.h"
#include "connection/UnitServer.h"
#include "dataset/Field.h"
#include "forms/ModalHook.h"
#include "grid/DataGrid.h"
#include "peer/PeerRatio.h"

#include <QAction>
#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>

namespace {

using vk::FieldType;
// Each case triggers the command this many times; every trigger gives one interleaved pair of
// times for PeerRatio.
constexpr int Samples = 7;

// One benchmark case: the panel lines to cut and the stock board rows they may be cut from,
// matched by key (material).
struct Case {
    const char *name;
    std::vector<panelcut::Line> lines;
    std::vector<panelcut::Board> boards;
};

// Answers the bill's server calls with no server behind it: any GetVar returns the same query text
// and any OpenData returns packet, which Load sets to the current case's board rows.
class BoardProxy : public TKQW {
public:
    vk::Variant GetVar(const QString &) override { return vk::Variant(QStringLiteral("SELECT boards")); }
    vk::Variant OpenData(const QString &) override { return packet; }
    vk::Variant packet;
};

// Converts a steady_clock duration to seconds as a double, the unit PeerRatio is given on both
// sides.
double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

panelcut::Line L(double SL, double SW, int need, const QString &key)
{
    panelcut::Line l;
    l.SL = SL;
    l.SW = SW;
    l.need = need;
    l.key = key;
    return l;
}

// The cases are rebuilt on every call; the random ones come from a fixed-seed generator, so one
// build gets the same lines each run.
std::vector<Case> Cases()
{
    std::vector<Case> out;
    const QString A = QStringLiteral("A");
    // Stock rows are labelled S1, S2, … by row; the fourth field is the board area over 1e4, e.g.
    // 2440 x 1220 gives 297.68.
    auto stock = [](const QString &key, double LL, double LW, int qty, int row) {
        return panelcut::Board{LL, LW, qty, LL * LW / 1e4, QStringLiteral("S%1").arg(row), key, -1};
    };
    {
        // 400 panels of 600 x 400 against 200 boards. The shelf cut fits 4 across (2400 of 2440)
        // and 3 shelves high (1200 of 1220), 12 a board, so 34 boards, about 94.9 %. The area
        // bound is ceil(96e6 / 2976800) = 33 boards, about 97.7 %.
        Case c{"one size: 40 lines of 600 x 400 x 10", {}, {stock(A, 2440, 1220, 200, 1)}};
        for (int i = 0; i < 40; ++i)
            c.lines.push_back(L(600, 400, 10, A));
        out.push_back(c);
    }
    std::mt19937 rng(7);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    {
        Case c{"mixed sizes: 60 lines", {}, {stock(A, 2440, 1220, 300, 1)}};
        // Lengths 100 to 600 and widths 100 to 400 in steps of 50, 1 to 15 panels a line.
        for (int i = 0; i < 60; ++i)
            c.lines.push_back(L(pick(2, 12) * 50, pick(2, 8) * 50, pick(1, 15), A));
        out.push_back(c);
    }
    {
        // Large panels first leave strips the small ones of later lines take.
        Case c{"offcut reuse: 30 large then 30 small lines", {}, {stock(A, 2440, 1220, 300, 1)}};
        for (int i = 0; i < 30; ++i)
            c.lines.push_back(L(1100, 700, 3, A));
        for (int i = 0; i < 30; ++i)
            c.lines.push_back(L(300, 250, 8, A));
        out.push_back(c);
    }
    {
        // Rows S1 to S40, five sizes per material; the shelf cut and the area bound use only each
        // material's first row, 2440 x 1220.
        Case c{"300 lines on 40 board rows (8 materials x 5 sizes)", {}, {}};
        const double sizes[5][2] = {{2440, 1220}, {2440, 1830}, {3050, 1220}, {1830, 915}, {1220, 610}};
        int row = 0;
        for (int m = 0; m < 8; ++m)
            for (const auto &s : sizes)
                c.boards.push_back(stock(QStringLiteral("M%1").arg(m), s[0], s[1], 60, ++row));
        for (int i = 0; i < 300; ++i)
            c.lines.push_back(
                L(pick(2, 20) * 50, pick(2, 10) * 50, pick(1, 20), QStringLiteral("M%1").arg(pick(0, 7))));
        out.push_back(c);
    }
    return out;
}

// First-fit decreasing guillotine shelves with rotation, per material, on the material's
// first board size (boards without limit): panels by decreasing height, each turned so that
// its shorter side is the height when that fits the board.
struct Shelf {
    // A shelf spans the sheet's length at height h; used is the length already taken along it.
    double y, h, used;
};
struct Sheet {
    // top is the height already taken by shelves, so a new shelf fits while top + h <= LW.
    double LL, LW, top = 0;
    std::vector<Shelf> shelves{};
};

// Returns the board area the shelf cut uses. Panels are stored as (long side, short side), so the
// short side is always the height. A panel too long or too high for the board is skipped and adds
// no area. A material with no board row is skipped as well.
double ShelfBoardArea(const Case &c)
{
    std::map<QString, std::vector<std::pair<double, double>>> panels;
    for (const panelcut::Line &l : c.lines)
        for (int i = 0; i < l.need; ++i)
            panels[l.key].push_back({std::max(l.SL, l.SW), std::min(l.SL, l.SW)});
    double area = 0;
    for (auto &[key, list] : panels) {
        const auto board =
            std::find_if(c.boards.begin(), c.boards.end(), [&](const panelcut::Board &b) { return b.key == key; });
        if (board == c.boards.end())
            continue;
        // Tallest first, so a later panel always fits the height of any shelf opened before it.
        std::sort(list.begin(), list.end(), [](auto a, auto b) { return a.second > b.second; });
        std::vector<Sheet> sheets;
        for (auto [len, h] : list) {
            if (len > board->LL || h > board->LW)
                continue;
            bool placed = false;
            // First fit: in each sheet, an existing shelf is tried first and then a new shelf on
            // top; only when no sheet takes the panel is a new sheet opened below.
            for (Sheet &s : sheets) {
                for (Shelf &sh : s.shelves)
                    if (h <= sh.h && sh.used + len <= s.LL) {
                        sh.used += len;
                        placed = true;
                        break;
                    }
                if (!placed && s.top + h <= s.LW) {
                    s.shelves.push_back({s.top, h, len});
                    s.top += h;
                    placed = true;
                }
                if (placed)
                    break;
            }
            if (!placed) {
                Sheet s{board->LL, board->LW};
                s.shelves.push_back({0, h, len});
                s.top = h;
                sheets.push_back(s);
            }
        }
        // Whole sheets count, however little of the last one is used.
        area += sheets.size() * board->LL * board->LW;
    }
    return area;
}

// Counts cut panels, not needed ones; main sets cut to need when it wants the area of every panel
// needed.
double PanelArea(const std::vector<panelcut::Line> &lines)
{
    double a = 0;
    for (const panelcut::Line &l : lines)
        a += l.SL * l.SW * l.cut;
    return a;
}

// The fewest whole boards of each material's first size that could hold its panels.
double AreaBound(const Case &c)
{
    // Sums the needed area per material, then rounds each material up to whole boards separately,
    // so the bound never mixes materials on a board.
    std::map<QString, double> need;
    for (const panelcut::Line &l : c.lines)
        need[l.key] += l.SL * l.SW * l.need;
    double area = 0;
    for (auto &[key, a] : need) {
        const auto board =
            std::find_if(c.boards.begin(), c.boards.end(), [&](const panelcut::Board &b) { return b.key == key; });
        if (board != c.boards.end())
            area += std::ceil(a / (board->LL * board->LW)) * board->LL * board->LW;
    }
    return area;
}

// The command's parameter text, which main puts on the action's tool tip before triggering it. It
// maps the command's names to the fields Load creates; ISBFW and ISBLW name the header fields Load
// fills with 60 and 200.
const QString Hint = QStringLiteral(
    "OnAutoPCBKL(SDataSet:FCdss,ToDataSet:FCdss3,SBLQUERY:Q1,SLong:FLong,SWidth:FWidth,SPNLQty:FQty,XYQty:FCutQty,"
    "TBLPNLCost:FCost,LBLPNLQty:FOwnQty,KPNLPrice:FOwnPrice,SIndexField:FEntryID,SIndexDescField:,SKeyBL:FItem,"
    "LKeyBL:FItem,BKeyBL:FItem,LLong:FLong,LWidth:FWidth,LLQty:FQty,LPRICE:FPrice,LStor:FStor,BLong:FLong,"
    "BWidth:FWidth,BStor:FStor,BLQty:FQty,BPRICE:FAmount,ISBFW:ISBFW,ISBLW:ISBLW,);");

// Each dataset is closed and recreated, so loading a case replaces any earlier rows. The cut, cost
// and own columns start at 0 for the command to fill.
void Load(TFBILL &bill, BoardProxy &proxy, const Case &c)
{
    vk::DataSet &head = bill.Cds1();
    head.close();
    head.createDataSet({{QStringLiteral("ISBFW"), FieldType::Float}, {QStringLiteral("ISBLW"), FieldType::Float}});
    // The same 60 and 200 that main passes to PlanCuts, so both sides plan with the same two
    // values.
    head.appendRecord({60.0, 200.0});
    vk::DataSet &lines = *bill.DetailDataSet(QStringLiteral("Cdss"));
    lines.close();
    lines.createDataSet({{QStringLiteral("FEntryID"), FieldType::Integer},
                         {QStringLiteral("FItem"), FieldType::String, 20},
                         {QStringLiteral("FLong"), FieldType::Float},
                         {QStringLiteral("FWidth"), FieldType::Float},
                         {QStringLiteral("FQty"), FieldType::Integer},
                         {QStringLiteral("FCutQty"), FieldType::Integer},
                         {QStringLiteral("FCost"), FieldType::Float},
                         {QStringLiteral("FOwnQty"), FieldType::Integer},
                         {QStringLiteral("FOwnPrice"), FieldType::Float}});
    int n = 0;
    for (const panelcut::Line &l : c.lines)
        lines.appendRecord({++n, l.key, l.SL, l.SW, l.need, 0, 0.0, 0, 0.0});
    vk::DataSet &issue = *bill.DetailDataSet(QStringLiteral("Cdss3"));
    issue.close();
    issue.createDataSet({{QStringLiteral("FItem"), FieldType::String, 20},
                         {QStringLiteral("FLong"), FieldType::Float},
                         {QStringLiteral("FWidth"), FieldType::Float},
                         {QStringLiteral("FStor"), FieldType::String, 40},
                         {QStringLiteral("FQty"), FieldType::Integer},
                         {QStringLiteral("FAmount"), FieldType::Float}});
    // Each grid is bound only after its dataset has its fields, so addFieldColumns sees them.
    for (auto [grid, ds] : {std::pair{bill.FCdss, &lines}, std::pair{bill.FCdss3, &issue}}) {
        grid->setDataSet(ds);
        grid->addFieldColumns();
    }
    vk::DataSet boards;
    boards.createDataSet({{QStringLiteral("FItem"), FieldType::String, 20},
                          {QStringLiteral("FLong"), FieldType::Float},
                          {QStringLiteral("FWidth"), FieldType::Float},
                          {QStringLiteral("FQty"), FieldType::Integer},
                          {QStringLiteral("FPrice"), FieldType::Float},
                          {QStringLiteral("FStor"), FieldType::String, 40}});
    for (const panelcut::Board &b : c.boards)
        boards.appendRecord({b.key, b.LL, b.LW, b.qty, b.price, b.stor});
    // The board rows travel as a data packet that OpenData returns to the command.
    proxy.packet = vk::Variant::fromBytes(boards.data());
}

// Panel area over the net stock area the issue grid shows.
double WindowYield(TFBILL &bill)
{
    vk::DataSet &lines = *bill.DetailDataSet(QStringLiteral("Cdss"));
    vk::DataSet &issue = *bill.DetailDataSet(QStringLiteral("Cdss3"));
    double panels = 0, net = 0;
    for (lines.first(); !lines.eof(); lines.next())
        panels += lines.fieldByName(QStringLiteral("FLong")).asFloat() *
                  lines.fieldByName(QStringLiteral("FWidth")).asFloat() *
                  lines.fieldByName(QStringLiteral("FCutQty")).asInteger();
    for (issue.first(); !issue.eof(); issue.next())
        net -= issue.fieldByName(QStringLiteral("FQty")).asInteger() *
               issue.fieldByName(QStringLiteral("FLong")).asFloat() *
               issue.fieldByName(QStringLiteral("FWidth")).asFloat();
    return net > 0 ? panels / net : 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Every modal is answered Ok and message box texts go to stderr, so triggering the command
    // never waits for input.
    vk::ScopedModalHook hook([](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        if (r.box)
            std::fprintf(stderr, "box: %s\n", qPrintable(r.box->text));
        return vk::ModalResult::Ok;
    });
    int failures = 0;
    for (const Case &c : Cases()) {
        // A fresh proxy and bill per case, so no rows carry over between cases.
        BoardProxy proxy;
        TFBILL bill;
        bill.Proxy = &proxy;
        bill.setWindowTitle(QStringLiteral(u"修改"));
        bill.Panel4->hide();
        Load(bill, proxy, c);
        QAction *act = bill.Action(QStringLiteral("ActAutoFill"));
        act->setToolTip(Hint);

        bench::PeerRatio pairs;
        double yield = 0;
        // Only the last sample's yield is kept; every sample triggers on the same loaded bill.
        for (int s = 0; s < Samples; ++s) {
            auto start = std::chrono::steady_clock::now();
            act->trigger();
            const double raw = Seconds(std::chrono::steady_clock::now() - start);
            // The progress steps alone (one per line), which pump events by design.
            start = std::chrono::steady_clock::now();
            for (int i = 1; i <= int(c.lines.size()); ++i)
                bill.LongUpStep(i, int(c.lines.size()));
            bill.EndLongUp();
            bill.Panel4->hide();
            // The replayed progress steps are subtracted from the whole trigger, leaving the
            // command's own work.
            const double ours = raw - Seconds(std::chrono::steady_clock::now() - start);
            yield = WindowYield(bill);

            // PlanCuts writes into the lines and boards it is given (their cut counts are read
            // back below), so each pair works on fresh copies of the case.
            std::vector<panelcut::Line> lines = c.lines;
            std::vector<panelcut::Board> boards = c.boards;
            start = std::chrono::steady_clock::now();
            panelcut::PlanCuts(lines, boards, 60, 200);
            pairs.add(ours, Seconds(std::chrono::steady_clock::now() - start));
        }
        // The plain rule's plan, for the shelf cut's and the bound's panels.
        std::vector<panelcut::Line> lines = c.lines;
        std::vector<panelcut::Board> boards = c.boards;
        // One more untimed run, only to count panels cut against panels needed.
        panelcut::PlanCuts(lines, boards, 60, 200);
        int cut = 0, needed = 0;
        for (const panelcut::Line &l : lines) {
            cut += l.cut;
            needed += l.need;
        }
        // Every panel needed, for the shelf cut and the bound.
        std::vector<panelcut::Line> all = c.lines;
        // Setting cut to need makes PanelArea count every panel needed, the same panels the shelf
        // cut and the bound place.
        for (panelcut::Line &l : all)
            l.cut = l.need;
        const double needArea = PanelArea(all);
        const double shelf = needArea / ShelfBoardArea(c);
        const double bound = needArea / AreaBound(c);
        std::printf("%s: %d of %d panels cut; yield ours %.1f %%, shelf cut %.1f %%, area bound %.1f %%\n", c.name, cut,
                    needed, yield * 100, shelf * 100, bound * 100);
        pairs.print("  time of the command (its progress steps counted out)", "the rule over arrays", 10.0);
        // Only the case whose name starts with "one size" is held to the goal. It fails when our
        // yield is more than 5 points below the shelf cut, e.g. 89.0 % against 94.9 %.
        if (std::string(c.name).rfind("one size", 0) == 0 && yield * 100 < shelf * 100 - 5) {
            std::printf("  one-size yield more than 5 points below the shelf cut\n");
            ++failures;
        }
    }
    // The exit code is nonzero when any goal failed; the time ratios are only printed.
    return failures ? 1 : 0;
}
