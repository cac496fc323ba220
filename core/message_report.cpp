// The message box of the library's error-reporting convention (REPORTMESSAGE ends here).
#include "core/error_report.h"

namespace lv::core {

int show_message_text(HWND owner, const char* text, MessageCaption caption, WORD style) {
    WORD caption_id = caption == MessageCaption::SystemError ? STR_CAPTION_SYSTEM_ERROR : STR_CAPTION_LORVANE;
    return MessageBox(owner, text, FETCHTEXT(1, caption_id), style);
}

}  // namespace lv::core
