/*
 * Paints the text screen on an ANSI terminal and turns typed bytes into PC keys. The constructor
 * saves the terminal's settings in process-wide variables and makes input raw; the destructor, the
 * exit hook and the signal handler all share one restore routine. refresh repaints the whole
 * screen when its version differs from the last one drawn, and remembers the screen so that
 * wait_key can repaint it after Tab changes the status line.
 */
#include "platform/dos/terminal_frontend.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <csignal>
#include <cstdlib>

namespace lv::dos {

namespace {

// Code page 437: the glyphs of 00h-1Fh, then 7Fh, then 80h-FFh.
const char* const LOW_GLYPHS[32] = {" ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
                                    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼"};
const char* const HIGH_GLYPHS[128] = {
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å", "É", "æ", "Æ", "ô", "ö", "ò",
    "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ", "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½",
    "¼", "¡", "«", "»", "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐", "└", "┴",
    "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧", "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫",
    "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀", "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ",
    "ε", "∩", "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", " "};

// The terminal state to put back; one terminal per process.
struct termios g_saved;
// -1 while there is nothing to put back, which turns a second restore into a no-op.
int g_saved_fd = -1;

void restore_terminal() {
    if (g_saved_fd < 0)
        return;
    tcsetattr(g_saved_fd, TCSAFLUSH, &g_saved);
    const char show[] = "\x1b[0m\x1b[?25h\r\n";
    [[maybe_unused]] auto n = ::write(1, show, sizeof show - 1);
    g_saved_fd = -1;
}

// The default action is reinstated before the signal is raised again, so the process still ends by
// that signal and its parent sees why.
void on_signal(int sig) {
    restore_terminal();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

}  // namespace

// Bytes 20h-7Eh are the same in ASCII and pass through. C9h, for example, takes HIGH_GLYPHS[49h],
// the corner "╔".
std::string cp437_to_utf8(uint8_t ch) {
    if (ch < 0x20)
        return LOW_GLYPHS[ch];
    if (ch == 0x7F)
        return "⌂";
    if (ch >= 0x80)
        return HIGH_GLYPHS[ch - 0x80];
    return std::string(1, static_cast<char>(ch));
}

TerminalFrontend::TerminalFrontend(int in_fd, int out_fd) : m_in(in_fd), m_out(out_fd) {
    struct termios t;
    if (isatty(m_in) && tcgetattr(m_in, &t) == 0) {
        // Saved before t is modified; the handlers installed below depend on this copy.
        g_saved = t;
        g_saved_fd = m_in;
        // exit() does not destroy automatic objects, so the destructor alone would miss that way
        // out.
        std::atexit(restore_terminal);
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            std::signal(sig, on_signal);
        // Raw input, except that Ctrl-C still raises SIGINT, whose handler puts the terminal back.
        t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
        t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
        // A read blocks until one byte is there; the timeouts come from poll in byte_within.
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        tcsetattr(m_in, TCSAFLUSH, &t);
        m_raw = true;
    }
    write("\x1b[2J");
}

TerminalFrontend::~TerminalFrontend() {
    if (m_raw)
        restore_terminal();
}

// Loops because a write may take only part of the bytes; on an error the rest is dropped silently.
void TerminalFrontend::write(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(m_out, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

void TerminalFrontend::draw(const TextScreen& screen) {
    std::string out = "\x1b[?25l\x1b[H";
    for (int r = 0; r < SCREEN_ROWS; ++r) {
        // Matches neither look, so the first cell of each row emits its attribute sequence.
        uint8_t attr = 0xFF;
        out += "\x1b[" + std::to_string(r + 1) + ";1H";
        for (int c = 0; c < SCREEN_COLUMNS; ++c) {
            const ScreenCell& cell = screen.cell(r, c);
            // Anything with a light background shows as reverse video; the rest as normal text.
            uint8_t shown = (cell.attr & 0x70) ? ATTR_REVERSE : ATTR_NORMAL;
            // A sequence goes out only where the look changes. Any background bit counts: 17h
            // shows reversed, 0Fh as normal text.
            if (shown != attr) {
                out += shown == ATTR_REVERSE ? "\x1b[0;7m" : "\x1b[0m";
                attr = shown;
            }
            out += cp437_to_utf8(cell.ch);
        }
    }
    // The status line sits on the row below the screen; the cursor then returns to the program's
    // position, counted from 1 as ANSI does.
    out += "\x1b[0m\x1b[" + std::to_string(SCREEN_ROWS + 1) + ";1H\x1b[2K" + m_status;
    out += "\x1b[" + std::to_string(screen.cursor_row() + 1) + ";" + std::to_string(screen.cursor_column() + 1) +
           "H\x1b[?25h";
    write(out);
}

// The pointer is kept, so the screen must outlive later wait_key calls. The initial all-ones
// version makes the first refresh draw.
void TerminalFrontend::refresh(const TextScreen& screen) {
    m_screen = &screen;
    if (screen.version() != m_drawn_version) {
        draw(screen);
        m_drawn_version = screen.version();
    }
}

void TerminalFrontend::finish(const TextScreen& screen) {
    draw(screen);
    write("\x1b[" + std::to_string(SCREEN_ROWS + 2) + ";1H\r\n");
}

void TerminalFrontend::bell() { write("\a"); }

// Also false at end of input, where poll reports the descriptor ready but the read yields nothing.
bool TerminalFrontend::byte_within(int milliseconds, unsigned char& ch) {
    struct pollfd p {
        m_in, POLLIN, 0
    };
    return poll(&p, 1, milliseconds) > 0 && ::read(m_in, &ch, 1) == 1;
}

// Blocks until a byte maps to a key; nullopt means the input ended or failed.
std::optional<Key> TerminalFrontend::wait_key() {
    for (;;) {
        unsigned char ch;
        ssize_t n = ::read(m_in, &ch, 1);
        if (n <= 0)
            return std::nullopt;
        switch (ch) {
        case '\r':
        case '\n': return key_for_char('\r');
        case 0x7F:
        case 0x08: return key_for_char('\b');
        case '\t':
            if (m_change_disk) {
                // Drawn directly: a new status does not change the screen's version, so refresh
                // would skip it.
                m_status = m_change_disk();
                if (m_screen)
                    draw(*m_screen);
            }
            continue;
        case 0x1B: {
            // A lone Esc is the Esc key; Esc followed at once by more bytes starts a function or
            // cursor key's sequence (ESC [ ... final byte, or ESC O x), which no program here
            // uses: it is swallowed, and the keys typed after it are kept.
            if (!byte_within(40, ch))
                return key_for_char(0x1B);
            if (ch == '[' || ch == 'O') {
                bool csi = ch == '[';
                // ESC [ 1 5 ~ is read up to "~", the first byte in 40h-7Eh; after ESC O just one
                // byte is taken. A 10 ms pause also ends the sequence.
                while (byte_within(10, ch) && csi && !(ch >= 0x40 && ch <= 0x7E)) {
                }
            }
            continue;
        }
        default:
            if (ch >= 0x20 && ch < 0x7F)
                return key_for_char(static_cast<char>(ch));
            continue;  // other control bytes and non-ASCII input have no PC key
        }
    }
}

}  // namespace lv::dos
