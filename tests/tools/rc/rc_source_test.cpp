// The resource source format: what each statement compiles to, byte for byte, and the
// faults it refuses with the file and line named.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/byte_io.h"
#include "platform/kernel/ne_file.h"
#include "platform/ne_layout.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/window.h"
#include "tests/support/test_paths.h"
#include "tools/rc/export_list.h"
#include "tools/rc/ne_writer.h"
#include "tools/rc/rc_source.h"

namespace lv::rc {
namespace {

// The outcome of one compilation. The pointer from find leads into module.resources, so it is good
// while this object lives and the list is unchanged; it is null when nothing matches.
struct Compiled {
    bool ok = false;
    std::string error;
    RcModule module;
    const RcResource* find(uint16_t type, uint16_t id) const {
        for (const auto& r : module.resources)
            if (r.type.id == type && r.name.id == id)
                return &r;
        return nullptr;
    }
};

// Runs both steps a source needs, and finish is reached just when compile succeeded. origin does
// two jobs: its name appears in the messages, and its folder is where relative includes and files
// are looked up.
Compiled compile(const std::string& text, std::map<std::string, std::string> vars = {},
                 const std::filesystem::path& origin = "test.lvr") {
    Compiled c;
    SourceCompiler compiler(std::move(vars));
    c.ok = compiler.compile(text, origin, c.module) && compiler.finish(c.module);
    c.error = compiler.error().message;
    return c;
}

std::vector<uint8_t> bytes(std::initializer_list<int> list) {
    std::vector<uint8_t> out;
    for (int b : list)
        out.push_back(static_cast<uint8_t>(b));
    return out;
}

// A string's block is id / 16 + 1 and its slot is id % 16, so 17 goes to block 2, slot 1 and 31 to
// block 2, slot 15. Blocks exist once one of their strings is defined, and their unused slots
// still take a byte each.
TEST(RcStrings, GoIntoBlocksOfSixteenCountedStrings) {
    auto c = compile(
        "strings\n"
        "    17 \"ab\"      # block 2, slot 1\n"
        "    31 \"x\" \"y\" # adjacent texts join; block 2, slot 15\n"
        "    28001 \"Lorvane\"\n"
        "    0 \"zero\"\n"
        "end\n");
    ASSERT_TRUE(c.ok) << c.error;
    const RcResource* block2 = c.find(RC_TYPE_STRING, 2);
    ASSERT_NE(block2, nullptr);
    // Slot 0 is empty and costs one zero length byte; slot 1 has length 2. Slots 2 to 14 add 13
    // more zeros before the joined "xy" in slot 15.
    std::vector<uint8_t> expect = {0, 2, 'a', 'b'};
    for (int i = 2; i < 15; ++i)
        expect.push_back(0);
    expect.insert(expect.end(), {2, 'x', 'y'});
    EXPECT_EQ(block2->data, expect);
    const RcResource* block1 = c.find(RC_TYPE_STRING, 1);
    ASSERT_NE(block1, nullptr);
    EXPECT_EQ(block1->data.size(), 5u + 15u);  // "zero" in slot 0, 15 empty slots
    const RcResource* lorvane = c.find(RC_TYPE_STRING, 28001 / 16 + 1);
    ASSERT_NE(lorvane, nullptr);
    ByteReader in(lorvane->data);
    size_t at = 0;
    // Slots have no index, so a string is found by stepping over the lengths before it. 28001 % 16
    // is 1, which means one step, over the empty slot 0.
    for (int i = 0; i < 28001 % 16; ++i)
        at += 1 + in.u8(at);
    EXPECT_EQ(in.u8(at), 7);
    EXPECT_EQ(std::string(lorvane->data.begin() + at + 1, lorvane->data.begin() + at + 8), "Lorvane");
}

TEST(RcStrings, TakeEscapesAndAnsiCharacters) {
    // The C++ literal is escaped once more than the source it makes. The compiler sees
    // \\DISKINFO.LV\t\x41\" and must give a backslash, the name, a tab, an A and a quote. The
    // second text is UTF-8: the two bytes of the accented e become 0xE9 and the three bytes of the
    // ellipsis become 0x85.
    auto c = compile("strings\n 1 \"\\\\DISKINFO.LV\\t\\x41\\\"\"\n 2 \"caf\xC3\xA9 \xE2\x80\xA6\"\nend\n");
    ASSERT_TRUE(c.ok) << c.error;
    const auto& d = c.find(RC_TYPE_STRING, 1)->data;
    ByteReader in(d);
    size_t first = 1;  // slot 0 is empty
    EXPECT_EQ(std::string(d.begin() + first + 1, d.begin() + first + 1 + in.u8(first)), "\\DISKINFO.LV\tA\"");
    // The next slot starts after this one's length byte and its characters; there is no terminator
    // between them.
    size_t second = first + 1 + in.u8(first);
    EXPECT_EQ(std::string(d.begin() + second + 1, d.begin() + second + 1 + in.u8(second)), "caf\xE9 \x85");
}

TEST(RcDialog, WritesTheTemplateLayout) {
    auto c = compile(
        "define WS_POPUP 0x80000000\n"
        "define DS_MODALFRAME 0x80\n"
        "dialog 99\n"
        "    style WS_POPUP | DS_MODALFRAME\n"
        "    at 10 20 200 100\n"
        "    caption \"About\"\n"
        "    control button 1 \"OK\" at 80 70 40 14 style 0x50010001\n"
        "    control static -1 \"#101\" at 5 5 16 16 style 3\n"
        "    control \"blistbox\" 912 \"\" at 9 10 93 98 extra 1 2\n"
        "end\n"
        "dialog 100\n"
        "    at 0 0 10 10\n"
        "    menu 5\n"
        "    class \"LvWait\"\n"
        "end\n");
    ASSERT_TRUE(c.ok) << c.error;
    // The header is the style, the control count, four position words, then menu, class and
    // caption, where the first two are empty strings of one zero byte. Numbers are little-endian,
    // so id 912 (0x0390) appears as 0x90, 0x03. A control without a style clause gets style 0, and
    // each control ends with a count of extra bytes, 2 for the last one.
    std::vector<uint8_t> expect = bytes(
        {0x80, 0, 0, 0x80, 3, 10, 0, 20, 0, 200, 0, 100, 0, 0, 0, 'A', 'b', 'o', 'u', 't', 0,
         // OK button
         80, 0, 70, 0, 40, 0, 14, 0, 1, 0, 0x01, 0x00, 0x01, 0x50, 0x80, 'O', 'K', 0, 0,
         // static icon, id -1
         5, 0, 5, 0, 16, 0, 16, 0, 0xFF, 0xFF, 3, 0, 0, 0, 0x82, '#', '1', '0', '1', 0, 0,
         // a named class with two extra bytes
         9, 0, 10, 0, 93, 0, 98, 0, 0x90, 0x03, 0, 0, 0, 0, 'b', 'l', 'i', 's', 't', 'b', 'o', 'x', 0, 0, 2, 1, 2});
    EXPECT_EQ(c.find(RC_TYPE_DIALOG, 99)->data, expect);
    // The number of a menu follows a 0xFF byte, where a named menu would have its text. Style,
    // control count and caption were not given and come out as zeros.
    std::vector<uint8_t> expect100 = bytes(
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 0, 10, 0, 0xFF, 5, 0, 'L', 'v', 'W', 'a', 'i', 't', 0, 0});
    EXPECT_EQ(c.find(RC_TYPE_DIALOG, 100)->data, expect100);
}

// Each picture character sets one bit in both masks, the leftmost pixel in the highest bit. What
// the picture leaves out of the 64 by 64 area is background.
TEST(RcIcon, DrawsBothMasksFromThePicture) {
    auto c = compile(
        "icon 7 hotspot 1 2\n"
        "    |#. ~|\n"
        "end\n"
        "icon 8 scale 2\n"
        "    |#|\n"
        "end\n");
    ASSERT_TRUE(c.ok) << c.error;
    const auto& d = c.find(RC_TYPE_ICON, 7)->data;
    ASSERT_EQ(d.size(), ne::ICON_RESOURCE_SIZE);
    ByteReader in(d);
    EXPECT_EQ(in.u16le(ne::ICON_FORMAT), 0x0101);
    EXPECT_EQ(in.u16le(ne::ICON_HOTSPOT_X), 1);
    EXPECT_EQ(in.u16le(ne::ICON_HOTSPOT_Y), 2);
    EXPECT_EQ(in.u16le(ne::ICON_WIDTH), 64);
    EXPECT_EQ(in.u16le(ne::ICON_HEIGHT), 64);
    EXPECT_EQ(in.u16le(ne::ICON_ROW_BYTES), 8);
    EXPECT_EQ(in.u16le(ne::ICON_COLOUR), 0);
    // Pixels 0..3: black (0,0), white (0,1), background (1,0), inverted (1,1); the rest of the
    // row and every other row show the background.
    EXPECT_EQ(in.u8(ne::ICON_AND_MASK), 0x3F);
    // The XOR bits are 0, 1, 0, 1 and then zeros, so 01010000 = 0x50.
    EXPECT_EQ(in.u8(ne::ICON_XOR_MASK), 0x50);
    EXPECT_EQ(in.u8(ne::ICON_AND_MASK + 1), 0xFF);
    // Rows are 8 bytes, 64 pixels at 8 to the byte, so an offset of 8 is the start of the second
    // row.
    EXPECT_EQ(in.u8(ne::ICON_AND_MASK + 8), 0xFF);
    EXPECT_EQ(in.u8(ne::ICON_XOR_MASK + 8), 0x00);
    EXPECT_EQ(in.u16le(ne::ICON_HOTSPOT_X), 1);
    const auto& s = c.find(RC_TYPE_ICON, 8)->data;
    ByteReader scaled(s);
    EXPECT_EQ(scaled.u16le(ne::ICON_HOTSPOT_X), 32);  // the centre by default
    EXPECT_EQ(scaled.u8(ne::ICON_AND_MASK), 0x3F);    // 2 x 2 black pixels
    EXPECT_EQ(scaled.u8(ne::ICON_AND_MASK + 8), 0x3F);
    // With scale 2 the single character fills rows 0 and 1; row 2, at offset 16, is background
    // again.
    EXPECT_EQ(scaled.u8(ne::ICON_AND_MASK + 16), 0xFF);
}

// One resource goes through the data statements in turn, and two more try the one-line file form
// and a type given by name. The file is named once through $(DIR) and once relative to the
// source's folder.
TEST(RcData, BuildsStructuredAndFileData) {
    auto folder = lv::test::scratch_dir("rc_data_file");
    { std::ofstream(folder / "block.bin", std::ios::binary) << "XYZ"; }
    auto c = compile(
        "data 1000 1 declared 912\n"
        "    sized\n"
        "        pstr \"CLIPBRD.EXE\"\n"
        "        byte 0\n"
        "    end\n"
        "    word 0x1234 -1\n"
        "    dword 0x01020304\n"
        "    text \"ab\"\n"
        "    cstr \"c\"\n"
        "    file \"$(DIR)/block.bin\"\n"
        "end\n"
        "data rcdata \"NAMED\" file \"block.bin\"\n"
        "data \"mytype\" 3\n"
        "    byte 1\n"
        "end\n",
        {{"DIR", folder.string()}}, folder / "x.lvr");
    ASSERT_TRUE(c.ok) << c.error;
    const auto* r = c.find(RC_TYPE_CONFIG, 1);
    ASSERT_NE(r, nullptr);
    // The declared size is kept beside the data and does not pad it: the data here stays at 30
    // bytes.
    EXPECT_EQ(r->declared, 912u);
    // The sized block opens with a length word that counts itself: 2 + 12 for the counted name + 1
    // for the zero byte = 15. Then -1 is stored as 0xFFFF, text is written without a terminator,
    // and cstr adds one.
    std::vector<uint8_t> expect = bytes({15,  0,   11,  'C', 'L', 'I',  'P',  'B',  'R',  'D',
                                         '.', 'E', 'X', 'E', 0,   0x34, 0x12, 0xFF, 0xFF, 4,
                                         3,   2,   1,   'a', 'b', 'c',  0,    'X',  'Y',  'Z'});
    EXPECT_EQ(r->data, expect);
    // Each flag becomes true just when the resource is found and its bytes are right, so one check
    // at the end covers both.
    bool named = false, custom = false;
    for (const auto& res : c.module.resources) {
        if (res.type.id == RC_TYPE_RCDATA && res.name.name == "NAMED")
            named = res.data == bytes({'X', 'Y', 'Z'});
        // The source says "mytype" and the module holds MYTYPE: the compiler stores type names in
        // capitals.
        if (res.type.name == "MYTYPE" && res.name.id == 3)
            custom = res.data == bytes({1});
    }
    EXPECT_TRUE(named);
    EXPECT_TRUE(custom);
}

TEST(RcSource, RefusesFaultsNamingTheLine) {
    // One faulty source with the message and the line it must name. A block without its end is
    // reported at the line that opened it, a repeated definition at the second one, and a dialog
    // without a position at its end line.
    struct Case {
        std::string source;
        const char* message;  // a part of the message after "test.lvr:LINE: "
        int line;
    };
    const Case cases[] = {
        {"strings\n 1 \"a\"\n 1 \"b\"\nend\n", "string 1 is already defined at test.lvr:2", 3},
        {"strings\n 1 \"a\"\n", "strings without end", 1},
        {"dialog 5\n at 0 0 1 1\nend\ndialog 5\n at 0 0 1 1\nend\n", "is already defined", 4},
        {"dialog 5\n caption \"x\"\nend\n", "no 'at X Y CX CY'", 3},
        {"dialog 5\n at 0 0 1 1\n control knob 1 \"\" at 0 0 1 1\nend\n", "unknown control class 'knob'", 3},
        {"icon 1\n |x|\nend\n", "unknown icon pixel 'x'", 2},
        {"data 10 1\n byte 256\nend\n", "does not fit 8 bits", 2},
        {"data 10 1\n word 1\n", "data without end", 1},
        {"data 10 1 file \"$(NOPE)/x\"\n", "$(NOPE) is not defined", 1},
        {"data 10 1 file \"missing.bin\"\n", "cannot read", 1},
        {"data 10 0\nend\n", "id must lie in 1..32767", 1},
        {"frobnicate\n", "unknown statement 'frobnicate'", 1},
        {"strings\n 1 \"open\nend\n", "not closed", 2},
        {"strings\n 1 \"\xE4\xB8\x80\"\nend\n", "outside the ANSI character set", 2},
        {"strings\n COUNT \"x\"\nend\n", "'COUNT' is neither a number nor a defined name", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        auto r = compile(c.source);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find("test.lvr:" + std::to_string(c.line) + ": "), std::string::npos) << r.error;
        EXPECT_NE(r.error.find(c.message), std::string::npos) << r.error;
    }
    // Each limit is tried one step past its edge: 65 pixels where 64 fit, and below it 65 rows
    // where 64 fit.
    auto wide = compile("icon 1\n |" + std::string(65, '#') + "|\nend\n");
    EXPECT_FALSE(wide.ok);
    EXPECT_NE(wide.error.find("wider than 64"), std::string::npos) << wide.error;
    auto tall_source = std::string("icon 1\n");
    for (int i = 0; i < 65; ++i)
        tall_source += " |#|\n";
    auto tall = compile(tall_source + "end\n");
    EXPECT_FALSE(tall.ok);
    EXPECT_NE(tall.error.find("more than 64 rows"), std::string::npos) << tall.error;
    // The length of a string is stored in one byte, so 255 characters are the most a slot can hold
    // and 256 must be refused.
    auto long_string = compile("strings\n 1 \"" + std::string(256, 'a') + "\"\nend\n");
    EXPECT_FALSE(long_string.ok);
}

TEST(RcSource, IncludesSharedDefinitions) {
    auto folder = lv::test::scratch_dir("rc_include");
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // on disk before the compiler opens it.
    std::ofstream(folder / "styles.lvh") << "define A 0x10\ndefine AB A | 0x01\n";
    std::ofstream(folder / "loop.lvh") << "include \"loop.lvh\"\n";
    // The same file is included twice on purpose, as happens when two sources share their
    // definitions, and this must not count as a redefinition. AB is built from A: 0x10 | 0x01 =
    // 0x11.
    auto c = compile("include \"styles.lvh\"\ninclude \"styles.lvh\"\ndata 10 1\n byte AB\nend\n", {},
                     folder / "main.lvr");
    ASSERT_TRUE(c.ok) << c.error;
    EXPECT_EQ(c.find(RC_TYPE_RCDATA, 1)->data, bytes({0x11}));
    // A definition of A in the source itself is a real clash, and the message names the line of
    // the second definition.
    auto clash = compile("include \"styles.lvh\"\ndefine A 2\n", {}, folder / "main.lvr");
    EXPECT_FALSE(clash.ok);
    EXPECT_NE(clash.error.find("main.lvr:2: A is already defined"), std::string::npos) << clash.error;
    // The file includes itself, so without a limit on depth the compiler would not come to an end.
    auto loop = compile("include \"loop.lvh\"\n", {}, folder / "main.lvr");
    EXPECT_FALSE(loop.ok);
    EXPECT_NE(loop.error.find("nest too deep"), std::string::npos) << loop.error;
    auto missing = compile("include \"nowhere.lvh\"\n", {}, folder / "main.lvr");
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.error.find("main.lvr:1: cannot read"), std::string::npos) << missing.error;
    // A folder opens as a file but cannot be read: refused in words, not an uncaught exception.
    for (const char* source : {"include \"\"\n", "include \".\"\n", "data 10 1 file \".\"\n"}) {
        SCOPED_TRACE(source);
        auto folder_read = compile(source, {}, folder / "main.lvr");
        EXPECT_FALSE(folder_read.ok);
        EXPECT_NE(folder_read.error.find("main.lvr:1: cannot read"), std::string::npos) << folder_read.error;
    }
    // compile_file opens the source itself, so a folder given as the source has its own message,
    // without an including line to name.
    SourceCompiler compiler;
    RcModule module;
    EXPECT_FALSE(compiler.compile_file(folder, module));
    EXPECT_NE(compiler.error().message.find("cannot be read"), std::string::npos) << compiler.error().message;
}

