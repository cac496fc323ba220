#pragma once
// The console front end of tests and scripted runs: keys come from a script, and the screen is
// kept as text rows that can be read and asserted on. Script steps may also act (change the
// diskette in a drive, as a person does at a disk prompt) before the next key is given.
#include "platform/dos/console.h"

#include <functional>
#include <string>
#include <vector>

namespace lv::dos {

struct ScriptStep {
    std::optional<Key> key;        // the key handed to the waiting program, or none
    std::function<void()> action;  // run before the key, when set
};
using Script = std::vector<ScriptStep>;

// One step per character: "\r" Enter, "\x1b" Esc, "\b" Backspace, the rest as typed.
Script script(const std::string& keys);
// A step that only acts.
ScriptStep act(std::function<void()> action);
Script operator+(Script a, const Script& b);

// The 25 rows of a screen with their trailing blanks cut, joined by '\n'.
std::string screen_text(const TextScreen& screen);

class HeadlessFrontend final : public ConsoleFrontend {
public:
    explicit HeadlessFrontend(Script steps = {}) : m_steps(std::move(steps)) {}
    void append(const Script& steps) { m_steps.insert(m_steps.end(), steps.begin(), steps.end()); }

    void refresh(const TextScreen& screen) override { m_screen = &screen; }
    void bell() override { ++m_bells; }
    // Runs the actions up to the next key and hands it over; nullopt when the script is done.
    // Each wait records the screen as it was when the program asked.
    std::optional<Key> wait_key() override;

    int bells() const { return m_bells; }
    size_t steps_left() const { return m_steps.size() - m_next; }
    // The screen at each wait for a key, in order.
    const std::vector<std::string>& screens_at_waits() const { return m_screens; }

private:
    Script m_steps;
    size_t m_next = 0;
    const TextScreen* m_screen = nullptr;
    int m_bells = 0;
    std::vector<std::string> m_screens;
};

}  // namespace lv::dos
