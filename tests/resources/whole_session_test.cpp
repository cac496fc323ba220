// A whole session's reset: a session with the library loaded and registered, windows, hooks,
// menus, a wait box, local and global memory and the kind table from WIN.INI is ended with
// reset_whole_session, after which nothing of it is left; a second session run the same way
// then gets the same handles, the same near pointers and the same numbers as the first.
#include "resources/library_module.h"

#include <gtest/gtest.h>

#include <fstream>

#include "controls/icons.h"
#include "controls/wait_box.h"
#include "core/library_instance.h"
#include "core/message_index.h"
#include "core/startup/registration.h"
#include "keyboard/file_hooks.h"
#include "keyboard/key_table.h"
#include "platform/kernel/global_memory.h"
#include "platform/kernel/handle_table.h"
#include "platform/kernel/local_heap.h"
#include "platform/kernel/module.h"
#include "platform/user/hooks.h"
#include "platform/user/menu.h"
#include "platform/user/message_queue.h"
#include "platform/user/session.h"
#include "platform/user/window.h"
#include "tests/support/library_fixture.h"

namespace {

constexpr const char* CLIENT_CLASS = "LvSessionClient";

LRESULT client_proc(HWND hwnd, WORD message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_USER) {
        DestroyWindow(static_cast<HWND>(wParam));  // the logo box of the first registration
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// What a session made, by number: a fresh session has to make each again alike.
struct SessionFacts {
    HINSTANCE library = 0;
    WORD heap_size = 0;
    HWND window = 0;
    WORD registered = 0;
    int first_registrations = 0;
    HWND logo = 0;
    HMENU menu = 0;
    std::vector<WORD> messages;
    WORD key_entries = 0;
    NEARPTR kind_table = 0;
    size_t get_message_hooks = 0, filter_hooks = 0;
    HWND wait_box = 0;
    HLOCAL local_block = 0;
    HGLOBAL global_block = 0;
    WORD heap_used = 0;
    size_t proc_instances = 0;
    size_t handles = 0;
    bool operator==(const SessionFacts&) const = default;
};

std::ostream& operator<<(std::ostream& out, const SessionFacts& f) {
    out << "{library " << f.library << ", heap " << f.heap_size << ", window " << f.window << ", registered "
        << f.registered << " (" << f.first_registrations << " first), logo " << f.logo << ", menu " << f.menu
        << ", messages";
    for (WORD m : f.messages)
        out << " " << m;
    return out << ", key entries " << f.key_entries << ", kind table " << f.kind_table << ", hooks "
               << f.get_message_hooks << "+" << f.filter_hooks << ", wait box " << f.wait_box << ", local "
               << f.local_block << ", global " << f.global_block << ", heap used " << f.heap_used << ", proc instances "
               << f.proc_instances << ", handles " << f.handles << "}";
}

// Loads the library (unless `loaded` already is its instance), makes the client window,
// registers it, installs the file manager's hooks, opens a wait box and takes memory.
SessionFacts run_session(HINSTANCE loaded) {
    SessionFacts f;
    f.library = loaded != 0 ? loaded : lv::resources::load_library_module();
    f.heap_size = lv::kernel::local_heap_stats().size;
    WNDCLASS wc;
    wc.lpfnWndProc = client_proc;
    wc.lpszClassName = CLIENT_CLASS;
    RegisterClass(&wc);
    f.window = CreateWindow(CLIENT_CLASS, "FILE", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 400, 250, 0, 0, 0, nullptr);
    f.registered = LVREGISTERWINDOW(0, f.window);
    f.first_registrations = lv::core::first_registration_count();
    f.logo = lv::core::last_logo_box();
    MSG msg;
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE))
        DispatchMessage(&msg);
    f.menu = GetMenu(f.window);
    for (WORD i = 1; i <= LORVANE_MESSAGE_COUNT; ++i)
        f.messages.push_back(LVGETLORVANEMESSAGEORINDEX(1, i));
    f.key_entries = lv::keyboard::key_table_count();
    f.kind_table = kind_table_head();
    LVFILEHOOKS(1, f.window);
    f.get_message_hooks = lv::user::hook_count(WH_GETMESSAGE);
    f.filter_hooks = lv::user::hook_count(WH_SYSMSGFILTER);
    f.wait_box = LVBEGINWAIT(f.window, f.window, 10, "Copying");
    f.local_block = LocalAlloc(LMEM_FIXED, 100);
    f.global_block = GlobalAlloc(GMEM_MOVEABLE, 5000);
    f.heap_used = lv::kernel::local_heap_stats().used_bytes;
    f.proc_instances = lv::kernel::proc_instance_stats().live;
    f.handles = lv::kernel::handles_in_use();
    return f;
}

TEST(WholeSession, AResetLeavesNothingAndTheNextSessionIsNumberedAsTheFirst) {
    lv::test::LibraryPc lib("whole_session");
    std::ofstream(lib.c_root() / "WINDOWS" / "WIN.INI") << "[LVIcons]\r\nEnvelope=env let\r\n";
    lv::user::reset_session();

    const SessionFacts first = run_session(lib.instance());
    ASSERT_EQ(first.registered, 1);
    ASSERT_NE(first.kind_table, 0) << "the kind table came from WIN.INI";
    ASSERT_NE(first.wait_box, 0);
    ASSERT_NE(first.local_block, 0);
    ASSERT_NE(first.global_block, 0);
    EXPECT_EQ(first.get_message_hooks, 2u) << "the keystroke hook and the file manager's";
    EXPECT_EQ(first.filter_hooks, 1u);

    lv::resources::reset_whole_session();
    EXPECT_TRUE(lv::kernel::loaded_modules().empty());
    EXPECT_EQ(lv_library_instance(), 0);
    EXPECT_TRUE(lv::core::registered_clients().empty());
    EXPECT_EQ(lv::core::first_registration_count(), 0);
    EXPECT_EQ(LVGETLORVANEMESSAGEORINDEX(1, 1), 0) << "the message numbers are forgotten";
    EXPECT_EQ(lv::keyboard::key_table_count(), 0);
    EXPECT_EQ(kind_table_head(), 0);
    EXPECT_EQ(lv::user::hook_count(WH_GETMESSAGE), 0u);
    EXPECT_EQ(lv::user::hook_count(WH_SYSMSGFILTER), 0u);
    EXPECT_EQ(lv::kernel::local_heap_stats().used_bytes, 0);
    EXPECT_EQ(lv::kernel::global_memory_stats().live_blocks, 0);
    EXPECT_EQ(lv::kernel::proc_instance_stats().live, 0u);
    EXPECT_EQ(lv::kernel::proc_instance_stats().stray_frees, 0u);
    EXPECT_EQ(IsWindow(first.window), FALSE16);
    EXPECT_EQ(lv::kernel::handles_in_use(), 0u);

    const SessionFacts second = run_session(0);
    EXPECT_EQ(second, first);
}

}  // namespace
