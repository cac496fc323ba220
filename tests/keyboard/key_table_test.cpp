// The current key table: building it from stored tables (and refusing damaged ones), saving
// and re-reading it in the library file, loading emulations, and the clients' command lists
// and menu layouts copied from the library's resources.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/config/resource_config.h"
#include "core/library_instance.h"
#include "disk/dos_primitives.h"
#include "keyboard/app_records.h"
#include "keyboard/key_table.h"
#include "platform/byte_io.h"
#include "platform/kernel/local_heap.h"
#include "platform/kernel/module.h"
#include "platform/user/message_box.h"
#include "tests/support/heap_faults.h"
#include "tests/support/library_fixture.h"
#include "tests/support/test_paths.h"

namespace {

using namespace lv::keyboard;

// The files are numbered from 1 and the emulations from 0: index 0 reads emulation_1.bin. A
// missing file gives an empty vector.
std::vector<uint8_t> stock_emulation(int index) {
    std::ifstream in(lv::test::build_dir() / "keytables" / ("emulation_" + std::to_string(index + 1) + ".bin"),
                     std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A stored table of the whole shape, 126 entries: command 1 with Alt+F, command 2 without
// keys, command 3 with a main and an alternate sequence, then `last` (command 126's entry, by
// default without keys) after commands 4 to 125 without keys.
std::vector<uint8_t> small_table(std::vector<uint8_t> last = {3, 0, 126, 0, 0}) {
    // An entry is a mask word, a command word, a key length byte and the key data. The first three
    // start at offsets 2, 10 and 15, which the tests below rely on when they patch or slice the
    // table. The third has 8 key bytes: 1 + 2 * 2 for the two strokes of ^K Q and 1 + 2 for Esc.
    std::vector<uint8_t> t = {126, 0,                                                      // entry count
                              1,   0, 1, 0, 3, 1, 0x21, 0x10,                              // FILE, command 1, Alt+F
                              3,   0, 2, 0, 0,                                             // both, command 2, no keys
                              2,   0, 3, 0, 8, 2, 0x25, 0x08, 0x10, 0x00, 1, 0x01, 0x00};  // TEXT, ^K Q / Esc
    // Every command needs its entry even without keys, because a table is accepted only with all
    // 126 in order.
    for (BYTE command = 4; command <= 125; ++command)
        t.insert(t.end(), {3, 0, command, 0, 0});
    t.insert(t.end(), last.begin(), last.end());
    return t;
}

class KeyTableHeap : public ::testing::Test {
protected:
    void SetUp() override {
        // The heap is emptied first, so the table of an earlier test is forgotten and not
        // released: its blocks no longer exist.
        lv::kernel::local_heap_reset();
        forget_key_table();
    }
    void TearDown() override {
        // Releasing here lets the block count show leaks from whatever the test did, including key
        // data that was replaced or removed.
        release_key_table();
        EXPECT_EQ(lv::kernel::local_heap_stats().used_blocks, 0) << "the table leaves nothing behind";
        EXPECT_TRUE(lv::kernel::local_heap_check());
    }
};

TEST_F(KeyTableHeap, ParsesEntriesIntoTheLocalHeapAndSavesThemBack) {
    auto table = small_table();
    ASSERT_EQ(PARSEKEYTABLE(table.data(), static_cast<WORD>(table.size())), 126);
    EXPECT_EQ(key_table_count(), 126);
    KeyEntry first = key_entry(0), second = key_entry(1), third = key_entry(2);
    EXPECT_EQ(first.mask, 1);
    EXPECT_EQ(first.command, 1);
    EXPECT_EQ(first.key_length, 3);
    EXPECT_NE(first.key_data, 0);
    EXPECT_EQ(second.key_data, 0) << "no block for key length 0";
    EXPECT_EQ(third.key_length, 8);
    EXPECT_EQ(std::vector<uint8_t>(key_entry_data(2).begin(), key_entry_data(2).end()),
              std::vector<uint8_t>(table.begin() + 20, table.begin() + 28));
    EXPECT_EQ(key_entry(125).command, 126);
    // Entries count from 0, so 125 holds command 126, and 126 gives an entry of zeros.
    EXPECT_EQ(key_entry(126).command, 0) << "past the end";
    EXPECT_EQ(stored_key_table(), table);
    // The array and each non-empty key data have their own blocks; 7 bytes per entry.
    EXPECT_EQ(lv::kernel::local_heap_stats().used_blocks, 3);
    // 126 * 7 = 882 bytes, one array for the fixed part of all entries.
    EXPECT_EQ(LocalSize(key_table()), 126 * KEY_ENTRY_SIZE);

    // Ctrl+O for an entry that had no keys, so it gets a key block for the first time.
    const uint8_t remap[] = {1, 0x18, 0x08};
    EXPECT_TRUE(set_key_entry_data(1, remap));
    EXPECT_EQ(key_entry(1).key_length, 3);
    // The count asks for two strokes, 5 bytes, and only 3 are there. The refusal must come before
    // the keys just set are lost or leaked.
    const uint8_t bad[] = {2, 0x18, 0x08};
    EXPECT_FALSE(set_key_entry_data(1, bad));
    EXPECT_FALSE(set_key_entry_data(126, remap));
    // Empty data is valid and takes the keys away: the entry then has no block, as if it had been
    // stored with key length 0.
    EXPECT_TRUE(set_key_entry_data(2, {}));
    EXPECT_EQ(key_entry(2).key_data, 0);
}

TEST_F(KeyTableHeap, RefusesDamagedTablesAndLeavesNoTable) {
    auto good = small_table();
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // Only the low byte of the count word changes. 127 asks for more entries than there are; 125
    // could be read in full but is refused because the table must have 126.
    auto with_count = [&](BYTE count) {
        auto t = good;
        t[0] = count;
        return t;
    };
    // Bytes 12 and 17 are the low bytes of the second and third entries' command words. Lengths
    // and count stay right, so only the order can be the reason for the refusal.
    auto swapped = good;  // entries 2 and 3 hold each other's command numbers
    swapped[12] = 3;
    swapped[17] = 2;
    std::vector<Case> cases = {
        {"empty", {}},
        {"half a count", {3}},
        {"no entries", {0, 0}},
        {"count past the data", with_count(127)},
        {"125 entries", with_count(125)},
        {"entries out of command order", swapped},
        {"key length past the data", small_table({1, 0, 126, 0, 9, 1, 0x21, 0x10})},
        {"count byte past its key length", small_table({1, 0, 126, 0, 3, 2, 0x21, 0x10})},
        {"sequence of eight", small_table({1, 0, 126, 0, 1, 8})},
        {"alternate cut short", small_table({1, 0, 126, 0, 5, 1, 0x21, 0x10, 1, 0x22})},
        {"last entry for command 127", small_table({1, 0, 127, 0, 0})},
    };
    // Each proper prefix of the good table, from half a count word to one byte short, so a cut
    // falls in every field.
    for (size_t cut = 1; cut < good.size(); ++cut)
        cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.begin() + cut)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + std::string(" of ") + std::to_string(c.bytes.size()) + " bytes");
        // A good table is loaded before each case, so the refusal has something to release and the
        // checks for an empty heap mean more than that nothing was built.
        ASSERT_EQ(PARSEKEYTABLE(good.data(), static_cast<WORD>(good.size())), 126);
        EXPECT_EQ(PARSEKEYTABLE(c.bytes.data(), static_cast<WORD>(c.bytes.size())), 0);
        EXPECT_EQ(key_table_count(), 0);
        EXPECT_EQ(key_table(), 0);
        EXPECT_EQ(lv::kernel::local_heap_stats().used_blocks, 0) << "the old table is released too";
    }
}