// Lets the compiler evaluate every name in the table and compares the result with the constant of
// the C++ headers, so the two sets of definitions cannot drift apart unnoticed.
TEST(RcSource, StyleNamesOfTheDialogSourcesMatchTheUserLayer) {
    // The dialog templates are read by the USER layer, so every style name the sources use
    // must mean the same bits there.
    struct Style {
        const char* name;
        DWORD value;
    };
    const Style styles[] = {{"WS_OVERLAPPED", WS_OVERLAPPED},
                            {"WS_POPUP", WS_POPUP},
                            {"WS_CHILD", WS_CHILD},
                            {"WS_MINIMIZE", WS_MINIMIZE},
                            {"WS_VISIBLE", WS_VISIBLE},
                            {"WS_DISABLED", WS_DISABLED},
                            {"WS_CLIPSIBLINGS", WS_CLIPSIBLINGS},
                            {"WS_CLIPCHILDREN", WS_CLIPCHILDREN},
                            {"WS_MAXIMIZE", WS_MAXIMIZE},
                            {"WS_CAPTION", WS_CAPTION},
                            {"WS_BORDER", WS_BORDER},
                            {"WS_DLGFRAME", WS_DLGFRAME},
                            {"WS_VSCROLL", WS_VSCROLL},
                            {"WS_HSCROLL", WS_HSCROLL},
                            {"WS_SYSMENU", WS_SYSMENU},
                            {"WS_THICKFRAME", WS_THICKFRAME},
                            {"WS_GROUP", WS_GROUP},
                            {"WS_TABSTOP", WS_TABSTOP},
                            {"DS_ABSALIGN", DS_ABSALIGN},
                            {"DS_SYSMODAL", DS_SYSMODAL},
                            {"DS_LOCALEDIT", DS_LOCALEDIT},
                            {"DS_MODALFRAME", DS_MODALFRAME},
                            {"BS_PUSHBUTTON", BS_PUSHBUTTON},
                            {"BS_DEFPUSHBUTTON", BS_DEFPUSHBUTTON},
                            {"BS_CHECKBOX", BS_CHECKBOX},
                            {"BS_AUTOCHECKBOX", BS_AUTOCHECKBOX},
                            {"BS_RADIOBUTTON", BS_RADIOBUTTON},
                            {"BS_GROUPBOX", BS_GROUPBOX},
                            {"BS_AUTORADIOBUTTON", BS_AUTORADIOBUTTON},
                            {"SS_LEFT", SS_LEFT},
                            {"SS_CENTER", SS_CENTER},
                            {"SS_RIGHT", SS_RIGHT},
                            {"SS_ICON", SS_ICON},
                            {"ES_LEFT", ES_LEFT},
                            {"ES_AUTOHSCROLL", ES_AUTOHSCROLL},
                            {"LBS_NOTIFY", LBS_NOTIFY},
                            {"LBS_SORT", LBS_SORT},
                            {"SBS_HORZ", SBS_HORZ},
                            {"SBS_VERT", SBS_VERT}};
    std::string source = "include \"" + (lv::test::source_dir() / "resources" / "window_styles.lvh").string() + "\"\n";
    // Each style becomes a resource named after it that holds one dword with its value. A name
    // missing from the shared definitions makes the whole compilation fail, with the name in the
    // message.
    for (const auto& st : styles)
        source += std::string("data 10 \"") + st.name + "\"\n dword " + st.name + "\nend\n";
    auto c = compile(source);
    ASSERT_TRUE(c.ok) << c.error;
    for (const auto& st : styles) {
        SCOPED_TRACE(st.name);
        const RcResource* r = nullptr;
        // These resources have names instead of numbers, so Compiled::find, which looks for ids,
        // does not serve here.
        for (const auto& res : c.module.resources)
            if (res.name.name == st.name)
                r = &res;
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(ByteReader(r->data).u32le(0), st.value);
    }
}

