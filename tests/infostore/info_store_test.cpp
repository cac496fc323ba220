// The store operations on a memory file: lookups, the split of the eighth entry, removal,
// folder removal, moves and renames by path prefix; the checker is clean after each.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "infostore/node_tree.h"
#include "infostore/record_io.h"
#include "tests/infostore/store_fixture.h"

namespace lv::infostore {
namespace {

using test::file_name;
using test::MemoryStore;
using test::store_is_clean;
using test::text_record;

// Runs the store's save, find, remove, copy and rename calls on a file held in memory and compares
// the outcome with expected texts, node slots and block counts. Each test builds its own
// MemoryStore, whose first save creates the file while later ones add to it, so block numbers are
// predictable: header 0, map 1, first folder record 2. When the first entry is a file, block 3 is
// its folder's root leaf and the records follow from 4. node_at shows a raw node where a lookup
// would hide its shape, and Tree carries expected contents through the folder tests.
TreeNode node_at(MemoryStore& store, uint16_t block) {
    auto node = read_node(store.file, block, 1000);
    EXPECT_TRUE(node);
    // The failed read is already recorded; an empty node lets the caller's remaining checks run
    // without dereferencing a missing result.
    return node ? *node : TreeNode{};
}

// With A, B, C, E, F, G and H in the leaf, D is the eighth key. The sorted run is cut in the
// middle: A to D stay, E to H go to a new leaf, and a new root stands above both.
TEST(InfoStore, EighthEntrySplitsTheRootLeafWithThreeBlocks) {
    MemoryStore store;
    const char* names[] = {"G.TXT", "B.TXT", "H.TXT", "A.TXT", "E.TXT", "C.TXT", "F.TXT"};
    for (const char* n : names)
        store.save_file("C:\\DOCS", n, std::string("rec ") + n);
    // The result has two levels: the outer one tells whether the search worked, the inner one
    // whether the path has a record. Both are tested before the record is used.
    auto folder = find_folder(store.file, "C:\\DOCS");
    ASSERT_TRUE(folder && *folder);
    EXPECT_EQ((*folder)->record.root, 3) << "seven keys fit the root leaf";
    size_t before = store.blocks_in_use();

    store.save_file("C:\\DOCS", "D.TXT", "rec D.TXT");
    EXPECT_EQ(store.blocks_in_use(), before + 3) << "record, right leaf, new root";
    // The split changed the root number in the folder record, so the record has to be read again;
    // block 3 is now just the left leaf.
    folder = find_folder(store.file, "C:\\DOCS");
    uint16_t root = (*folder)->record.root;
    TreeNode top = node_at(store, root);
    EXPECT_FALSE(top.leaf);
    EXPECT_EQ(top.slots[0].key, "D.TXT") << "the fourth-smallest name";
    EXPECT_EQ(top.slots[0].block, 3) << "the left half keeps the old root's block";
    // In an inner node an empty key beside a nonzero block is the way to names above the last
    // separator. Slot 2, with block 0, is unused.
    EXPECT_EQ(top.slots[1].key, "");
    EXPECT_NE(top.slots[1].block, 0);
    EXPECT_EQ(top.slots[2].block, 0);
    TreeNode left = node_at(store, 3), right = node_at(store, top.slots[1].block);
    EXPECT_EQ(left.count(), 4u);
    EXPECT_EQ(right.count(), 4u);
    EXPECT_EQ(left.slots[3].key, "D.TXT");
    EXPECT_EQ(right.slots[0].key, "E.TXT");
    for (const char* n : {"A.TXT", "B.TXT", "C.TXT", "D.TXT", "E.TXT", "F.TXT", "G.TXT", "H.TXT"})
        EXPECT_EQ(store.get_file("C:\\DOCS", n), std::string("rec ") + n);
    EXPECT_EQ(store.get_file("C:\\DOCS", "ZZZ.TXT"), "<none>");
    EXPECT_TRUE(store_is_clean(store.file));

    // A name above every key goes to the rightmost leaf.
    store.save_file("C:\\DOCS", "ZZZ.TXT", "last");
    // The right leaf had four keys, so a fifth causes no split and the block number in the earlier
    // copy of the root still holds.
    right = node_at(store, top.slots[1].block);
    EXPECT_EQ(right.slots[4].key, "ZZZ.TXT");
    EXPECT_EQ(store.get_file("C:\\DOCS", "ZZZ.TXT"), "last");
}

// A std::map mirrors the store as the reference. The multiplier in file_name shares no factor with
// 100000, so the 400 names are distinct and no save overwrites another; 133 removals leave 267
// entries.
TEST(InfoStore, ManyEntriesStayFoundThroughSplitsAndRemovals) {
    MemoryStore store;
    std::map<std::string, std::string> expect;
    // The fixed seed draws the same removals on each run, so a failure can be repeated.
    std::mt19937 rng(5);
    for (int i = 0; i < 400; ++i) {
        std::string name = file_name(i);
        store.save_file("C:\\BIG", name, "v" + std::to_string(i));
        expect[name] = "v" + std::to_string(i);
        if (i % 3 == 2) {  // remove a random earlier name
            // The name just saved is already in the map and can be drawn too. Three saves come
            // before each removal, so the map is not empty here.
            auto it = std::next(expect.begin(), static_cast<long>(rng() % expect.size()));
            auto removed = remove_file_entry(store.file, "C:\\BIG", it->first);
            ASSERT_TRUE(removed && *removed) << it->first;
            // Erased last, because the removal call and the failure message above still read the
            // key through the iterator.
            expect.erase(it);
        }
        // Checking at i = 0, 50, 100 and so on narrows damage down to the last 50 saves and the
        // removals among them.
        if (i % 50 == 0) {
            ASSERT_TRUE(store_is_clean(store.file)) << "after entry " << i;
        }
    }
    ASSERT_TRUE(store_is_clean(store.file));
    for (const auto& [name, text] : expect)
        ASSERT_EQ(store.get_file("C:\\BIG", name), text) << name;
    auto folder = find_folder(store.file, "C:\\BIG");
    auto entries = tree_entries(store.file, (*folder)->record.root);
    ASSERT_TRUE(entries);
    // Equal sizes are required before the walk below, which advances the map iterator once per
    // entry and could otherwise run past the end.
    ASSERT_EQ(entries->size(), expect.size());
    auto it = expect.begin();
    for (const auto& e : *entries)
        EXPECT_EQ(e.name, (it++)->first) << "walked in key order";
    EXPECT_EQ(check_store(store.file).entries, expect.size());
}

// Blocks 4 to 7 hold the records of A to D. Removing B frees block 5 and shifts C and D from slots
// 2 and 3 to slots 1 and 2.
TEST(InfoStore, RemovalMovesTheFollowingSlotsDown) {
    MemoryStore store;
    for (const char* n : {"A", "B", "C", "D"})
        store.save_file("C:", n, n);
    auto removed = remove_file_entry(store.file, "C:", "B");
    ASSERT_TRUE(removed && *removed);
    TreeNode leaf = node_at(store, 3);
    EXPECT_EQ(leaf.slots[0].key, "A");
    EXPECT_EQ(leaf.slots[1].key, "C");
    EXPECT_EQ(leaf.slots[2].key, "D");
    EXPECT_EQ(leaf.slots[3].key, "");
    EXPECT_EQ(leaf.slots[3].block, 0);
    EXPECT_FALSE(leaf.had_holes);
    // Offset 424 is the first key byte of slot 3: 384 for block 3, 1 for the kind byte and 39 for
    // three 13-byte keys. The decoder closes gaps while reading, so the written byte is checked as
    // well.
    EXPECT_EQ(store.file.bytes()[3 * 128 + 1 + 13 * 3], 0) << "slot 3 is empty on disk";
    auto again = remove_file_entry(store.file, "C:", "B");
    // Removing a name that is not there is no error: the call succeeds and holds false.
    ASSERT_TRUE(again);
    EXPECT_FALSE(*again);
    // The freed record block is the next one handed out.
    store.save_file("C:", "E", "E");
    EXPECT_EQ(store.get_file("C:", "E"), "E");
    EXPECT_TRUE(store_is_clean(store.file));
    EXPECT_EQ(store.blocks_in_use(), 4u + 4u);  // 0-3 and four records
}

TEST(InfoStore, SavingAnExistingEntryOverwritesItInPlace) {
    MemoryStore store;
    store.save_file("C:", "A", "one");
    store.save(EntryKind::Folder, "C:", "", "folder one");
    // Counted once both kinds of entry exist: blocks 0 to 3, the record of A and the folder's own
    // record make six. The second saves must rewrite those records instead of allocating.
    size_t before = store.blocks_in_use();
    store.save_file("C:", "A", "two");
    store.save(EntryKind::Folder, "C:", "", "folder two");
    EXPECT_EQ(store.blocks_in_use(), before);
    EXPECT_EQ(store.get_file("C:", "A"), "two");
    EXPECT_EQ(store.get(EntryKind::Folder, "C:"), "folder two");
    EXPECT_TRUE(store_is_clean(store.file));
}

TEST(InfoStore, FolderPathsAreComparedExactly) {
    MemoryStore store;
    store.save_file("C:\\DOCS", "A", "docs");
    store.save_file("C:\\docs", "A", "small docs");
    EXPECT_EQ(store.get_file("C:\\DOCS\\", "A"), "<none>") << "a trailing backslash is another path";
    EXPECT_EQ(store.get_file("C:\\DOCS", "A"), "docs");
    EXPECT_EQ(store.get_file("C:\\docs", "A"), "small docs");
    EXPECT_EQ(check_store(store.file).folders, 2u);
    EXPECT_TRUE(store_is_clean(store.file));
}

TEST(InfoStore, RefusesPathsAndNamesThatDoNotFit) {
    MemoryStore store;
    store.save_file("C:", "A", "a");
    // Two characters for the drive, 13 times 9 and a final 3 make 122. The path field has 122
    // bytes with its terminating zero, so 121 is the longest path; cut to that length, the last
    // part is a single X and still a valid name.
    std::string long_path = "C:";
    for (int i = 0; i < 13; ++i)
        long_path += "\\XXXXXXXX";
    long_path += "\\XX";  // 122 characters
    EXPECT_FALSE(save_entry(store.file, EntryKind::File, long_path, "A", text_record("x")));
    EXPECT_FALSE(save_entry(store.file, EntryKind::File, "C:", "", text_record("x")));
    EXPECT_FALSE(save_entry(store.file, EntryKind::Folder, "", "", text_record("x"))) << "the blank record's path";
    EXPECT_FALSE(save_entry(store.file, EntryKind::File, "C:", "ABCDEFGHI.TXT", text_record("x")));
    EXPECT_TRUE(save_entry(store.file, EntryKind::File, long_path.substr(0, 121), "A", text_record("x")));
    EXPECT_TRUE(store_is_clean(store.file));
}

TEST(InfoStore, AddsOnlyUnderDosNames) {
    MemoryStore store;
    store.save_file("C:", "A", "a");
    // A copy, not a reference, so that the comparison after both loops can see a change made by a
    // refused call.
    const std::vector<uint8_t> before = store.file.bytes();
    for (const auto& name : test::NO_DOS_NAMES) {
        SCOPED_TRACE(testing::PrintToString(name));
        EXPECT_FALSE(save_entry(store.file, EntryKind::File, "C:", name, text_record("x")));
    }
    for (const auto& path : test::NO_FOLDER_PATHS) {
        SCOPED_TRACE(testing::PrintToString(path));
        EXPECT_FALSE(save_entry(store.file, EntryKind::File, path, "A", text_record("x")));
        EXPECT_FALSE(save_entry(store.file, EntryKind::Folder, path, "", text_record("x")));
        EXPECT_FALSE(rename_folder_entries(store.file, "C:", path));
        // create_store starts from a file without a store, so its own check of the path gets an
        // empty file each time.
        MemoryBlockFile fresh;
        EXPECT_FALSE(create_store(fresh, EntryKind::Folder, path, "", text_record("x")));
    }
    EXPECT_EQ(store.file.bytes(), before) << "nothing written";
    for (const auto& name : test::ODD_DOS_NAMES) {
        SCOPED_TRACE(testing::PrintToString(name));
        // Each name serves both as a folder part and as a file name, so both checks have to accept
        // it.
        store.save_file("C:\\" + name, name, name);
        EXPECT_EQ(store.get_file("C:\\" + name, name), name);
    }
    EXPECT_TRUE(store_is_clean(store.file));
}

// Contents that fill a store or state what it should hold. The map order puts the empty name
// first, so a folder's own entry is saved before its files. C:\AB sorts before C:\A\B, which puts
// an unrelated folder between a path and its subfolder.
struct Tree {
    // folder -> name -> text ("" name: the folder's own entry)
    std::map<std::string, std::map<std::string, std::string>> entries;
};

// A failed save is recorded as a failure but does not stop the loop, since the assertion inside
// save leaves that method only.
void fill(MemoryStore& store, const Tree& tree) {
    for (const auto& [folder, names] : tree.entries)
        for (const auto& [name, text] : names)
            store.save(name.empty() ? EntryKind::Folder : EntryKind::File, folder, name, text);
}

void expect_entries(MemoryStore& store, const Tree& tree) {
    for (const auto& [folder, names] : tree.entries)
        for (const auto& [name, text] : names)
            EXPECT_EQ(store.get(name.empty() ? EntryKind::Folder : EntryKind::File, folder, name), text)
                << folder << " " << name;
}

// A path is covered when it equals C:\A or continues it with a backslash. C:\AB just begins with
// the same letters and must survive.
TEST(InfoStore, FolderRemovalTakesThePathAndItsSubfoldersOnly) {
    MemoryStore store;
    Tree tree{{{"C:\\A", {{"", "a"}, {"X", "ax"}}},
               {"C:\\A\\B", {{"Y", "aby"}}},
               {"C:\\AB", {{"Z", "abz"}}},
               {"C:", {{"R", "root"}}}}};
    // With Y this makes 21 files, three times the seven keys of a leaf, so the removal has to free
    // inner nodes and several leaves besides the records.
    for (int i = 0; i < 20; ++i)
        tree.entries["C:\\A\\B"][file_name(i)] = "many";
    fill(store, tree);
    ASSERT_TRUE(delete_folder_entries(store.file, "C:\\A"));
    EXPECT_EQ(store.get(EntryKind::Folder, "C:\\A"), "<none>");
    EXPECT_EQ(store.get_file("C:\\A", "X"), "<none>");
    EXPECT_EQ(store.get_file("C:\\A\\B", "Y"), "<none>");
    EXPECT_EQ(store.get_file("C:\\AB", "Z"), "abz");
    EXPECT_EQ(store.get_file("C:", "R"), "root");
    EXPECT_TRUE(store_is_clean(store.file)) << "every block of the removed trees is free again";
    EXPECT_EQ(check_store(store.file).folders, 2u);
}

// The header must go on naming a folder record, so the last one is emptied instead of freed. Its
// tree root and file record are given back, which leaves 1110 0000 in the map.
TEST(InfoStore, RemovingTheOnlyFolderLeavesABlankRecord) {
    MemoryStore store;
    store.save_file("C:\\A", "X", "x");
    ASSERT_TRUE(delete_folder_entries(store.file, "C:\\A"));
    const auto& b = store.file.bytes();
    EXPECT_EQ(b[2], 2) << "the header still names block 2";
    EXPECT_EQ(b[256], 0) << "a blank path";
    EXPECT_EQ(b[128], 0xE0) << "only blocks 0 to 2 in use";
    EXPECT_TRUE(store_is_clean(store.file));
    // The file is not empty, so this goes through save_entry and has to cope with a blank record
    // as the first one.
    store.save_file("C:\\B", "Y", "y");
    EXPECT_EQ(store.get_file("C:\\B", "Y"), "y");
    EXPECT_TRUE(store_is_clean(store.file));
}

// A move takes two calls, copy and then delete, so the source is still complete while the copy is
// made. The prefix is replaced and the rest kept: C:\A\B becomes C:\X\B.
TEST(InfoStore, FolderEntriesMoveByPathPrefix) {
    MemoryStore store;
    Tree tree{
        {{"C:\\A", {{"", "a"}, {"X", "ax"}}}, {"C:\\A\\B", {{"", "ab"}, {"Y", "aby"}}}, {"C:\\AB", {{"Z", "abz"}}}}};
    fill(store, tree);
    int failures = 0;
    ASSERT_TRUE(copy_folder_entries(store.file, "C:\\A", "C:\\X", [&] { ++failures; }));
    EXPECT_EQ(failures, 0);
    ASSERT_TRUE(delete_folder_entries(store.file, "C:\\A"));
    Tree moved{
        {{"C:\\X", {{"", "a"}, {"X", "ax"}}}, {"C:\\X\\B", {{"", "ab"}, {"Y", "aby"}}}, {"C:\\AB", {{"Z", "abz"}}}}};
    expect_entries(store, moved);
    EXPECT_EQ(store.get_file("C:\\A\\B", "Y"), "<none>");
    EXPECT_TRUE(store_is_clean(store.file));
    // A folder cannot move into itself or onto its parent.
    EXPECT_FALSE(copy_folder_entries(store.file, "C:\\X", "C:\\X\\B\\C", [&] { ++failures; }));
    EXPECT_FALSE(copy_folder_entries(store.file, "C:\\X\\B", "C:\\X", [&] { ++failures; }));
    EXPECT_FALSE(copy_folder_entries(store.file, "C:\\X", "C:\\X", [&] { ++failures; }));
    expect_entries(store, moved);
}

// The merge goes name by name: X is in both folders and takes the source's text, Y is added, and W
// stays. The source is not deleted here, so just the destination is compared.
TEST(InfoStore, MoveMergesIntoADestinationThatHasEntries) {
    MemoryStore store;
    Tree tree{{{"C:\\A", {{"X", "new x"}, {"Y", "new y"}}}, {"C:\\D", {{"X", "old x"}, {"W", "old w"}}}}};
    fill(store, tree);
    ASSERT_TRUE(copy_folder_entries(store.file, "C:\\A", "C:\\D", [] { FAIL(); }));
    expect_entries(store, Tree{{{"C:\\D", {{"X", "new x"}, {"Y", "new y"}, {"W", "old w"}}}}});
    EXPECT_TRUE(store_is_clean(store.file)) << "no name twice in a tree";
}

// Where a copy builds new records, a rename changes the path inside the existing ones, so the
// number of used blocks stays the same.
TEST(InfoStore, RenameRewritesCoveredPathsInPlace) {
    MemoryStore store;
    Tree tree{{{"C:\\A", {{"", "a"}}}, {"C:\\A\\B", {{"Y", "aby"}}}, {"C:\\AB", {{"Z", "abz"}}}}};
    fill(store, tree);
    size_t before = store.blocks_in_use();
    ASSERT_TRUE(rename_folder_entries(store.file, "C:\\A", "C:\\NEW"));
    EXPECT_EQ(store.blocks_in_use(), before);
    expect_entries(store, Tree{{{"C:\\NEW", {{"", "a"}}}, {"C:\\NEW\\B", {{"Y", "aby"}}}, {"C:\\AB", {{"Z", "abz"}}}}});
    EXPECT_EQ(store.get(EntryKind::Folder, "C:\\A"), "<none>");

    // Onto a path that has a record already: merged, one record per path.
    store.save_file("C:\\OTHER", "Q", "q");
    // C:\NEW and C:\OTHER would become two records of one path. The own entry of the first
    // therefore joins Q in the second, while C:\NEW\B has no counterpart and just gets the new
    // prefix.
    ASSERT_TRUE(rename_folder_entries(store.file, "C:\\NEW", "C:\\OTHER"));
    expect_entries(store, Tree{{{"C:\\OTHER", {{"", "a"}, {"Q", "q"}}}, {"C:\\OTHER\\B", {{"Y", "aby"}}}}});
    EXPECT_TRUE(store_is_clean(store.file));

    // A new path over 121 characters renames nothing.
    EXPECT_FALSE(rename_folder_entries(store.file, "C:\\OTHER", "C:\\" + std::string(118, 'L')));
    // Both records must still have their old paths; a refusal halfway would leave the folder and
    // its subfolder under different names.
    expect_entries(store, Tree{{{"C:\\OTHER", {{"", "a"}, {"Q", "q"}}}, {"C:\\OTHER\\B", {{"Y", "aby"}}}}});
}

}  // namespace
}  // namespace lv::infostore
