/*
 * Turns a message-box call into a record, has run_message_box show it and supply the answer, and
 * logs the answered record. The choice of answer is a separate step that reads the same
 * process-wide state: queued answers come first, then the responder, then the interactive flag.
 * The button table drives the default answer, the check on supplied answers and the refusal of
 * unknown styles. Disk prompts from the kernel go through the same path.
 */
#include "platform/user/message_box.h"

#include <algorithm>
#include <deque>
#include <stdexcept>

#include "platform/kernel/open_file.h"
#include "platform/user/message_box_window.h"

namespace lv::user {
namespace {

struct MessageBoxState {
    std::vector<MessageBoxRecord> log;
    std::deque<int> scripted;
    MessageBoxResponder responder;
    bool interactive = false;
};

// Built on the first call, so it can be used even during static initialisation, whichever file's
// initialisers run first.
MessageBoxState& state() {
    static MessageBoxState s;
    return s;
}

// OpenFile's OF_PROMPT box: system-modal, with the exclamation icon.
bool ask_for_disk(const char* text, const char* caption, bool cancel) {
    // Without Cancel the only button is OK, so false then means the box answered 0.
    WORD buttons = cancel ? MB_OKCANCEL : MB_OK;
    return MessageBox(0, text, caption, buttons | MB_ICONEXCLAMATION | MB_SYSTEMMODAL) == IDOK;
}

// KERNEL asks through this box from the start, and again after every reset.
const bool disk_prompt_installed = (lv::kernel::set_disk_prompt(ask_for_disk), true);

}  // namespace

std::vector<int> message_box_buttons(WORD style) {
    switch (style & MB_TYPEMASK) {
    case MB_OK: return {IDOK};
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {};
    }
}

int message_box_default_answer(WORD style) {
    auto buttons = message_box_buttons(style);
    if (buttons.empty())
        return 0;
    // MB_DEFBUTTON2 (0x0100) gives index 1: IDCANCEL for MB_OKCANCEL, but IDOK for MB_OK, whose
    // single button makes index 1 fall back to 0.
    size_t index = (style & MB_DEFMASK) >> 8;
    return buttons[index < buttons.size() ? index : 0];
}

const std::vector<MessageBoxRecord>& message_box_log() { return state().log; }
void clear_message_box_log() { state().log.clear(); }
void set_message_box_responder(MessageBoxResponder responder) { state().responder = std::move(responder); }

void script_message_box_answers(std::vector<int> answers) {
    for (int a : answers)
        state().scripted.push_back(a);
}

void reset_message_boxes() {
    auto& s = state();
    s.log.clear();
    s.scripted.clear();
    s.responder = nullptr;
    s.interactive = false;
    lv::kernel::set_disk_prompt(ask_for_disk);
}

void set_message_boxes_interactive(bool interactive) { state().interactive = interactive; }
bool message_boxes_interactive() { return state().interactive; }

// Picks the answer of a box that is about to be shown: the next scripted answer, else the
// responder's, else PERSON_ANSWERS (interactive) or the default button. Throws
// std::logic_error when the script names a button the box does not have.
int choose_message_box_answer(const MessageBoxRecord& box) {
    auto& s = state();
    int answer;
    if (!s.scripted.empty()) {
        answer = s.scripted.front();
        // Removed before the check below, so a wrong answer is used up even when it throws.
        s.scripted.pop_front();
    } else if (s.responder) {
        answer = s.responder(box);
    } else {
        // Returns past the button check, which is only for answers supplied from outside.
        return s.interactive ? PERSON_ANSWERS : message_box_default_answer(box.style);
    }
    auto buttons = message_box_buttons(box.style);
    if (answer != 0 && std::find(buttons.begin(), buttons.end(), answer) == buttons.end())
        throw std::logic_error("scripted answer " + std::to_string(answer) + " is not a button of the box \"" +
                               box.text + "\"");
    return answer;
}

}  // namespace lv::user

int MessageBox(HWND owner, const char* text, const char* caption, WORD style) {
    using namespace lv::user;
    // An unknown set, such as 0x0006, leaves no log entry.
    if (message_box_buttons(style).empty())
        return 0;
    MessageBoxRecord box;
    box.owner = owner;
    box.text = text ? text : "";
    box.had_caption = caption != nullptr;
    box.caption = caption ? caption : MESSAGE_BOX_DEFAULT_CAPTION;
    box.style = style;
    box.answer = run_message_box(box);
    // Logged only once answered: an exception from run_message_box leaves no entry, and a box
    // opened and answered meanwhile comes earlier in the log.
    state().log.push_back(box);
    return box.answer;
}