TEST_F(KeyTableHeap, OutOfMemoryAtAnyAllocationLeavesNoTableAndNoLeak) {
    auto table = stock_emulation(1);  // WordStar, the largest table
    // Confirms the table is well formed before the loop below walks it by its own length bytes.
    ASSERT_EQ(check_stored_key_table(table), 126);
    // One allocation for the array and one per entry with keys.
    unsigned allocations = 1;
    // Byte 4 of an entry is its key length, so 5 plus that length leads to the next one. A length
    // of 0 allocates nothing and adds nothing to the count.
    for (size_t at = 2, i = 0; i < 126; ++i) {
        allocations += table[at + 4] != 0;
        at += 5 + table[at + 4];
    }
    // The log is cleared so that the boxes counted after the loop are those of its six rounds.
    lv::user::clear_message_box_log();
    // Failures at the array, at the first key blocks, midway and at the last two; the last ones
    // leave the most partly built table to free.
    for (unsigned n : {1u, 2u, 3u, allocations / 2, allocations - 1, allocations}) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(allocations) + " fails");
        lv::kernel::local_heap_fail_after(n);
        EXPECT_EQ(PARSEKEYTABLE(table.data(), static_cast<WORD>(table.size())), 0);
        // Disarmed right after the call, so nothing later in the round can meet the fault.
        lv::kernel::local_heap_fail_after(0);
        EXPECT_EQ(key_table(), 0);
        EXPECT_EQ(lv::kernel::local_heap_stats().used_blocks, 0);
    }
    EXPECT_EQ(lv::user::message_box_log().size(), 6u) << "each run out shows the out-of-memory box";
    // Arms the fault one allocation past the computed number. Parsing succeeds, so it takes no
    // more allocations than the array and one per entry with keys.
    lv::kernel::local_heap_fail_after(allocations + 1);
    EXPECT_EQ(PARSEKEYTABLE(table.data(), static_cast<WORD>(table.size())), 126);
    lv::kernel::local_heap_fail_after(0);
}

