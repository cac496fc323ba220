#pragma once
// The store operations over one open DISKINFO.LV (a BlockFile): finding folder records,
// looking entries up, adding, overwriting and removing them, and removing, moving and renaming
// a folder's entries by path prefix. The exported LV functions (info_file.h) open the drive's
// file, call these and turn their results into the numbers their callers expect.
//
// Every operation reads the header and the first map block, works on blocks of its own and
// keeps nothing. Each orders its writes so that a write sequence cut short after any write
// loses no entry that existed before, and leaves the entry being added, moved or renamed at
// its old place or at its new one; a cut leaves at worst blocks marked in use that nothing
// names, and keys in a left half beyond its parent's separator (see store_check.h). Every
// failed write ends the operation at once with the write's error.
//
// A change reads and checks what lies on its way, and fails with InvalidData, writing nothing,
// when any of it is damaged: the header, the whole map chain, the folder records it walks (a
// folder removal walks the whole list before it writes), the nodes on its path in the tree, a
// record two slots of its leaf name, and the blocks the allocator will hand it. A free block
// inside the file is handed out only after a check of the whole file finds no damage (the map
// could mark free a block that something still names); blocks past the end need none. So a
// change costs what its path costs, and damage elsewhere in the file does not stop it; the
// checker (store_check.h, `lvpc diskinfo check`) finds that damage. Leftovers of an interrupted
// change never stop a change.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "infostore/block_alloc.h"
#include "infostore/block_file.h"
#include "infostore/record_io.h"

namespace lv::infostore {

// What an entry belongs to: a file (mode 0 of the exports) or a folder itself (non-zero).
enum class EntryKind { File, Folder };

// True when folder path `p` covers stored path `q`: q equals p or begins with p and a backslash.
bool covers(const std::string& p, const std::string& q);

// The state of a store file as the operations find it.
enum class StoreState {
    Ready,
    // Shorter than a header, or a header of zeros in a file of at most five blocks: a creation
    // that stopped before its last write (the header is written last). It holds no entry;
    // saving creates the file anew.
    Unfinished,
};
Result<StoreState> store_state(BlockFile& file);

// Writes a new store holding one entry (CREATEINFOFILE): header, map (block 1), the folder
// record (block 2), for a file a one-entry leaf (block 3) and the record (block 4), for a
// folder the record (block 3). The blocks are written from the last to the header, so a
// creation cut short leaves an Unfinished file. The file must be empty or Unfinished; the
// folder and name are refused as save_entry refuses them.
Result<void> create_store(BlockFile& file, EntryKind kind, const std::string& folder, const std::string& name,
                          const Record& record);

struct FolderHit {
    uint16_t block = 0;
    FolderRecord record;
};

// The folder record of `path` (FINDFOLDERRECORD, searching only); nullopt when none.
Result<std::optional<FolderHit>> find_folder(BlockFile& file, const std::string& path);

// Every folder record in list order (checked: a list that loops or leaves the file fails).
Result<std::vector<FolderHit>> folder_list(BlockFile& file);

// The block of the entry's record, or 0 when there is none; when found and `out` is given, the
// record is read into it.
Result<uint16_t> search_entry(BlockFile& file, EntryKind kind, const std::string& folder, const std::string& name,
                              Record* out);

// Adds the entry (LVSAVEANDINDEXRECORD on an open file), allocating blocks in the order the
// format fixes (a folder record first when the folder has none, then the root and the record,
// or the record and on each split the right half, then a new root). A name or folder that has
// an entry already gets `record` written over it instead of a second key. Fails with
// InvalidData, writing nothing, for a folder path or file name that is not one (store_names.h):
// empty (the blank record's path), too long, a pattern, "." or "..", a character DOS refuses.
Result<void> save_entry(BlockFile& file, EntryKind kind, const std::string& folder, const std::string& name,
                        const Record& record);

// Writes `record` over record block `block`.
Result<void> overwrite_entry(BlockFile& file, uint16_t block, const Record& record);

// Takes a file's entry out of its leaf (the following slots move down) and returns the block
// of its record, which stays allocated for the caller to free; 0 when there was no entry.
Result<uint16_t> take_file_entry(BlockFile& file, const std::string& folder, const std::string& name);

// Takes a file's entry out of its leaf, then frees its record block. False when it had none.
Result<bool> remove_file_entry(BlockFile& file, const std::string& folder, const std::string& name);

// Removes every folder record that `path` covers (DELETEFOLDERINFO): each is unlinked first
// and its blocks are freed afterwards; the only record of the list is blanked in place.
Result<void> delete_folder_entries(BlockFile& file, const std::string& path);

// Called for each entry that cannot be added at its new path; the walk goes on after it.
using EntryFailure = std::function<void()>;

// Adds every entry of the folders that `source` covers under `destination` followed by the
// rest of their paths (MOVEFOLDERINFO); the old entries stay. Fails with InvalidData, changing
// nothing, when either path covers the other (the walk would feed on its own results).
Result<void> copy_folder_entries(BlockFile& file, const std::string& source, const std::string& destination,
                                 const EntryFailure& failed);

// Adds every entry of the tree at `root` under `destination` (MOVEFILETREE), overwriting
// entries of the same name there; `failed` is called for each entry that cannot be added.
Result<void> copy_tree_entries(BlockFile& file, uint16_t root, const std::string& destination,
                               const EntryFailure& failed);

// Whether any folder record is covered by `path`.
Result<bool> has_folder_entries(BlockFile& file, const std::string& path);

// Replaces `old_path` at the front of every covered folder record by `new_path`, in place.
// A new path that is no folder path (store_names.h: over 121 characters, for one) renames
// nothing. When a new path already has a folder record of its own, the entries are merged into
// it instead (copied, then the old removed).
Result<void> rename_folder_entries(BlockFile& file, const std::string& old_path, const std::string& new_path);

}  // namespace lv::infostore
