// The text screen, the keyboard queue and the console services of INT 10h, 16h and 21h
// 01h-0Ch, seen as a DOS program sees them.
#include "platform/dos/console.h"
#include "platform/dos/headless_frontend.h"
#include "platform/dos/pc.h"
#include "platform/dos/terminal_frontend.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace lv::dos {
namespace {

// Loads the registers, runs INT 10h and hands them back as the service left them. AH is the
// function, so 0x0200 moves the cursor and 0x0300 reads it.
Regs call10(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    Regs r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    int10(r);
    return r;
}

// Character functions take DL from `dx`, while string and buffer functions take the pointer in
// `ds_dx`; the two are separate fields here, so a call sets the one its function reads.
Regs call21(uint16_t ax, uint16_t dx = 0, void* ds_dx = nullptr) {
    Regs r;
    r.ax = ax;
    r.dx = dx;
    r.ds_dx = ds_dx;
    int21(r);
    return r;
}

// A console of its own on a PC of its own: INT 21h's console functions go through the current PC.
struct ConsoleFixture {
    // Members are built in the order they are declared, whatever this list says: the machine
    // before the scope that makes it current, the front end before the console that keeps its
    // address. Destruction runs backwards, so both scopes end before what they refer to.
    explicit ConsoleFixture(const std::string& keys = "")
        : use_machine(machine), frontend(script(keys)), console(&frontend), use(console) {}
    Pc machine;
    ScopedPc use_machine;
    HeadlessFrontend frontend;
    Console console;
    ScopedConsole use;
    TextScreen& screen() { return console.screen(); }
};

TEST(TextScreen, ModesAndCursorThroughTheVideoServices) {
    ConsoleFixture pc;
    EXPECT_EQ(call10(0x0F00).ax, 0x5003) << "80 columns, mode 3";
    call10(0x0007);
    EXPECT_EQ(call10(0x0F00).al(), 7);
    call10(0x0013);  // a graphics mode: refused
    EXPECT_EQ(call10(0x0F00).al(), 7);
    // DH is the row and DL the column: 1805h is row 24, column 5.
    call10(0x0200, 0, 0, 0x1805);
    Regs at = call10(0x0300);
    EXPECT_EQ(at.dh(), 24);
    EXPECT_EQ(at.dl(), 5);
    call10(0x0200, 0x0100, 0, 0x0000);  // page 1: ignored
    EXPECT_EQ(pc.screen().cursor_row(), 24);
    // 3060h asks for row 48, column 96; the cursor stops at the last cell, row 24, column 79.
    call10(0x0200, 0, 0, 0x3060);  // off the screen: clamped
    EXPECT_EQ(pc.screen().cursor_row(), 24);
    EXPECT_EQ(pc.screen().cursor_column(), 79);
}

TEST(TextScreen, ScrollFillsTheRectangleWithTheAttribute) {
    ConsoleFixture pc;
    const char* rows[] = {"abcd", "efgh", "ijkl", "mnop"};
    for (int r = 0; r < 4; ++r) {
        pc.screen().set_cursor(r, 0);
        for (const char* ch = rows[r]; *ch; ++ch)
            pc.screen().teletype(static_cast<uint8_t>(*ch));
    }
    call10(0x0601, 0x7000, 0x0001, 0x0302);  // rows 0-3, columns 1-2, one line up, reverse fill
    // Row 0 keeps its own "a" and "d" and takes "fg" from row 1 between them. Row 3 has no row
    // below it in the rectangle, so its two middle cells become blanks in the fill attribute.
    EXPECT_EQ(pc.screen().row_text(0).substr(0, 4), "afgd");
    EXPECT_EQ(pc.screen().row_text(2).substr(0, 4), "inol");
    EXPECT_EQ(pc.screen().row_text(3).substr(0, 4), "m  p");
    EXPECT_EQ(pc.screen().cell(3, 1).attr, 0x70);
    EXPECT_EQ(pc.screen().cell(3, 0).attr, 0x07) << "outside the rectangle nothing changes";
    call10(0x0600, 0x0700, 0x0000, 0x184F);  // AL 0 blanks it all
    // Blank rows add no characters, so 25 empty rows joined by line feeds leave 24 line feeds.
    EXPECT_EQ(screen_text(pc.screen()), std::string(24, '\n'));
}

TEST(TextScreen, TeletypeKeepsAttributesWrapsScrollsAndRings) {
    ConsoleFixture pc;
    // Scrolling by 0 lines blanks the rectangle, here the last row, in reverse video.
    pc.screen().scroll_up(24, 0, 24, 79, 0, 0x70);
    pc.screen().set_cursor(24, 78);
    for (char ch : std::string("AB\aC\r\nD"))
        pc.screen().teletype(static_cast<uint8_t>(ch));
    EXPECT_EQ(pc.frontend.bells(), 1) << "character 7 rings the front end's bell and takes no cell";
    // "AB" at 78-79 of the old last row, wrapped: the screen scrolled twice (wrap and LF).
    EXPECT_EQ(pc.screen().row_text(22).substr(78), "AB");
    EXPECT_EQ(pc.screen().cell(22, 78).attr, 0x70) << "text keeps the reverse-video cell";
    EXPECT_EQ(pc.screen().row_text(23).substr(0, 1), "C");
    EXPECT_EQ(pc.screen().row_text(24).substr(0, 1), "D");
    EXPECT_EQ(pc.screen().cell(24, 0).attr, 0x07) << "rows scrolled in are plain";
}

TEST(Console, CharacterServicesReadAndWrite) {
    ConsoleFixture pc("ab\r");
    std::string hello = "Hi$there";
    // Function 09h prints up to the '$', so "there" never reaches the screen.
    call21(0x0900, 0, hello.data());
    call21(0x0200, '!');
    EXPECT_EQ(pc.screen().row_text(0).substr(0, 4), "Hi! ");
    // The script already holds keys, but the front end hands them over only when a call waits for
    // input, so a status check sees none.
    EXPECT_EQ(call21(0x0B00).al(), 0x00) << "nothing queued yet";
    EXPECT_EQ(call21(0x0800).al(), 'a') << "08h: no echo";
    EXPECT_EQ(call21(0x0100).al(), 'b') << "01h: echoed";
    EXPECT_EQ(pc.screen().row_text(0).substr(0, 4), "Hi!b");
    // DL FFh turns function 06h into input. It does not wait, so the '\r' still in the script
    // stays there for the next call.
    EXPECT_EQ(call21(0x0600, 0xFF).al(), 0) << "06h input does not wait";
    EXPECT_EQ(call21(0x0700).al(), '\r');
    EXPECT_THROW(call21(0x0800), ConsoleInputEnded) << "a script that ran out ends the program";
}

TEST(Console, ExtendedKeysComeAsZeroThenScanCode) {
    ConsoleFixture pc;
    // A key without a character, such as F1, takes two reads: the first gives 0, the second the
    // scan code.
    pc.console.keyboard().push(Key{0, 0x3B});  // F1
    pc.console.keyboard().push(key_for_char('q'));
    EXPECT_EQ(call21(0x0800).al(), 0);
    EXPECT_EQ(call21(0x0800).al(), 0x3B);
    Regs r;
    // INT 16h 01h looks at the next key and leaves it queued; 00h takes it away. Both give 1071h
    // for 'q', scan code 10h and character 71h, and after the second the queue is empty.
    r.ax = 0x0100;
    int16(r);
    EXPECT_FALSE(r.carry);
    EXPECT_EQ(r.ax, 0x1071) << "INT 16h 01h shows 'q' with its scan code";
    r.ax = 0x0000;
    int16(r);
    EXPECT_EQ(r.ax, 0x1071);
    r.ax = 0x0100;
    int16(r);
    EXPECT_TRUE(r.carry) << "the queue is empty";
}

TEST(Console, BufferedLineInputEditsAndStopsAtTheBufferSize) {
    ConsoleFixture pc("abc\bdefg\r");
    // The first byte is the room for text with its CR, the second receives the count, and the text
    // follows, hence 2 + 5 bytes.
    uint8_t buffer[2 + 5] = {5};
    call21(0x0A00, 0, buffer);
    // Backspace removes the "c", then "d" and "e" make "abde". The fifth place is kept for the CR,
    // so "f" and "g" are refused with a bell each, and the count leaves the CR out.
    EXPECT_EQ(buffer[1], 4) << "four characters fit before the CR";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer + 2), 5), "abde\r");
    EXPECT_EQ(pc.frontend.bells(), 2) << "f and g rang the bell";
}

