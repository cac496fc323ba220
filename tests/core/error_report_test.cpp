/*
 * Checks the message box for exhausted local memory, the checked allocation that leads to it, and
 * the table converting registered messages to indexes and back. The tests share the box log and
 * the local heap, so the fixture resets both around each test and box counts start from zero. The
 * message table is outside that reset, so its test clears it itself.
 */
#include "core/error_report.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/message_index.h"
#include "platform/kernel/local_heap.h"

namespace {

class ErrorReport : public ::testing::Test {
protected:
    void SetUp() override {
        lv::kernel::local_heap_reset();
        lv::user::reset_message_boxes();
    }
    void TearDown() override {
        lv::kernel::local_heap_reset();
        lv::user::reset_message_boxes();
    }
};

void expect_out_of_memory_box(const lv::user::MessageBoxRecord& box, HWND owner) {
    EXPECT_EQ(box.text, "Canceled. Not enough memory");
    EXPECT_FALSE(box.had_caption);
    EXPECT_EQ(box.style, 0x1010);
    EXPECT_EQ(box.owner, owner);
}

TEST_F(ErrorReport, OutOfMemoryBoxIsSystemModalWithTheHandIcon) {
    LVOUTOFMEMORYMESSAGE(0x1234);
    ASSERT_EQ(lv::user::message_box_log().size(), 1u);
    expect_out_of_memory_box(lv::user::message_box_log()[0], 0x1234);
}

TEST_F(ErrorReport, CheckedAllocationShowsTheBoxOnlyWhenItFails) {
    HLOCAL ok = LOCALALLOCCHECKED(LMEM_ZEROINIT, 32);
    EXPECT_NE(ok, 0);
    EXPECT_TRUE(lv::user::message_box_log().empty());

    // A driven fault and a really full heap both end in the box and 0.
    lv::kernel::local_heap_fail_after(1);
    EXPECT_EQ(LOCALALLOCCHECKED(0, 8), 0);
    EXPECT_EQ(LOCALALLOCCHECKED(0, LOCAL_HEAP_SIZE), 0);
    ASSERT_EQ(lv::user::message_box_log().size(), 2u);
    for (const auto& box : lv::user::message_box_log())
        expect_out_of_memory_box(box, 0);
    EXPECT_TRUE(lv::kernel::local_heap_check());
    // The one block left is the 32-byte one from the start, so neither failed call kept memory.
    EXPECT_EQ(lv::kernel::local_heap_stats().used_blocks, 1);
}

TEST_F(ErrorReport, RegisteredMessageTableConvertsBothWays) {
    lv::core::clear_lorvane_messages();
    EXPECT_EQ(LVGETLORVANEMESSAGEORINDEX(0, 0), 0) << "an empty table knows no message";
    EXPECT_EQ(LVGETLORVANEMESSAGEORINDEX(1, 1), 0);
    lv::core::set_lorvane_messages({0xC010, 0xC011, 0xC012, 0xC013, 0xC014});
    struct Case {
        WORD mode, value, expect;
    };
    // Mode 0 turns a message into its one-based index, so 0xC014, the fifth entry, gives 5. A
    // nonzero mode, 7 as well as 1, goes the other way. 0 means not found in both directions, as
    // for index 6 in a table of five.
    const Case cases[] = {{0, 0xC010, 1}, {0, 0xC014, 5}, {0, 0xC015, 0}, {0, 0, 0},
                          {1, 1, 0xC010}, {7, 5, 0xC014}, {1, 0, 0},      {1, 6, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(LVGETLORVANEMESSAGEORINDEX(c.mode, c.value), c.expect) << c.mode << "," << c.value;
    lv::core::clear_lorvane_messages();
}

}  // namespace