class KeyTableLibrary : public lv::test::LibraryTest {
protected:
    void SetUp() override {
        // The base class comes first here and last in TearDown, so the table is released while the
        // library set-up still stands.
        LibraryTest::SetUp();
        lv::kernel::local_heap_reset();
        forget_key_table();
        forget_app_records();
        // Sets the current emulation to 0, so LOADEMULATION(0) below counts as loading the current
        // one.
        lv::core::library_option_bytes()[OPTION_EMULATION] = 0;
    }
    void TearDown() override {
        release_key_table();
        LibraryTest::TearDown();
    }
};

TEST_F(KeyTableLibrary, StockFileReadsTheDefaultTableAndSavingKeepsItAndTheFileDate) {
    ASSERT_EQ(LVACCESSDEFAULTKEYTABLE(0), 1);
    ASSERT_EQ(key_table_count(), 126);
    EXPECT_EQ(stored_key_table(), stock_emulation(0));

    // Remap, save, forget, read back: the same entries.
    const uint8_t keys[] = {1, 0x2D, 0x08, 1, 0x2D, 0x10};  // ^X / Alt+X
    // Entry 74 is command 75. Two sequences of three bytes give the key length 6 checked after the
    // reload.
    ASSERT_TRUE(set_key_entry_data(74, keys));
    auto saved = stored_key_table();
    auto file_time = [] {
        FINDRECORD found{};
        EXPECT_EQ(LVFILESDIR("C:\\LORVANE\\LORVANE.EXE", FILES_FIRST, ATTR_ALL, &found), 1);
        return std::vector<uint8_t>(found.bytes + FIND_TIME, found.bytes + FIND_TIME + 4);
    };
    auto before_time = file_time();
    ASSERT_EQ(LVACCESSDEFAULTKEYTABLE(1), 1);
    // Without this the comparison below could be met by the table still in memory and would say
    // nothing about the file.
    release_key_table();
    ASSERT_EQ(LVACCESSDEFAULTKEYTABLE(0), 1);
    EXPECT_EQ(stored_key_table(), saved);
    EXPECT_EQ(key_entry(74).key_length, 6);
    EXPECT_EQ(file_time(), before_time) << "the file keeps its DOS date and time";
}

