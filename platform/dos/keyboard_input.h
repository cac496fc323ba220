#pragma once
// The PC's keyboard: a queue of keystrokes, each an ASCII code and a scan code as the BIOS
// keeps them (INT 16h), filled by the console's front end when a program waits for a key.
#include "platform/dos/registers.h"

#include <cstdint>
#include <deque>
#include <optional>

namespace lv::dos {

// INT 16h functions (AH).
inline constexpr uint8_t KEYBOARD_READ = 0x00;
inline constexpr uint8_t KEYBOARD_STATUS = 0x01;
inline constexpr uint8_t KEYBOARD_SHIFT_FLAGS = 0x02;

// Scan codes of the keys the front ends produce besides letters and digits.
inline constexpr uint8_t SCAN_ESCAPE = 0x01;
inline constexpr uint8_t SCAN_BACKSPACE = 0x0E;
inline constexpr uint8_t SCAN_TAB = 0x0F;
inline constexpr uint8_t SCAN_ENTER = 0x1C;
inline constexpr uint8_t SCAN_SPACE = 0x39;

struct Key {
    uint8_t ascii = 0;  // 0 for an extended key (function and cursor keys)
    uint8_t scan = 0;
    bool operator==(const Key&) const = default;
};

// The keystroke a PC keyboard sends for an ASCII character (scan code of the US layout).
Key key_for_char(char ch);

// Where keys come from when the queue is empty: the console's front end. Returns nullopt
// when no key will ever come (the script ended, the terminal closed).
class KeySource {
public:
    virtual ~KeySource() = default;
    virtual std::optional<Key> wait_key() = 0;
};

// Thrown to a program waiting for a key that will never come; ends the program's run.
struct ConsoleInputEnded {};

class KeyboardInput {
public:
    void push(Key key) { m_queue.push_back(key); }
    bool empty() const { return m_queue.empty(); }
    void flush() { m_queue.clear(); }
    std::optional<Key> peek() const;
    // Takes the next key, asking `source` when the queue is empty; throws ConsoleInputEnded
    // when the source has none. Without a source an empty queue gives nullopt.
    std::optional<Key> take(KeySource* source);

private:
    std::deque<Key> m_queue;
};

// Serves INT 16h for the current console: 00h waits for a key (AH scan, AL ASCII); 01h reports
// one waiting without taking it (carry set when none: our stand-in for the zero flag); 02h
// gives no shift keys down.
void keyboard_int16(KeyboardInput& keys, KeySource* source, Regs& r);

}  // namespace lv::dos