TEST(Console, WithoutFrontEndInputIsEmptyAndOutputIsKept) {
    Pc machine;
    ScopedPc use_machine(machine);
    // No Console is made here, so the calls reach the default one; with no front end to wait on, a
    // read gives 0 instead of blocking.
    EXPECT_EQ(call21(0x0800).al(), 0);
    call21(0x0200, 'x');
    EXPECT_EQ(Console::current().screen().cell(0, 0).ch, 'x');
}

TEST(Console, HeadlessFrontEndRecordsTheScreenAtEveryWaitAndRunsActions) {
    Pc machine;
    ScopedPc use_machine(machine);
    int acted = 0;
    // The action sits between two keys: the first read takes "a" and leaves it alone, and the
    // second runs it on the way to "b".
    HeadlessFrontend frontend(script("a") + Script{act([&] { ++acted; })} + script("b"));
    Console console(&frontend);
    ScopedConsole use(console);
    call21(0x0200, '1');
    call21(0x0800);
    EXPECT_EQ(acted, 0);
    call21(0x0200, '2');
    EXPECT_EQ(call21(0x0800).al(), 'b');
    EXPECT_EQ(acted, 1);
    // Two reads waited, so there are two pictures, each taken with the output written up to that
    // wait; running the action adds none.
    EXPECT_EQ(frontend.screens_at_waits(),
              (std::vector<std::string>{"1" + std::string(24, '\n'), "12" + std::string(24, '\n')}));
    EXPECT_EQ(frontend.steps_left(), 0u);
}

