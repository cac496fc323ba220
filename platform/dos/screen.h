#pragma once
// The PC's text screen: 80 x 25 cells of a character (code page 437) and an attribute, the
// cursor of page 0 and the video mode (3 = 80 x 25 colour text, 7 = monochrome text). The
// BIOS video services (INT 10h) and the DOS character output act on it; a front end draws it.
#include "platform/dos/registers.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace lv::dos {

inline constexpr int SCREEN_COLUMNS = 80;
inline constexpr int SCREEN_ROWS = 25;
inline constexpr uint8_t VIDEO_MODE_COLOUR_TEXT = 3;
inline constexpr uint8_t VIDEO_MODE_MONO_TEXT = 7;
inline constexpr uint8_t ATTR_NORMAL = 0x07;
inline constexpr uint8_t ATTR_REVERSE = 0x70;

// INT 10h functions (AH).
inline constexpr uint8_t VIDEO_SET_MODE = 0x00;
inline constexpr uint8_t VIDEO_SET_CURSOR = 0x02;
inline constexpr uint8_t VIDEO_GET_CURSOR = 0x03;
inline constexpr uint8_t VIDEO_SCROLL_UP = 0x06;
inline constexpr uint8_t VIDEO_SCROLL_DOWN = 0x07;
inline constexpr uint8_t VIDEO_READ_CELL = 0x08;
inline constexpr uint8_t VIDEO_WRITE_CELLS = 0x09;
inline constexpr uint8_t VIDEO_TELETYPE = 0x0E;
inline constexpr uint8_t VIDEO_GET_MODE = 0x0F;

struct ScreenCell {
    uint8_t ch = ' ';
    uint8_t attr = ATTR_NORMAL;
    bool operator==(const ScreenCell&) const = default;
};

class TextScreen {
public:
    TextScreen() { clear(); }

    uint8_t mode() const { return m_mode; }
    // Sets mode 3 or 7 and clears the screen (attribute 07h, cursor home); other modes are
    // refused and change nothing, as a card without them does. Returns whether it was set.
    bool set_mode(uint8_t mode);

    int cursor_row() const { return m_row; }
    int cursor_column() const { return m_column; }
    // Moves the cursor; positions off the screen are clamped to its edge.
    void set_cursor(int row, int column);

    // Scrolls the rectangle (rows top..bottom, columns left..right, inclusive) up by `lines`,
    // filling the rows that come in with blanks of `attr`; 0 lines (or more than the rectangle
    // holds) blanks the whole rectangle. Corners outside the screen are clamped.
    void scroll_up(int top, int left, int bottom, int right, int lines, uint8_t attr);
    void scroll_down(int top, int left, int bottom, int right, int lines, uint8_t attr);

    // Teletype output at the cursor: CR, LF, backspace and bell (7, handed to the bell
    // callback) act; any other character is stored keeping the cell's attribute. The cursor
    // wraps at column 80 and the screen scrolls at the bottom.
    void teletype(uint8_t ch);
    // Writes `count` copies of a cell at the cursor without moving it (INT 10h 09h).
    void write_cells(ScreenCell cell, int count);

    const ScreenCell& cell(int row, int column) const { return m_cells[row][column]; }
    // One row's 80 characters as code page 437 bytes.
    std::string row_text(int row) const;
    // Bumped on every change, so a front end redraws only what changed.
    uint64_t version() const { return m_version; }

    void on_bell(std::function<void()> bell) { m_bell = std::move(bell); }

private:
    void clear();
    void clamp_rect(int& top, int& left, int& bottom, int& right) const;

    std::array<std::array<ScreenCell, SCREEN_COLUMNS>, SCREEN_ROWS> m_cells{};
    uint8_t m_mode = VIDEO_MODE_COLOUR_TEXT;
    int m_row = 0, m_column = 0;
    uint64_t m_version = 0;
    std::function<void()> m_bell;
};

// Serves INT 10h for the current console's screen (see console.h).
void video_int10(TextScreen& screen, Regs& r);

}  // namespace lv::dos