TEST_F(KeyTableLibrary, ReadingAndSavingWhenLocalMemoryRunsOut) {
    ASSERT_EQ(LVACCESSDEFAULTKEYTABLE(0), 1);
    const auto stock = stored_key_table();
    // A save reports failure exactly when the fault fired, and its success in the round without a
    // fault shows the fault is the only cause.
    lv::test::run_each_local_fault([&](unsigned) {
        WORD done = LVACCESSDEFAULTKEYTABLE(1);
        EXPECT_EQ(done, lv::kernel::local_heap_fault_fired() ? 0 : 1);
        EXPECT_EQ(stored_key_table(), stock) << "saving never changes the table in memory";
    });
    // Reading takes scratch memory for each access to the file, the block's buffer, then the
    // array and one block per command with keys. Whichever allocation fails, the result is 0
    // and either the old table is untouched (the failure came before the new one was begun) or
    // there is no table at all, with nothing leaked.
    for (unsigned n : {1u, 2u, 3u, 5u, 6u, 7u, 8u, 9u, 10u, 40u, 70u, 80u}) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
        // Starts each round from a complete table, since a failed read in the round before may
        // have left none.
        ASSERT_EQ(LVACCESSDEFAULTKEYTABLE(0), 1);
        lv::kernel::local_heap_fail_after(n);
        WORD done = LVACCESSDEFAULTKEYTABLE(0);
        // Read before the fault is disarmed in the next line, so the answer belongs to the call
        // just made.
        const bool fired = lv::kernel::local_heap_fault_fired();
        lv::kernel::local_heap_fail_after(0);
        // This allocation number was past what the read needed, so it succeeded and there is no
        // failure to check.
        if (!fired)
            continue;
        EXPECT_EQ(done, 0);
        // A table that is still there must be the whole old one, and with no table the heap must
        // be empty; a partly read table fits neither branch.
        if (key_table_count() != 0) {
            EXPECT_EQ(stored_key_table(), stock);
        } else {
            EXPECT_EQ(lv::kernel::local_heap_stats().used_blocks, 0);
        }
        EXPECT_TRUE(lv::kernel::local_heap_check());
    }
    // Reads the file once more after all the rounds; the table compared so far was the one in
    // memory.
    ASSERT_EQ(LVACCESSDEFAULTKEYTABLE(0), 1);
    EXPECT_EQ(stored_key_table(), stock) << "the file was never damaged by a failed save";
}

