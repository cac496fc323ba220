#pragma once
// The shared key sequence buffer and the matching of typed sequences against key lists and
// against a client's commands.
//
// The buffer holds up to seven keystrokes of the current sequence, filled from the first, and
// an ended flag: set when the last match ended the sequence (a complete match or no match),
// clear while a longer sequence is still possible. The keystroke hook appends to it; the next
// keystroke after an ended sequence, or after seven keystrokes, starts a new one.
#include <cstdint>

#include "keyboard/keystroke.h"
#include "platform/win_types.h"

namespace lv::keyboard {

struct KeySequenceBuffer {
    WORD keys[MAX_SEQUENCE_KEYS] = {};
    WORD count = 0;
    bool ended = false;
};

// The library's one buffer, shared by every program.
KeySequenceBuffer& key_sequence();
// Appends a keystroke as the hook records it: a new sequence begins first when the buffer
// holds seven keystrokes or the last sequence ended.
void record_keystroke(WORD keystroke);
// Empties the buffer (WM_KILLFOCUS of any window).
void clear_key_sequence();

// Results of MATCHLIST and the low byte of MATCHCOMMAND's.
inline constexpr WORD MATCH_PREFIX = 0;
inline constexpr WORD MATCH_COMPLETE = 1;
inline constexpr WORD MATCH_NONE = 2;

}  // namespace lv::keyboard

// Matches the first `count` typed keystrokes against the key sequences of the key list that
// starts at `list` (KEYLISTENTRY records), entry by entry and sequence by sequence in order;
// sequences shorter than `count` are skipped. The first sequence that starts with the typed
// keystrokes decides: 1 complete (it has exactly `count` keystrokes), 0 prefix (it is longer);
// 2 when none does (and for count 0). With `record` set, a complete match copies the entry's
// name into `name` (when given; cut to name_size - 1 characters) and the ended flag becomes 1
// for a complete match or none, 0 for a prefix.
WORD MATCHLIST(NEARPTR list, const WORD* keys, WORD count, BOOL record, char* name, WORD name_size);

// Matches the typed keystrokes against the command list of application `number`. The last
// typed keystroke Alt+Space is a complete match with command index 0 whatever the table says.
// Otherwise each command's main and then alternate sequence is tried as in MATCHLIST, in list
// order, and the first that starts with the typed keystrokes decides, even as a prefix: the
// high byte is its command index (1-based position), the low byte 1 complete or 0 prefix. With
// no match the high byte is KEYTOCHAR of the last keystroke and the low byte 2. With `record`
// set the ended flag follows as in MATCHLIST. With no current key table nothing is a command.
WORD MATCHCOMMAND(WORD number, const WORD* keys, WORD count, BOOL record);
