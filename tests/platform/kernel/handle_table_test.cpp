// The shared handle table: every number from FIRST_HANDLE to LAST_HANDLE is given out once
// before any comes back, a full table gives 0, and freeing checks the kind.
#include <gtest/gtest.h>

#include <vector>

#include "platform/kernel/handle_table.h"

namespace {

using lv::kernel::HandleKind;

class HandleTableTest : public ::testing::Test {
protected:
    void SetUp() override { free_all(); }
    void TearDown() override { free_all(); }
    static void free_all() {
        for (HandleKind k : {HandleKind::Module, HandleKind::Resource, HandleKind::Window, HandleKind::Menu,
                             HandleKind::Dc, HandleKind::GdiObject})
            lv::kernel::free_handles(k);
    }
};

TEST_F(HandleTableTest, GivesEveryNumberOnceThenRefusesAndReusesOnlyWhatWasFreed) {
    const size_t count = lv::kernel::LAST_HANDLE - lv::kernel::FIRST_HANDLE + 1;
    uint16_t expect = lv::kernel::FIRST_HANDLE;
    for (size_t i = 0; i < count; ++i, ++expect)
        ASSERT_EQ(lv::kernel::allocate_handle(i % 2 ? HandleKind::Dc : HandleKind::Window), expect);
    EXPECT_EQ(lv::kernel::handles_in_use(), count);
    EXPECT_EQ(lv::kernel::allocate_handle(HandleKind::Menu), 0);

    lv::kernel::free_handle(0x1234, HandleKind::Menu);  // not a menu: stays
    EXPECT_EQ(lv::kernel::handle_kind(0x1234), HandleKind::Window);
    lv::kernel::free_handle(0x1234, HandleKind::Window);
    lv::kernel::free_handle(0x0041, HandleKind::Dc);
    EXPECT_EQ(lv::kernel::allocate_handle(HandleKind::Menu), 0x0041);  // wrapped round to the first free
    EXPECT_EQ(lv::kernel::allocate_handle(HandleKind::Menu), 0x1234);
    EXPECT_EQ(lv::kernel::allocate_handle(HandleKind::Menu), 0);
}

TEST_F(HandleTableTest, PassesOverRefusedNumbersAndStartsAgainWhenAllAreFree) {
    EXPECT_EQ(lv::kernel::allocate_handle(HandleKind::Menu, [](uint16_t h) { return h < 0x50; }), 0x50);
    EXPECT_EQ(lv::kernel::allocate_handle(HandleKind::Window), 0x51);
    lv::kernel::free_handles(HandleKind::Menu);
    EXPECT_EQ(lv::kernel::allocate_handle(HandleKind::Dc), 0x52);  // a window is still live
    lv::kernel::free_handles(HandleKind::Window);
    lv::kernel::free_handles(HandleKind::Dc);
    EXPECT_EQ(lv::kernel::allocate_handle(HandleKind::Dc), lv::kernel::FIRST_HANDLE);
}

// A layer's reset frees every handle of its kind wherever it lies, whatever was freed one by
// one before, and leaves the other kinds as they are.
TEST_F(HandleTableTest, AResetFreesEveryHandleOfItsKindAndNoOther) {
    const HandleKind kinds[] = {HandleKind::Window, HandleKind::Dc, HandleKind::Menu};
    std::vector<uint16_t> handles;
    for (int i = 0; i < 3000; ++i)
        handles.push_back(lv::kernel::allocate_handle(kinds[i % 3]));
    for (size_t i = 0; i < handles.size(); i += 7)
        lv::kernel::free_handle(handles[i], kinds[i % 3]);
    lv::kernel::free_handles(HandleKind::Dc);
    lv::kernel::free_handles(HandleKind::Resource);  // none of it: nothing changes
    size_t live = 0;
    for (size_t i = 0; i < handles.size(); ++i) {
        HandleKind expect = i % 7 == 0 || kinds[i % 3] == HandleKind::Dc ? HandleKind::Free : kinds[i % 3];
        ASSERT_EQ(lv::kernel::handle_kind(handles[i]), expect) << i;
        live += expect != HandleKind::Free;
    }
    EXPECT_EQ(lv::kernel::handles_in_use(), live);
    lv::kernel::free_handles(HandleKind::Window);
    lv::kernel::free_handles(HandleKind::Menu);
    EXPECT_EQ(lv::kernel::handles_in_use(), 0u);
    EXPECT_EQ(lv::kernel::allocate_handle(HandleKind::Dc), lv::kernel::FIRST_HANDLE);
}

}  // namespace
