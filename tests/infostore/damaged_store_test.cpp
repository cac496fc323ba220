// Damaged DISKINFO.LV files: lookups end without a crash or a loop and without a wrong answer,
// a change that meets the damage on its way fails and leaves the file's bytes as they were, a
// change elsewhere is made and leaves the damage for the checker to find, the checker names each
// kind of damage (map damage without giving up on the rest), and repair leaves a damaged file
// alone but for entries keyed by no DOS name, which it removes; the leftovers of a split cut
// short are named as such and mended.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <map>

#include "infostore/block_alloc.h"
#include "infostore/node_tree.h"
#include "infostore/record_io.h"
#include "tests/infostore/store_fixture.h"

namespace lv::infostore {
namespace {

using test::MemoryStore;
using test::record_text;
using test::store_is_clean;
using test::text_record;

const char* const DOC_NAMES[] = {"A.TXT", "B.TXT", "C.TXT", "D.TXT", "E.TXT", "F.TXT", "G.TXT", "H.TXT"};

// C:\DOCS with eight entries (an inner root over two leaves), C:\OTHER with one.
struct Sample {
    MemoryStore store;
    uint16_t docs_folder = 0, root = 0, left = 0, right = 0, other_folder = 0;

    Sample() {
        for (const char* n : DOC_NAMES)
            store.save_file("C:\\DOCS", n, std::string("doc ") + n);
        store.save_file("C:\\OTHER", "O.TXT", "other");
        auto docs = *find_folder(store.file, "C:\\DOCS");
        docs_folder = docs->block;
        root = docs->record.root;
        TreeNode top = *read_node(store.file, root, 1000);
        left = top.slots[0].block;
        right = top.slots[1].block;
        other_folder = (*find_folder(store.file, "C:\\OTHER"))->block;
    }
    std::vector<uint8_t>& bytes() { return store.file.bytes(); }
    void put16(size_t offset, uint16_t v) {
        bytes()[offset] = static_cast<uint8_t>(v);
        bytes()[offset + 1] = static_cast<uint8_t>(v >> 8);
    }
};

std::string all_findings(const CheckReport& r) {
    std::string s;
    for (const auto& f : r.findings)
        s += (f.kind == FindingKind::Damage ? "damage: " : "leftover: ") + f.message + "\n";
    return s;
}

// Where a damage lies, for the changes that must be refused: wherever they go (the header, the
// map chain, a file cut short before the last folder), or on the way into C:\DOCS's tree only.
enum class Reach { Everything, DocsTree, Elsewhere };

// Every changing operation on the damaged sample. A refused change leaves the file's bytes as
// they were; a change made leaves the damage for the checker and the entries it does not touch
// as they read before. With the damage in C:\DOCS's tree, changes in C:\OTHER alone are made;
// changes that go through the damaged part are refused.
// `unreachable` damage is made of keys no lookup reaches, which a change that writes their node
// drops as it would a leftover: after such a change the damage may be gone.
void expect_changes_keep_clear(Sample& s, const std::vector<uint8_t>& damaged, Reach reach, bool unreachable) {
    struct Change {
        const char* name;
        bool in_docs;                      // reads C:\DOCS's tree on its way
        std::vector<std::string> touches;  // the entries it changes ("FOLDER NAME")
        std::function<bool(BlockFile&)> run;
    };
    const Change changes[] = {
        {"add to a folder",
         true,
         {},
         [](BlockFile& f) { return !!save_entry(f, EntryKind::File, "C:\\DOCS", "I.TXT", text_record("i")); }},
        {"update an entry",
         true,
         {"C:\\DOCS A.TXT"},
         [](BlockFile& f) { return !!save_entry(f, EntryKind::File, "C:\\DOCS", "A.TXT", text_record("a")); }},
        {"add a new folder",
         false,
         {},
         [](BlockFile& f) { return !!save_entry(f, EntryKind::File, "C:\\NEW", "N.TXT", text_record("n")); }},
        {"set a folder's own entry",
         false,
         {},
         [](BlockFile& f) { return !!save_entry(f, EntryKind::Folder, "C:\\OTHER", "", text_record("o")); }},
        {"take an entry",
         true,
         {"C:\\DOCS B.TXT"},
         [](BlockFile& f) { return !!take_file_entry(f, "C:\\DOCS", "B.TXT"); }},
        {"remove an entry",
         false,
         {"C:\\OTHER O.TXT"},
         [](BlockFile& f) { return !!remove_file_entry(f, "C:\\OTHER", "O.TXT"); }},
        {"remove a folder",
         false,
         {"C:\\OTHER O.TXT"},
         [](BlockFile& f) { return !!delete_folder_entries(f, "C:\\OTHER"); }},
        {"copy a folder",
         true,
         {},
         [](BlockFile& f) { return !!copy_folder_entries(f, "C:\\DOCS", "C:\\MOVED", [] {}); }},
        {"copy a tree", true, {}, [&s](BlockFile& f) { return !!copy_tree_entries(f, s.root, "C:\\MOVED", [] {}); }},
    };
    // What lookups answered before any change.
    std::map<std::string, std::string> before;
    auto read_all = [&] {
        std::map<std::string, std::string> now;
        for (const char* folder : {"C:\\DOCS", "C:\\OTHER"})
            for (const char* n : {"A.TXT", "B.TXT", "C.TXT", "D.TXT", "E.TXT", "F.TXT", "G.TXT", "H.TXT", "O.TXT"}) {
                Record r{};
                auto block = search_entry(s.store.file, EntryKind::File, folder, n, &r);
                now[std::string(folder) + " " + n] = !block ? "<error>" : *block == 0 ? "<none>" : record_text(r);
            }
        return now;
    };
    before = read_all();
    for (const auto& change : changes) {
        SCOPED_TRACE(change.name);
        bool made = change.run(s.store.file);
        // (Copies report the entries they cannot copy one by one and go on.)
        bool copies = std::string(change.name).rfind("copy", 0) == 0;
        if (reach == Reach::Everything || (reach == Reach::DocsTree && change.in_docs && !copies)) {
            EXPECT_FALSE(made) << "the change goes through the damage";
        }
        if (reach == Reach::DocsTree && !change.in_docs) {
            EXPECT_TRUE(made) << "the damage lies elsewhere";
        }
        if (!made) {
            EXPECT_EQ(s.bytes(), damaged) << "a failed change wrote";
        } else {
            if (!(unreachable && change.in_docs)) {
                EXPECT_TRUE(check_store(s.store.file).damaged()) << "the damage is still there to be found";
            }
            auto after = read_all();
            for (const auto& [entry, text] : before)
                if (std::find(change.touches.begin(), change.touches.end(), entry) == change.touches.end()) {
                    EXPECT_EQ(after[entry], text) << entry;
                }
        }
        s.bytes() = damaged;  // so that one change's writes do not hide the next one's
    }
}

TEST(DamagedStore, IsNamedAndNeverMisleadsOrHangs) {
    struct Case {
        const char* name;
        std::function<void(Sample&)> damage;
        const char* finding;
        Reach reach;
    };
    const Case cases[] = {
        {"cut inside the tree", [](Sample& s) { s.bytes().resize(static_cast<size_t>(s.right) * 128 + 50); },
         "past the end", Reach::Everything},
        {"cut inside the header", [](Sample& s) { s.bytes().resize(3); }, "creation stopped", Reach::Everything},
        {"map chain points at itself", [](Sample& s) { s.put16(128 + 126, 1); }, "links to block 1", Reach::Everything},
        {"header names another map", [](Sample& s) { s.put16(0, 5); }, "names map block 5", Reach::Everything},
        {"header of zeros",
         [](Sample& s) {
             s.put16(0, 0);
             s.put16(2, 0);
         },
         "names map block 0", Reach::Everything},
        {"node kind 7", [](Sample& s) { s.bytes()[s.root * 128] = 7; }, "kind byte 7", Reach::DocsTree},
        {"key without zero", [](Sample& s) { std::fill_n(s.bytes().begin() + s.left * 128 + 1, 13, 'K'); },
         "no terminating zero", Reach::Elsewhere},
        {"child past the end", [](Sample& s) { s.put16(s.root * 128 + 105 + 2, 60000); }, "past the end of the file",
         Reach::Elsewhere},
        {"child back up the tree", [](Sample& s) { s.put16(s.root * 128 + 105 + 2, s.root); }, "named twice",
         Reach::Elsewhere},
        {"folder list loops", [](Sample& s) { s.put16(s.other_folder * 128 + 126, s.docs_folder); }, "loops back",
         Reach::Elsewhere},
        {"record named twice",
         [](Sample& s) {
             s.put16(s.left * 128 + 105,
                     static_cast<uint16_t>(s.bytes()[s.left * 128 + 107] | (s.bytes()[s.left * 128 + 108] << 8)));
         },
         "named twice", Reach::Elsewhere},
        {"record marked free", [](Sample& s) { s.bytes()[128] &= 0xF7; }, "marked free",
         Reach::Elsewhere},  // block 4: C:\DOCS A.TXT
        {"one path twice", [](Sample& s) { std::memcpy(&s.bytes()[s.other_folder * 128], "C:\\DOCS", 8); },
         "two folder records have the path", Reach::Elsewhere},
        {"key beyond its bound",
         [](Sample& s) {
             std::memcpy(&s.bytes()[s.left * 128 + 1 + 13 * 4], "ZZZ", 4);
             s.put16(s.left * 128 + 105 + 8, 4);
         },
         "no lookup reaches", Reach::Elsewhere},
        {"leaves at two depths",
         [](Sample& s) {
             // A new inner node over the right leaf takes the right leaf's place under the root.
             auto n = static_cast<uint16_t>(s.bytes().size() / 128);
             s.bytes().resize(s.bytes().size() + 128, 0);
             s.put16(n * 128 + 105, s.right);
             s.bytes()[128 + n / 8] |= static_cast<uint8_t>(0x80 >> (n % 8));
             s.put16(s.root * 128 + 105 + 2, n);
         },
         "others are at depth", Reach::Elsewhere},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sample s;
        c.damage(s);
        std::vector<uint8_t> damaged = s.bytes();
        CheckReport report = check_store(s.store.file);
        if (std::string(c.name) == "cut inside the header") {
            EXPECT_TRUE(report.has_leftovers()) << all_findings(report);  // no entry was ever committed
        } else {
            EXPECT_TRUE(report.damaged()) << all_findings(report);
        }
        EXPECT_NE(all_findings(report).find(c.finding), std::string::npos) << all_findings(report);

        // Lookups answer the right record, nothing, or an error; never another entry's record.
        for (const char* n : DOC_NAMES) {
            Record r{};
            auto block = search_entry(s.store.file, EntryKind::File, "C:\\DOCS", n, &r);
            if (block && *block != 0 && std::string(c.name) != "record named twice") {
                EXPECT_EQ(record_text(r), std::string("doc ") + n);
            }
        }
        if (report.damaged()) {
            auto repaired = repair_store(s.store.file);
            ASSERT_TRUE(repaired);
            EXPECT_TRUE(repaired->damaged());
            EXPECT_EQ(s.bytes(), damaged) << "repair leaves damage alone";
        }
        expect_changes_keep_clear(s, damaged, c.reach, std::string(c.name) == "key beyond its bound");
    }
}

TEST(DamagedStore, MapDamageIsNamedAndTheRestIsStillCheckedAndCounted) {
    struct Case {
        const char* name;
        std::function<void(Sample&)> damage;
        const char* finding;
    };
    const Case cases[] = {
        {"map chain points at itself", [](Sample& s) { s.put16(128 + 126, 1); }, "links to block 1"},
        {"map chain points elsewhere", [](Sample& s) { s.put16(128 + 126, 7); }, "links to block 7"},
        {"next map block missing", [](Sample& s) { s.put16(128 + 126, 1008); }, "map block 1 (block 1008) is missing"},
        {"header names another map", [](Sample& s) { s.put16(0, 5); }, "names map block 5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sample s;
        CheckReport before = check_store(s.store.file);
        ASSERT_TRUE(before.clean()) << all_findings(before);
        c.damage(s);
        CheckReport report = check_store(s.store.file);
        EXPECT_TRUE(report.damaged()) << all_findings(report);
        EXPECT_NE(all_findings(report).find(c.finding), std::string::npos) << all_findings(report);
        EXPECT_EQ(report.folders, before.folders) << all_findings(report);
        EXPECT_EQ(report.entries, before.entries) << all_findings(report);
        // The folders and trees are sound: the map's damage is the only finding.
        EXPECT_EQ(report.findings.size(), 1u) << all_findings(report);
    }
}

TEST(DamagedStore, TheAllocatorRefusesADamagedChain) {
    struct Case {
        const char* name;
        uint16_t next;
    };
    const Case cases[] = {{"points at itself", 1}, {"points elsewhere", 7}, {"names a block past the file", 1008}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sample s;
        s.put16(128 + 126, c.next);
        std::vector<uint8_t> damaged = s.bytes();
        std::array<uint8_t, MAP_SIZE> map{};
        ASSERT_TRUE(read_first_map(s.store.file, map));
        EXPECT_FALSE(alloc_block(s.store.file, map)) << "the first map block has free blocks, the chain is wrong";
        EXPECT_FALSE(free_block(s.store.file, map, 4));
        EXPECT_EQ(s.bytes(), damaged);
    }
}

TEST(DamagedStore, ASplitCutBeforeItsLeftHalfLeavesOnlyLeftovers) {
    MemoryStore store;
    for (const char* n : {"A.TXT", "B.TXT", "C.TXT", "E.TXT", "F.TXT", "G.TXT", "H.TXT"})
        store.save_file("C:\\DOCS", n, n);
    // The eighth entry's writes: map, record, map, map, right leaf, new root, folder record,
    // left leaf. Stop before the last.
    CutWritesBlockFile cut(store.file, 7);
    EXPECT_FALSE(save_entry(cut, EntryKind::File, "C:\\DOCS", "D.TXT", text_record("D.TXT")));
    EXPECT_EQ(cut.attempted(), 8u);
    CheckReport report = check_store(store.file);
    EXPECT_FALSE(report.damaged()) << all_findings(report);
    size_t beyond = 0;
    for (const auto& f : report.findings)
        beyond += f.kind == FindingKind::Leftover && f.message.find("beyond its bound \"D.TXT\"") != std::string::npos;
    EXPECT_EQ(beyond, 4u) << all_findings(report);  // E to H stay in the old root leaf
    for (const char* n : {"A.TXT", "B.TXT", "C.TXT", "E.TXT", "F.TXT", "G.TXT", "H.TXT"})
        EXPECT_EQ(store.get_file("C:\\DOCS", n), n);
    EXPECT_EQ(store.get_file("C:\\DOCS", "D.TXT"), "<none>") << "the new entry was to go into the left half";
    auto repaired = repair_store(store.file);
    ASSERT_TRUE(repaired);
    EXPECT_TRUE(repaired->clean()) << all_findings(*repaired);
    EXPECT_EQ(repaired->entries, 7u);
    EXPECT_EQ(read_node(store.file, 3, 1000)->count(), 3u);
    store.save_file("C:\\DOCS", "D.TXT", "D.TXT");
    EXPECT_EQ(store.get_file("C:\\DOCS", "D.TXT"), "D.TXT");
    EXPECT_TRUE(store_is_clean(store.file));
}

TEST(DamagedStore, AnUnfinishedCreationIsStartedAgain) {
    MemoryStore store;
    CutWritesBlockFile cut(store.file, 3);
    EXPECT_FALSE(create_store(cut, EntryKind::File, "C:\\DOCS", "A.TXT", text_record("a")));
    EXPECT_EQ(*store_state(store.file), StoreState::Unfinished);
    EXPECT_EQ(search_entry(store.file, EntryKind::File, "C:\\DOCS", "A.TXT", nullptr).value_or(0), 0)
        << "holds no entry";
    ASSERT_TRUE(create_store(store.file, EntryKind::File, "C:\\DOCS", "B.TXT", text_record("b")));
    EXPECT_EQ(store.get_file("C:\\DOCS", "B.TXT"), "b");
    EXPECT_TRUE(store_is_clean(store.file));
}

TEST(DamagedStore, SlotsEmptiedInPlaceAreNamedAndClosedUp) {
    // An older removal emptied slot 1 of the leaf in place and left the keys after it.
    MemoryStore store;
    for (const char* n : {"A.TXT", "B.TXT", "C.TXT", "D.TXT"})
        store.save_file("C:", n, n);
    std::vector<uint8_t>& b = store.file.bytes();
    b[3 * 128 + 1 + 13] = 0;
    b[3 * 128 + 105 + 2] = 0;
    b[3 * 128 + 105 + 3] = 0;
    CheckReport report = check_store(store.file);
    EXPECT_FALSE(report.damaged()) << all_findings(report);
    EXPECT_NE(all_findings(report).find("leaf with empty slots between its keys"), std::string::npos)
        << all_findings(report);
    for (const char* n : {"A.TXT", "C.TXT", "D.TXT"})
        EXPECT_EQ(store.get_file("C:", n), n);
    auto repaired = repair_store(store.file);
    ASSERT_TRUE(repaired);
    EXPECT_TRUE(repaired->clean()) << all_findings(*repaired);  // B's record block freed too
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[3 * 128 + 1 + 13])), "C.TXT");
    store.save_file("C:", "B.TXT", "again");
    EXPECT_EQ(store.get_file("C:", "B.TXT"), "again");
    EXPECT_TRUE(store_is_clean(store.file));
}

