// How a change comes to trust a file: the quick pass that must never pass a file the
// rule-by-rule check finds anything in, the copy of a file that a whole check reads, what a
// change finds on its way at each call, and the file as it is after a failure box, during which
// another program may have written it.
#include <gtest/gtest.h>

#include <functional>

#include "infostore/block_alloc.h"
#include "infostore/node_tree.h"
#include "infostore/record_io.h"
#include "tests/infostore/store_fixture.h"

namespace lv::infostore {
namespace {

using test::file_name;
using test::MemoryStore;
using test::record_text;
using test::store_is_clean;
using test::text_record;

std::string all_findings(const CheckReport& r) {
    std::string s;
    for (const auto& f : r.findings)
        s += (f.kind == FindingKind::Damage ? "damage: " : "leftover: ") + f.message + "\n";
    return s;
}

// C:\DOCS with 80 entries (three levels: an inner root over inner nodes over leaves) and an own
// record, C:\OTHER with one entry.
struct Sample {
    MemoryStore store;
    uint16_t docs = 0, other = 0, root = 0;
    uint16_t inner = 0;  // the root's first child: an inner node under a bound
    uint16_t leaf = 0;   // that node's second child: a leaf with keys on both sides of it
    NodeKey leaf_lo;     // the key left of the slot that leads to the leaf

