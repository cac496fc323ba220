#pragma once
// An area of the plane made of disjoint rectangles: a window's invalid area and the clip of a
// device context. A rectangle excludes its right and bottom edges, as everywhere.
//
// The list is bounded: when a union or a subtraction would need more than MAX_RECTS pieces,
// the region becomes its bounding box. A region only ever grows that way (a window repaints
// more than it must, never less), so the bound is safe for invalid areas; a DC clip is only
// ever intersected with rectangles, which never adds pieces.
#include <cstddef>
#include <vector>

#include "platform/gdi/gdi_types.h"

namespace lv::gdi {

class Region {
public:
    static constexpr size_t MAX_RECTS = 32;

    Region() = default;
    explicit Region(RECT r);  // empty when r is

    bool empty() const { return m_rects.empty(); }
    // The smallest rectangle holding the whole region; empty for an empty region.
    RECT bounds() const { return m_bounds; }
    // The pieces: disjoint, none empty, in no particular order.
    const std::vector<RECT>& rects() const { return m_rects; }
    bool contains(int x, int y) const;
    // Pixels covered (the pieces are disjoint, so their areas add up).
    long area() const;

    void clear();
    // Union: afterwards the region holds every point of `r` (or of `other`) too.
    void add(RECT r);
    void add(const Region& other);
    // Takes `r` away; a rectangle inside the region leaves a hole.
    void subtract(RECT r);
    void subtract(const Region& other);
    // Keeps only what lies inside `r`.
    void intersect(RECT r);
    // Moves every piece; coordinates saturate at the ends of the 16-bit range.
    void offset(int dx, int dy);

private:
    void push(RECT r);  // appends a piece known to be disjoint from the others
    void coalesce();    // joins pieces that share a whole edge
    void settle();      // coalesces, applies the bound and recomputes the box

    std::vector<RECT> m_rects;
    RECT m_bounds{};
};

}  // namespace lv::gdi
