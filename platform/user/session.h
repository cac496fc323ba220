#pragma once
// The simulated Windows session as a whole: tests start each case from a fresh one.
#include <filesystem>

#include "platform/result.h"
#include "platform/user/system_metrics.h"

namespace lv::user {

// Ends every task, destroys every window, class, hook, registered message, menu, DC and GDI
// object, clears the input queue, the script and the message-box log, and repaints the
// screen of `display` with the desktop colour.
void reset_session(Display display = Display::Ega);

// Writes what the screen shows now as a PNG (after pending layout changes are drawn).
Result<void> save_screenshot(const std::filesystem::path& path);

}  // namespace lv::user
