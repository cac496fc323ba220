#pragma once
// The file operations on the simulated Windows with the library loaded: D: a FAT16 fixed disk
// and A: a FAT12 diskette, files made through DOS with a clock standing at a known moment,
// message boxes answered by script, the wait box's classes registered as the first client
// registration registers them. After each test both images are judged by fsck.fat -n and their
// stores by the store's checker, and every entry of a store must name a file or folder that
// exists.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "disk/dos_primitives.h"
#include "platform/user/message_box.h"
#include "platform/win_types.h"
#include "tests/support/tiny_disk.h"
#include "tests/support/windows_harness.h"

namespace lv::test {

class FileOpsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes a file (and the folders on its way) through DOS (the clock then stands at 1991-05-17 10:20:30), with `attributes`.
    void make_file(const std::string& path, const std::string& content, WORD attributes = 0);
    void make_folder(const std::string& path);
    // The file's bytes through DOS; "<missing>" when it cannot be opened.
    std::string read_file(const std::string& path);
    bool exists(const std::string& path, WORD mask = ATTR_ALL);
    FINDRECORD find(const std::string& path, WORD mask = ATTR_ALL);
    // Extended information: set a text, read it back ("<none>" without an entry).
    void set_info(const std::string& path, const std::string& text, bool folder = false);
    std::string info(const std::string& path, bool folder = false);
    // The boxes shown so far, their texts only.
    std::vector<std::string> box_texts() const;
    // The images as host files now (for mtools).
    std::filesystem::path save(char letter);
    // What mdir says of a path (a file: its listing line) on drive `letter`.
    std::string mdir(char letter, const std::string& path);
    // fsck.fat -n is clean, the store's checker finds nothing, and every entry of the store names
    // something that exists.
    ::testing::AssertionResult drive_clean(char letter);
    // Clicks Stop in whichever wait box is open at its `nth` poll after this call (1 = the first).
    void press_stop_at_poll(int nth);

    // The screen of the simulated Windows; a test that opens many boxes may choose the smaller.
    lv::user::Display display = lv::user::Display::Ega;
    HWND owner = 0;
    std::unique_ptr<WindowsHarness> windows;
    std::unique_ptr<TinyDisk> hard;    // D:
    std::unique_ptr<TinyDisk> floppy;  // A:
};

}  // namespace lv::test
