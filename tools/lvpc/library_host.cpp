#include "tools/lvpc/library_host.h"

#include <unistd.h>

#include <cstdio>

#include "platform/kernel/module.h"
#include "resources/library_module.h"

namespace lv::lvpc {

std::filesystem::path own_folder() {
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path() : self.parent_path();
}

LibraryHostDrive::LibraryHostDrive(const std::filesystem::path& library, const std::string& command)
    : m_folder(std::filesystem::temp_directory_path() / ("lvpc-" + command + "-" + std::to_string(getpid()))) {
    std::error_code ec;
    std::filesystem::remove_all(m_folder, ec);
    std::filesystem::create_directories(m_folder / "LORVANE", ec);
    std::filesystem::create_directories(m_folder / "WINDOWS", ec);
    std::filesystem::copy_file(library, m_folder / "LORVANE" / "LORVANE.EXE", ec);
}

LibraryHostDrive::~LibraryHostDrive() {
    std::error_code ec;
    std::filesystem::remove_all(m_folder, ec);
}

HINSTANCE load_library_for(const char* command, const std::filesystem::path& library) {
    HINSTANCE instance = lv::resources::load_library_module(lv::resources::LIBRARY_DOS_PATH);
    if (instance >= lv::kernel::LOAD_FIRST_HANDLE)
        return instance;
    std::fprintf(stderr, "lvpc %s: %s does not load as the library (error %u)\n", command, library.string().c_str(),
                 static_cast<unsigned>(instance));
    return 0;
}

}  // namespace lv::lvpc