TEST_F(KeyTableLibrary, DamagedKeyTableBlockIsRefusedWithNoTable) {
    // The key table block starts at offset 41 of resource 1000 id 1: its size word, the entry
    // count, then the first entry's mask, command number and key length.
    const WORD block = 41;
    struct Case {
        const char* name;
        WORD offset;
        BYTE value;
    };
    // Each case changes one low byte: 49 is the first entry's key length, 43 the entry count and
    // 47 the first command number. The start, 41, is the stock application block before it: 2 + 3
    // * 13 bytes.
    const Case cases[] = {
        {"a key length far past the block", block + 2 + 2 + 4, 250},
        {"125 entries", block + 2, 125},
        {"the first entry for command 2", block + 2 + 2 + 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(LVACCESSDEFAULTKEYTABLE(0), 1);
        // The original byte is read before the damage and written back at the end of the round, so
        // the next case starts with a sound block.
        BYTE kept = 0;
        ASSERT_EQ(
            LVACCESSRESOURCECONF(lv_library_instance(), CONFIG_ID_BLOCKS, RESOURCE_TYPE_CONFIG, &kept, c.offset, 1, 0),
            1);
        BYTE value = c.value;
        ASSERT_EQ(
            LVACCESSRESOURCECONF(lv_library_instance(), CONFIG_ID_BLOCKS, RESOURCE_TYPE_CONFIG, &value, c.offset, 1, 1),
            1);
        // Unlike a damaged application block, which leaves the old list in place, a damaged key
        // table also costs the table that was loaded before.
        EXPECT_EQ(LVACCESSDEFAULTKEYTABLE(0), 0);
        EXPECT_EQ(key_table_count(), 0);
        ASSERT_EQ(
            LVACCESSRESOURCECONF(lv_library_instance(), CONFIG_ID_BLOCKS, RESOURCE_TYPE_CONFIG, &kept, c.offset, 1, 1),
            1);
    }
}

TEST_F(KeyTableLibrary, LoadsEmulationsAndKeepsTheUsersTableForTheCurrentOne) {
    // A pointer to the live option bytes, so the checks below see what each load has written
    // there.
    BYTE* options = lv::core::library_option_bytes();
    ASSERT_EQ(LVACCESSDEFAULTKEYTABLE(0), 1);
    const uint8_t keys[] = {1, 0x2D, 0x08};
    ASSERT_TRUE(set_key_entry_data(1, keys));
    // Asking for the emulation already in use succeeds without reading it again; otherwise the
    // three key bytes just set would be replaced.
    EXPECT_EQ(LOADEMULATION(0), 1) << "the current emulation again";
    EXPECT_EQ(key_entry(1).key_length, 3) << "the user's change stays";

    EXPECT_EQ(LOADEMULATION(1), 1);
    EXPECT_EQ(options[OPTION_EMULATION], 1);
    EXPECT_EQ(stored_key_table(), stock_emulation(1));
    // Emulations count from 0, so 9 would be the tenth. The refusal must leave both the option
    // byte and the loaded table as they were.
    EXPECT_EQ(LOADEMULATION(9), 0) << "no tenth emulation";
    EXPECT_EQ(options[OPTION_EMULATION], 1);
    EXPECT_EQ(stored_key_table(), stock_emulation(1)) << "the table stays";
    // Now 0 is not the current emulation, so its stock table is loaded and the change made to
    // entry 1 at the start is gone.
    EXPECT_EQ(LOADEMULATION(0), 1);
    EXPECT_EQ(options[OPTION_EMULATION], 0);
    EXPECT_EQ(stored_key_table(), stock_emulation(0));
}

TEST_F(KeyTableLibrary, CommandListsAndLayoutsAreCopiedOncePerApplication) {
    for (WORD number : {APPLICATION_FILE, APPLICATION_TEXT}) {
        ASSERT_EQ(LOADCOMMANDLIST(number), 1);
        ASSERT_EQ(LOADMENULAYOUT(number), 1);
    }
    const AppRecord& file = *app_record(APPLICATION_FILE);
    const AppRecord& text = *app_record(APPLICATION_TEXT);
    EXPECT_EQ(file.command_count, 73);
    EXPECT_EQ(file.menu_count, 53);
    EXPECT_EQ(text.command_count, 78);
    EXPECT_EQ(text.menu_count, 52);
    // Positions count from 1, but the stored value is one less than the command number: 73 stands
    // for command 74.
    EXPECT_EQ(command_list_entry(text, 2), 73) << "TEXT's second command is 74";
    // One position past the 78 commands gives 0xFFFF; a menu layout read past its end gives 0
    // instead, so callers need a different test for each.
    EXPECT_EQ(command_list_entry(text, 79), 0xFFFF);
    EXPECT_EQ(menu_layout_entry(file, 47), 0x4111);
    EXPECT_EQ(menu_layout_entry(file, 54), 0) << "past the layout";

    // The block address and the block count are compared together: the same address shows the list
    // was not replaced, the same count that no second copy was left behind.
    const NEARPTR list = file.command_list;
    const auto used = lv::kernel::local_heap_stats().used_blocks;
    EXPECT_EQ(LOADCOMMANDLIST(APPLICATION_FILE), 1);
    EXPECT_EQ(file.command_list, list);
    EXPECT_EQ(lv::kernel::local_heap_stats().used_blocks, used) << "already there: nothing copied";
    // There are two applications, numbered 0 and 1, so 2 is refused for both kinds of list.
    EXPECT_EQ(LOADCOMMANDLIST(2), 0);
    EXPECT_EQ(LOADMENULAYOUT(2), 0);
}

}  // namespace
