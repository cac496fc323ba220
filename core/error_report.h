#pragma once
// Memory that shows the out-of-memory box when it runs out, and the library's way of showing a
// message: the text is string `id` loaded whole into a 128-byte buffer (a text slot's 64 bytes
// would cut the long ones), formatted into a second 128-byte buffer when it holds a placeholder, and shown under the caption string 28001 "Lorvane" (28003
// "System Error" for failures of the disk or the system) with the style the caller gives.
#include "core/formatter.h"
#include "core/resource_ids.h"
#include "core/texts.h"
#include "platform/user/message_box.h"
#include "platform/win_types.h"

inline constexpr WORD MESSAGE_BUFFER_SIZE = 128;

inline constexpr const char* OUT_OF_MEMORY_TEXT = "Canceled. Not enough memory";
inline constexpr WORD OUT_OF_MEMORY_STYLE = MB_ICONHAND | MB_SYSTEMMODAL;  // 0x1010

extern "C" {
// Shows the fixed system-modal box "Canceled. Not enough memory" with the hand icon and no
// caption, owned by `owner` (0: none).
void LVOUTOFMEMORYMESSAGE(HWND owner);
}

// LocalAlloc(flags, size) in the library's local heap; when that fails, shows the
// out-of-memory box (no owner) and returns 0. Callers then give up with their failure result.
HLOCAL LOCALALLOCCHECKED(WORD flags, WORD size);

enum class MessageCaption { Lorvane, SystemError };

namespace lv::core {

// Shows the message box of the convention with an already formatted text; returns the answer.
int show_message_text(HWND owner, const char* text, MessageCaption caption, WORD style);

}  // namespace lv::core

// Shows string `id` as a message box owned by `owner` (0 for none) under `caption` with
// `style` (MB_ICONHAND for errors, MB_OK for notices, MB_ICONQUESTION | MB_YESNO and its
// variants for questions) and returns the button chosen (IDOK, IDYES, ...). A text with a '%'
// is formatted with `args` (file and folder names as "%s") into a 128-byte buffer, cut to fit
// it; a text without one is shown as it is. A missing string shows an empty box.
template <typename... Args>
int REPORTMESSAGE(HWND owner, WORD id, MessageCaption caption, WORD style, const Args&... args) {
    char format[MESSAGE_BUFFER_SIZE];
    const char* text = FETCHMESSAGE(id, format, sizeof format);
    if (text == nullptr)
        text = "";
    char message[MESSAGE_BUFFER_SIZE];
    for (const char* p = text; *p != 0; ++p) {
        if (*p == '%') {
            COMPOSETEXT(message, sizeof message, text, args...);
            text = message;
            break;
        }
    }
    return lv::core::show_message_text(owner, text, caption, style);
}
