#pragma once
// An allocator for large tables that start as zeros: the memory comes zeroed from calloc and a
// new element is left as it is, so a table touches no page until it is written, and then only
// the pages written (a read into it whole is not preceded by a clearing pass either). The zero
// bytes calloc hands out already are integers of value 0, so a new element is not constructed
// at all (constructing one without a value would leave it without one). Make such a table at
// its full size and never grow it: a table grown again after it shrank would show its old
// values where zeros are meant.
#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace lv {

template <typename T>
struct ZeroedPages {
    using value_type = T;
    ZeroedPages() = default;
    template <typename U>
    ZeroedPages(const ZeroedPages<U>&) {}
    T* allocate(size_t n) {
        if (void* p = std::calloc(n, sizeof(T)))
            return static_cast<T*>(p);
        throw std::bad_alloc();
    }
    void deallocate(T* p, size_t) { std::free(p); }
    template <typename U>
    void construct(U*) {
        static_assert(std::is_integral_v<U>, "only integers read as 0 from zeroed memory");
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    friend bool operator==(const ZeroedPages&, const ZeroedPages&) { return true; }
};

// A table of `T` made this way.
template <typename T>
using ZeroedTable = std::vector<T, ZeroedPages<T>>;

}  // namespace lv
