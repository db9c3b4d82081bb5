// Panel cutting on its own: what a board yields, the pieces left of it (which
// with the panels fill the board exactly), and the plan over lines and boards.
#include "bills/PanelCut.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace panelcut;

namespace {

struct Rect {
    double x, y, l, w;
};

// The panels as the layout lays them: rows of depth b along the board, perRow
// panels of width a across it, the last row short of its empty places.
std::vector<Rect> Panels(const Layout &lay, int n)
{
    std::vector<Rect> out;
    for (int r = 0; r < lay.rows; ++r)
        for (int j = 0; j < lay.perRow && int(out.size()) < n; ++j)
            out.push_back({r * lay.b, j * lay.a, lay.b, lay.a});
    return out;
}

// Every elementary cell of the board is covered exactly once.
testing::AssertionResult FillsExactly(const std::vector<Rect> &rects, double LL, double LW)
{
    std::set<double> xs{0, LL}, ys{0, LW};
    for (const Rect &r : rects) {
        if (r.l <= 0 || r.w <= 0 || r.x < 0 || r.y < 0 || r.x + r.l > LL + 1e-9 || r.y + r.w > LW + 1e-9)
            return testing::AssertionFailure() << "rectangle off the board at " << r.x << "," << r.y;
        xs.insert({r.x, r.x + r.l});
        ys.insert({r.y, r.y + r.w});
    }
    const std::vector<double> X(xs.begin(), xs.end()), Y(ys.begin(), ys.end());
    for (size_t i = 0; i + 1 < X.size(); ++i)
        for (size_t j = 0; j + 1 < Y.size(); ++j) {
            const double cx = (X[i] + X[i + 1]) / 2, cy = (Y[j] + Y[j + 1]) / 2;
            if (cx > LL || cy > LW)
                continue;
            int covered = 0;
            for (const Rect &r : rects)
                covered += cx > r.x && cx < r.x + r.l && cy > r.y && cy < r.y + r.w;
            if (covered != 1)
                return testing::AssertionFailure()
                       << "cell at " << cx << "," << cy << " covered " << covered << " times";
        }
    return testing::AssertionSuccess();
}

} // namespace

TEST(PanelCutGeometry, YieldTakesTheBetterOrientationAndAtMostTheNeed)
{
    struct Case {
        const char *what;
        int need;
        double SL, SW, LL, LW;
        int count;
        double waste;
    } cases[] = {
        {"need below the board's capacity", 5, 300, 200, 1000, 500, 5, 0.4},
        {"need above: the capacity (3 x 2 along beats 5 x 1 turned)", 9, 300, 200, 1000, 500, 6, 1 - 0.72},
        {"turned wins", 10, 500, 100, 1000, 500, 10, 0.0},
        {"a tie keeps the panels along", 4, 500, 250, 1000, 500, 4, 0.0},
        {"the panel does not fit", 3, 600, 600, 1000, 500, 0, 1.0},
        {"a side of 0 yields nothing", 3, 0, 200, 1000, 500, 0, 1.0},
    };
    for (const Case &c : cases) {
        const Yield y = ComputeBoardYield(c.need, c.SL, c.SW, c.LL, c.LW);
        EXPECT_EQ(y.count, c.count) << c.what;
        EXPECT_NEAR(y.waste, c.waste, 1e-9) << c.what;
    }
}

TEST(PanelCutGeometry, PiecesComeFromTheLayoutActuallyCut)
{
    // Five 300 x 200 on 1000 x 500: two per row across the width, three rows 300 deep,
    // the last row one place short.
    const Layout lay = CutLayout(5, 300, 200, 1000, 500);
    EXPECT_FALSE(lay.across);
    EXPECT_EQ(lay.perRow, 2);
    EXPECT_EQ(lay.rows, 3);
    ASSERT_EQ(lay.pieces.size(), 3u);
    // In the order they become boards: second, first, third.
    auto size = [](const Piece &p) { return std::make_pair(p.len, p.wid); };
    EXPECT_EQ(size(lay.pieces[0]), std::make_pair(400.0, 200.0));
    EXPECT_EQ(size(lay.pieces[1]), std::make_pair(1000.0, 100.0));
    EXPECT_EQ(size(lay.pieces[2]), std::make_pair(100.0, 200.0));
}

