#pragma once
// The store's checker: verifies every rule of the DISKINFO.LV layout and names each violation
// precisely, telling what an interrupted change (or an older removal) leaves behind apart from
// damage. Tests run it after every operation; `lvpc diskinfo check [--repair]` prints it.
//
// Leftovers, which lose no entry and which repair mends:
//   - blocks marked in use that nothing names (allocated by a change that stopped early);
//   - keys (or children) in a node beyond the key that routes lookups into it, which lookups
//     never reach and which are found through the node's right neighbour (a split cut short
//     before its left half was written);
//   - empty slots between the keys of a leaf (a removal that emptied a slot in place);
//   - a file whose creation stopped before its header was written (it holds no entry).
// Damage is everything else: a header or map chain that cannot be right, a folder list that
// loops or leaves the file, a node that does not decode, keys out of order or outside their
// bounds with no other way to reach them, a block named twice or named but marked free,
// leaves at different depths, inner nodes whose slots break the extra-child rule, two folder
// records with one path, and keys that are no DOS name (store_names.h): a folder record whose
// path is not blank and no folder path, a leaf key or an inner node's key that is no 8.3 name.
// No lookup comes to an entry so keyed and the store never adds one. When such keys are the
// only damage, repair removes their entries through the store's own removals and gives an
// inner key the largest name under its child instead; any other damage it never touches.
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "infostore/block_file.h"
#include "platform/result.h"

namespace lv::infostore {

enum class FindingKind { Leftover, Damage };

struct Finding {
    FindingKind kind;
    std::string message;
};

struct CheckReport {
    std::vector<Finding> findings;
    size_t folders = 0;   // folder records in the list
    size_t entries = 0;   // entries lookups reach (own records and file entries)
    size_t bad_keys = 0;  // damage findings that are keys which are no DOS name

    bool clean() const { return findings.empty(); }
    bool damaged() const;
    bool has_leftovers() const;
    // Whether repair_store mends everything found: no damage but keys that are no DOS name.
    bool repairable() const;
};

// How check_store goes about it: a file held in memory first gets a quick pass that only says
// whether the file is wholly sound (then the report is clean, with its counts); when it is not,
// or with RuleByRule, every rule is checked and each finding named.
enum class CheckPass { QuickFirst, RuleByRule };

// A key or path as the findings show it: in quotes, a byte that is no printable character as
// \xNN ("BIG.\xC2IN").
std::string quoted_key(const std::string& text);

// Reads the whole file and reports what is wrong with it; never changes it. Damage to the header's
// map field or the map chain is named and the folders and trees are still checked and counted,
// against the map blocks that could be read. A change runs this before it hands out a free
// block inside the file, and is refused when it finds damage (info_store.h).
CheckReport check_store(BlockFile& file, CheckPass pass = CheckPass::QuickFirst);

// The quick pass alone over a file's bytes: true only when checking every rule finds nothing.
// `read`, when given, is set to the blocks the pass read (header, map blocks, folder records,
// nodes; never a record, whose bytes no rule looks at), in the order read.
bool quick_check(std::span<const uint8_t> bytes, std::vector<uint16_t>* read = nullptr);

// Mends every leftover of a file: rewrites nodes without their unreachable keys or holes, frees
// blocks that nothing names, completes an unfinished creation as an empty store; then mends
// inner keys and removes the entries keyed by no DOS name. Returns the report of a check made afterwards; a file with
// any other damage is left as it was and its report returned. Fails only when a write fails.
Result<CheckReport> repair_store(BlockFile& file);

}  // namespace lv::infostore
