// Fuzz target: any bytes as a program file that the loader accepts, and then every resource in
// it handed to what reads it: dialog templates made into dialogs, string tables read string by
// string, icons, bitmaps, and the raw bytes of the others. Nothing may crash, hang or read
// outside the file, whatever the resource table and the resources say.
#include "platform/dos/pc.h"
#include "platform/kernel/module.h"
#include "platform/kernel/ne_file.h"
#include "platform/kernel/resource.h"
#include "platform/user/dialog.h"
#include "platform/user/paint.h"
#include "platform/user/session.h"
#include "platform/user/window.h"

#include <unistd.h>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

constexpr WORD STRINGS_PER_BLOCK = 16;
constexpr WORD RT_GROUP_ICON_ID = 14;
constexpr size_t MAX_RESOURCES = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fs::path dir = fs::temp_directory_path() / ("lv_ne_resources_fuzz_" + std::to_string(getpid()));
    auto ne = lv::ne::parse_ne(std::span<const uint8_t>(data, size));
    if (!ne)
        return 0;
    fs::create_directories(dir);
    std::ofstream(dir / "F.EXE", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    lv::dos::Pc pc;
    pc.add_network_drive('C', dir);
    lv::dos::ScopedPc use(pc);
    lv::user::reset_session();
    HINSTANCE instance = LoadLibrary("C:\\F.EXE");
    if (instance < 32) {
        lv::kernel::reset_modules();
        return 0;
    }
    size_t seen = 0;
    for (const auto& r : ne->resources) {
        if (++seen > MAX_RESOURCES || !r.type.is_integer())
            break;
        const char* name = r.name.is_integer() ? MAKEINTRESOURCE(r.name.id) : r.name.name.c_str();
        switch (r.type.id) {
        case RT_DIALOG_ID:
            if (HWND dialog = CreateDialog(instance, name, 0, nullptr))
                DestroyWindow(dialog);
            break;
        case RT_STRING_ID:
            if (r.name.is_integer())
                for (WORD i = 0; i < STRINGS_PER_BLOCK; ++i) {
                    char text[256];
                    LoadString(instance, static_cast<WORD>((r.name.id - 1) * STRINGS_PER_BLOCK + i), text, sizeof text);
                }
            break;
        case RT_ICON_ID:
        case RT_GROUP_ICON_ID: (void)LoadIcon(instance, name); break;
        case RT_BITMAP_ID: (void)LoadBitmap(instance, name); break;
        default: {
            HRSRC found = FindResource(instance, name, MAKEINTRESOURCE(r.type.id));
            if (!found)
                break;
            if (HGLOBAL memory = LoadResource(instance, found)) {
                volatile char sum = 0;
                const char* bytes = LockResource(memory);
                for (DWORD i = 0; bytes && i < SizeofResource(instance, found); ++i)
                    sum = static_cast<char>(sum + bytes[i]);
                UnlockResource(memory);
                FreeResource(memory);
            }
        }
        }
    }
    FreeLibrary(instance);
    lv::kernel::reset_modules();
    return 0;
}
