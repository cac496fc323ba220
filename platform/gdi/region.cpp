/*
 * Keeps an area as a list of non-empty rectangles that do not overlap, together with the bounds
 * around them all. Adding cuts the new rectangle by the pieces already there, and subtracting cuts
 * the pieces by the rectangle. Changes to the list normally end in settle, which joins neighbours,
 * recomputes the bounds and limits the number of pieces.
 */
#include "platform/gdi/region.h"

#include <algorithm>

namespace lv::gdi {
namespace {

// Strict comparisons: rectangles that only share an edge do not overlap.
bool overlaps(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Appends the parts of `e` outside `r` to `out`: a band above and below `r`, and beside it
// within its rows, so the pieces stay disjoint.
void cut(const RECT& e, const RECT& r, std::vector<RECT>& out) {
    if (!overlaps(e, r)) {
        out.push_back(e);
        return;
    }
    // With `e` (0,0,10,10) and `r` (3,4,6,8) the pieces are (0,0,10,4) above, (0,8,10,10) below,
    // (0,4,3,8) left and (6,4,10,8) right. An `r` that covers `e` leaves none.
    if (r.top > e.top)
        out.push_back(RECT{e.left, e.top, e.right, r.top});
    if (r.bottom < e.bottom)
        out.push_back(RECT{e.left, r.bottom, e.right, e.bottom});
    INT16 top = std::max(e.top, r.top), bottom = std::min(e.bottom, r.bottom);
    if (r.left > e.left)
        out.push_back(RECT{e.left, top, r.left, bottom});
    if (r.right < e.right)
        out.push_back(RECT{r.right, top, e.right, bottom});
}

// Stops at the 16-bit limits instead of wrapping: 40000 becomes 32767.
INT16 saturate(int v) { return static_cast<INT16>(std::clamp(v, -32768, 32767)); }

}  // namespace

Region::Region(RECT r) { add(r); }

bool Region::contains(int x, int y) const {
    // The bounds rule out most distant points without a walk through the pieces, so they must be
    // up to date after every change.
    if (x < m_bounds.left || x >= m_bounds.right || y < m_bounds.top || y >= m_bounds.bottom)
        return false;
    for (const RECT& r : m_rects)
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return true;
    return false;
}

long Region::area() const {
    // The plain sum is right only because the pieces never overlap.
    long sum = 0;
    for (const RECT& r : m_rects)
        sum += static_cast<long>(r.right - r.left) * (r.bottom - r.top);
    return sum;
}

void Region::clear() {
    m_rects.clear();
    m_bounds = RECT{};
}

void Region::push(RECT r) {
    if (!IsRectEmpty(&r))
        m_rects.push_back(r);
}

void Region::add(RECT r) {
    if (IsRectEmpty(&r))
        return;
    if (m_rects.empty()) {  // the usual first invalid rectangle: nothing to cut, join or bound
        m_rects.push_back(r);
        m_bounds = r;
        return;
    }
    // What of `r` no piece covers yet becomes new pieces.
    std::vector<RECT> fresh{r}, next;
    for (const RECT& e : m_rects) {
        next.clear();
        for (const RECT& f : fresh)
            cut(f, e, next);
        fresh.swap(next);
        // Nothing is left of `r`, so the region already covered it and stays unchanged.
        if (fresh.empty())
            return;
    }
    for (const RECT& f : fresh)
        push(f);
    settle();
}

void Region::add(const Region& other) {
    for (const RECT& r : other.m_rects)
        add(r);
}

void Region::subtract(RECT r) {
    if (IsRectEmpty(&r) || !overlaps(m_bounds, r))
        return;
    std::vector<RECT> kept;
    kept.reserve(m_rects.size() + 4);
    for (const RECT& e : m_rects)
        cut(e, r, kept);
    m_rects.swap(kept);
    settle();
}

void Region::subtract(const Region& other) {
    for (const RECT& r : other.m_rects)
        subtract(r);
}

// Both change the pieces in place, keeping their order and dropping those left empty.
void Region::intersect(RECT r) {
    // `kept` never runs ahead of the piece being read, so writing in place does not overwrite one
    // still to come.
    size_t kept = 0;
    for (const RECT& e : m_rects) {
        RECT overlap;
        if (IntersectRect(&overlap, &e, &r))
            m_rects[kept++] = overlap;
    }
    m_rects.resize(kept);
    settle();
}

void Region::offset(int dx, int dy) {
    auto moved = [&](const RECT& e) {
        return RECT{saturate(e.left + dx), saturate(e.top + dy), saturate(e.right + dx), saturate(e.bottom + dy)};
    };
    size_t kept = 0;
    for (const RECT& e : m_rects) {
        // Stopping at the limits can flatten a piece: left 32760 and right 32767 moved by 100 both
        // become 32767, and the piece is dropped.
        RECT m = moved(e);
        if (!IsRectEmpty(&m))
            m_rects[kept++] = m;
    }
    m_rects.resize(kept);
    settle();
}

// Joins two pieces that share a whole edge: (0,0,10,4) and (0,4,10,8) become (0,0,10,8). After
// each join the search starts over, since the larger piece may now fit an earlier one. Each join
// removes a piece, so the loop ends.
void Region::coalesce() {
    bool joined = true;
    while (joined) {
        joined = false;
        for (size_t i = 0; i < m_rects.size() && !joined; ++i) {
            for (size_t j = i + 1; j < m_rects.size() && !joined; ++j) {
                RECT& a = m_rects[i];
                const RECT& b = m_rects[j];
                if (a.left == b.left && a.right == b.right && (a.bottom == b.top || b.bottom == a.top)) {
                    a.top = std::min(a.top, b.top);
                    a.bottom = std::max(a.bottom, b.bottom);
                    joined = true;
                } else if (a.top == b.top && a.bottom == b.bottom && (a.right == b.left || b.right == a.left)) {
                    a.left = std::min(a.left, b.left);
                    a.right = std::max(a.right, b.right);
                    joined = true;
                }
                // Erasing moves the later pieces down, so it waits until `a` and `b` are no longer
                // needed.
                if (joined)
                    m_rects.erase(m_rects.begin() + static_cast<long>(j));
            }
        }
    }
}

void Region::settle() {
    if (m_rects.size() <= 1) {  // a region of one piece (a paint's usual clip): nothing to join
        m_bounds = m_rects.empty() ? RECT{} : m_rects[0];
        return;
    }
    coalesce();
    // Starting from an empty rectangle is fine, as UnionRect ignores it; the point (0, 0) is not
    // drawn into the bounds.
    m_bounds = RECT{};
    for (const RECT& r : m_rects)
        UnionRect(&m_bounds, &m_bounds, &r);
    // Past the limit the region becomes its bounding rectangle, so it can then cover points that
    // were never added or had been subtracted.
    if (m_rects.size() > MAX_RECTS)
        m_rects.assign(1, m_bounds);
}

}  // namespace lv::gdi
