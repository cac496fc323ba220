#include "platform/gdi/region.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using lv::gdi::Region;

// The grid covers x, y from -M to W - M - 1 (and H): rectangles reach past zero both ways.
constexpr int W = 48, H = 36, M = 4;

// A region beside a grid of the same steps: every point agrees (a margin around the grid is
// outside), the pieces do not overlap (their areas add up to the points held) and the box is
// the points' box.
void expect_same(const Region& region, const bool (&grid)[H][W]) {
    long held = 0;
    RECT box{};
    int wrong = 0;
    for (int y = -M - 2; y < H - M + 2; ++y)
        for (int x = -M - 2; x < W - M + 2; ++x) {
            bool want = x >= -M && y >= -M && x < W - M && y < H - M && grid[y + M][x + M];
            wrong += region.contains(x, y) != want;
            if (want) {
                ++held;
                RECT px{static_cast<INT16>(x), static_cast<INT16>(y), static_cast<INT16>(x + 1),
                        static_cast<INT16>(y + 1)};
                UnionRect(&box, &box, &px);
            }
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(region.area(), held) << "pieces overlap";
    EXPECT_EQ(region.empty(), held == 0);
    RECT b = region.bounds();
    EXPECT_TRUE(b.left == box.left && b.top == box.top && b.right == box.right && b.bottom == box.bottom);
}

TEST(Region, UnionsSubtractionsAndIntersectionsAgreeWithAGrid) {
    std::mt19937 random(20261222);
    auto any_rect = [&] {
        auto x = std::uniform_int_distribution<int>(-M, W - M), y = std::uniform_int_distribution<int>(-M, H - M);
        int a = x(random), b = x(random), c = y(random), d = y(random);
        return RECT{static_cast<INT16>(std::min(a, b)), static_cast<INT16>(std::min(c, d)),
                    static_cast<INT16>(std::max(a, b)), static_cast<INT16>(std::max(c, d))};
    };
    for (int run = 0; run < 300; ++run) {
        SCOPED_TRACE(run);
        Region region;
        bool grid[H][W] = {};
        for (int step = 0; step < 6; ++step) {
            RECT r = any_rect();
            int op = std::uniform_int_distribution<int>(0, 4)(random);  // adds twice as often
            if (op <= 1)
                region.add(r);
            else if (op <= 3)
                region.subtract(r);
            else
                region.intersect(r);
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    bool in = x - M >= r.left && x - M < r.right && y - M >= r.top && y - M < r.bottom;
                    grid[y][x] = op <= 1 ? grid[y][x] || in : op <= 3 ? grid[y][x] && !in : grid[y][x] && in;
                }
        }
        ASSERT_LE(region.rects().size(), Region::MAX_RECTS);
        expect_same(region, grid);
        if (HasFailure())
            break;
    }
}

TEST(Region, MovingSaturatesAtTheEndsOfSixteenBits) {
    Region region(RECT{0, 0, 10, 10});
    region.offset(-5, 3);
    EXPECT_TRUE(region.contains(-5, 3));
    EXPECT_FALSE(region.contains(5, 3));
    region.offset(40000, 0);  // pushed against the right end: nothing is left
    EXPECT_TRUE(region.empty());
}

// Past the bound the region becomes its bounding box: it may hold more than it was given but
// never less, and the list stays short.
TEST(Region, BeyondItsBoundARegionGrowsToItsBoxNeverShrinks) {
    Region dots;
    for (INT16 i = 0; i < 40; ++i)
        dots.add(RECT{static_cast<INT16>(2 * i), static_cast<INT16>(i % 2 * 2), static_cast<INT16>(2 * i + 1),
                      static_cast<INT16>(i % 2 * 2 + 1)});
    EXPECT_LE(dots.rects().size(), Region::MAX_RECTS);
    for (INT16 i = 0; i < 40; ++i)
        EXPECT_TRUE(dots.contains(2 * i, i % 2 * 2)) << i;

    Region holes(RECT{0, 0, 100, 10});
    for (INT16 i = 0; i < 40; ++i)
        holes.subtract(RECT{static_cast<INT16>(2 * i + 1), 4, static_cast<INT16>(2 * i + 2), 5});
    EXPECT_LE(holes.rects().size(), Region::MAX_RECTS);
    int kept = 0;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 100; ++x) {
            bool hole = y == 4 && x % 2 == 1 && x < 80;
            kept += !hole && holes.contains(x, y);
        }
    EXPECT_EQ(kept, 100 * 10 - 40) << "every point outside the holes stays";
}

}  // namespace
