// Every store change cut short after each of its writes in turn: the entries that existed
// before are all found, the entry being changed is found at its old or at its new place, the
// checker names nothing but leftovers, repair leaves a clean file, and the store keeps working
// without repair too.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

#include "infostore/info_store.h"
#include "infostore/store_check.h"
#include "tests/infostore/store_fixture.h"

namespace lv::infostore {
namespace {

using test::file_name;
using test::record_text;
using test::text_record;

// (folder, name) -> text; an empty name is the folder's own entry.
using Key = std::pair<std::string, std::string>;
using Entries = std::map<Key, std::string>;

std::optional<std::string> lookup(BlockFile& file, const Key& key) {
    Record r{};
    EntryKind kind = key.second.empty() ? EntryKind::Folder : EntryKind::File;
    auto block = search_entry(file, kind, key.first, key.second, &r);
    if (!block || *block == 0)
        return std::nullopt;
    return record_text(r);
}

void save_all(BlockFile& file, const Entries& entries) {
    for (const auto& [key, text] : entries) {
        EntryKind kind = key.second.empty() ? EntryKind::Folder : EntryKind::File;
        auto size = file.size();
        if (*size == 0)
            ASSERT_TRUE(create_store(file, kind, key.first, key.second, text_record(text)));
        else
            ASSERT_TRUE(save_entry(file, kind, key.first, key.second, text_record(text)));
    }
}

std::string findings(const CheckReport& report) {
    std::string s;
    for (const auto& f : report.findings)
        s += (f.kind == FindingKind::Damage ? "damage: " : "leftover: ") + f.message + "\n";
    return s;
}

using Operation = std::function<void(BlockFile&)>;

// Entries that every state must show exactly, and for the changed ones what either side allows.
struct Expectation {
    Entries before, after;
    std::vector<std::pair<Key, Key>> moves;  // (old, new): at least one of the two is found
    size_t sample = 1;                       // look up every sample-th unchanged entry