    Sample() {
        for (int i = 0; i < 80; ++i)
            store.save_file("C:\\DOCS", file_name(i), file_name(i));
        store.save(EntryKind::Folder, "C:\\DOCS", "", "docs itself");
        store.save_file("C:\\OTHER", "O.TXT", "other");
        docs = (*find_folder(store.file, "C:\\DOCS"))->block;
        other = (*find_folder(store.file, "C:\\OTHER"))->block;
        root = (*find_folder(store.file, "C:\\DOCS"))->record.root;
        TreeNode top = node(root);
        inner = top.slots[0].block;
        TreeNode middle = node(inner);
        leaf = middle.slots[1].block;
        leaf_lo = middle.slots[0].key;
    }
    TreeNode node(uint16_t block) { return *read_node(store.file, block, 60000); }
    std::vector<uint8_t>& bytes() { return store.file.bytes(); }
    uint16_t get16(size_t offset) { return static_cast<uint16_t>(bytes()[offset] | (bytes()[offset + 1] << 8)); }
    void put16(size_t offset, uint16_t v) {
        bytes()[offset] = static_cast<uint8_t>(v);
        bytes()[offset + 1] = static_cast<uint8_t>(v >> 8);
    }
    void put_key(uint16_t node_block, size_t slot, const char* key) {
        auto at = bytes().begin() + node_block * 128 + 1 + 13 * static_cast<long>(slot);
        std::fill_n(at, 13, 0);
        std::copy(key, key + std::strlen(key), at);
    }
    size_t slot_block(uint16_t node_block, size_t slot) { return node_block * 128 + 105 + 2 * slot; }
    size_t keys_in(uint16_t node_block) { return node(node_block).count(); }
};

TEST(CheckPasses, TheSampleHasTheShapeTheCasesNeed) {
    Sample s;
    EXPECT_FALSE(s.node(s.root).leaf);
    EXPECT_FALSE(s.node(s.inner).leaf);
    EXPECT_TRUE(s.node(s.leaf).leaf);
    EXPECT_TRUE(quick_check(s.bytes()));
    CheckReport quick = check_store(s.store.file);
    CheckReport full = check_store(s.store.file, CheckPass::RuleByRule);
    EXPECT_TRUE(full.clean()) << all_findings(full);
    EXPECT_EQ(quick.folders, 2u);
    EXPECT_EQ(quick.entries, 82u);
    EXPECT_EQ(full.folders, quick.folders);
    EXPECT_EQ(full.entries, quick.entries);
}

// Every kind of fault the quick pass tests for in its own way: it must say no, and the
// rule-by-rule check then names the fault as damage or as a leftover.
TEST(CheckPasses, TheQuickPassPassesNothingTheRulesFindFaultWith) {
    struct Case {
        const char* name;
        std::function<void(Sample&)> fault;
        FindingKind kind;
    };
    const Case cases[] = {
        {"keys out of order in a leaf",
         [](Sample& s) {
             TreeNode n = s.node(s.leaf);
             s.put_key(s.leaf, 0, n.slots[1].key.c_str());
             s.put_key(s.leaf, 1, n.slots[0].key.c_str());
         },
         FindingKind::Damage},
        {"a leaf's first key not above its left neighbour's",
         [](Sample& s) { s.put_key(s.leaf, 0, s.leaf_lo.c_str()); }, FindingKind::Damage},
        {"a leaf's last key above its bound and reached nowhere",
         [](Sample& s) { s.put_key(s.leaf, s.keys_in(s.leaf) - 1, "ZZZZZZZZ.ZZZ"); }, FindingKind::Damage},
        {"an inner node under a bound with a child without key",
         [](Sample& s) { s.put16(s.slot_block(s.inner, s.keys_in(s.inner)), s.leaf); }, FindingKind::Leftover},
        {"the right edge without its child for the names above",
         [](Sample& s) { s.put16(s.slot_block(s.root, s.keys_in(s.root)), 0); }, FindingKind::Damage},
        {"an inner node with a key after an empty slot", [](Sample& s) { s.bytes()[s.inner * 128 + 1] = 0; },
         FindingKind::Damage},
        {"a node of kind 2", [](Sample& s) { s.bytes()[s.leaf * 128] = 2; }, FindingKind::Damage},
        {"a leaf with an empty slot between its keys",
         [](Sample& s) {
             s.bytes()[s.leaf * 128 + 1 + 13] = 0;
             s.put16(s.slot_block(s.leaf, 1), 0);
         },
         FindingKind::Leftover},
        {"a record named twice", [](Sample& s) { s.put16(s.slot_block(s.leaf, 1), s.get16(s.slot_block(s.leaf, 0))); },
         FindingKind::Damage},
        {"a record marked free",
         [](Sample& s) {
             uint16_t record = s.get16(s.slot_block(s.leaf, 0));
             s.bytes()[128 + record / 8] &= static_cast<uint8_t>(~(0x80 >> (record % 8)));
         },
         FindingKind::Damage},
        {"a block in use that nothing names",
         [](Sample& s) {
             auto past = static_cast<uint16_t>(s.bytes().size() / 128);
             s.bytes()[128 + past / 8] |= static_cast<uint8_t>(0x80 >> (past % 8));
         },
         FindingKind::Leftover},
        {"the last block cut short", [](Sample& s) { s.bytes().resize(s.bytes().size() - 30); }, FindingKind::Damage},
        {"two folder records with one path", [](Sample& s) { std::memcpy(&s.bytes()[s.other * 128], "C:\\DOCS", 8); },
         FindingKind::Damage},
        {"a folder path without its zero", [](Sample& s) { std::fill_n(s.bytes().begin() + s.other * 128, 122, 'P'); },
         FindingKind::Damage},
        {"an own record past the end", [](Sample& s) { s.put16(s.docs * 128 + 122, 60000); }, FindingKind::Damage},
        {"the map chain leading elsewhere", [](Sample& s) { s.put16(128 + 126, 7); }, FindingKind::Damage},
        {"the header naming another map", [](Sample& s) { s.put16(0, 9); }, FindingKind::Damage},
        {"the folder list looping", [](Sample& s) { s.put16(s.other * 128 + 126, s.docs); }, FindingKind::Damage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sample s;
        c.fault(s);
        EXPECT_FALSE(quick_check(s.bytes()));
        CheckReport full = check_store(s.store.file, CheckPass::RuleByRule);
        ASSERT_FALSE(full.clean());
        bool has_kind = false;
        for (const auto& f : full.findings)
            has_kind = has_kind || f.kind == c.kind;
        EXPECT_TRUE(has_kind) << all_findings(full);
        if (c.kind == FindingKind::Leftover) {
            EXPECT_FALSE(full.damaged()) << all_findings(full);
        }
        EXPECT_EQ(all_findings(check_store(s.store.file)), all_findings(full)) << "both passes name the same";
    }
}

// A change reads the file as it is at every call: whatever another program changes on the
// change's way (its folder's tree, the header, the map, the length, a block the map frees by
// mistake that the change would be handed) is found and the change refused, writing nothing.
// (What lies off its way is left to the checker: DamagedStore.)
TEST(CheckPasses, WhatChangesOnAChangesWayIsFoundAtTheNextCall) {
    struct Case {
        const char* name;
        std::function<void(Sample&)> fault;
    };
    const Case cases[] = {
        {"a node's kind", [](Sample& s) { s.bytes()[s.root * 128] = 7; }},
        {"the root's children",
         [](Sample& s) {
             for (size_t i = 0; i <= s.keys_in(s.root); ++i)
                 s.put16(s.slot_block(s.root, i), s.root);
         }},
        {"a map bit", [](Sample& s) { s.bytes()[128] &= 0xF7; }},
        {"the header", [](Sample& s) { s.put16(0, 9); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sample s;
        uint16_t record = s.get16(s.slot_block(s.leaf, 0));
        ASSERT_TRUE(overwrite_entry(s.store.file, record, text_record("first")));
        ASSERT_TRUE(save_entry(s.store.file, EntryKind::File, "C:\\DOCS", file_name(3), text_record("second")));
        c.fault(s);
        std::vector<uint8_t> damaged = s.bytes();
        EXPECT_FALSE(save_entry(s.store.file, EntryKind::File, "C:\\DOCS", "NEW.TXT", text_record("new")));
        EXPECT_EQ(s.bytes(), damaged) << "a refused change wrote";
    }
}

TEST(CheckPasses, ARecordChangedBehindARememberedSoundFileStopsNothing) {
    Sample s;
    uint16_t record = s.get16(s.slot_block(s.leaf, 0));
    ASSERT_TRUE(overwrite_entry(s.store.file, record, text_record("first")));
    s.bytes()[record * 128] = 'X';  // another program writes the record: no rule reads it
    ASSERT_TRUE(overwrite_entry(s.store.file, record, text_record("mine")));
    EXPECT_EQ(s.store.get_file("C:\\DOCS", s.node(s.leaf).slots[0].key.str()), "mine");
    EXPECT_TRUE(store_is_clean(s.store.file));
}

// The copy a change works on holds what the file holds after every step, or is given up.
TEST(CheckPasses, TheCopyStaysTheFileOrIsGivenUp) {
    struct Step {
        const char* name;
        std::function<void(SnapshotBlockFile&, MemoryBlockFile&)> run;
        bool copy_kept;
    };
    std::vector<uint8_t> block(128, 0xAB);
    const Step steps[] = {
        {"a write inside the file", [&](SnapshotBlockFile& f, MemoryBlockFile&) { ASSERT_TRUE(f.write(2, block)); },
         true},
        {"a node written past the short end",
         [&](SnapshotBlockFile& f, MemoryBlockFile&) { ASSERT_TRUE(f.write(5, std::span(block).first(121))); }, true},
        {"a block after a node at the end",
         [&](SnapshotBlockFile& f, MemoryBlockFile&) { ASSERT_TRUE(f.write(6, block)); }, true},
        {"a block past a gap", [&](SnapshotBlockFile& f, MemoryBlockFile&) { ASSERT_TRUE(f.write(9, block)); }, true},
        {"the file written behind the copy, then read anew",
         [&](SnapshotBlockFile& f, MemoryBlockFile& inner) {
             inner.bytes()[3 * 128] = 0x11;
             inner.bytes().resize(inner.bytes().size() + 50, 0x22);
             ASSERT_TRUE(f.reload());
         },
         true},
        {"a write far past the end", [&](SnapshotBlockFile& f, MemoryBlockFile&) { ASSERT_TRUE(f.write(500, block)); },
         false},
    };
    MemoryBlockFile inner(std::vector<uint8_t>(4 * 128 + 7, 0x5C));
    auto copy = SnapshotBlockFile::take(inner);
    ASSERT_TRUE(copy);
    SnapshotBlockFile& f = **copy;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.run(f, inner);
        EXPECT_EQ(f.holds_copy(), step.copy_kept);
        if (f.in_memory() != nullptr) {
            EXPECT_EQ(*f.in_memory(), inner.bytes());
        }
        EXPECT_EQ(*f.size(), inner.bytes().size());
        for (uint16_t b = 0; b * 128 < inner.bytes().size(); ++b) {
            std::vector<uint8_t> got(128, 0), want(128, 0);
            ASSERT_EQ(*f.read(b, got), *inner.read(b, want));
            ASSERT_EQ(got, want) << "block " << b;
        }
    }
}

TEST(CheckPasses, AFailedWriteGivesTheCopyUp) {
    MemoryBlockFile file(std::vector<uint8_t>(4 * 128, 0x5C));
    CutWritesBlockFile cut(file, 1);
    auto copy = SnapshotBlockFile::take(cut);
    ASSERT_TRUE(copy);
    std::vector<uint8_t> block(128, 0xAB);
    ASSERT_TRUE((*copy)->write(1, block));
    EXPECT_TRUE((*copy)->holds_copy());
    EXPECT_FALSE((*copy)->write(2, block));
    EXPECT_FALSE((*copy)->holds_copy());
    EXPECT_EQ((*copy)->in_memory(), nullptr);
    file.bytes()[3 * 128] = 0x33;  // what the file holds now is what a read answers
    std::vector<uint8_t> got(128, 0);
    ASSERT_TRUE((*copy)->read(3, got));
    EXPECT_EQ(got[0], 0x33);
}

// A folder copy whose failure box lets another program damage the file: the entries after the
// box go by the file as it is then, and are refused.
TEST(CheckPasses, AfterAFailureBoxTheFileIsReadAnew) {
    MemoryStore store;
    std::string long_name = "LLLLLLLL";  // 62 characters of folder names
    for (int i = 0; i < 6; ++i)
        long_name += "\\LLLLLLLL";
    store.save_file("C:\\A\\" + long_name, "F.TXT", "too long to move");
    store.save_file("C:\\A\\B", "G.TXT", "would move");
    store.save_file("C:\\OTHER", "O.TXT", "other");
    uint16_t other = (*find_folder(store.file, "C:\\OTHER"))->block;
    uint16_t first = (*find_folder(store.file, "C:\\A\\" + long_name))->block;
    std::string destination = "C:";  // 60 characters; with "\\" and the long name over 121
    for (int i = 0; i < 6; ++i)
        destination += "\\XXXXXXXX";
    destination += "\\XXX";
    std::vector<uint8_t> damaged;
    int boxes = 0;
    auto result = copy_folder_entries(store.file, "C:\\A", destination, [&] {
        if (boxes++ == 0) {
            // Another program, while the box is up: the folder list loops back from its end.
            store.file.bytes()[other * 128 + 126] = static_cast<uint8_t>(first);
            store.file.bytes()[other * 128 + 127] = static_cast<uint8_t>(first >> 8);
            damaged = store.file.bytes();
        }
    });
    EXPECT_TRUE(result);
    EXPECT_EQ(boxes, 2) << "the entry of C:\\A\\B is refused too";
    EXPECT_EQ(store.file.bytes(), damaged) << "nothing written into the damaged file";
}

TEST(CheckPasses, TheRulesAndTheQuickPassAgreeOnStoresTheOperationsWrite) {
    MemoryStore store;
    for (int i = 0; i < 300; ++i) {
        std::string folder = i % 3 == 0 ? "C:" : "C:\\D" + std::to_string(i % 7);
        store.save_file(folder, file_name(i), "x");
        if (i % 11 == 0) {
            ASSERT_TRUE(remove_file_entry(store.file, folder, file_name(i / 2)));
        }
        if (i % 50 == 49) {
            ASSERT_TRUE(delete_folder_entries(store.file, "C:\\D" + std::to_string(i % 7)));
        }
        ASSERT_TRUE(quick_check(store.file.bytes())) << "after entry " << i;
    }
    CheckReport quick = check_store(store.file);
    CheckReport full = check_store(store.file, CheckPass::RuleByRule);
    EXPECT_TRUE(full.clean()) << all_findings(full);
    EXPECT_EQ(quick.folders, full.folders);
    EXPECT_EQ(quick.entries, full.entries);
}

}  // namespace
}  // namespace lv::infostore
