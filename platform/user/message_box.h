#pragma once
// MessageBox: a modal box with a text, a caption, an icon and one to three buttons.
// Every box is shown as a window (caption, icon, text, buttons) and recorded (owner, text, caption, style, answer) so that tests can see what
// a person would have seen; the answer comes from a scripted responder, and without one the
// box answers with its default button, as a person pressing Enter would.
#include <functional>
#include <string>
#include <vector>

#include "platform/win_types.h"

// Button sets (low four bits of the style).
inline constexpr WORD MB_OK = 0x0000;
inline constexpr WORD MB_OKCANCEL = 0x0001;
inline constexpr WORD MB_ABORTRETRYIGNORE = 0x0002;
inline constexpr WORD MB_YESNOCANCEL = 0x0003;
inline constexpr WORD MB_YESNO = 0x0004;
inline constexpr WORD MB_RETRYCANCEL = 0x0005;
inline constexpr WORD MB_TYPEMASK = 0x000F;
// Icons (bits 4 to 7).
inline constexpr WORD MB_ICONHAND = 0x0010;
inline constexpr WORD MB_ICONQUESTION = 0x0020;
inline constexpr WORD MB_ICONEXCLAMATION = 0x0030;
inline constexpr WORD MB_ICONASTERISK = 0x0040;
inline constexpr WORD MB_ICONMASK = 0x00F0;
// Default button (bits 8 to 11): the first button unless one of these says otherwise.
inline constexpr WORD MB_DEFBUTTON1 = 0x0000;
inline constexpr WORD MB_DEFBUTTON2 = 0x0100;
inline constexpr WORD MB_DEFBUTTON3 = 0x0200;
inline constexpr WORD MB_DEFMASK = 0x0F00;
// Modality (bits 12 to 15).
inline constexpr WORD MB_APPLMODAL = 0x0000;
inline constexpr WORD MB_SYSTEMMODAL = 0x1000;
inline constexpr WORD MB_TASKMODAL = 0x2000;
inline constexpr WORD MB_MODEMASK = 0xF000;

// Button and dialog command ids; dialogs use IDOK and IDCANCEL for Enter and Esc.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// The caption shown when a box is given none.
inline constexpr const char* MESSAGE_BOX_DEFAULT_CAPTION = "Error";

// Shows a modal box owned by `owner` (0: no owner) and returns the id of the button chosen
// (IDOK, IDYES, ...). A null `caption` shows MESSAGE_BOX_DEFAULT_CAPTION; a null `text` an
// empty line. Returns 0 when the box cannot be shown (an unknown button set).
int MessageBox(HWND owner, const char* text, const char* caption, WORD style);

namespace lv::user {

// One box as it was shown.
struct MessageBoxRecord {
    HWND owner = 0;
    std::string text;
    std::string caption;       // as shown: the default caption when none was given
    bool had_caption = false;  // false when the caller passed a null caption
    WORD style = 0;
    int answer = 0;  // the button id MessageBox returned
};

// The button ids of a style's button set, left to right; empty for an unknown set.
std::vector<int> message_box_buttons(WORD style);
// The id of the button that Enter chooses: the MB_DEFBUTTONn one, or the first when the set
// has fewer buttons.
int message_box_default_answer(WORD style);

// Every box shown since the last clear, oldest first.
const std::vector<MessageBoxRecord>& message_box_log();
void clear_message_box_log();

// A responder decides the answer of each box; it sees the record before `answer` is filled in.
// A scripted answer that is not one of the box's buttons is a fault of the script:
// MessageBox throws std::logic_error naming the box, so a test cannot pass on a wrong script.
// The answer 0 stands for a box that could not be made: MessageBox then answers 0.
using MessageBoxResponder = std::function<int(const MessageBoxRecord&)>;
void set_message_box_responder(MessageBoxResponder responder);
// Queues answers for the next boxes, one each, in order; boxes beyond the queue go to the
// responder, or answer with their default button when there is none.
void script_message_box_answers(std::vector<int> answers);
// A person answers: with no scripted answer and no responder, a box waits in its own modal
// loop until one of its buttons is pressed (a click; Enter for the focused or default button,
// Space for the focused one, Esc for Cancel or a box's only button, Tab and Shift+Tab between
// the buttons, a button's first letter) instead of answering with its default button at once.
// Its owner is disabled meanwhile. Off by default, so tests script their answers.
void set_message_boxes_interactive(bool interactive);
bool message_boxes_interactive();
// Drops the log, the scripted answers and the responder, and ends interactive answers.
void reset_message_boxes();
// Called with the box's window while it is on the screen, before the answer is chosen (tests
// take a screenshot there). Null: none.
void set_message_box_observer(std::function<void(HWND)> observer);

}  // namespace lv::user