// C:\OTHER's one key, or its folder record's path, overwritten: what no DOS name is becomes
// damage that names the key, and repair removes that entry alone; odd names DOS allows are kept.
TEST(DamagedStore, KeysThatAreNoDosNamesAreDamageThatRepairRemoves) {
    enum class Where { Key, Path };
    auto patched = [](Where where, const std::string& text) {
        Sample sample;
        uint16_t leaf = (*find_folder(sample.store.file, "C:\\OTHER"))->record.root;
        size_t at = where == Where::Key ? size_t{leaf} * 128 + node_key_offset(0) : size_t{sample.other_folder} * 128;
        size_t field = where == Where::Key ? NODE_KEY_FIELD : FOLDER_PATH_FIELD;
        std::fill_n(sample.bytes().begin() + static_cast<long>(at), field, 0);
        std::copy(text.begin(), text.end(), sample.bytes().begin() + static_cast<long>(at));
        return sample;
    };
    std::vector<std::pair<Where, std::string>> bad;
    for (const auto& name : test::NO_DOS_NAMES)
        bad.emplace_back(Where::Key, name);
    for (const auto& path : test::NO_FOLDER_PATHS)
        bad.emplace_back(Where::Path, path);
    for (const auto& [where, text] : bad) {
        SCOPED_TRACE(testing::PrintToString(text));
        Sample sample = patched(where, text);
        EXPECT_FALSE(quick_check(sample.bytes()));
        CheckReport report = check_store(sample.store.file, CheckPass::RuleByRule);
        EXPECT_EQ(report.bad_keys, 1u) << all_findings(report);
        EXPECT_TRUE(report.damaged());
        EXPECT_TRUE(report.repairable());
        EXPECT_NE(all_findings(report).find(where == Where::Key ? "is keyed by no DOS name" : "is no DOS folder path"),
                  std::string::npos)
            << all_findings(report);
        EXPECT_EQ(report.entries, 9u) << "the entry is still counted: lookups reach it by its bytes";

        auto repaired = repair_store(sample.store.file);
        ASSERT_TRUE(repaired);
        EXPECT_TRUE(repaired->clean()) << all_findings(*repaired);
        EXPECT_EQ(repaired->entries, 8u);
        EXPECT_TRUE(store_is_clean(sample.store.file));
        for (const char* n : DOC_NAMES)
            EXPECT_EQ(sample.store.get_file("C:\\DOCS", n), std::string("doc ") + n);
        EXPECT_EQ(search_entry(sample.store.file, EntryKind::File, where == Where::Key ? "C:\\OTHER" : text,
                               where == Where::Key ? text : "O.TXT", nullptr)
                      .value_or(1),
                  0)
            << "the entry is gone";
        sample.store.save_file("C:\\OTHER", "O.TXT", "again");  // and its blocks are free to take
        EXPECT_TRUE(store_is_clean(sample.store.file));
    }
    for (const auto& name : test::ODD_DOS_NAMES) {
        SCOPED_TRACE(testing::PrintToString(name));
        Sample sample = patched(Where::Key, name);
        EXPECT_TRUE(store_is_clean(sample.store.file));
        EXPECT_EQ(sample.store.get_file("C:\\OTHER", name), "other");
    }

    // An inner key that still routes every lookup is mended in place: the largest name under
    // its child takes its place.
    for (const char* separator : {"D.TXT?", "D.TXTX", "D.TXT "}) {
        SCOPED_TRACE(testing::PrintToString(separator));
        Sample sample;
        size_t at = size_t{sample.root} * 128 + node_key_offset(0);
        std::fill_n(sample.bytes().begin() + static_cast<long>(at), NODE_KEY_FIELD, 0);
        std::memcpy(&sample.bytes()[at], separator, std::strlen(separator));
        EXPECT_FALSE(quick_check(sample.bytes()));
        CheckReport report = check_store(sample.store.file, CheckPass::RuleByRule);
        EXPECT_EQ(report.bad_keys, 1u) << all_findings(report);
        EXPECT_TRUE(report.repairable()) << all_findings(report);
        EXPECT_NE(all_findings(report).find("of slot 0 is no DOS name"), std::string::npos) << all_findings(report);
        auto repaired = repair_store(sample.store.file);
        ASSERT_TRUE(repaired);
        EXPECT_TRUE(repaired->clean()) << all_findings(*repaired);
        EXPECT_EQ(read_node(sample.store.file, sample.root, 1000)->slots[0].key, NodeKey("D.TXT"));
        for (const char* n : DOC_NAMES)
            EXPECT_EQ(sample.store.get_file("C:\\DOCS", n), std::string("doc ") + n);
        EXPECT_TRUE(store_is_clean(sample.store.file));
    }

    // Repair cut short after each of its writes in turn leaves a file whose only damage is what
    // it was mending and whose entries are all found; the next repair finishes the work.
    Sample mended = patched(Where::Key, "*.TXT");
    std::memcpy(&mended.bytes()[size_t{mended.root} * 128 + node_key_offset(0)], "D.TXT?", 7);
    size_t past = mended.bytes().size() / 128;  // a leaked block past the end
    mended.bytes()[128 + past / 8] |= static_cast<uint8_t>(0x80 >> (past % 8));
    size_t writes = 0;
    for (size_t allowed = 0;; ++allowed) {
        SCOPED_TRACE("repair cut after " + std::to_string(allowed) + " writes");
        MemoryStore store;
        store.file.bytes() = mended.bytes();
        CutWritesBlockFile cut(store.file, allowed);
        (void)repair_store(cut);
        CheckReport report = check_store(store.file, CheckPass::RuleByRule);
        EXPECT_TRUE(report.repairable()) << all_findings(report);
        for (const char* n : DOC_NAMES)
            EXPECT_EQ(store.get_file("C:\\DOCS", n), std::string("doc ") + n);
        auto finished = repair_store(store.file);
        ASSERT_TRUE(finished);
        EXPECT_TRUE(finished->clean()) << all_findings(*finished);
        EXPECT_EQ(finished->entries, 8u);
        if (!cut.cut()) {
            writes = cut.attempted();
            break;
        }
    }
    EXPECT_GE(writes, 4u) << "the leak, the inner key, the leaf and the freed record";

    // With other damage beside it, repair touches nothing.
    Sample both = patched(Where::Key, "*.TXT");
    both.bytes()[size_t{both.left} * 128] = 7;
    std::vector<uint8_t> before = both.bytes();
    auto repaired = repair_store(both.store.file);
    ASSERT_TRUE(repaired);
    EXPECT_FALSE(repaired->repairable());
    EXPECT_EQ(both.bytes(), before);
}

}  // namespace
}  // namespace lv::infostore
