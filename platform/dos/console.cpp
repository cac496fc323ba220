/*
 * Carries out the DOS character calls on whichever console is current. console_int21() picks the
 * service from AH and works on Console::current(), which the innermost ScopedConsole sets. Input
 * goes through read_char(), which takes a pending scan code first, then the key queue, and waits
 * on the front end through Waiter; output goes to the screen as teletype characters.
 */
#include "platform/dos/console.h"

#include "platform/dos/int21.h"

namespace lv::dos {

namespace {

Console* g_current = nullptr;

// The string of 09h ends at '$'; a program that forgot it stops here instead of running off.
constexpr size_t MAX_DOLLAR_STRING = 4096;

// Byte 0 of the buffer gives the room for text including the CR, byte 1 receives the count without
// it, and text starts at byte 2. With byte 0 = 5, four characters fit and the CR lands at byte 6.
void read_line(Console& console, uint8_t* buffer) {
    if (!buffer || buffer[0] == 0)
        return;
    uint8_t max = buffer[0];
    uint8_t count = 0;
    for (;;) {
        uint8_t ch = console.read_char();
        // Without a front end no further key can arrive, so a 0 ends the line; looping on would
        // never finish.
        if (ch == 0 && !console.frontend())
            break;
        if (ch == '\r')
            break;
        if (ch == 0) {  // an extended key: drop its scan code
            console.read_char();
            continue;
        }
        if (ch == '\b') {
            if (count > 0) {
                --count;
                // Backspace only moves the cursor, so a space blanks the character and a second
                // backspace returns to its place.
                console.write_char('\b');
                console.write_char(' ');
                console.write_char('\b');
            }
            continue;
        }
        // The last byte is kept for the CR; further characters ring the bell.
        if (count + 1 >= max) {
            console.write_char(7);
            continue;
        }
        buffer[2 + count++] = ch;
        console.write_char(ch);
    }
    buffer[1] = count;
    buffer[2 + count] = '\r';
    console.write_char('\r');
}

}  // namespace

Console::Console(ConsoleFrontend* frontend) : m_frontend(frontend) {
    m_waiter.owner = this;
    m_screen.on_bell([this] {
        if (m_frontend)
            m_frontend->bell();
    });
}

Console& Console::current() {
    static Console idle;
    return g_current ? *g_current : idle;
}

std::optional<Key> Console::Waiter::wait_key() {
    // m_frontend needs no null check here: key_source() hands out the waiter only when there is
    // one.
    owner->m_frontend->refresh(owner->m_screen);
    return owner->m_frontend->wait_key();
}

uint8_t Console::read_char() { return read_char_or_end().value_or(0); }

std::optional<uint8_t> Console::read_char_or_end() {
    if (m_pending_scan) {
        uint8_t scan = m_pending_scan;
        m_pending_scan = 0;
        return scan;
    }
    auto key = m_keys.take(key_source());
    if (!key)
        return std::nullopt;
    // F1 (ASCII 0, scan 3Bh) thus gives 0 now and 3Bh on the next call, before any queued key.
    if (key->ascii == 0)
        m_pending_scan = key->scan;
    return key->ascii;
}

// Scopes nest, so they must end in reverse order of creation.
ScopedConsole::ScopedConsole(Console& console) : m_previous(g_current) { g_current = &console; }
ScopedConsole::~ScopedConsole() { g_current = m_previous; }

void console_int21(Regs& r) {
    Console& console = Console::current();
    r.carry = false;
    uint8_t ah = r.ah();
    if (ah == CON_FLUSH_THEN) {
        console.keyboard().flush();
        ah = r.al();
        // Any other AL asks for the flush alone.
        if (ah != CON_READ_ECHO && ah != CON_DIRECT_IO && ah != CON_READ_RAW && ah != CON_READ && ah != CON_READ_LINE) {
            r.set_al(0);
            return;
        }
    }
    switch (ah) {
    case CON_READ_ECHO: {
        uint8_t ch = console.read_char();
        if (ch)
            console.write_char(ch);
        r.set_al(ch);
        return;
    }
    case CON_WRITE:
        console.write_char(r.dl());
        r.set_al(r.dl());
        return;
    case CON_DIRECT_IO:
        // FFh selects input, so this service cannot print that character.
        if (r.dl() == 0xFF) {
            // Input without waiting: AL 0 when no key is there.
            r.set_al(console.char_ready() ? console.read_char() : 0);
            return;
        }
        console.write_char(r.dl());
        r.set_al(r.dl());
        return;
    case CON_READ_RAW:
    case CON_READ: r.set_al(console.read_char()); return;
    case CON_WRITE_STRING: {
        const auto* s = static_cast<const uint8_t*>(r.ds_dx);
        for (size_t i = 0; s && i < MAX_DOLLAR_STRING && s[i] != '$'; ++i)
            console.write_char(s[i]);
        r.set_al('$');
        return;
    }
    case CON_READ_LINE: read_line(console, static_cast<uint8_t*>(r.ds_dx)); return;
    case CON_STATUS: r.set_al(console.char_ready() ? 0xFF : 0x00); return;
    default: r.set_al(0); return;  // auxiliary and printer devices: none attached
    }
}

}  // namespace lv::dos
