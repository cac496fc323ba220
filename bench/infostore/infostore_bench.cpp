// The extended information store at scale: building a store entry by entry, lookups, updates,
// and an entry added and removed again, at 100, 1,000 and 10,000 entries, in one folder and
// spread over 100 folders, in C:\DISKINFO.LV of a 16 MB FAT16 image held in memory, through the
// exported functions (each call opens the file, walks, closes). SQLite does the same lookups
// and updates on one table keyed by folder and name holding a 128-byte blob, two ways: opening
// its database file for every call (a file on disk, synchronous off), as the store opens its
// file, and in memory with prepared statements. Prints a table by size, so that a cost that
// grows with the file shows at a glance, and the ratios the store is held to.
#include <sqlite3.h>

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "infostore/info_file.h"
#include "platform/dos/block_device.h"
#include "platform/dos/fat_format.h"
#include "platform/dos/pc.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int CALLS = 2000;  // lookups (and updates) timed per round
constexpr int ROUNDS = 3;    // the best round (and the best build) counts

struct Entry {
    std::string folder, name;
};

std::vector<Entry> make_entries(int count, int folders) {
    std::vector<Entry> entries;
    char text[32];
    for (int i = 0; i < count; ++i) {
        if (folders == 1) {
            std::snprintf(text, sizeof text, "F%05d.TXT", (i * 7919) % 100000);
            entries.push_back({"C:\\BIG", text});
        } else {
            std::string folder = "C:\\D" + std::to_string(i % folders);
            std::snprintf(text, sizeof text, "N%04d.DOC", i / folders);
            entries.push_back({folder, text});
        }
    }
    return entries;
}

// The i-th entry of a fixed pseudo-random walk.
const Entry& pick(const std::vector<Entry>& entries, uint64_t i) { return entries[(i * 2654435761u) % entries.size()]; }

// Microseconds per call of `call(i)` for CALLS calls, best of ROUNDS.
double per_call(const std::function<void(uint64_t)>& call) {
    double best = 1e30;
    uint64_t i = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        auto start = Clock::now();
        for (int n = 0; n < CALLS; ++n)
            call(i++);
        best = std::min(best, std::chrono::duration<double, std::micro>(Clock::now() - start).count() / CALLS);
    }
    return best;
}

void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::exit(2);
}

struct StoreFigures {
    double build_ms = 0, lookup_us = 0, update_us = 0, add_remove_us = 0;
};

