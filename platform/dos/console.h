#pragma once
// The PC's text console: its screen (screen.h), its keyboard queue (keyboard_input.h) and the
// front end that shows the one and fills the other (a terminal, or a test's script). The
// INT 21h character services (01h-0Ch) are handed to it by the INT 21h dispatcher, and
// INT 10h/16h act on it.
//
//     lv::dos::HeadlessFrontend keys(lv::dos::script("C\r"));
//     lv::dos::Console console(&keys);
//     lv::dos::ScopedConsole use(console);   // int10(), int16() and the DOS console act on it
#include "platform/dos/keyboard_input.h"
#include "platform/dos/registers.h"
#include "platform/dos/screen.h"

#include <optional>

namespace lv::dos {

// What a console shows its screen to and takes its keys from.
class ConsoleFrontend : public KeySource {
public:
    // The screen changed or a program is about to wait: draw what is new.
    virtual void refresh(const TextScreen&) {}
    virtual void bell() {}
};

class Console {
public:
    explicit Console(ConsoleFrontend* frontend = nullptr);
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // The console the interrupt entry points act on: the innermost ScopedConsole, else one
    // without a front end whose input is always empty.
    static Console& current();

    TextScreen& screen() { return m_screen; }
    KeyboardInput& keyboard() { return m_keys; }
    ConsoleFrontend* frontend() { return m_frontend; }
    // The key source seen by waiting services: the front end, after it has drawn the screen.
    KeySource* key_source() { return m_frontend ? &m_waiter : nullptr; }
    // Hands the screen to the front end after a program's output (a write to the console
    // device, a video call), so that screens shown only for a moment are seen too.
    void show() {
        if (m_frontend)
            m_frontend->refresh(m_screen);
    }

    // Waits for a key (extended keys come as 0 and then their scan code, as DOS gives them).
    // Returns 0 when the console has no front end and nothing is queued.
    uint8_t read_char();
    // The same, but nothing when no key can be had any more: no one at the keyboard and
    // nothing queued, or the front end's input has ended.
    std::optional<uint8_t> read_char_or_end();
    bool char_ready() const { return m_pending_scan != 0 || !m_keys.empty(); }
    void write_char(uint8_t ch) { m_screen.teletype(ch); }

private:
    struct Waiter final : KeySource {
        Console* owner;
        std::optional<Key> wait_key() override;
    };
    TextScreen m_screen;
    KeyboardInput m_keys;
    ConsoleFrontend* m_frontend;
    Waiter m_waiter;
    uint8_t m_pending_scan = 0;
};

class ScopedConsole {
public:
    explicit ScopedConsole(Console& console);
    ~ScopedConsole();
    ScopedConsole(const ScopedConsole&) = delete;
    ScopedConsole& operator=(const ScopedConsole&) = delete;

private:
    Console* m_previous;
};

// Serves INT 21h functions 01h to 0Ch (character input and output) for the current console.
// Called by int21() for those functions only.
void console_int21(Regs& r);

}  // namespace lv::dos
