#pragma once
// The console front end for a person at a terminal: draws the 80 x 25 screen with ANSI
// sequences (attribute 70h as reverse video, code page 437 line and box characters as their
// Unicode equivalents), reads keys in raw mode and rings the terminal's bell. The terminal is
// put back as it was on every way out: destruction, normal exit, Ctrl-C and termination
// signals.
//
// Tab is the front end's own key, not a DOS key: it changes the diskette in drive A: to the
// next one of the set (the callback given to on_change_disk), as a person does at a disk prompt.
#include "platform/dos/console.h"

#include <functional>
#include <string>

namespace lv::dos {

// The UTF-8 text of a code page 437 character as a screen shows it (0 as a blank).
std::string cp437_to_utf8(uint8_t ch);

class TerminalFrontend final : public ConsoleFrontend {
public:
    // Uses the terminal on `in_fd`/`out_fd`; raw mode only when `in_fd` is a terminal.
    TerminalFrontend(int in_fd = 0, int out_fd = 1);
    ~TerminalFrontend() override;
    TerminalFrontend(const TerminalFrontend&) = delete;
    TerminalFrontend& operator=(const TerminalFrontend&) = delete;

    void refresh(const TextScreen& screen) override;
    void bell() override;
    std::optional<Key> wait_key() override;

    // Called on Tab; returns the name of the disk now in A: for the status line.
    void on_change_disk(std::function<std::string()> change) { m_change_disk = std::move(change); }
    void set_status(std::string status) { m_status = std::move(status); }
    // Draws the screen one last time and leaves the cursor below it.
    void finish(const TextScreen& screen);

private:
    void write(const std::string& bytes);
    // Reads one byte when it arrives within `milliseconds`.
    bool byte_within(int milliseconds, unsigned char& ch);
    void draw(const TextScreen& screen);

    int m_in, m_out;
    bool m_raw = false;
    uint64_t m_drawn_version = ~uint64_t{0};
    const TextScreen* m_screen = nullptr;
    std::function<std::string()> m_change_disk;
    std::string m_status;
};

}  // namespace lv::dos
