/*
 * Runs each file operation test against a simulated Windows and two small disk images, and judges
 * those images afterwards. Test data goes in through the library's own DOS calls, so a test sees
 * files, folders and information records the way the operations do. A Stop press is arranged
 * before an operation starts: a message posted to the owner window waits until the operation's
 * polling dispatches it, and the file-level globals then carry the count between the window
 * procedures. Teardown needs the simulated Windows still running, because the stale entry check
 * looks files up through the library.
 */
#include "tests/fileops/fileops_fixture.h"

#include <cstring>

#include "controls/wait_box.h"
#include "infostore/dos_block_file.h"
#include "infostore/info_file.h"
#include "infostore/info_store.h"
#include "infostore/node_tree.h"
#include "infostore/store_check.h"
#include "platform/dos/int21.h"
#include "platform/dos/pc.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/file_io.h"
#include "platform/kernel/module.h"
#include "platform/user/keyboard_input.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"
#include "tests/support/test_paths.h"

namespace lv::test {
namespace {

// Private to this fixture: owner_proc answers it itself and does not pass it on to the window's
// former procedure.
constexpr WORD WM_FIND_WAIT_BOX = WM_USER + 77;

// The Stop press of press_stop_at_poll: counts the text lines a wait box is given.
int g_stop_at = 0;
// Counts from 1, not 0, once a box is found, since its first text has been set by then.
int g_texts_seen = 0;
WNDPROC g_text_proc = nullptr;

HWND find_wait_box() {
    // Static because the callback below captures nothing and so can only reach a variable that is
    // not an ordinary local. It keeps its value between calls, hence the reset before each
    // enumeration.
    static HWND found;
    found = 0;
    EnumWindows(
        [](HWND hwnd, LPARAM) -> BOOL {
            char name[16] = {};
            GetClassName(hwnd, name, sizeof name);
            if (std::strcmp(name, "LvWait") == 0 && IsWindowVisible(hwnd)) {
                found = hwnd;
                // Zero ends the enumeration, so the first visible match wins.
                return 0;
            }
            return 1;
        },
        0);
    return found;
}

void click_stop(HWND box) {
    HWND stop = GetDlgItem(box, WAIT_STOP_ID);
    if (stop != 0)
        lv::user::click_window(stop);
}

// Stands in front of the wait box's text control. The former procedure runs first, so the new text
// is already in place when Stop is clicked. Clearing g_stop_at before the click makes the press
// happen once, even if the click leads to further text changes.
LRESULT counting_text_proc(HWND hwnd, WORD message, WPARAM wParam, LPARAM lParam) {
    LRESULT r = g_text_proc(hwnd, message, wParam, lParam);
    if (message == WM_SETTEXT && g_stop_at > 0 && ++g_texts_seen == g_stop_at) {
        g_stop_at = 0;
        click_stop(GetParent(hwnd));
    }
    return r;
}

WNDPROC g_owner_proc = nullptr;

// Stands in front of the owner window's procedure and turns the posted request into a Stop press,
// at once or after more texts. With no visible wait box the request is dropped.
LRESULT owner_proc(HWND hwnd, WORD message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_FIND_WAIT_BOX) {
        HWND box = find_wait_box();
        if (box != 0) {
            // The poll that runs this follows the box's first text line (or its first amount).
            g_texts_seen = 1;
            if (g_stop_at <= 1) {
                g_stop_at = 0;
                click_stop(box);
            } else {
                // For a press at poll 4 the count stands at 1 here, so the third WM_SETTEXT from
                // now on brings it to 4 and clicks Stop.
                g_text_proc = SetWindowProc(GetDlgItem(box, WAIT_TEXT_ID), counting_text_proc);
            }
        }
        return 0;
    }
    return g_owner_proc(hwnd, message, wParam, lParam);
}

}  // namespace

