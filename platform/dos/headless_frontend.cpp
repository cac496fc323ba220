/*
 * Plays a script of steps as the keyboard and keeps the screen as text, so that a program can run
 * unattended.
 */
#include "platform/dos/headless_frontend.h"

namespace lv::dos {

Script script(const std::string& keys) {
    Script steps;
    for (char ch : keys)
        steps.push_back(ScriptStep{key_for_char(ch), nullptr});
    return steps;
}

ScriptStep act(std::function<void()> action) { return ScriptStep{std::nullopt, std::move(action)}; }

Script operator+(Script a, const Script& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string screen_text(const TextScreen& screen) {
    std::string text;
    for (int r = 0; r < SCREEN_ROWS; ++r) {
        std::string row = screen.row_text(r);
        // On a blank row npos + 1 wraps to 0, so the whole row goes.
        row.erase(row.find_last_not_of(' ') + 1);
        if (r > 0)
            text += '\n';
        text += row;
    }
    return text;
}

std::optional<Key> HeadlessFrontend::wait_key() {
    if (m_screen)
        m_screens.push_back(screen_text(*m_screen));
    while (m_next < m_steps.size()) {
        // Moved on before the action runs, so that a wait inside the action takes the next step.
        ScriptStep& step = m_steps[m_next++];
        if (step.action)
            step.action();
        if (step.key)
            return step.key;
    }
    return std::nullopt;
}

}  // namespace lv::dos