// The lines are given in the order 104, 37 and come back sorted by ordinal. Comments and blank
// lines leave no entry.
TEST(RcExportList, ParsesAndRefusesBadLines) {
    std::vector<RcExport> exports;
    std::string error;
    ASSERT_TRUE(parse_export_list("# comment\n104 LVATOI\n\n37 LVLOADSTRING  # trailing\n", "x", exports, error))
        << error;
    ASSERT_EQ(exports.size(), 2u);
    EXPECT_EQ(exports[0].ordinal, 37);
    EXPECT_EQ(exports[0].name, "LVLOADSTRING");
    EXPECT_EQ(exports[1].ordinal, 104);
    // In turn: ordinals just outside 1 to 65535, a name in small letters, a surplus word, a
    // missing name, an ordinal used twice, a name used twice, and an ordinal that is not a number.
    const char* bad[] = {"0 LVX\n", "65536 LVX\n",    "1 lvx\n",        "1 LVX EXTRA\n",
                         "1\n",     "1 LVX\n1 LVY\n", "1 LVX\n2 LVX\n", "x1 LVX\n"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parse_export_list(text, "exports.txt", exports, error));
        // rfind with position 0 can match at the start alone, so this asks whether the message
        // begins with the file name.
        EXPECT_EQ(error.rfind("exports.txt:", 0), 0u) << error;
    }
    // The generated source must declare each function before the table takes its address, so both
    // the declaration and the row are looked for.
    std::vector<RcExport> list = {{12, "LVLOADICON"}, {31, "LVREGISTERWINDOW"}};
    std::string source = export_table_source(list);
    EXPECT_NE(source.find("extern \"C\" void LVLOADICON();"), std::string::npos);
    EXPECT_NE(source.find("{31, \"LVREGISTERWINDOW\", reinterpret_cast<FARPROC>(&LVREGISTERWINDOW)}"),
              std::string::npos);
}

}  // namespace
}  // namespace lv::rc
