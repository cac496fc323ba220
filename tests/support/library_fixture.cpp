/*
 * Mounts drive C: in one of two forms, makes that PC the current one, then loads the library
 * through its DOS path. The load needs both earlier steps, and teardown goes the other way round.
 */
#include "tests/support/library_fixture.h"

#include "platform/kernel/module.h"
#include "resources/library_module.h"
#include "tests/support/test_paths.h"

namespace lv::test {

LibraryPc::LibraryPc(const std::string& name, LibraryDrive drive) : m_root(scratch_dir(name)) {
    auto built = build_dir() / "LORVANE.EXE";
    if (drive == LibraryDrive::FatImage) {
        auto bytes = read_host_file(built);
        if (bytes.empty())
            ADD_FAILURE() << "cannot read " << built;
        // m_disk is declared before m_pc, so the disk outlives the PC that uses its device.
        m_disk = std::make_unique<TinyDisk>(
            TinyDisk::fixed(4096)
                .with_file("LORVANE\\LORVANE.EXE", std::string(bytes.begin(), bytes.end()))
                .with_folder("WINDOWS"));
        m_pc.add_fixed_disk('C', m_disk->device());
    } else {
        std::filesystem::create_directories(m_root / "LORVANE");
        std::filesystem::create_directories(m_root / "WINDOWS");
        std::error_code ec;
        std::filesystem::copy_file(built, library_file(), std::filesystem::copy_options::overwrite_existing, ec);
        if (ec)
            ADD_FAILURE() << "cannot copy " << built << ": " << ec.message();
        m_pc.add_network_drive('C', m_root);
    }
    m_use = std::make_unique<lv::dos::ScopedPc>(m_pc);
    m_instance = lv::resources::load_library_module(lv::resources::LIBRARY_DOS_PATH);
    // Values below the first handle are error codes; zeroing the field keeps instance() from
    // handing one out as a module.
    if (m_instance < lv::kernel::LOAD_FIRST_HANDLE) {
        ADD_FAILURE() << "the library did not load from " << lv::resources::LIBRARY_DOS_PATH << ": error "
                      << m_instance;
        m_instance = 0;
    }
}

LibraryPc::~LibraryPc() {
    // The modules go while this PC is still the current one.
    lv::kernel::reset_modules();
    m_use.reset();
}

void LibraryTest::SetUp() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    // Parameterized tests have slashes in their names: Sizes/Fat.Reads/0 becomes
    // Sizes_Fat.Reads_0, a single folder name.
    for (auto& c : name)
        if (c == '/')
            c = '_';
    m_library = std::make_unique<LibraryPc>(name);
}

}  // namespace lv::test
