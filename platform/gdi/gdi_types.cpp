/*
 * Does the rectangle arithmetic that GDI and regions build on, all in 16-bit coordinates with the
 * right and bottom edges left out. A rectangle is empty when either side is zero or negative, and
 * the joining functions rely on that one test.
 */
#include "platform/gdi/gdi_types.h"

#include <algorithm>

void SetRect(RECT* r, INT16 left, INT16 top, INT16 right, INT16 bottom) { *r = RECT{left, top, right, bottom}; }
void SetRectEmpty(RECT* r) { *r = RECT{}; }
BOOL IsRectEmpty(const RECT* r) { return r->right <= r->left || r->bottom <= r->top; }
BOOL PtInRect(const RECT* r, POINT p) { return p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom; }

// The sums are cast back to 16 bits and wrap: 32767 moved by 1 becomes -32768.
void OffsetRect(RECT* r, INT16 dx, INT16 dy) {
    r->left = static_cast<INT16>(r->left + dx);
    r->right = static_cast<INT16>(r->right + dx);
    r->top = static_cast<INT16>(r->top + dy);
    r->bottom = static_cast<INT16>(r->bottom + dy);
}

void InflateRect(RECT* r, INT16 dx, INT16 dy) {
    r->left = static_cast<INT16>(r->left - dx);
    r->right = static_cast<INT16>(r->right + dx);
    r->top = static_cast<INT16>(r->top - dy);
    r->bottom = static_cast<INT16>(r->bottom + dy);
}

BOOL IntersectRect(RECT* out, const RECT* a, const RECT* b) {
    // Built aside first, so `out` may be the same rectangle as `a` or `b`.
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(&r)) {
        *out = RECT{};
        return FALSE16;
    }
    *out = r;
    return TRUE16;
}

BOOL UnionRect(RECT* out, const RECT* a, const RECT* b) {
    if (IsRectEmpty(a)) {
        *out = *b;
    } else if (IsRectEmpty(b)) {
        *out = *a;
    } else {
        *out = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                    std::max(a->bottom, b->bottom)};
    }
    // Still empty only if both inputs were; `*out` is then a copy of `b`, not necessarily all
    // zeros.
    return IsRectEmpty(out) ? FALSE16 : TRUE16;
}
