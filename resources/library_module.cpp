#include "resources/library_module.h"

#include "controls/icons.h"
#include "controls/picture_controls.h"
#include "controls/stop_box.h"
#include "core/config/resource_config.h"
#include "core/library_instance.h"
#include "core/message_index.h"
#include "core/startup/registration.h"
#include "core/texts.h"
#include "disk/dos_primitives.h"
#include "disk/drives.h"
#include "fileops/move_copy.h"
#include "keyboard/app_records.h"
#include "keyboard/file_hooks.h"
#include "keyboard/help.h"
#include "keyboard/key_lists.h"
#include "keyboard/key_table.h"
#include "keyboard/matching.h"
#include "keyboard/menus.h"
#include "keyboard/remap.h"
#include "keyboard/translate.h"
#include "platform/kernel/kernel_session.h"
#include "platform/kernel/local_heap.h"
#include "platform/kernel/module.h"
#include "platform/user/session.h"
#include "print/logo.h"
#include "print/print_job.h"
#include "print/printers.h"
#include "resources/library_exports.h"

namespace lv::resources {
namespace {

// The library's entry routine, run once when Windows loads it: it records the library's
// instance, and the local heap of its data segment gets the size the module header gives
// (12,288 bytes). No heap size, or a heap that cannot be set up, refuses the load.
bool library_entry(HINSTANCE instance, WORD heap_size) {
    if (heap_size == 0 || LocalInit(heap_size) == 0)
        return false;
    lv::core::record_library_instance(instance);
    return true;
}

// Run when the library leaves the module table: its instance is gone.
void library_exit(HINSTANCE instance) {
    if (lv_library_instance() == instance)
        lv::core::record_library_instance(0);
}

}  // namespace

void register_library_binding() {
    lv::kernel::register_native_binding(LIBRARY_MODULE_NAME, {library_exports(), library_entry, library_exit});
}

HINSTANCE load_library_module(const char* dos_path) {
    register_library_binding();
    return LoadLibrary(dos_path);
}

void reset_library() {
    lv::core::record_library_instance(0);
    lv::core::forget_registrations();
    lv::core::clear_lorvane_messages();
    lv::core::forget_option_bytes();
    lv::core::forget_text_slots();
    lv::disk::forget_drive_types();
    lv::disk::clear_critical_error_word();
    lv::print::forget_print_settings();
    lv::print::forget_print_jobs();
    lv::print::forget_logo_box();
    reset_kind_table();
    lv::controls::forget_picture_classes();
    lv::controls::forget_stop_box();
    lv::fileops::restore_file_operations();
    lv::keyboard::forget_key_table();
    lv::keyboard::clear_key_sequence();
    lv::keyboard::forget_app_records();
    lv::keyboard::forget_application_list();
    lv::keyboard::forget_keyboard_hook();
    lv::keyboard::set_program_starter({});
    lv::keyboard::set_client_source(nullptr);
    lv::keyboard::set_dialog_application(0);
    lv::keyboard::set_key_buffer(0);
    lv::keyboard::forget_help_parameter();
    lv::keyboard::forget_file_hooks();
}

void reset_whole_session(lv::user::Display display) {
    lv::user::reset_session(display);
    reset_library();
    lv::kernel::reset_kernel();
}

}  // namespace lv::resources
