// The application list and the macro lists: adding and removing entries, and keeping them in
// the library file's type-1000 resources next to the key table block that follows them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/config/resource_config.h"
#include "core/library_instance.h"
#include "disk/dos_primitives.h"
#include "keyboard/app_records.h"
#include "keyboard/key_lists.h"
#include "keyboard/key_table.h"
#include "keyboard/menus.h"
#include "platform/byte_io.h"
#include "platform/kernel/global_memory.h"
#include "platform/kernel/local_heap.h"
#include "platform/kernel/module.h"
#include "platform/user/menu.h"
#include "tests/support/heap_faults.h"
#include "tests/support/test_clients.h"
#include "tests/support/test_paths.h"
#include "tests/support/tiny_disk.h"

namespace {

using namespace lv::keyboard;

// The defaulted comparison covers name and keys, so comparing two vectors of these checks contents
// and order of a whole list at once.
struct Entry {
    std::string name;
    std::vector<uint8_t> keys;
    bool operator==(const Entry&) const = default;
};

// Follows the next links until 0 and copies names and keys out of the heap, so a snapshot stays
// usable after the entries are removed or read again.
std::vector<Entry> list_of(NEARPTR head) {
    std::vector<Entry> out;
    for (NEARPTR p = head; p != 0; p = read_key_list_entry(p).next) {
        auto k = key_list_entry_keys(p);
        out.push_back({key_list_entry_name(p), {k.begin(), k.end()}});
    }
    return out;
}

class KeyLists : public ::testing::Test {
protected:
    KeyLists() : session(std::string("KeyLists.") + ::testing::UnitTest::GetInstance()->current_test_info()->name()) {}
    lv::test::KeyboardSession session;
};

TEST_F(KeyLists, AddRefusesEqualFileNamesAndRemoveFreesEverything) {
    // Taken before the first add. Names live in global blocks, records and key data in the local
    // heap, so both counts have to return to these values at the end.
    const auto blocks = lv::kernel::local_heap_stats().used_blocks;
    const auto globals = lv::kernel::global_memory_stats().live_blocks;
    // One sequence: the number of strokes, then a scan code and a shift byte for each. In the
    // shift byte 0x08 is Ctrl and 0x10 is Alt, so this is Ctrl+Alt with key 46.
    const BYTE keys[] = {1, 46, 0x18};
    EXPECT_EQ(ADDKEYENTRY(0, 0, "C:\\WINDOWS\\CLOCK.EXE", sizeof keys, keys), 1);
    EXPECT_EQ(ADDKEYENTRY(0, 0, "D:\\OTHER\\CLOCK.EXE", 0, nullptr), 0) << "same file name, other folder";
    EXPECT_EQ(ADDKEYENTRY(0, 0, "CLOCK.EXE", 0, nullptr), 0);
    EXPECT_EQ(ADDKEYENTRY(0, 0, "C:CALC.EXE", 0, nullptr), 1);
    EXPECT_EQ(ADDKEYENTRY(0, 0, "NOTES.TXT", 0, nullptr), 1);
    // A count of two strokes needs 1 + 2 * 2 = 5 bytes, but three are given.
    const BYTE bad[] = {2, 46, 0x18};
    EXPECT_EQ(ADDKEYENTRY(0, 0, "PAINT.EXE", sizeof bad, bad), 0) << "key data that is not whole sequences";
    EXPECT_EQ(ADDKEYENTRY(1, 2, "A.MAC", 0, nullptr), 0) << "no third application";
    EXPECT_EQ(list_of(application_list_head()),
              (std::vector<Entry>{{"C:\\WINDOWS\\CLOCK.EXE", {1, 46, 0x18}}, {"C:CALC.EXE", {}}, {"NOTES.TXT", {}}}));
    EXPECT_EQ(LocalSize(application_list_head()), KEY_LIST_ENTRY_SIZE);

    // Positions count from 0, so with three entries 2 is the last and 3 is refused.
    EXPECT_EQ(REMOVEKEYENTRY(0, 0, 3), 0);
    EXPECT_EQ(REMOVEKEYENTRY(0, 0, 2), 1) << "the tail";
    // The list is now CLOCK, CALC, WRITE. The new entry has to hang on CALC, not on the record
    // just freed, and the next removal then takes CLOCK from the front.
    EXPECT_EQ(ADDKEYENTRY(0, 0, "WRITE.EXE", 0, nullptr), 1) << "appends after the new tail";
    EXPECT_EQ(REMOVEKEYENTRY(0, 0, 0), 1) << "the head";
    EXPECT_EQ(list_of(application_list_head()), (std::vector<Entry>{{"C:CALC.EXE", {}}, {"WRITE.EXE", {}}}));
    // Removes the head until the call returns 0, which is also its answer for an empty list.
    while (REMOVEKEYENTRY(0, 0, 0) != 0) {
    }
    EXPECT_EQ(application_list_head(), 0);
    EXPECT_EQ(lv::kernel::local_heap_stats().used_blocks, blocks) << "records and key data freed";
    EXPECT_EQ(lv::kernel::global_memory_stats().live_blocks, globals) << "name blocks freed";
}

TEST_F(KeyLists, AddingUnderEveryOutOfMemoryFaultAddsAllOrNothing) {
    const BYTE keys[] = {1, 46, 0x18};
    lv::test::run_each_local_fault([&](unsigned) {
        const auto globals = lv::kernel::global_memory_stats().live_blocks;
        WORD added = ADDKEYENTRY(0, 0, "C:\\WINDOWS\\CLOCK.EXE", sizeof keys, keys);
        // Whether the fault fired decides which result is right: no entry and no leftover name
        // block, or a complete entry.
        if (lv::kernel::local_heap_fault_fired()) {
            EXPECT_EQ(added, 0);
            EXPECT_EQ(application_list_head(), 0);
            EXPECT_EQ(lv::kernel::global_memory_stats().live_blocks, globals) << "the name block is freed";
        } else {
            EXPECT_EQ(added, 1);
            EXPECT_EQ(list_of(application_list_head()),
                      (std::vector<Entry>{{"C:\\WINDOWS\\CLOCK.EXE", {1, 46, 0x18}}}));
            // Leaves the list empty for the next round, which in the fault branch expects a head
            // of 0.
            EXPECT_EQ(REMOVEKEYENTRY(0, 0, 0), 1);
        }
    });
}

// A client keeps its macro list in resource 1000 id 2 of its own module, which may grow there.
TEST_F(KeyLists, MacroListsLiveInTheClientsOwnModule) {
    auto& text = session.start_client(APPLICATION_TEXT);
    auto root = session.library().c_root();
    {
        // The inner block closes the stream, so the source is fully written before the resource
        // compiler opens it.
        std::ofstream source(root / "client.lvr");
        source << "data 1000 2 declared 16\n    word 0\nend\n";
    }
    std::string out;
    ASSERT_EQ(
        lv::test::run_command((lv::test::build_dir() / "lvrc").string() + " build --application --module TEXT -o " +
                                  (root / "TEXT.EXE").string() + " " + (root / "client.lvr").string(),
                              &out),
        0)
        << out;
    HINSTANCE client = LoadLibrary("C:\\TEXT.EXE");
    ASSERT_GE(client, lv::kernel::LOAD_FIRST_HANDLE);
    // A reference, so macro_head below shows the current head after each call and not a copy from
    // before it.
    AppRecord& record = *app_record(APPLICATION_TEXT);
    // The fourth argument chooses the macro list (1) or the application list (0); the last one
    // reads (0) or saves (1).
    EXPECT_EQ(LVACCESSMACROSAPPLICATIONS(APPLICATION_TEXT, text.window(), client, 1, 0), 1) << "size 0: an empty list";
    EXPECT_EQ(record.macro_head, 0);

    const BYTE keys[] = {1, 50, 0x10};
    ASSERT_EQ(ADDKEYENTRY(1, APPLICATION_TEXT, "C:\\MACROS\\LETTER.MAC", sizeof keys, keys), 1);
    // The saved block is 2 bytes for its size, 25 for the first entry and 50 for this one: 77
    // bytes where the resource declares 16, so saving has to enlarge it in TEXT.EXE.
    ASSERT_EQ(ADDKEYENTRY(1, APPLICATION_TEXT, "C:\\MACROS\\A-MUCH-LONGER-NAME-THAN-FITS-IN-16.MAC", 0, nullptr), 1);
    const auto macros = list_of(record.macro_head);
    ASSERT_EQ(LVACCESSMACROSAPPLICATIONS(APPLICATION_TEXT, text.window(), client, 1, 1), 1);
    // Empties the list in memory first, so that the entries compared below can only have come from
    // the module.
    while (REMOVEKEYENTRY(1, APPLICATION_TEXT, 0) != 0) {
    }
    ASSERT_EQ(LVACCESSMACROSAPPLICATIONS(APPLICATION_TEXT, text.window(), client, 1, 0), 1);
    EXPECT_EQ(list_of(record.macro_head), macros);
    char item[64] = {};
    // The item shows the file name without its folder, then a tab and the entry's keys: scan code
    // 50 is M and shift 0x10 is Alt.
    GetMenuString(GetMenu(text.window()), 0x0801, item, sizeof item, MF_BYCOMMAND);
    EXPECT_STREQ(item, "LETTER.MAC\tAlt M") << "read entries get their menu items again";

    // Same client, but now the application list, read from the library. Its three stock entries
    // show that saving the macros went to the client's module.
    ASSERT_EQ(LVACCESSMACROSAPPLICATIONS(APPLICATION_TEXT, text.window(), 0, 0, 0), 1);
    EXPECT_EQ(key_list_length(application_list_head()), 3) << "the library's own block is untouched";
    FreeLibrary(client);
}

// The library file as DOS sees it: size, and packed time and date.
struct FileFacts {
    uint32_t size = 0;
    std::vector<uint8_t> date_time;
};
FileFacts library_file_facts() {
    FINDRECORD found{};
    EXPECT_EQ(LVFILESDIR("C:\\LORVANE\\LORVANE.EXE", FILES_FIRST, ATTR_ALL, &found), 1);
    lv::ByteReader in(found.bytes);
    // The time and date are kept as four raw bytes, since they are only compared for equality.
    return {in.u32le(FIND_SIZE), std::vector<uint8_t>(found.bytes + FIND_TIME, found.bytes + FIND_TIME + 4)};
}

// Has no session member: the name and the drive of the session depend on the parameter, so the
// test body builds it.
class KeyListsOnDrive : public ::testing::TestWithParam<lv::test::LibraryDrive> {};

// The persistence order: the application block first, then the key table block, which starts
// where the application block now ends; the block may grow and shrink. On a host folder and on
// a FAT image, which fsck.fat judges afterwards.
TEST_P(KeyListsOnDrive, ApplicationBlockGrowsAndShrinksWithTheKeyTableBlockBehindIt) {
    const bool fat = GetParam() == lv::test::LibraryDrive::FatImage;
    lv::test::KeyboardSession session(fat ? "KeyListsFat" : "KeyListsHost", GetParam());
    auto& file = session.start_client(APPLICATION_FILE);
    ASSERT_EQ(LVACCESSMACROSAPPLICATIONS(APPLICATION_FILE, file.window(), 0, 0, 0), 1);
    EXPECT_EQ(list_of(application_list_head()),
              (std::vector<Entry>{{"CLIPBRD.EXE", {}}, {"CONTROL.EXE", {}}, {"SPOOLER.EXE", {}}}));
    // Snapshots of the untouched library. The size is the base of the growth check, and the date
    // and time must survive both saves.
    const auto stock_table = stored_key_table();
    const FileFacts stock = library_file_facts();

    // Give CONTROL.EXE a key, add a program, and remap one command.
    ASSERT_EQ(REMOVEKEYENTRY(0, 0, 1), 1);
    // A main and an alternate sequence for the same key, differing only in the shift byte, six
    // bytes in all.
    const BYTE keys[] = {1, 46, 0x18, 1, 46, 0x1C};
    // Adding appends, so CONTROL.EXE moves behind SPOOLER.EXE; the order is now CLIPBRD, SPOOLER,
    // CONTROL, CALENDAR.
    ASSERT_EQ(ADDKEYENTRY(0, 0, "CONTROL.EXE", sizeof keys, keys), 1);
    ASSERT_EQ(ADDKEYENTRY(0, 0, "C:\\WINDOWS\\SYSTEM\\CALENDAR.EXE", 0, nullptr), 1);
    const BYTE remap[] = {1, 0x2D, 0x08};
    ASSERT_TRUE(set_key_entry_data(10, remap));
    const auto grown_list = list_of(application_list_head());
    const auto remapped_table = stored_key_table();
    ASSERT_EQ(LVACCESSMACROSAPPLICATIONS(APPLICATION_FILE, file.window(), 0, 0, 1), 1);
    ASSERT_EQ(LVACCESSDEFAULTKEYTABLE(1), 1);
    // Resource 1000 id 1 ends the file and is declared 912 bytes; the blocks now pass that.
    size_t blocks = 2 + 2 + remapped_table.size();
    // An entry costs a name length byte, the name, a key length byte and the keys. The four are
    // 13, 13, 19 and 32 bytes, so with its size word the application block grows from 41 to 79 and
    // the key table block has to move up by 38.
    for (const Entry& e : grown_list)
        blocks += 2 + e.name.size() + e.keys.size();
    // The size formula below holds only when the blocks pass the declared 912 bytes; otherwise it
    // would predict a smaller file.
    ASSERT_GT(blocks, 912u);
    const FileFacts grown = library_file_facts();
    EXPECT_EQ(grown.size, stock.size - 912 + blocks) << "the file grew by the excess";
    EXPECT_EQ(grown.date_time, stock.date_time) << "the file keeps its date and time";

    // Read everything back as a fresh start does.
    release_key_table();
    ASSERT_EQ(LVACCESSLIBRARYOPTIONS(0), 1);
    EXPECT_EQ(lv::core::library_option_bytes()[0], 0);
    ASSERT_EQ(LVACCESSDEFAULTKEYTABLE(0), 1);
    ASSERT_EQ(LVACCESSMACROSAPPLICATIONS(APPLICATION_FILE, file.window(), 0, 0, 0), 1);
    // The list is compared with the snapshot taken before saving, not with the stock one, so
    // order, keys and the long path all have to survive the file.
    EXPECT_EQ(list_of(application_list_head()), grown_list);
    EXPECT_EQ(stored_key_table(), remapped_table);

    // Shrink to one program and save again.
    ASSERT_EQ(REMOVEKEYENTRY(0, 0, 0), 1);
    // After the two removals at the front CONTROL and CALENDAR are left, so position 1 in the next
    // call is CALENDAR. The application block shrinks to 2 + 19 = 21 bytes and the key table block
    // has to move down with it.
    ASSERT_EQ(REMOVEKEYENTRY(0, 0, 0), 1);
    ASSERT_EQ(REMOVEKEYENTRY(0, 0, 1), 1);
    ASSERT_EQ(LVACCESSMACROSAPPLICATIONS(APPLICATION_FILE, file.window(), 0, 0, 1), 1);
    ASSERT_EQ(LVACCESSDEFAULTKEYTABLE(1), 1);
    // Drops the table in memory, so the next read has to find it in the file at its new place.
    release_key_table();
    ASSERT_EQ(LVACCESSDEFAULTKEYTABLE(0), 1);
    ASSERT_EQ(LVACCESSMACROSAPPLICATIONS(APPLICATION_FILE, file.window(), 0, 0, 0), 1);
    EXPECT_EQ(list_of(application_list_head()), (std::vector<Entry>{{"CONTROL.EXE", {1, 46, 0x18, 1, 46, 0x1C}}}));
    EXPECT_EQ(stored_key_table(), remapped_table);
    // Makes the line before it meaningful: had the remap changed nothing, a fallback to the stock
    // table would pass as well.
    EXPECT_NE(stored_key_table(), stock_table);
    EXPECT_EQ(library_file_facts().date_time, stock.date_time);

    // The disk is first saved as an image file on the host; -n makes fsck.fat check without
    // repairing, and a result of 0 means it found no errors.
    if (fat) {
        auto image = lv::test::scratch_dir("KeyListsFat.image") / "c.img";
        session.library().disk()->save(image);
        std::string out;
        EXPECT_EQ(lv::test::run_command(std::string(LV_FSCK_FAT) + " -n " + image.string(), &out), 0) << out;
    }
}

INSTANTIATE_TEST_SUITE_P(Drives, KeyListsOnDrive,
                         ::testing::Values(lv::test::LibraryDrive::HostFolder, lv::test::LibraryDrive::FatImage),
                         [](const auto& info) {
                             return info.param == lv::test::LibraryDrive::FatImage ? "FatImage" : "HostFolder";
                         });

TEST_F(KeyLists, DamagedApplicationBlockIsRefusedAndTheListStays) {
    auto& file = session.start_client(APPLICATION_FILE);
    ASSERT_EQ(LVACCESSMACROSAPPLICATIONS(APPLICATION_FILE, file.window(), 0, 0, 0), 1);
    const auto before = list_of(application_list_head());
    struct Damage {
        const char* name;
        WORD offset;
        std::vector<uint8_t> bytes;
    };
    // The stock block is 41 bytes: a size word that counts itself and three entries of 13. Offset
    // 2 is the first name's length and 14 its key length. A key length of 30 passes the 26 bytes
    // left; a key length of 3 takes the next entry's length byte, 11, as a stroke count, which
    // three bytes cannot hold.
    const Damage damages[] = {
        {"size word ends inside an entry", 0, {40, 0}},       {"size word runs past the entries", 0, {42, 0}},
        {"name length runs past the block", 2, {200}},        {"key length runs past the block", 2 + 1 + 11, {30}},
        {"key data that is not a sequence", 2 + 1 + 11, {3}},
    };
    const HMODULE library = lv_library_instance();
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        std::vector<uint8_t> saved(d.bytes.size());
        // Keeps the original bytes so they can be put back at the end of the round; otherwise the
        // damages would pile up and a later case might be refused for an earlier reason.
        ASSERT_EQ(LVACCESSRESOURCECONF(library, CONFIG_ID_BLOCKS, RESOURCE_TYPE_CONFIG, saved.data(), d.offset,
                                       static_cast<WORD>(saved.size()), 0),
                  1);
        std::vector<uint8_t> bytes = d.bytes;
        ASSERT_EQ(LVACCESSRESOURCECONF(library, CONFIG_ID_BLOCKS, RESOURCE_TYPE_CONFIG, bytes.data(), d.offset,
                                       static_cast<WORD>(bytes.size()), 1),
                  1);
        // These two are not fatal, so a failure here still reaches the write that mends the block.
        EXPECT_EQ(LVACCESSMACROSAPPLICATIONS(APPLICATION_FILE, file.window(), 0, 0, 0), 0);
        EXPECT_EQ(list_of(application_list_head()), before);
        ASSERT_EQ(LVACCESSRESOURCECONF(library, CONFIG_ID_BLOCKS, RESOURCE_TYPE_CONFIG, saved.data(), d.offset,
                                       static_cast<WORD>(saved.size()), 1),
                  1);
    }
    EXPECT_EQ(LVACCESSMACROSAPPLICATIONS(APPLICATION_FILE, file.window(), 0, 0, 0), 1) << "mended again";
}

}  // namespace
