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
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/dos/pc.h"
#include "platform/win_types.h"

namespace lv::test {

class LibraryPc {
public:
    // Builds the PC in scratch_dir(name); fails the current test (ADD_FAILURE) when the
    // library file is missing from the build folder or does not load.
    explicit LibraryPc(const std::string& name);
    ~LibraryPc();
    LibraryPc(const LibraryPc&) = delete;
    LibraryPc& operator=(const LibraryPc&) = delete;

    lv::dos::Pc& pc() { return m_pc; }
    HINSTANCE instance() const { return m_instance; }
    // The host folder behind C:.
    const std::filesystem::path& c_root() const { return m_root; }
    // The host file behind C:\LORVANE\LORVANE.EXE.
    std::filesystem::path library_file() const { return m_root / "LORVANE" / "LORVANE.EXE"; }

private:
    std::filesystem::path m_root;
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