void FileOpsTest::SetUp() {
    windows = std::make_unique<WindowsHarness>(
        std::string("fileops_") + ::testing::UnitTest::GetInstance()->current_test_info()->name(), display);
    owner = windows->make_client_window("FILE", 40, 30, 500, 280);
    // The former procedure must be kept, as owner_proc hands it every message but its own.
    g_owner_proc = SetWindowProc(owner, owner_proc);
    register_wait_box_classes();
    SetFocus(owner);
    hard = std::make_unique<TinyDisk>(TinyDisk::fixed(2048, "HARD"));
    floppy = std::make_unique<TinyDisk>(TinyDisk::floppy(1440, "FLOPPY"));
    auto& pc = windows->library().pc();
    pc.add_fixed_disk('D', hard->device());
    pc.add_diskette_drive('A');
    pc.insert_diskette('A', floppy->device());
    pc.set_clock({1991, 5, 17, 10, 20, 30, 0});
    lv::user::reset_message_boxes();
    // The globals outlive a fixture object, so a press that an earlier test never used up is
    // cancelled here.
    g_stop_at = 0;
}

void FileOpsTest::TearDown() {
    // After a failed test the disks may be half changed, and a second complaint would only hide
    // the first.
    if (!HasFailure()) {
        EXPECT_TRUE(drive_clean('D'));
        EXPECT_TRUE(drive_clean('A'));
    }
    lv::user::reset_message_boxes();
    // The disks are declared after windows and would be destroyed before it. Resetting here ends
    // the simulated machine while the devices attached to it still exist.
    windows.reset();
}

void FileOpsTest::make_file(const std::string& path, const std::string& content, WORD attributes) {
    auto& pc = windows->library().pc();
    pc.set_clock({1991, 5, 17, 10, 20, 30, 0});
    // The search starts at 3 to pass over the root's backslash. D:\SRC\SUB\B.TXT is cut at 6 and
    // 10, making D:\SRC and then D:\SRC\SUB; a file in the root makes no folder.
    for (size_t cut = path.find('\\', 3); cut != std::string::npos; cut = path.find('\\', cut + 1))
        LVMAKEDIRECTORY(path.substr(0, cut).c_str());  // the folders on the way (errors: they exist)
    WORD h = LVCREATEFILE(attributes, path.c_str());
    ASSERT_NE(h, 0) << path;
    size_t at = 0;
    while (at < content.size()) {
        // The byte count is a WORD, so longer content goes out in pieces of at most 0x8000 bytes.
        // Empty content skips the loop and leaves a file of size 0.
        WORD n = static_cast<WORD>(std::min<size_t>(0x8000, content.size() - at));
        ASSERT_EQ(LVWRITE(h, content.data() + at, n), n);
        at += n;
    }
    _lclose(static_cast<HFILE>(h));
    // Moves the clock well away from the file's time, so a copy stamped with the current time
    // cannot pass for one that kept its source's.
    pc.set_clock({2001, 2, 3, 4, 5, 6, 0});
}

void FileOpsTest::make_folder(const std::string& path) { ASSERT_EQ(LVMAKEDIRECTORY(path.c_str()), 0) << path; }

std::string FileOpsTest::read_file(const std::string& path) {
    OFSTRUCT of{};
    HFILE h = OpenFile(path.c_str(), &of, OF_READ);
    if (h == HFILE_ERROR)
        return "<missing>";
    std::string out;
    char buffer[4096];
    for (;;) {
        WORD n = _lread(h, buffer, sizeof buffer);
        // 0 is the end of the file and 0xFFFF an error; either way the bytes read so far are
        // returned.
        if (n == 0 || n == 0xFFFF)
            break;
        out.append(buffer, n);
    }
    _lclose(h);
    return out;
}

bool FileOpsTest::exists(const std::string& path, WORD mask) {
    FINDRECORD r{};
    return LVFILESDIR(path.c_str(), FILES_FIRST, mask, &r) == 1;
}

FINDRECORD FileOpsTest::find(const std::string& path, WORD mask) {
    FINDRECORD r{};
    // A fatal assertion needs a void function, so a failed search is only recorded and the test
    // goes on with the record as it stands.
    EXPECT_EQ(LVFILESDIR(path.c_str(), FILES_FIRST, mask, &r), 1) << path;
    return r;
}