    void verify(BlockFile& file, const std::string& when) const {
        size_t unchanged = 0;
        for (const auto& [key, text] : before) {
            auto it = after.find(key);
            if (it != after.end() && it->second == text) {
                if (unchanged++ % sample != 0)
                    continue;
                EXPECT_EQ(lookup(file, key), text) << when << ": lost " << key.first << " " << key.second;
                continue;
            }
            auto got = lookup(file, key);
            std::optional<std::string> later = it == after.end() ? std::nullopt : std::optional(it->second);
            EXPECT_TRUE(got == text || got == later) << when << ": " << key.first << " " << key.second;
        }
        for (const auto& [key, text] : after) {
            if (before.count(key))
                continue;
            auto got = lookup(file, key);
            EXPECT_TRUE(!got || *got == text) << when << ": " << key.first << " " << key.second;
        }
        for (const auto& [from, to] : moves)
            EXPECT_TRUE(lookup(file, from) || lookup(file, to))
                << when << ": neither " << from.first << " " << from.second << " nor " << to.first;
    }
};

// Runs `op` on copies of `base` with the write sequence cut after 0, 1, 2, ... writes until a
// run is not cut; returns the number of writes of the whole operation.
// After each cut, `more` entries go into `more_folder` of a copy left unrepaired.
size_t cut_after_each_write(const std::vector<uint8_t>& base, const Operation& op, const Expectation& expect,
                            const std::string& more_folder = "C:\\ADDED", int more = 3) {
    for (size_t allowed = 0;; ++allowed) {
        std::string when = "cut after " + std::to_string(allowed) + " writes";
        MemoryBlockFile file(base);
        CutWritesBlockFile cut(file, allowed);
        op(cut);
        if (!cut.cut()) {
            EXPECT_TRUE(check_store(file).clean()) << when << "\n" << findings(check_store(file));
            expect.verify(file, "uncut");
            return allowed;
        }
        CheckReport report = check_store(file);
        EXPECT_FALSE(report.damaged()) << when << "\n" << findings(report);
        expect.verify(file, when);

        // Without repair, the store keeps working: another entry goes in, nothing is lost.
        MemoryBlockFile unrepaired(file.bytes());
        for (int i = 0; i < more; ++i) {
            Key extra{more_folder, file_name(1000 + i)};
            if (store_state(unrepaired).value_or(StoreState::Unfinished) == StoreState::Unfinished)
                break;
            EXPECT_TRUE(save_entry(unrepaired, EntryKind::File, extra.first, extra.second, text_record("extra")));
        }
        EXPECT_FALSE(check_store(unrepaired).damaged()) << when << " then more entries\n"
                                                        << findings(check_store(unrepaired));
        expect.verify(unrepaired, when + " then more entries");

        auto repaired = repair_store(file);
        if (!repaired) {
            ADD_FAILURE() << when << ": repair failed";
            return allowed;
        }
        EXPECT_TRUE(repaired->clean()) << when << " repaired\n" << findings(*repaired);
        expect.verify(file, when + " repaired");
        if (allowed > 5000) {
            ADD_FAILURE() << "the operation never ends";
            return allowed;
        }
    }
}

std::vector<uint8_t> store_of(const Entries& entries) {
    MemoryBlockFile file;
    save_all(file, entries);
    return file.bytes();
}

Entries sample_folders() {
    Entries e;
    e[{"C:", "ROOT.TXT"}] = "root file";
    e[{"C:\\A", ""}] = "folder a";
    e[{"C:\\A", "X.TXT"}] = "a x";
    e[{"C:\\A\\B", ""}] = "folder ab";
    for (int i = 0; i < 9; ++i)  // two leaves
        e[{"C:\\A\\B", file_name(i)}] = "ab " + std::to_string(i);
    e[{"C:\\AB", "Z.TXT"}] = "ab z";
    return e;
}

TEST(CutWrites, InsertionsThroughLeafInnerAndRootSplits) {
    Entries entries{{{"C:\\OTHER", "KEEP.TXT"}, "other"}};
    std::vector<uint8_t> base = store_of(entries);
    size_t longest = 0;
    for (int i = 0; i < 80 && longest < 11; ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        Key key{"C:\\DOCS", file_name(i)};
        Expectation expect{entries, entries, {}};
        expect.after[key] = "doc " + std::to_string(i);
        MemoryBlockFile next(base);
        CutWritesBlockFile counted(next, SIZE_MAX);
        ASSERT_TRUE(save_entry(counted, EntryKind::File, key.first, key.second, text_record(expect.after[key])));
        // Insertions without a split are three writes (map, record, leaf): cut those of the
        // first entries only, and every insertion that splits.
        if (counted.attempted() > 3 || i < 3) {
            size_t writes = cut_after_each_write(
                base,
                [&](BlockFile& f) {
                    (void)save_entry(f, EntryKind::File, key.first, key.second, text_record(expect.after[key]));
                },
                expect, key.first, 9);
            EXPECT_EQ(writes, counted.attempted());
            longest = std::max(longest, writes);
        }
        entries = expect.after;
        base = next.bytes();
        if (HasFailure())
            return;
    }
    // Record, right leaf, right inner node and new root (four map writes, four new blocks), the
    // folder record and two left halves.
    EXPECT_GE(longest, 11u) << "a split reached the root through an inner node";
}

TEST(CutWrites, CreatingTheFile) {
    for (EntryKind kind : {EntryKind::File, EntryKind::Folder}) {
        Key key{"C:\\NEW", kind == EntryKind::File ? "A.TXT" : ""};
        Expectation expect{{}, {{key, "first"}}, {}};
        size_t writes = cut_after_each_write(
            {}, [&](BlockFile& f) { (void)create_store(f, kind, key.first, key.second, text_record("first")); },
            expect);
        EXPECT_EQ(writes, kind == EntryKind::File ? 5u : 4u);
    }
}

TEST(CutWrites, NewFolderRecordsAndOwnEntries) {
    Entries entries = sample_folders();
    struct Case {
        Key key;
        const char* text;
    };
    for (const Case& c : {Case{{"C:\\NEWDIR", "N.TXT"}, "new folder file"}, Case{{"C:\\NEWDIR", ""}, "new folder"},
                          Case{{"C:\\AB", ""}, "own entry added"}, Case{{"C:\\A", ""}, "own entry changed"},
                          Case{{"C:\\A", "X.TXT"}, "file entry changed"}, Case{{"C:\\AB", "W.TXT"}, "second entry"}}) {
        SCOPED_TRACE(c.key.first + " " + c.key.second);
        Expectation expect{entries, entries, {}};
        expect.after[c.key] = c.text;
        EntryKind kind = c.key.second.empty() ? EntryKind::Folder : EntryKind::File;
        cut_after_each_write(
            store_of(entries),
            [&](BlockFile& f) { (void)save_entry(f, kind, c.key.first, c.key.second, text_record(c.text)); }, expect);
    }
}

TEST(CutWrites, Removals) {
    Entries entries = sample_folders();
    {
        SCOPED_TRACE("a file entry");
        Key key{"C:\\A\\B", file_name(3)};
        Expectation expect{entries, entries, {}};
        expect.after.erase(key);
        cut_after_each_write(
            store_of(entries), [&](BlockFile& f) { (void)remove_file_entry(f, key.first, key.second); }, expect);
    }
    for (const char* path : {"C:\\A", "C:", "C:\\AB", "C:\\A\\B"}) {
        SCOPED_TRACE(std::string("folder ") + path);
        Expectation expect{entries, {}, {}};
        for (const auto& [key, text] : entries)
            if (!covers(path, key.first))
                expect.after[key] = text;
        cut_after_each_write(
            store_of(entries), [&](BlockFile& f) { (void)delete_folder_entries(f, path); }, expect);
    }
    {
        SCOPED_TRACE("the only folder record");
        Entries one{{{"C:\\ONLY", "A.TXT"}, "a"}, {{"C:\\ONLY", ""}, "only"}};
        cut_after_each_write(
            store_of(one), [&](BlockFile& f) { (void)delete_folder_entries(f, "C:\\ONLY"); }, Expectation{one, {}, {}});
    }
}

// The entries of sample_folders() plus one in C:\X, and what moving C:\A to C:\X gives.
Expectation folder_a_moved_to(const std::string& to_folder, bool with_x) {
    Entries entries = sample_folders();
    if (with_x)
        entries[{"C:\\X", "OLD.TXT"}] = "already there";
    Expectation moved{entries, {}, {}};
    for (const auto& [key, text] : entries) {
        if (covers("C:\\A", key.first)) {
            Key to{to_folder + key.first.substr(4), key.second};
            moved.after[to] = text;
            moved.moves.push_back({key, to});
        } else {
            moved.after[key] = text;
        }
    }
    return moved;
}

TEST(CutWrites, FolderMoveCopiesThenRemoves) {
    Expectation moved = folder_a_moved_to("C:\\X", true);
    cut_after_each_write(
        store_of(moved.before),
        [&](BlockFile& f) {
            if (copy_folder_entries(f, "C:\\A", "C:\\X", [] {}))
                (void)delete_folder_entries(f, "C:\\A");
        },
        moved, "C:\\X\\B");
}

TEST(CutWrites, FolderRenameOntoAFolderWithEntriesMerges) {
    Expectation moved = folder_a_moved_to("C:\\X", true);
    cut_after_each_write(
        store_of(moved.before), [&](BlockFile& f) { (void)rename_folder_entries(f, "C:\\A", "C:\\X"); }, moved);
}

TEST(CutWrites, FolderRenameInPlace) {
    Expectation renamed = folder_a_moved_to("C:\\RENAMED", false);
    size_t writes = cut_after_each_write(
        store_of(renamed.before), [&](BlockFile& f) { (void)rename_folder_entries(f, "C:\\A", "C:\\RENAMED"); },
        renamed);
    EXPECT_EQ(writes, 2u) << "one write per covered folder record";
}

TEST(CutWrites, MapGrowthAtBlock1008) {
    // Fill the store until the first map block has a single free block left.
    MemoryBlockFile file;
    Entries entries;
    for (int i = 0;; ++i) {
        Key key{i % 2 ? "C:\\ODD" : "C:\\EVEN", file_name(i)};
        entries[key] = "n" + std::to_string(i);
        save_all(file, {{key, entries[key]}});
        size_t used = 0;
        for (size_t b = 128; b < 128 + 126; ++b)
            used += static_cast<size_t>(__builtin_popcount(file.bytes()[b]));
        if (used >= 1000)
            break;
    }
    ASSERT_TRUE(check_store(file).clean());
    // Find the insertion that allocates the second map block, then cut that one after each write.
    std::vector<uint8_t> base = file.bytes();
    auto grown = [](const std::vector<uint8_t>& b) { return (b[128 + 126] | (b[128 + 127] << 8)) == 1008; };
    bool grew = false;
    for (int i = 0; i < 12 && !grew; ++i) {
        Key key{"C:\\EVEN", "G" + std::to_string(i) + ".TXT"};
        MemoryBlockFile next(base);
        ASSERT_TRUE(save_entry(next, EntryKind::File, key.first, key.second, text_record("grown")));
        if (grown(next.bytes())) {
            grew = true;
            // Every entry is looked up uncut; after each cut every seventh unchanged one and the new one.
            Expectation expect{entries, entries, {}, 7};
            expect.after[key] = "grown";
            Expectation whole = expect;
            whole.sample = 1;
            whole.verify(next, "uncut");
            cut_after_each_write(
                base,
                [&](BlockFile& f) {
                    (void)save_entry(f, EntryKind::File, key.first, key.second, text_record("grown"));
                },
                expect);
        }
        entries[key] = "grown";
        base = next.bytes();
    }
    EXPECT_TRUE(grew);
}

}  // namespace
}  // namespace lv::infostore
