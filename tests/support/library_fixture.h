#pragma once
// A simulated PC whose drive C: (a host folder under the test's scratch folder) holds the
// freshly built library as C:\LORVANE\LORVANE.EXE, with the library module loaded from there.
// C:\WINDOWS exists (empty) for WIN.INI and other Windows files.
//
//     lv::test::LibraryPc lib("my_test");
//     char text[64];
//     LoadString(lv_library_instance(), 28001, text, sizeof text);   // "Lorvane"
//
// Or derive a test from lv::test::LibraryTest, which makes one per test (named after it).
// The module table is emptied when the fixture goes away.
//
// With LibraryDrive::FatImage, C: is instead a 4 MB FAT16 fixed disk (TinyDisk) holding the
// same files, so the library's file work runs through the FAT driver; disk() gives the image
// (save it for fsck.fat and mtools).
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/library_instance.h"
#include "platform/dos/pc.h"
#include "platform/win_types.h"
#include "tests/support/tiny_disk.h"

namespace lv::test {

enum class LibraryDrive { HostFolder, FatImage };

class LibraryPc {
public:
    // Builds the PC (a host folder drive in scratch_dir(name), or a FAT image); fails the
    // current test (ADD_FAILURE) when the library file is missing from the build folder or
    // does not load.
    explicit LibraryPc(const std::string& name, LibraryDrive drive = LibraryDrive::HostFolder);
    ~LibraryPc();
    LibraryPc(const LibraryPc&) = delete;
    LibraryPc& operator=(const LibraryPc&) = delete;

    lv::dos::Pc& pc() { return m_pc; }
    HINSTANCE instance() const { return m_instance; }
    // The host folder behind C: (host-folder drive only).
    const std::filesystem::path& c_root() const { return m_root; }
    // The host file behind C:\LORVANE\LORVANE.EXE (host-folder drive only).
    std::filesystem::path library_file() const { return m_root / "LORVANE" / "LORVANE.EXE"; }
    // The disk behind C: (FAT image only; null otherwise).
    TinyDisk* disk() { return m_disk.get(); }

private:
    std::filesystem::path m_root;
    std::unique_ptr<TinyDisk> m_disk;
    lv::dos::Pc m_pc;
    std::unique_ptr<lv::dos::ScopedPc> m_use;
    HINSTANCE m_instance = 0;
};

class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override { m_library.reset(); }
    LibraryPc& library() { return *m_library; }
    HINSTANCE instance() const { return m_library->instance(); }

private:
    std::unique_ptr<LibraryPc> m_library;
};

}  // namespace lv::test
