#pragma once
// The library's formatter: a printf-like copy of a format into a buffer with its own rules.
//
// Conversions ("%" then an optional '-', which does nothing, an optional '0' for zero fill,
// up to five width digits, then a letter):
//   c   the low byte of a 16-bit cell; the width is ignored
//   d   a 16-bit cell, signed          u   a 16-bit cell, unsigned
//   l   a 32-bit value, always signed; the letter after the 'l' is skipped whatever it is
//   s   a string; with width w the first min(w, length) characters, then blanks up to w
//   any other letter, '%' included, is output itself and takes no argument ("%%" is "%").
// Numbers: '-' and then the digits of the absolute value; fill ('0' or blank) goes between
// sign and digits when the digits are fewer than the width; digits are never cut. A '%' at the
// very end of the format ends the output.
//
// Argument cells. On the 16-bit stack the argument list is a run of 16-bit cells, a long taking
// two (low word first) and a string a far pointer in two. Here a cell is a FormatCell:
//   Word    a 16-bit value: one stack cell
//   Long    a 32-bit value: as the two cells of a long pushed by a C caller
//   String  a native pointer to a zero-terminated string: the far pointer's two cells
// How conversions take cells:
//   c d u   one cell; a Word as it is, a Long by its low 16 bits (an `int` passed to "%d" gives
//           the 16-bit value a 16-bit caller's `int` holds)
//   l       one Long cell, or two Word cells read as low word then high word
//   s       one String cell
// A conversion that finds no cell, or a cell of the other kind (a number for "%s", a string
// for a number), uses 0 or "" and takes the cell anyway; a null string prints as "". So a
// wrong argument list gives a wrong text, never a read of stray memory.
//
// COMPOSETEXT builds the cells from its arguments: integer types of 8 or 16 bits give a Word,
// of 32 bits a Long (int is 32 bits here and gives a Long, which "%d" reads by its low half),
// character pointers and std::string give a String. 64-bit integers, floating point and other
// pointers do not compile.
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <type_traits>

#include "platform/win_types.h"

struct FormatCell {
    enum class Kind : uint8_t { Word, Long, String };
    Kind kind = Kind::Word;
    uint32_t number = 0;
    const char* text = nullptr;

    static constexpr FormatCell word(uint16_t v) { return {Kind::Word, v, nullptr}; }
    static constexpr FormatCell long_value(uint32_t v) { return {Kind::Long, v, nullptr}; }
    static constexpr FormatCell string(const char* s) { return {Kind::String, 0, s}; }
};

// The argument list handed to LVOUTSTRINGPASCAL: `count` cells from `cells`.
struct FormatArgs {
    const FormatCell* cells = nullptr;
    size_t count = 0;
};

// Formats `format` with `args` into `out` and terminates it. Unbounded, as callers have always
// used it: they size `out` for the longest text their format can give. A null `out` or
// `format` does nothing; a null `args` is an empty list.
extern "C" void LVOUTSTRINGPASCAL(char* out, const char* format, const FormatArgs* args);

namespace lv::core {

// The formatter itself, bounded: stores at most size - 1 characters and always a terminating
// zero (size 0 stores nothing). Text beyond the bound is dropped; everything that fits is what
// the unbounded form gives. Returns the number of characters stored.
size_t format_text(char* out, size_t size, const char* format, std::span<const FormatCell> cells);

inline FormatCell format_cell(const char* s) { return FormatCell::string(s); }
inline FormatCell format_cell(const std::string& s) { return FormatCell::string(s.c_str()); }
template <std::integral T>
FormatCell format_cell(T v) {
    static_assert(sizeof(T) <= 4, "the formatter takes 16- and 32-bit values only");
    if constexpr (sizeof(T) <= 2)
        return FormatCell::word(static_cast<uint16_t>(v));
    else
        return FormatCell::long_value(static_cast<uint32_t>(v));
}

}  // namespace lv::core

// The formatter with variable arguments, bounded by the size of `out`: every formatted
// message of the library goes through it. Returns the number of characters stored; a message
// longer than size - 1 is cut there, keeping its zero.
template <typename... Args>
size_t COMPOSETEXT(char* out, size_t size, const char* format, const Args&... args) {
    const FormatCell cells[sizeof...(Args) + 1] = {lv::core::format_cell(args)..., FormatCell{}};
    return lv::core::format_text(out, size, format, std::span<const FormatCell>(cells, sizeof...(Args)));
}
