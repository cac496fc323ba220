// The module table: loading NE files from drives of the simulated PC, names and paths, use
// counts, exports through a native binding checked against the file's entry table, procedure
// instances and the end of the session.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "core/library_instance.h"
#include "disk/dos_primitives.h"
#include "disk/drives.h"
#include "disk/fat_sectors.h"
#include "disk/path_pieces.h"
#include "infostore/info_file.h"
#include "platform/dos/pc.h"
#include "platform/kernel/handle_table.h"
#include "platform/kernel/module.h"
#include "platform/kernel/ne_file.h"
#include "platform/kernel/resource.h"
#include "resources/library_exports.h"
#include "resources/library_module.h"
#include "tests/support/library_fixture.h"
#include "tests/support/test_paths.h"
#include "tests/support/tiny_disk.h"
#include "tools/rc/ne_writer.h"

namespace lv::kernel {
namespace {

extern "C" int TESTPLUSONE(int v) { return v + 1; }
extern "C" int TESTTWICE(int v) { return v * 2; }
extern "C" int TESTHIDDEN(int v) { return -v; }

const NativeExport TEST_EXPORTS[] = {
    {5, "TESTPLUSONE", reinterpret_cast<FARPROC>(&TESTPLUSONE)},
    {9, "TESTTWICE", reinterpret_cast<FARPROC>(&TESTTWICE)},
    // bound but absent from the file's entry table: never handed out
    {10, "TESTHIDDEN", reinterpret_cast<FARPROC>(&TESTHIDDEN)},
};

int entry_calls = 0;
int exit_calls = 0;
WORD entry_heap = 0;
bool entry_answer = true;
bool test_entry(HINSTANCE, WORD heap) {
    ++entry_calls;
    entry_heap = heap;
    return entry_answer;
}
void test_exit(HINSTANCE) { ++exit_calls; }

// A module with the two exports and `resources` RCDATA resources numbered from 1.
std::string module_bytes(const std::string& name, uint16_t resources = 1) {
    lv::rc::RcModule m;
    m.name = name;
    m.heap_size = 0x0800;
    m.exports = {{5, "TESTPLUSONE"}, {9, "TESTTWICE"}};
    for (uint16_t id = 1; id <= resources; ++id)
        m.resources.push_back({{lv::rc::RC_TYPE_RCDATA, {}}, {id, {}}, {'h', 'i'}, 0, "test"});
    std::vector<uint8_t> bytes;
    lv::rc::WriteError error;
    EXPECT_TRUE(lv::rc::write_ne(m, bytes, error)) << error.message;
    return std::string(bytes.begin(), bytes.end());
}

void write_module(const std::filesystem::path& file, const std::string& name) {
    std::ofstream(file, std::ios::binary) << module_bytes(name);
}

class Modules : public ::testing::Test {
protected:
    void SetUp() override {
        // Tests run in parallel: each gets its own folder.
        root = lv::test::scratch_dir(std::string("module_test.") +
                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(root / "LIB");
        std::filesystem::create_directories(root / "WINDOWS");
        write_module(root / "LIB" / "TESTMOD.EXE", "TESTMOD");
        write_module(root / "WINDOWS" / "INWIN.DRV", "INWIN");
        std::ofstream(root / "LIB" / "TEXT.EXE") << "not an executable at all, just some text";
        pc.add_network_drive('C', root);
        use = std::make_unique<lv::dos::ScopedPc>(pc);
        register_native_binding("TESTMOD", {TEST_EXPORTS, test_entry, test_exit});
        entry_calls = exit_calls = 0;
        entry_answer = true;
    }
    void TearDown() override {
        reset_modules();
        use.reset();
    }
    std::filesystem::path root;
    lv::dos::Pc pc;
    std::unique_ptr<lv::dos::ScopedPc> use;
};

TEST_F(Modules, LoadsFromADosPathOnceAndCountsUses) {
    HINSTANCE a = LoadLibrary("c:\\lib\\testmod.exe");
    ASSERT_GE(a, LOAD_FIRST_HANDLE);
    EXPECT_EQ(entry_calls, 1);
    EXPECT_EQ(entry_heap, 0x0800);
    EXPECT_EQ(GetModuleHandle("TESTMOD"), a);
    EXPECT_EQ(GetModuleHandle("C:\\OTHER\\testmod.exe"), a);
    char path[80];
    EXPECT_EQ(GetModuleFileName(a, path, sizeof path), 18);
    EXPECT_STREQ(path, "C:\\LIB\\TESTMOD.EXE");
    char small[8] = "xxxxxxx";
    EXPECT_EQ(GetModuleFileName(a, small, 5), 4);
    EXPECT_STREQ(small, "C:\\L");

    // A second load by another path spelling finds the same module.
    EXPECT_EQ(LoadLibrary("C:\\LIB\\TESTMOD"), a);
    EXPECT_EQ(entry_calls, 1);
    EXPECT_EQ(GetModuleUsage(a), 2);
    FreeLibrary(a);
    EXPECT_EQ(GetModuleHandle("TESTMOD"), a);
    EXPECT_EQ(exit_calls, 0);
    FreeLibrary(a);
    EXPECT_EQ(GetModuleHandle("TESTMOD"), 0);
    EXPECT_EQ(exit_calls, 1);
    EXPECT_EQ(GetModuleFileName(a, path, sizeof path), 0);
    FreeLibrary(a);  // no longer loaded: ignored
    EXPECT_EQ(exit_calls, 1);

    // A freed number does not come back at once.
    HINSTANCE b = LoadLibrary("C:\\LIB\\TESTMOD.EXE");
    EXPECT_GE(b, LOAD_FIRST_HANDLE);
    EXPECT_NE(b, a);
}

// Resource handles come from the platform's handle table and go back to it when their module
// leaves (or the module table is reset), so finding resources over a long session never runs
// out of numbers.
TEST_F(Modules, ResourceHandlesGoBackWhenTheirModuleLeaves) {
    const size_t before = handles_in_use();
    for (int i = 0; i < 3; ++i) {
        const HINSTANCE h = LoadLibrary("C:\\LIB\\TESTMOD.EXE");
        ASSERT_GE(h, LOAD_FIRST_HANDLE);
        const HRSRC r = FindResource(h, MAKEINTRESOURCE(1), RT_RCDATA);
        ASSERT_NE(r, 0);
        EXPECT_EQ(handle_kind(r), HandleKind::Resource);
        EXPECT_EQ(FindResource(h, "#1", RT_RCDATA), r);
        EXPECT_EQ(handles_in_use(), before + 2) << "the module and its resource";
        FreeLibrary(h);
        EXPECT_EQ(handles_in_use(), before);
        EXPECT_EQ(handle_kind(r), HandleKind::Free);
    }
    const HINSTANCE h = LoadLibrary("C:\\LIB\\TESTMOD.EXE");
    ASSERT_NE(FindResource(h, MAKEINTRESOURCE(1), RT_RCDATA), 0);
    reset_modules();
    EXPECT_EQ(handles_in_use(), before);
}

TEST_F(Modules, FindsBareNamesInTheCurrentFolderThenTheWindowsDirectory) {
    HINSTANCE w = LoadLibrary("INWIN.DRV");
    ASSERT_GE(w, LOAD_FIRST_HANDLE);
    char path[80];
    GetModuleFileName(w, path, sizeof path);
    EXPECT_STREQ(path, "C:\\WINDOWS\\INWIN.DRV");
    EXPECT_EQ(GetProcAddress(w, "TESTPLUSONE"), nullptr) << "no binding for INWIN";
}

TEST_F(Modules, ReportsLoadFailuresAsWindowsDoes) {
    struct Case {
        const char* path;
        HINSTANCE expect;
    };
    const Case cases[] = {{"C:\\LIB\\MISSING.EXE", LOAD_FILE_NOT_FOUND},
                          {"C:\\NOFOLDER\\X.EXE", LOAD_PATH_NOT_FOUND},
                          {"C:\\LIB\\TEXT.EXE", LOAD_BAD_FORMAT},
                          {"Q:\\LIB\\TESTMOD.EXE", LOAD_PATH_NOT_FOUND},
                          {"", LOAD_FILE_NOT_FOUND}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(LoadLibrary(c.path), c.expect);
    }
    EXPECT_EQ(LoadLibrary(nullptr), LOAD_FILE_NOT_FOUND);
    entry_answer = false;
    EXPECT_EQ(LoadLibrary("C:\\LIB\\TESTMOD.EXE"), LOAD_INIT_FAILED);
    EXPECT_EQ(GetModuleHandle("TESTMOD"), 0) << "a refused module stays out of the table";
    EXPECT_TRUE(loaded_modules().empty());
}

TEST_F(Modules, HandsOutExportsTheFileListsByNameAndOrdinal) {
    HINSTANCE m = LoadLibrary("C:\\LIB\\TESTMOD.EXE");
    ASSERT_GE(m, LOAD_FIRST_HANDLE);
    FARPROC by_name = GetProcAddress(m, "testplusone");
    FARPROC by_ordinal = GetProcAddress(m, MAKEINTORDINAL(5));
    ASSERT_NE(by_name, nullptr);
    EXPECT_EQ(by_name, by_ordinal);
    EXPECT_EQ(reinterpret_cast<int (*)(int)>(by_name)(41), 42);
    EXPECT_EQ(reinterpret_cast<int (*)(int)>(GetProcAddress(m, "TESTTWICE"))(21), 42);
    EXPECT_EQ(GetProcAddress(m, "TESTHIDDEN"), nullptr);
    EXPECT_EQ(GetProcAddress(m, MAKEINTORDINAL(10)), nullptr);
    EXPECT_EQ(GetProcAddress(m, MAKEINTORDINAL(6)), nullptr);
    EXPECT_EQ(GetProcAddress(m, "TESTMOD"), nullptr) << "the module name is no export";
    EXPECT_EQ(GetProcAddress(0x7777, "TESTTWICE"), nullptr);
}

TEST_F(Modules, KeepsTrackOfProcInstances) {
    FARPROC p = reinterpret_cast<FARPROC>(&TESTPLUSONE);
    FARPROC q = reinterpret_cast<FARPROC>(&TESTTWICE);
    EXPECT_EQ(MakeProcInstance(p, 0x1000), p);
    MakeProcInstance(p, 0x1000);
    MakeProcInstance(q, 0x1000);
    EXPECT_EQ(MakeProcInstance(nullptr, 0x1000), nullptr);
    EXPECT_EQ(proc_instance_stats().live, 3u);
    EXPECT_EQ(live_proc_instances(p), 2u);
    FreeProcInstance(p);
    FreeProcInstance(q);
    FreeProcInstance(q);  // once too often
    EXPECT_EQ(live_proc_instances(p), 1u) << "the leaked instance stays visible";
    EXPECT_EQ(proc_instance_stats().live, 1u);
    EXPECT_EQ(proc_instance_stats().stray_frees, 1u);
}

int session_code = -1;
TEST_F(Modules, FatalExitEndsTheSessionAsAnEvent) {
    EXPECT_FALSE(session_end().ended);
    set_session_end_handler([](INT16 code) { session_code = code; });
    FatalExit(0);
    EXPECT_TRUE(session_end().ended);
    EXPECT_EQ(session_end().code, 0);
    EXPECT_EQ(session_code, 0);
    reset_modules();
    EXPECT_FALSE(session_end().ended);
}

class LibraryModule : public lv::test::LibraryTest {};

TEST_F(LibraryModule, IsTheLibraryInstanceLoadedFromDriveC) {
    ASSERT_GE(instance(), LOAD_FIRST_HANDLE);
    EXPECT_EQ(lv_library_instance(), instance());
    const ModuleInfo* info = find_module(instance());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->name, "LORVANE");
    EXPECT_EQ(info->dos_path, "C:\\LORVANE\\LORVANE.EXE");
    EXPECT_EQ(info->heap_size, 12288);
    reset_modules();
    EXPECT_EQ(lv_library_instance(), 0);
}

// The library records its instance when it is loaded and forgets it when it leaves the table:
// a second load shares the record, the last FreeLibrary ends it, a new load records anew.
TEST_F(LibraryModule, RecordsItsInstanceFromLoadUntilItLeaves) {
    const HINSTANCE first = instance();
    ASSERT_EQ(lv_library_instance(), first);
    ASSERT_EQ(LoadLibrary(lv::resources::LIBRARY_DOS_PATH), first);
    FreeLibrary(first);
    EXPECT_EQ(lv_library_instance(), first) << "still loaded once";
    FreeLibrary(first);
    ASSERT_EQ(find_module(first), nullptr);
    EXPECT_EQ(lv_library_instance(), 0);

    const HINSTANCE again = LoadLibrary(lv::resources::LIBRARY_DOS_PATH);
    ASSERT_GE(again, LOAD_FIRST_HANDLE);
    EXPECT_NE(again, first);
    EXPECT_EQ(lv_library_instance(), again);
}

// A long session: 70,000 loads and frees of a small module from a small disk, more than there
// are 16-bit numbers, with the library loaded all the while. Every load gives a handle that no
// caller reads as an error, never 0xFFFF and never the library's, and a freed number comes
// back only after the other free ones. Afterwards loading, exports and the library's instance
// work as before.
TEST_F(LibraryModule, LoadsAndFreesAModuleMoreTimesThanThereAreHandles) {
    auto disk = lv::test::TinyDisk::floppy(360).with_file("TESTMOD.EXE", module_bytes("TESTMOD"));
    library().pc().add_fixed_disk('D', disk.device());
    register_native_binding("TESTMOD", {TEST_EXPORTS, test_entry, test_exit});
    entry_calls = exit_calls = 0;
    entry_answer = true;
    const HINSTANCE lib = instance();
    ASSERT_GE(lib, LOAD_FIRST_HANDLE);
    constexpr int LOADS = 70000;
    HINSTANCE first = 0;
    int first_again = 0;
    for (int i = 1; i <= LOADS; ++i) {
        const HINSTANCE h = LoadLibrary("D:\\TESTMOD.EXE");
        ASSERT_TRUE(h >= LOAD_FIRST_HANDLE && h != 0xFFFF && h != lib) << "load " << i << " gave " << h;
        if (first == 0)
            first = h;
        else if (h == first && first_again == 0)
            first_again = i;
        FreeLibrary(h);
    }
    EXPECT_GT(first_again, 65000) << "a freed number came back early";
    EXPECT_EQ(entry_calls, LOADS);
    EXPECT_EQ(exit_calls, LOADS);

    const HINSTANCE m = LoadLibrary("D:\\TESTMOD.EXE");
    ASSERT_GE(m, LOAD_FIRST_HANDLE);
    EXPECT_EQ(reinterpret_cast<int (*)(int)>(GetProcAddress(m, "TESTTWICE"))(21), 42);
    FreeLibrary(m);
    EXPECT_EQ(lv_library_instance(), lib);
    EXPECT_EQ(GetProcAddress(lib, "LVDRIVECOUNT"), reinterpret_cast<FARPROC>(&LVDRIVECOUNT));
    char text[16];
    EXPECT_EQ(LoadString(lib, 28001, text, sizeof text), 7);
}

// A module-table reset runs no exit routine, so the library's record outlives its module; a
// new module given the library's old number must not be taken for the library.
TEST_F(LibraryModule, IsNotTakenForAModuleThatGetsItsNumberAfterAReset) {
    auto disk = lv::test::TinyDisk::floppy(360).with_file("TESTMOD.EXE", module_bytes("TESTMOD"));
    library().pc().add_fixed_disk('D', disk.device());
    register_native_binding("TESTMOD", {TEST_EXPORTS, nullptr, nullptr});
    const HINSTANCE lib = instance();
    ASSERT_GE(lib, LOAD_FIRST_HANDLE);
    reset_modules();
    HINSTANCE h = LoadLibrary("D:\\TESTMOD.EXE");
    for (int i = 0; i < 0x10000 && h >= LOAD_FIRST_HANDLE && h != lib; ++i) {
        FreeLibrary(h);
        h = LoadLibrary("D:\\TESTMOD.EXE");
    }
    ASSERT_EQ(h, lib) << "the library's number never came back";
    EXPECT_EQ(lv_library_instance(), 0);
    FreeLibrary(h);

    const HINSTANCE again = LoadLibrary(lv::resources::LIBRARY_DOS_PATH);
    ASSERT_GE(again, LOAD_FIRST_HANDLE);
    EXPECT_EQ(lv_library_instance(), again);
    EXPECT_EQ(GetProcAddress(again, "LVDRIVECOUNT"), reinterpret_cast<FARPROC>(&LVDRIVECOUNT));
}

TEST_F(LibraryModule, ExportsEveryListedFunctionByNameAndOrdinal) {
    // The file's entry and name tables and the native table come from the same export list;
    // every export must be reachable both ways and land on the same function.
    for (const auto& e : lv::resources::library_exports()) {
        SCOPED_TRACE(e.name);
        ASSERT_NE(e.address, nullptr);
        EXPECT_EQ(GetProcAddress(instance(), e.name), e.address);
        EXPECT_EQ(GetProcAddress(instance(), MAKEINTORDINAL(e.ordinal)), e.address);
    }
}

TEST_F(LibraryModule, DiskServicesAndTheStoreAreExportsOfTheFile) {
    // What the clients call besides the dialogs: the DOS and BIOS primitives, the FAT and
    // sector routines, the drive and path routines and the store. Each is in the file's names
    // and entry table, and its ordinal and its name lead to the library's own function.
#define LV_EXPORT(name) \
    { #name, reinterpret_cast < FARPROC>(&name) }
    const std::pair<const char*, FARPROC> wanted[] = {
        LV_EXPORT(LVDRIVECOUNT),
        LV_EXPORT(LVFILESDIR),
        LV_EXPORT(LVCURRENTDRIVE),
        LV_EXPORT(LVGETCURRENTDIR),
        LV_EXPORT(LVABSDISKREADWRITE),
        LV_EXPORT(LVEQUIPMENTLIST),
        LV_EXPORT(LVGETSYSTEMDATE),
        LV_EXPORT(LVCHANGEDIRECTORY),
        LV_EXPORT(LVSELECTCURRENTDRIVE),
        LV_EXPORT(LVGETPSPADDRESS),
        LV_EXPORT(LVSETFILEDATETIME),
        LV_EXPORT(LVREAD),
        LV_EXPORT(LVWRITE),
        LV_EXPORT(LVCREATEFILE),
        LV_EXPORT(LVDISKSPACE),
        LV_EXPORT(LVSAVEDTA),
        LV_EXPORT(LVRESTOREDTA),
        LV_EXPORT(LVDISKRESET),
        LV_EXPORT(LVMAKEDIRECTORY),
        LV_EXPORT(LVREMOVEDIRECTORY),
        LV_EXPORT(LVGETDOSDISKBLOCK),
        LV_EXPORT(LVINITIALDIRCLUST),
        LV_EXPORT(LVFINDDIRCLUSTER),
        LV_EXPORT(LVGETNEXTCLUSTER),
        LV_EXPORT(LVDISCARDFAT),
        LV_EXPORT(LVCANREADABSSECTORS),
        LV_EXPORT(LVGETCURRENTDIRECTORY),
        LV_EXPORT(LVGETFILEFROMPATH),
        LV_EXPORT(LVGETPATHFROMFILE),
        LV_EXPORT(LVINSERTCURRENTPATH),
        LV_EXPORT(LVGETDISKTYPE),
        LV_EXPORT(LVISNETWORKDRIVE),
        LV_EXPORT(LVGETIDANDTEXTFORDRIVE),
        LV_EXPORT(LVOPENINFOFILE),
        LV_EXPORT(LVINFOWRITEREAD),
        LV_EXPORT(LVSEARCHNODE),
        LV_EXPORT(LVUPDATEEXTENDEDINFO),
        LV_EXPORT(LVSAVEANDINDEXRECORD),
        LV_EXPORT(LVDELETEINFOENTRY),
        LV_EXPORT(LVMOVEINFOENTRY),
        LV_EXPORT(LVRENAMEINFOENTRY),
    };
#undef LV_EXPORT
    std::ifstream in(lv::test::build_dir() / "LORVANE.EXE", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto ne = lv::ne::parse_ne(bytes);
    ASSERT_TRUE(ne);
    for (const auto& [name, address] : wanted) {
        SCOPED_TRACE(name);
        uint16_t ordinal = ne->ordinal_of(name);
        ASSERT_NE(ordinal, 0) << "not in the name tables";
        EXPECT_TRUE(
            std::any_of(ne->entries.begin(), ne->entries.end(), [&](const auto& e) { return e.ordinal == ordinal; }))
            << "ordinal " << ordinal << " is not in the entry table";
        EXPECT_EQ(GetProcAddress(instance(), name), address);
        EXPECT_EQ(GetProcAddress(instance(), MAKEINTORDINAL(ordinal)), address);
    }
}

}  // namespace
}  // namespace lv::kernel
