// The geometry and the planning rule of panel cutting, as plain functions over
// arrays: how many panels a board yields, which rectangles are left of it once
// they are cut, and the greedy plan that serves lines of panels from boards.
// The bill window's "自动填充" reads its grids into these arrays and writes the
// plan back; the benchmark runs the same rule without a window.
#pragma once

#include <QString>

#include <array>
#include <vector>

namespace panelcut {

// Boards that did not come from stock (a line's own leftover boards, offcuts).
inline const QString NoStock = QStringLiteral("{ffffffff-ffff-ffff-ffff-ffffffffffff}");

// Panels a board would give for the need, and the share of its area wasted.
struct Yield {
    int count = 0;      // LSPNL
    double waste = 0.0; // LLYL: 1 - panel area * count / board area
};
// SL x SW panels from an LL x LW board (LL >= LW), panels lying along or turned.
Yield ComputeBoardYield(int need, double SL, double SW, double LL, double LW);

// A rectangle of the board, placed: x along the length, y across the width.
struct Piece {
    double x = 0, y = 0, len = 0, wid = 0;
};
// How n panels lie on the board and the up to three pieces left, in the order
// they become boards (second, first, third); pieces with a side of 0 are left out.
struct Layout {
    bool across = false; // SL lies across the board's width
    double a = 0, b = 0; // panel side across the board, row depth
    int perRow = 0, rows = 0;
    std::vector<Piece> pieces;
};
Layout CutLayout(int n, double SL, double SW, double LL, double LW);

struct Line {
    double SL = 0, SW = 0;
    int need = 0; // SPNLQty
    QString key;  // material key
    QString stor; // the only stock location it may draw on besides NoStock; empty: any
    // results
    int cut = 0;       // XYQty
    double cost = 0.0; // TBLPNLCost
};

struct Board {
    double LL = 0, LW = 0;
    int qty = 0;      // LLQty
    double price = 0; // LPRICE of one board
    QString stor;     // LStor
    QString key;      // material key
    int line = -1;    // the line an offcut was cut for (-1: from the list)
};

// One board-issue line: stock boards taken (qty and value negative).
struct Issue {
    double LL = 0, LW = 0;
    QString stor, key;
    int qty = 0;
    double value = 0;
};

struct Plan {
    std::vector<Issue> issues; // in the order first taken
    int skippedSizes = 0;      // lines and boards left out for a side <= 0
};

// Serves the lines in their order from the boards (extended by the offcuts kept);
// scrapWidth (ISBFW) and keepWidth (ISBLW) judge the offcuts. Lines and boards
// with a side <= 0 take no part.
Plan PlanCuts(std::vector<Line> &lines, std::vector<Board> &boards, double scrapWidth, double keepWidth);

} // namespace panelcut