TEST(TerminalFrontEnd, CodePage437LineCharactersBecomeUnicode) {
    struct Case {
        uint8_t ch;
        const char* utf8;
    };
    const Case cases[] = {{0xC9, "╔"}, {0xCD, "═"}, {0xBA, "║"}, {0xBC, "╝"}, {0xC4, "─"}, {0xD9, "┘"},
                          {0xDA, "┌"}, {0xB3, "│"}, {0x11, "◄"}, {'A', "A"},  {0x00, " "}, {0xFF, " "}};
    // The code is printed as an int because a uint8_t would show up in the message as a raw
    // character.
    for (const Case& c : cases)
        EXPECT_EQ(cp437_to_utf8(c.ch), c.utf8) << int(c.ch);
}

TEST(TerminalFrontEnd, KeysFromTheTerminalAndTheScreenDrawn) {
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    // The write end of this pipe stays open until the end of the test, so a read with nothing
    // drawn would block forever; now it fails and the ASSERT_GT below reports it.
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    // A cursor key, keys typed right after it, Tab, Enter, an F1 key, Backspace, a lone Esc.
    const std::string typed = "\x1b[Aa\t\r\x1bOPb\x7f\x1b";
    ASSERT_EQ(write(in[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    // With the write end closed the terminal meets the end of input after the last byte, so
    // wait_key() finally returns nothing and the loop below ends.
    close(in[1]);
    int changes = 0;
    {
        TerminalFrontend terminal(in[0], out[1]);
        terminal.on_change_disk([&] {
            ++changes;
            return std::string("disk 2");
        });
        std::vector<Key> keys;
        while (auto key = terminal.wait_key())
            keys.push_back(*key);
        // The cursor key and F1 are swallowed whole, leaving no stray "[A" or "OP", and byte 7Fh
        // arrives as a backspace. The Esc at the end has nothing after it and counts as a key.
        EXPECT_EQ(keys, (std::vector<Key>{key_for_char('a'), key_for_char('\r'), key_for_char('b'), key_for_char('\b'),
                                          key_for_char(0x1B)}));
        EXPECT_EQ(changes, 1) << "Tab changed the diskette and reached no program";

        TextScreen screen;
        // The top row is made reverse video first; teletype keeps a cell's attribute, so the
        // corner is drawn in reverse.
        screen.scroll_up(0, 0, 0, 79, 0, ATTR_REVERSE);
        screen.teletype(0xC9);
        terminal.refresh(screen);
    }
    std::string drawn(65536, '\0');
    ssize_t n = read(out[0], drawn.data(), drawn.size());
    ASSERT_GT(n, 0);
    drawn.resize(static_cast<size_t>(n));
    EXPECT_NE(drawn.find("\x1b[0;7m╔"), std::string::npos) << "reverse video and the box corner";
    EXPECT_NE(drawn.find("disk 2"), std::string::npos) << "the status line tells which disk is in";
    close(in[0]);
    close(out[0]);
    close(out[1]);
}

}  // namespace
}  // namespace lv::dos
