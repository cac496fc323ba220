// What the keyboard command system keeps in the library's 12,288-byte local heap with both
// clients registered, the largest emulation loaded and ten programs on keys.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "keyboard/app_records.h"
#include "keyboard/key_lists.h"
#include "keyboard/key_table.h"
#include "keyboard/menus.h"
#include "platform/kernel/local_heap.h"
#include "tests/support/test_clients.h"

namespace {

using namespace lv::keyboard;

TEST(KeyboardMemory, BothClientsWithTheLargestEmulationAndTenProgramsLeaveRoomForDialogs) {
    lv::test::KeyboardSession session("KeyboardMemory");
    auto& file = session.start_client(APPLICATION_FILE);
    ASSERT_EQ(LOADEMULATION(1), 1) << "WordStar has the most key data";
    for (int i = 0; key_list_length(application_list_head()) < 10; ++i) {
        const std::string name = "C:\\PROGRAMS\\TOOL" + std::to_string(i) + ".EXE";
        const BYTE keys[] = {2, 0x25, 0x18, static_cast<BYTE>(2 + i), 0x00, 1, static_cast<BYTE>(59 + i), 0x1C};
        ASSERT_EQ(ADDKEYENTRY(0, 0, name.c_str(), sizeof keys, keys), 1);
    }
    ASSERT_EQ(LVACCESSMACROSAPPLICATIONS(APPLICATION_FILE, file.window(), 0, 0, 1), 1);
    ASSERT_EQ(LVACCESSMACROSAPPLICATIONS(APPLICATION_FILE, file.window(), 0, 0, 0), 1) << "read back, menus and all";
    session.start_client(APPLICATION_TEXT);
    ASSERT_EQ(LOADEMULATION(2), 1);
    ASSERT_EQ(LOADEMULATION(1), 1) << "a switch rebuilds both clients' menus";

    const auto stats = lv::kernel::local_heap_stats();
    // The records have the sizes of their layouts.
    EXPECT_EQ(LocalSize(application_list_head()), KEY_LIST_ENTRY_SIZE);
    EXPECT_EQ(LocalSize(key_table()), 126 * KEY_ENTRY_SIZE);
    EXPECT_EQ(LocalSize(app_record(APPLICATION_TEXT)->command_list), 78 * 2);
    std::printf("local heap: %u of %u bytes in use in %u blocks, high-water mark %u, largest free block %u\n",
                stats.used_bytes, stats.size, stats.used_blocks, stats.high_water, stats.largest_free);
    ::testing::Test::RecordProperty("local_heap_high_water", stats.high_water);
    // The library's dialogs and the information store need their buffers on top of this.
    EXPECT_LT(stats.high_water, LOCAL_HEAP_SIZE / 2);
    EXPECT_TRUE(lv::kernel::local_heap_check());
}

}  // namespace