TEST(PanelCutGeometry, PanelsAndPiecesFillTheBoardExactly)
{
    struct Case {
        int n;
        double SL, SW, LL, LW;
    } cases[] = {
        {5, 300, 200, 1000, 500},   {6, 300, 200, 1000, 500}, {1, 300, 200, 1000, 500}, {3, 300, 200, 2440, 1220},
        {20, 600, 400, 2440, 1220}, {7, 500, 100, 1000, 500}, {2, 500, 500, 1000, 500}, {1, 1000, 500, 1000, 500},
        {11, 150, 90, 1200, 600},   {4, 250, 260, 1000, 520}, {9, 120, 330, 2000, 700}, {3, 700, 100, 2440, 1220},
    };
    for (const Case &c : cases) {
        // n stays within what the board holds, as the plan cuts it.
        const int n = std::min(c.n, ComputeBoardYield(c.n, c.SL, c.SW, c.LL, c.LW).count);
        ASSERT_GT(n, 0);
        const Layout lay = CutLayout(n, c.SL, c.SW, c.LL, c.LW);
        std::vector<Rect> rects = Panels(lay, n);
        for (const Piece &p : lay.pieces)
            rects.push_back({p.x, p.y, p.len, p.wid});
        EXPECT_TRUE(FillsExactly(rects, c.LL, c.LW))
            << n << " of " << c.SL << "x" << c.SW << " on " << c.LL << "x" << c.LW;
    }
}

namespace {

std::vector<Line> OneLine(double SL, double SW, int need, const QString &key = QStringLiteral("B"))
{
    Line l;
    l.SL = SL;
    l.SW = SW;
    l.need = need;
    l.key = key;
    return {l};
}

Board StockBoard(double LL, double LW, int qty, double price, const QString &stor,
                 const QString &key = QStringLiteral("B"))
{
    return {LL, LW, qty, price, stor, key, -1};
}

} // namespace

TEST(PanelCutPlan, CasesOfOneCut)
{
    struct Case {
        const char *what;
        std::vector<Line> lines;
        std::vector<Board> boards;
        double scrap, keep;
        std::vector<int> cut;
        std::vector<double> cost;
        int issued;        // boards taken from stock (summed, positive)
        double issueValue; // their value (positive)
        int kept;          // offcuts kept as boards
        int skipped;
    };
    const double u = 500.0 / 500000; // price per area of the 1000 x 500 board
    const Case cases[] = {
        {"scrap below 150 is charged, 400 x 200 below 250 dropped",
         OneLine(300, 200, 5),
         {StockBoard(1000, 500, 1, 500, QStringLiteral("S1"))},
         150,
         250,
         {5},
         {5 * u * 60000 + u * (1000 * 100 + 100 * 200)},
         1,
         500,
         0,
         0},
        {"without widths all three pieces are kept",
         OneLine(300, 200, 5),
         {StockBoard(1000, 500, 1, 500, QStringLiteral("S1"))},
         0,
         0,
         {5},
         {5 * u * 60000},
         1,
         500,
         3,
         0},
        {"a board with no boards left is never cut",
         OneLine(300, 200, 5),
         {StockBoard(1000, 500, 0, 500, QStringLiteral("S1"))},
         0,
         0,
         {0},
         {0},
         0,
         0,
         0,
         0},
        {"another material's board is not cut",
         OneLine(300, 200, 5),
         {StockBoard(1000, 500, 3, 500, QStringLiteral("S1"), QStringLiteral("X"))},
         0,
         0,
         {0},
         {0},
         0,
         0,
         0,
         0},
        {"one stock row cut three times is one issue line of 3",
         OneLine(500, 500, 6),
         {StockBoard(1000, 500, 5, 500, QStringLiteral("S1"))},
         0,
         0,
         {6},
         {6 * u * 250000},
         3,
         1500,
         0,
         0},
        {"a line with a side of 0 takes no part and is told",
         OneLine(0, 200, 5),
         {StockBoard(1000, 500, 1, 500, QStringLiteral("S1"))},
         0,
         0,
         {0},
         {0},
         0,
         0,
         0,
         1},
        {"a board with a side of 0 takes no part and is told",
         OneLine(300, 200, 1),
         {StockBoard(1000, 0, 1, 500, QStringLiteral("S1"))},
         0,
         0,
         {0},
         {0},
         0,
         0,
         0,
         1},
    };
    for (const Case &c : cases) {
        for (int run = 0; run < 2; ++run) { // a rerun on the same input gives the same plan
            std::vector<Line> lines = c.lines;
            std::vector<Board> boards = c.boards;
            const Plan plan = PlanCuts(lines, boards, c.scrap, c.keep);
            for (size_t i = 0; i < lines.size(); ++i) {
                EXPECT_EQ(lines[i].cut, c.cut[i]) << c.what;
                EXPECT_NEAR(lines[i].cost, c.cost[i], 1e-6) << c.what;
            }
            int issued = 0;
            double value = 0;
            for (const Issue &i : plan.issues) {
                issued -= i.qty;
                value -= i.value;
            }
            EXPECT_LE(plan.issues.size(), 1u) << c.what;
            EXPECT_EQ(issued, c.issued) << c.what;
            EXPECT_DOUBLE_EQ(value, c.issueValue) << c.what;
            EXPECT_EQ(int(std::count_if(boards.begin(), boards.end(), [](const Board &b) { return b.line >= 0; })),
                      c.kept)
                << c.what;
            EXPECT_EQ(plan.skippedSizes, c.skipped) << c.what;
        }
    }
}

