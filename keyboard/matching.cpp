/*
 * Compares typed keystrokes with stored key sequences and holds the shared buffer in which a
 * sequence grows. Both matchers leave the buffer's keystrokes alone; with `record` set they write
 * its ended flag, which tells the next record_keystroke whether to start afresh. Both rest on
 * match_sequence and stop at the first sequence that fits, so an earlier, longer sequence hides a
 * later exact one.
 */
#include "keyboard/matching.h"

#include <cstring>

#include "keyboard/app_records.h"
#include "keyboard/key_lists.h"
#include "keyboard/key_table.h"
#include "platform/kernel/local_heap.h"

namespace lv::keyboard {
namespace {

KeySequenceBuffer g_sequence;

// Whether `sequence` (a count byte and keystrokes) fits the typed keys: MATCH_COMPLETE,
// MATCH_PREFIX, or MATCH_NONE (also when it is shorter than the typed keys).
WORD match_sequence(std::span<const uint8_t> sequence, const WORD* keys, WORD count) {
    // Also keeps the copy below inside the sequence. The callers have already limited `count` to
    // MAX_SEQUENCE_KEYS, on which the size of `stored` depends.
    if (sequence.empty() || sequence[0] < count)
        return MATCH_NONE;
    WORD stored[MAX_SEQUENCE_KEYS];
    for (WORD i = 0; i < count; ++i)
        stored[i] = keystroke_at(sequence, i);
    if (COMPAREKEYS(keys, stored, count) != 0)
        return MATCH_NONE;
    // With two stored keystrokes, typing the first gives a prefix and typing both a complete
    // match.
    return sequence[0] == count ? MATCH_COMPLETE : MATCH_PREFIX;
}

// Tries every whole sequence of a key data in order; the first that fits decides.
WORD match_key_data(std::span<const uint8_t> data, const WORD* keys, WORD count) {
    size_t at = 0;
    while (at < data.size()) {
        size_t n = data[at];
        // A count out of range, or a sequence running past the end, stops the walk, since the
        // start of the next one cannot be known. A sequence of two keystrokes takes 5 bytes.
        if (n < 1 || n > MAX_SEQUENCE_KEYS || 1 + 2 * n > data.size() - at)
            break;
        WORD r = match_sequence(data.subspan(at, 1 + 2 * n), keys, count);
        if (r != MATCH_NONE)
            return r;
        at += 1 + 2 * n;
    }
    return MATCH_NONE;
}

}  // namespace

KeySequenceBuffer& key_sequence() { return g_sequence; }

void record_keystroke(WORD keystroke) {
    if (g_sequence.count >= MAX_SEQUENCE_KEYS || g_sequence.ended) {
        g_sequence.count = 0;
        g_sequence.ended = false;
    }
    g_sequence.keys[g_sequence.count++] = keystroke;
}

void clear_key_sequence() {
    g_sequence.count = 0;
    g_sequence.ended = false;
}

}  // namespace lv::keyboard

using namespace lv::keyboard;

WORD MATCHLIST(NEARPTR list, const WORD* keys, WORD count, BOOL record, char* name, WORD name_size) {
    WORD result = MATCH_NONE;
    NEARPTR found = 0;
    if (count >= 1 && count <= MAX_SEQUENCE_KEYS) {
        // The heap has no room for more entries than this limit, so a list linked in a circle
        // still ends.
        WORD steps = 0;
        for (NEARPTR p = list; p != 0 && steps < LOCAL_HEAP_SIZE / KEY_LIST_ENTRY_SIZE; ++steps) {
            result = match_key_data(key_list_entry_keys(p), keys, count);
            if (result != MATCH_NONE) {
                found = p;
                break;
            }
            p = read_key_list_entry(p).next;
        }
    }
    if (record) {
        // A prefix or no match leaves `name` as the caller had it.
        if (result == MATCH_COMPLETE && name != nullptr && name_size != 0) {
            std::string text = key_list_entry_name(found);
            size_t n = std::min<size_t>(text.size(), name_size - 1);
            std::memcpy(name, text.data(), n);
            name[n] = '\0';
        }
        key_sequence().ended = result != MATCH_PREFIX;
    }
    return result;
}

WORD MATCHCOMMAND(WORD number, const WORD* keys, WORD count, BOOL record) {
    if (count < 1 || count > MAX_SEQUENCE_KEYS) {
        if (record)
            key_sequence().ended = true;
        return MATCH_NONE;
    }
    const WORD last = keys[count - 1];
    if (last == KEY_ALT_SPACE) {
        if (record)
            key_sequence().ended = true;
        return MATCH_COMPLETE;
    }
    if (const AppRecord* r = app_record(number)) {
        // The index has to fit the high byte of the result, hence the limit of 0xFF.
        for (WORD index = 1; index <= r->command_count && index <= 0xFF; ++index) {
            WORD entry = command_list_entry(*r, index);
            // A position without an entry in the current table is passed over; later positions are
            // still tried.
            if (entry >= key_table_count())
                continue;
            auto sequences = key_sequences(key_entry_data(entry));
            for (auto seq : {sequences.main, sequences.alternate}) {
                WORD m = match_sequence(seq, keys, count);
                if (m != MATCH_NONE) {
                    if (record)
                        key_sequence().ended = m == MATCH_COMPLETE;
                    // Command 3 gives 0x0301 when complete and 0x0300 as a prefix.
                    return static_cast<WORD>((index << 8) | m);
                }
            }
        }
    }
    if (record)
        key_sequence().ended = true;
    // If KEYTOCHAR gives 0x61, the result is 0x6102.
    return static_cast<WORD>((static_cast<BYTE>(KEYTOCHAR(last)) << 8) | MATCH_NONE);
}