// Builds the store on a fresh image ROUNDS times (the best build counts, as the best round of
// calls does), then times lookups, updates and add-and-remove pairs on the last one.
StoreFigures measure_store(const std::vector<Entry>& entries, bool build_only = false) {
    StoreFigures f;
    f.build_ms = 1e30;
    for (int round = 0; round < ROUNDS; ++round) {
        lv::dos::Pc pc;
        auto format = lv::dos::fixed_disk_format(16 * 1024);
        auto device = std::make_shared<lv::dos::MemoryDevice>(std::vector<uint8_t>(16 * 1024 * 1024, 0));
        if (!format || !lv::dos::format_volume(*device, *format, "BENCH"))
            fail("cannot format");
        pc.add_fixed_disk('C', device);
        lv::dos::ScopedPc use(pc);
        BYTE record[128] = {};
        auto start = Clock::now();
        for (const auto& e : entries) {
            std::snprintf(reinterpret_cast<char*>(record), sizeof record, "%s %s", e.folder.c_str(), e.name.c_str());
            if (LVUPDATEEXTENDEDINFO(INFO_MODE_FILE, e.folder.c_str(), e.name.c_str(), record) != 1)
                fail("entry not added");
        }
        f.build_ms = std::min(f.build_ms, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (build_only || round + 1 < ROUNDS)
            continue;
        f.lookup_us = per_call([&](uint64_t i) {
            const Entry& e = pick(entries, i);
            if (LVSEARCHNODE(INFO_MODE_FILE, e.folder.c_str(), e.name.c_str(), record, 0) == 0)
                fail("entry not found");
        });
        f.update_us = per_call([&](uint64_t i) {
            const Entry& e = pick(entries, i);
            record[0] = static_cast<BYTE>(i);
            if (LVUPDATEEXTENDEDINFO(INFO_MODE_FILE, e.folder.c_str(), e.name.c_str(), record) != 0)
                fail("entry not overwritten");
        });
        // The removal frees a block inside the file; the next add may only take it after a check
        // of the whole file.
        const std::string folder = entries.front().folder, path = folder + "\\ADDED.TXT";
        f.add_remove_us = per_call([&](uint64_t) {
            if (LVUPDATEEXTENDEDINFO(INFO_MODE_FILE, folder.c_str(), "ADDED.TXT", record) != 1)
                fail("entry not added");
            if (LVDELETEINFOENTRY(INFO_MODE_FILE, path.c_str()) != 1)
                fail("entry not removed");
        });
    }
    return f;
}

void fill_table(sqlite3* db, const std::vector<Entry>& entries) {
    sqlite3_exec(db, "CREATE TABLE info(folder TEXT, name TEXT, data BLOB, PRIMARY KEY(folder, name))", nullptr,
                 nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO info VALUES(?, ?, ?)", -1, &insert, nullptr);
    BYTE record[128] = {};
    for (const auto& e : entries) {
        sqlite3_bind_text(insert, 1, e.folder.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 2, e.name.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_blob(insert, 3, record, sizeof record, SQLITE_STATIC);
        if (sqlite3_step(insert) != SQLITE_DONE)
            fail("row not inserted");
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

const char* const SELECT = "SELECT data FROM info WHERE folder = ? AND name = ?";
const char* const UPDATE = "UPDATE info SET data = ? WHERE folder = ? AND name = ?";

// One statement run on `db` with the entry (and for an update a record) bound.
void run_statement(sqlite3_stmt* s, const Entry& e, const BYTE* record, bool update) {
    int at = 1;
    if (update)
        sqlite3_bind_blob(s, at++, record, 128, SQLITE_STATIC);
    sqlite3_bind_text(s, at++, e.folder.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(s, at, e.name.c_str(), -1, SQLITE_STATIC);
    int rc = sqlite3_step(s);
    if (rc != (update ? SQLITE_DONE : SQLITE_ROW))
        fail("statement failed");
    sqlite3_reset(s);
}

struct SqliteFigures {
    double lookup_us = 0, update_us = 0;
};

// A database file opened for every call, as the store opens DISKINFO.LV.
SqliteFigures measure_sqlite_file(const std::vector<Entry>& entries, const fs::path& path) {
    fs::remove(path);
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK)
        fail("cannot create the database");
    fill_table(db, entries);
    sqlite3_close(db);
    BYTE record[128] = {};
    auto one_call = [&](const Entry& e, bool update) {
        sqlite3* c = nullptr;
        if (sqlite3_open_v2(path.c_str(), &c, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            fail("cannot open the database");
        sqlite3_exec(c, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(c, update ? UPDATE : SELECT, -1, &s, nullptr);
        run_statement(s, e, record, update);
        sqlite3_finalize(s);
        sqlite3_close(c);
    };
    SqliteFigures f;
    f.lookup_us = per_call([&](uint64_t i) { one_call(pick(entries, i), false); });
    f.update_us = per_call([&](uint64_t i) {
        record[0] = static_cast<BYTE>(i);
        one_call(pick(entries, i), true);
    });
    fs::remove(path);
    return f;
}

// An in-memory database with prepared statements.
SqliteFigures measure_sqlite_memory(const std::vector<Entry>& entries) {
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    fill_table(db, entries);
    sqlite3_stmt* select = nullptr;
    sqlite3_stmt* update = nullptr;
    sqlite3_prepare_v2(db, SELECT, -1, &select, nullptr);
    sqlite3_prepare_v2(db, UPDATE, -1, &update, nullptr);
    BYTE record[128] = {};
    SqliteFigures f;
    f.lookup_us = per_call([&](uint64_t i) { run_statement(select, pick(entries, i), record, false); });
    f.update_us = per_call([&](uint64_t i) {
        record[0] = static_cast<BYTE>(i);
        run_statement(update, pick(entries, i), record, true);
    });
    sqlite3_finalize(select);
    sqlite3_finalize(update);
    sqlite3_close(db);
    return f;
}

bool g_all_met = true;

void bound(const char* what, double ratio, double at_most) {
    bool met = ratio <= at_most;
    g_all_met = g_all_met && met;
    std::printf("  %-58s %6.2f  (at most %.2f%s)\n", what, ratio, at_most, met ? "" : ", MISSED");
}

}  // namespace

int main(int argc, char** argv) {
    // `infostore_bench ENTRIES FOLDERS [build]` measures the store alone at one size, or only
    // its building (for a profiler).
    if (argc == 3 || argc == 4) {
        auto f = measure_store(make_entries(std::atoi(argv[1]), std::atoi(argv[2])), argc == 4);
        std::printf("build %.1f ms, lookup %.2f us, update %.2f us, add+remove %.2f us\n", f.build_ms, f.lookup_us,
                    f.update_us, f.add_remove_us);
        return 0;
    }
    const fs::path db_path = fs::temp_directory_path() / ("lv_store_bench_" + std::to_string(::getpid()) + ".db");
    const int sizes[] = {100, 1000, 10000};
    struct Row {
        int entries, folders;
        StoreFigures store;
        SqliteFigures file, memory;
    };
    std::vector<Row> rows;
    std::printf("times in microseconds a call (build: milliseconds for the whole store)\n\n");
    std::printf("%7s %8s | %9s %8s %8s %10s | %12s %12s | %12s %12s\n", "entries", "folders", "build ms", "lookup",
                "update", "add+remove", "SQLite file", "(update)", "SQLite mem", "(update)");
    for (int folders : {1, 100}) {
        for (int n : sizes) {
            auto entries = make_entries(n, folders);
            Row row{n, folders, measure_store(entries), measure_sqlite_file(entries, db_path),
                    measure_sqlite_memory(entries)};
            std::printf("%7d %8d | %9.1f %8.2f %8.2f %10.2f | %12.2f %12.2f | %12.2f %12.2f\n", n, folders,
                        row.store.build_ms, row.store.lookup_us, row.store.update_us, row.store.add_remove_us,
                        row.file.lookup_us, row.file.update_us, row.memory.lookup_us, row.memory.update_us);
            std::fflush(stdout);
            rows.push_back(row);
        }
    }
    std::printf("\n");
    for (int folders : {1, 100}) {
        auto at = [&](int n) -> const Row& {
            return *std::find_if(rows.begin(), rows.end(),
                                 [&](const Row& r) { return r.entries == n && r.folders == folders; });
        };
        std::printf("%s:\n", folders == 1 ? "one folder" : "100 folders");
        bound("lookup at 10,000 entries / at 100", at(10000).store.lookup_us / at(100).store.lookup_us, 2.0);
        bound("update at 10,000 entries / at 100", at(10000).store.update_us / at(100).store.update_us, 2.0);
        bound("building 10,000 entries / building 1,000", at(10000).store.build_ms / at(1000).store.build_ms, 12.0);
        for (int n : sizes) {
            std::string a = "lookup at " + std::to_string(n) + ": store / SQLite opening its file each call";
            bound(a.c_str(), at(n).store.lookup_us / at(n).file.lookup_us, 1.0);
            std::string b = "lookup at " + std::to_string(n) + ": store / SQLite in memory, prepared";
            bound(b.c_str(), at(n).store.lookup_us / at(n).memory.lookup_us, 5.0);
        }
    }
    std::printf("\n%s\n", g_all_met ? "every ratio within its bound" : "some ratio past its bound");
    return g_all_met ? 0 : 1;
}