TEST(PanelCutPlan, TheLeastWastefulBoardGoesFirstAndOffcutsServeLaterLines)
{
    // 400 x 300 panels: 800 x 600 wastes nothing for four, 1000 x 500 would waste 28 %.
    std::vector<Line> lines = OneLine(400, 300, 4);
    std::vector<Board> boards{StockBoard(1000, 500, 5, 500, QStringLiteral("S1")),
                              StockBoard(800, 600, 5, 480, QStringLiteral("S2"))};
    Plan plan = PlanCuts(lines, boards, 0, 0);
    EXPECT_EQ(lines[0].cut, 4);
    ASSERT_EQ(plan.issues.size(), 1u);
    EXPECT_EQ(plan.issues[0].stor, QStringLiteral("S2"));

    // The only stock board goes to the first line; the second is cut from its 400 x 200 offcut.
    lines = OneLine(300, 200, 5);
    lines.push_back(OneLine(350, 180, 1).front());
    boards = {StockBoard(1000, 500, 1, 500, QStringLiteral("S1"))};
    plan = PlanCuts(lines, boards, 0, 0);
    EXPECT_EQ(lines[1].cut, 1);
    EXPECT_NEAR(lines[1].cost, 500.0 / 500000 * 350 * 180, 1e-9);
    ASSERT_EQ(plan.issues.size(), 1u);
    EXPECT_EQ(plan.issues[0].qty, -1);
    // The 400 x 200 board is used up; its own pieces and the other two are left.
    const auto left =
        std::count_if(boards.begin(), boards.end(), [](const Board &b) { return b.line >= 0 && b.qty > 0; });
    EXPECT_EQ(left, 2 + 2);

    // A line restricted to one stock location takes boards of that one or of no stock only.
    lines = OneLine(300, 200, 1);
    lines[0].stor = QStringLiteral("S2");
    boards = {StockBoard(1000, 500, 1, 500, QStringLiteral("S1")),
              StockBoard(2000, 1000, 1, 500, QStringLiteral("S2"))};
    plan = PlanCuts(lines, boards, 0, 0);
    ASSERT_EQ(plan.issues.size(), 1u);
    EXPECT_EQ(plan.issues[0].stor, QStringLiteral("S2"));
}
