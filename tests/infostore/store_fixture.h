#pragma once
// Helpers of the store tests: records made from text, a memory store with one-line calls, and
// the checker as an assertion.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "infostore/block_file.h"
#include "infostore/info_store.h"
#include "infostore/store_check.h"

namespace lv::infostore::test {

inline Record text_record(const std::string& text) {
    Record r{};
    std::memcpy(r.data(), text.data(), std::min(text.size(), r.size()));
    return r;
}

inline std::string record_text(const Record& r) {
    return std::string(reinterpret_cast<const char*>(r.data()),
                       strnlen(reinterpret_cast<const char*>(r.data()), r.size()));
}

// A file name of the 8.3 form for entry i, spread so that insertion order differs from key order.
inline std::string file_name(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%05d.TXT", (i * 7919) % 100000);
    return name;
}

// Keys the store never adds and the checker calls damage: file names that are no DOS name, and
// folder paths that are none.
inline const std::vector<std::string> NO_DOS_NAMES = {
    "*.TXT",    "P?.TXT", "P.B.C",     "PQRSTUVWX.TX", "P.TEXT",  "P B",      "P.",
    "P.B\x01N", "P+Q",    "P\x7F.TXT", "P[1].TXT",     "P|Q.TXT", "P\"Q.TXT", "P:Q",
};
inline const std::vector<std::string> NO_FOLDER_PATHS = {
    "C:\\OTHER\\..", "C:\\OTHER\\.", "C:\\OTH*",  "C:\\OTHER\\",    "C:OTHER",        "c:\\OTHER",
    "C:\\\\OTHER",   "C:\\O.B.C",    "C:\\O\x01", "C:\\OTHERNAME9", "C:\\OTHER\\S?B", "\\OTHER",
};
// Names DOS allows that look odd: the store keeps them, the checker finds nothing wrong. (Case
// is kept as callers pass it; bytes above 7Fh are the code page's letters.)
inline const std::vector<std::string> ODD_DOS_NAMES = {"o.txt",        "P",         "PQRSTUVW.XYZ",
                                                       "P$%&'()-.@^_", "P~{}`!#.X", "P\xC2IN.TXT"};

// Every rule holds, and the quick pass that changes rely on finds the file sound as well.
inline ::testing::AssertionResult store_is_clean(BlockFile& file) {
    CheckReport report = check_store(file, CheckPass::RuleByRule);
    if (report.clean()) {
        const std::vector<uint8_t>* bytes = file.in_memory();
        if (bytes != nullptr && !quick_check(*bytes))
            return ::testing::AssertionFailure() << "the quick pass doubts a file that every rule passes";
        return ::testing::AssertionSuccess();
    }
    auto failure = ::testing::AssertionFailure();
    for (const auto& f : report.findings)
        failure << (f.kind == FindingKind::Damage ? "damage: " : "leftover: ") << f.message << "\n";
    return failure;
}

// A store in memory that starts with the entry of `first_folder`/`first_name`.
struct MemoryStore {
    MemoryBlockFile file;

    // Saves like LVSAVEANDINDEXRECORD: creates the file at the first entry.
    void save(EntryKind kind, const std::string& folder, const std::string& name, const std::string& text) {
        if (file.bytes().empty())
            ASSERT_TRUE(create_store(file, kind, folder, name, text_record(text)));
        else
            ASSERT_TRUE(save_entry(file, kind, folder, name, text_record(text)));
    }
    void save_file(const std::string& folder, const std::string& name, const std::string& text) {
        save(EntryKind::File, folder, name, text);
    }
    // The text of an entry, or "<none>".
    std::string get(EntryKind kind, const std::string& folder, const std::string& name = "") {
        Record r{};
        auto block = search_entry(file, kind, folder, name, &r);
        if (!block)
            return "<error>";
        return *block == 0 ? "<none>" : record_text(r);
    }
    std::string get_file(const std::string& folder, const std::string& name) {
        return get(EntryKind::File, folder, name);
    }
    size_t blocks_in_use() const {
        size_t n = 0;
        for (size_t i = 128; i < 128 + 126 && i < file.bytes().size(); ++i)
            n += static_cast<size_t>(__builtin_popcount(file.bytes()[i]));
        return n;
    }
};

}  // namespace lv::infostore::test
