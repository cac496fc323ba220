/*
 * Models a text screen as a grid of character and attribute cells with a cursor, and serves the
 * BIOS video interrupt on it. int10 takes the current console's screen, video_int10 picks a method
 * by AH and unpacks the registers for it, and the console is then shown. The methods leave the
 * cursor inside the grid, so cells are indexed by it without a check. Changes raise m_version, by
 * which a changed screen can be told.
 */
#include "platform/dos/screen.h"

#include "platform/dos/console.h"

#include <algorithm>

namespace lv::dos {

void TextScreen::clear() {
    for (auto& row : m_cells)
        row.fill(ScreenCell{});
    m_row = m_column = 0;
    ++m_version;
}

// An unsupported mode changes nothing, while setting the mode already in use still clears the
// screen.
bool TextScreen::set_mode(uint8_t mode) {
    if (mode != VIDEO_MODE_COLOUR_TEXT && mode != VIDEO_MODE_MONO_TEXT)
        return false;
    m_mode = mode;
    clear();
    return true;
}

void TextScreen::set_cursor(int row, int column) {
    m_row = std::clamp(row, 0, SCREEN_ROWS - 1);
    m_column = std::clamp(column, 0, SCREEN_COLUMNS - 1);
    ++m_version;
}

// Works in place and does not swap reversed edges, so callers test for those afterwards. A
// rectangle wholly below the screen becomes its last row.
void TextScreen::clamp_rect(int& top, int& left, int& bottom, int& right) const {
    top = std::clamp(top, 0, SCREEN_ROWS - 1);
    bottom = std::clamp(bottom, 0, SCREEN_ROWS - 1);
    left = std::clamp(left, 0, SCREEN_COLUMNS - 1);
    right = std::clamp(right, 0, SCREEN_COLUMNS - 1);
}

void TextScreen::scroll_up(int top, int left, int bottom, int right, int lines, uint8_t attr) {
    clamp_rect(top, left, bottom, right);
    if (top > bottom || left > right)
        return;
    int height = bottom - top + 1;
    // Zero lines, or more than the rectangle holds, blanks all of it.
    if (lines <= 0 || lines > height)
        lines = height;
    // Runs downwards because rows are copied in place from below. With rows 0-4 and 2 lines, rows
    // 0-2 take rows 2-4, and rows 3-4 turn blank.
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c)
            m_cells[r][c] = r + lines <= bottom ? m_cells[r + lines][c] : ScreenCell{' ', attr};
    ++m_version;
}

void TextScreen::scroll_down(int top, int left, int bottom, int right, int lines, uint8_t attr) {
    clamp_rect(top, left, bottom, right);
    if (top > bottom || left > right)
        return;
    int height = bottom - top + 1;
    if (lines <= 0 || lines > height)
        lines = height;
    // Runs upwards for the same reason: each source row lies above and must be read before it is
    // overwritten.
    for (int r = bottom; r >= top; --r)
        for (int c = left; c <= right; ++c)
            m_cells[r][c] = r - lines >= top ? m_cells[r - lines][c] : ScreenCell{' ', attr};
    ++m_version;
}

void TextScreen::teletype(uint8_t ch) {
    switch (ch) {
    case '\r': m_column = 0; break;
    case '\n': ++m_row; break;
    // Only moves the cursor; the character stays.
    case '\b':
        if (m_column > 0)
            --m_column;
        break;
    case 7:
        if (m_bell)
            m_bell();
        // Nothing was drawn, so the version stays as it is.
        return;
    default:
        // The cell keeps its attribute.
        m_cells[m_row][m_column].ch = ch;
        if (++m_column == SCREEN_COLUMNS) {
            m_column = 0;
            ++m_row;
        }
        break;
    }
    // Reached by a line feed on the last row or by a character in its last column.
    if (m_row == SCREEN_ROWS) {
        // The BIOS scrolls the whole screen with the attribute of the cell under the cursor;
        // a text screen keeps it plain.
        scroll_up(0, 0, SCREEN_ROWS - 1, SCREEN_COLUMNS - 1, 1, ATTR_NORMAL);
        m_row = SCREEN_ROWS - 1;
    }
    ++m_version;
}

// Works on copies of the cursor, which stays put. The run wraps to the next row but ends at the
// bottom instead of scrolling.
void TextScreen::write_cells(ScreenCell cell, int count) {
    int r = m_row, c = m_column;
    for (int i = 0; i < count && r < SCREEN_ROWS; ++i) {
        m_cells[r][c] = cell;
        if (++c == SCREEN_COLUMNS) {
            c = 0;
            ++r;
        }
    }
    ++m_version;
}

// The row is not checked, so it must lie on the screen. Trailing blanks are kept.
std::string TextScreen::row_text(int row) const {
    std::string text(SCREEN_COLUMNS, ' ');
    for (int c = 0; c < SCREEN_COLUMNS; ++c)
        text[c] = static_cast<char>(m_cells[row][c].ch);
    return text;
}

void video_int10(TextScreen& screen, Regs& r) {
    switch (r.ah()) {
    // Bit 7 is masked off, so 83h is taken as mode 03h and clears the screen too.
    case VIDEO_SET_MODE: screen.set_mode(r.al() & 0x7F); break;
    case VIDEO_SET_CURSOR:
        // Only page 0 is served; requests for other pages are ignored.
        if (r.bh() == 0)
            screen.set_cursor(r.dh(), r.dl());
        break;
    case VIDEO_GET_CURSOR:
        r.set_dh(static_cast<uint8_t>(screen.cursor_row()));
        r.set_dl(static_cast<uint8_t>(screen.cursor_column()));
        r.cx = 0x0607;  // the cursor's scan lines: an underline
        break;
    case VIDEO_SCROLL_UP: screen.scroll_up(r.ch(), r.cl(), r.dh(), r.dl(), r.al(), r.bh()); break;
    case VIDEO_SCROLL_DOWN: screen.scroll_down(r.ch(), r.cl(), r.dh(), r.dl(), r.al(), r.bh()); break;
    case VIDEO_READ_CELL: {
        const ScreenCell& c = screen.cell(screen.cursor_row(), screen.cursor_column());
        // Attribute in AH, character in AL: an 'A' with attribute 07h reads as 0741h.
        r.ax = static_cast<uint16_t>(c.attr << 8 | c.ch);
        break;
    }
    case VIDEO_WRITE_CELLS:
        if (r.bh() == 0)
            screen.write_cells(ScreenCell{r.al(), r.bl()}, r.cx);
        break;
    case VIDEO_TELETYPE: screen.teletype(r.al()); break;
    case VIDEO_GET_MODE:
        r.set_al(screen.mode());
        r.set_ah(SCREEN_COLUMNS);
        r.set_bh(0);
        break;
    // Unknown functions leave the registers untouched.
    default: break;
    }
}

void int10(Regs& r) {
    video_int10(Console::current().screen(), r);
    Console::current().show();
}

}  // namespace lv::dos