void FileOpsTest::set_info(const std::string& path, const std::string& text, bool folder) {
    // Zero filled, so a short text is padded to the full 128 bytes; a longer one is cut there.
    BYTE record[128] = {};
    std::memcpy(record, text.data(), std::min<size_t>(text.size(), sizeof record));
    INT16 r;
    if (folder) {
        r = LVUPDATEEXTENDEDINFO(INFO_MODE_FOLDER, path.c_str(), nullptr, record);
    } else {
        // Files are addressed by folder and name: D:\SRC\A.TXT becomes D:\SRC and A.TXT. A folder
        // passes its whole path and no name.
        size_t cut = path.rfind('\\');
        r = LVUPDATEEXTENDEDINFO(INFO_MODE_FILE, path.substr(0, cut).c_str(), path.substr(cut + 1).c_str(), record);
    }
    ASSERT_GE(r, 0) << path;
}

std::string FileOpsTest::info(const std::string& path, bool folder) {
    // One byte more than set_info's record, so a text that fills all 128 bytes still ends in a
    // zero.
    BYTE record[129] = {};
    WORD found;
    if (folder) {
        found = LVSEARCHNODE(INFO_MODE_FOLDER, path.c_str(), nullptr, record, 0);
    } else {
        size_t cut = path.rfind('\\');
        found = LVSEARCHNODE(INFO_MODE_FILE, path.substr(0, cut).c_str(), path.substr(cut + 1).c_str(), record, 0);
    }
    return found ? std::string(reinterpret_cast<char*>(record)) : "<none>";
}

std::vector<std::string> FileOpsTest::box_texts() const {
    std::vector<std::string> out;
    for (const auto& b : lv::user::message_box_log())
        out.push_back(b.text);
    return out;
}

std::filesystem::path FileOpsTest::save(char letter) {
    auto path = scratch_dir(std::string("images_") + letter) / (std::string(1, letter) + ".img");
    (letter == 'A' ? floppy : hard)->save(path);
    return path;
}

std::string FileOpsTest::mdir(char letter, const std::string& path) {
    std::string out;
    // The :: prefix is how mtools names the image given with -i, so path takes forward slashes.
    // Error output is joined in, and a failed listing shows up in the returned text.
    run_command("mdir -a -i " + save(letter).string() + " '::" + path + "' 2>&1", &out);
    return out;
}

::testing::AssertionResult FileOpsTest::drive_clean(char letter) {
    auto image = save(letter);
    std::string report;
    if (run_command("fsck.fat -n " + image.string() + " 2>&1", &report) != 0)
        return ::testing::AssertionFailure() << "fsck.fat on " << letter << ":\n" << report;
    HFILE h = LVOPENINFOFILE(static_cast<WORD>(letter), OF_READ);
    // A drive whose information file cannot be opened is judged by fsck.fat alone.
    if (h == HFILE_ERROR)
        return ::testing::AssertionSuccess();
    lv::infostore::DosBlockFile file(h);
    lv::infostore::CheckReport check = lv::infostore::check_store(file);
    std::vector<std::string> stale;
    // The entries are walked only when the checker found the store's structure sound.
    if (check.clean()) {
        auto folders = lv::infostore::folder_list(file);
        for (const auto& f : folders ? *folders : std::vector<lv::infostore::FolderHit>{}) {
            const std::string& folder = f.record.path;
            // A root is stored as two characters, such as D:, and has no directory entry to look
            // up.
            bool root = folder.size() == 2;
            if (f.record.own_record != 0 && !root && !exists(folder, ATTR_FOLDER))
                stale.push_back(folder);
            // No tree of file entries hangs from this folder.
            if (f.record.root == 0)
                continue;
            auto entries = lv::infostore::tree_entries(file, f.record.root);
            for (const auto& e : entries ? *entries : std::vector<lv::infostore::TreeEntry>{})
                if (!exists(folder + "\\" + e.name, ATTR_ALL & ~ATTR_FOLDER))
                    stale.push_back(folder + "\\" + e.name);
        }
    }
    lv::infostore::close_dos_handle(h);
    if (!check.clean())
        return ::testing::AssertionFailure() << "store of " << letter << ": " << check.findings[0].message;
    if (!stale.empty())
        return ::testing::AssertionFailure() << "store of " << letter << ": stale entry " << stale[0];
    return ::testing::AssertionSuccess();
}

void FileOpsTest::press_stop_at_poll(int nth) {
    g_stop_at = nth;
    // Posted, not sent: the message has to wait until the operation polls, since no box is open
    // yet. Call this directly before the operation.
    PostMessage(owner, WM_FIND_WAIT_BOX, 0, 0);
}

}  // namespace lv::test
