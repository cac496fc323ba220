// Lookups and updates per second of the extended information store: one folder of 5,000
// entries and 500 folders of 10 entries each, in C:\DISKINFO.LV of an 8 MB FAT16 image held in
// memory, through the exported functions (each call opens the file, walks, closes). SQLite,
// measured in the same run, does the same work on one table keyed by folder and name holding
// a 128-byte blob (an in-memory database, prepared statements). The lookup cost of the store
// grows with the number of folder records, which the format keeps as a list.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "infostore/dos_block_file.h"
#include "infostore/info_file.h"
#include "infostore/store_check.h"
#include "platform/dos/block_device.h"
#include "platform/dos/fat_format.h"
#include "platform/dos/pc.h"

namespace {

constexpr int BIG_FOLDER_ENTRIES = 5000;
constexpr int SMALL_FOLDERS = 500;
constexpr int SMALL_FOLDER_ENTRIES = 10;

struct Entry {
    std::string folder, name;
};

std::vector<Entry> make_entries() {
    std::vector<Entry> entries;
    char name[16];
    for (int i = 0; i < BIG_FOLDER_ENTRIES; ++i) {
        std::snprintf(name, sizeof name, "F%05d.TXT", (i * 7919) % 100000);
        entries.push_back({"C:\\BIG", name});
    }
    for (int f = 0; f < SMALL_FOLDERS; ++f) {
        char folder[16];
        std::snprintf(folder, sizeof folder, "C:\\D%03d", f);
        for (int i = 0; i < SMALL_FOLDER_ENTRIES; ++i) {
            std::snprintf(name, sizeof name, "N%d.DOC", i);
            entries.push_back({folder, name});
        }
    }
    return entries;
}

const std::vector<Entry>& entries() {
    static const std::vector<Entry> all = make_entries();
    return all;
}

// The i-th entry of a fixed pseudo-random walk over all entries.
const Entry& pick(uint64_t i) { return entries()[(i * 2654435761u) % entries().size()]; }

struct Store {
    lv::dos::Pc pc;
    std::unique_ptr<lv::dos::ScopedPc> use;
    Store() {
        auto format = lv::dos::fixed_disk_format(8 * 1024);
        auto device = std::make_shared<lv::dos::MemoryDevice>(std::vector<uint8_t>(8 * 1024 * 1024, 0));
        if (!format || !lv::dos::format_volume(*device, *format, "BENCH"))
            std::abort();
        pc.add_fixed_disk('C', device);
        use = std::make_unique<lv::dos::ScopedPc>(pc);
        BYTE record[128] = {};
        for (const auto& e : entries()) {
            std::snprintf(reinterpret_cast<char*>(record), sizeof record, "%s %s", e.folder.c_str(), e.name.c_str());
            if (LVUPDATEEXTENDEDINFO(INFO_MODE_FILE, e.folder.c_str(), e.name.c_str(), record) != 1)
                std::abort();
        }
    }
};

Store& store() {
    static Store s;
    return s;
}

struct Sqlite {
    sqlite3* db = nullptr;
    sqlite3_stmt* select = nullptr;
    sqlite3_stmt* update = nullptr;
    Sqlite() {
        sqlite3_open(":memory:", &db);
        sqlite3_exec(db, "CREATE TABLE info(folder TEXT, name TEXT, data BLOB, PRIMARY KEY(folder, name))", nullptr,
                     nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO info VALUES(?, ?, ?)", -1, &insert, nullptr);
        BYTE record[128] = {};
        for (const auto& e : entries()) {
            std::snprintf(reinterpret_cast<char*>(record), sizeof record, "%s %s", e.folder.c_str(), e.name.c_str());
            sqlite3_bind_text(insert, 1, e.folder.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 2, e.name.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_blob(insert, 3, record, sizeof record, SQLITE_STATIC);
            if (sqlite3_step(insert) != SQLITE_DONE)
                std::abort();
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_prepare_v2(db, "SELECT data FROM info WHERE folder = ? AND name = ?", -1, &select, nullptr);
        sqlite3_prepare_v2(db, "UPDATE info SET data = ? WHERE folder = ? AND name = ?", -1, &update, nullptr);
    }
    ~Sqlite() {
        sqlite3_finalize(select);
        sqlite3_finalize(update);
        sqlite3_close(db);
    }
};

Sqlite& sqlite() {
    static Sqlite s;
    return s;
}

void BM_StoreLookup(benchmark::State& state) {
    store();
    BYTE record[128];
    uint64_t i = 0;
    for (auto _ : state) {
        const Entry& e = pick(i++);
        if (LVSEARCHNODE(INFO_MODE_FILE, e.folder.c_str(), e.name.c_str(), record, 0) == 0)
            state.SkipWithError("entry not found");
        benchmark::DoNotOptimize(record);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_StoreUpdate(benchmark::State& state) {
    store();
    BYTE record[128] = {};
    uint64_t i = 0;
    for (auto _ : state) {
        const Entry& e = pick(i++);
        record[0] = static_cast<BYTE>(i);
        if (LVUPDATEEXTENDEDINFO(INFO_MODE_FILE, e.folder.c_str(), e.name.c_str(), record) != 0)
            state.SkipWithError("entry not overwritten");
    }
    state.SetItemsProcessed(state.iterations());
}

// An entry added and removed again (two changes, each checking the file whose tree the other
// changed): the cost of a change when the file is not the one last found sound.
void BM_StoreAddRemove(benchmark::State& state) {
    store();
    BYTE record[128] = {};
    for (auto _ : state) {
        if (LVUPDATEEXTENDEDINFO(INFO_MODE_FILE, "C:\\BIG", "ADDED.TXT", record) != 1)
            state.SkipWithError("entry not added");
        if (LVDELETEINFOENTRY(INFO_MODE_FILE, "C:\\BIG\\ADDED.TXT") != 1)
            state.SkipWithError("entry not removed");
    }
    state.SetItemsProcessed(state.iterations());
}

// The two halves of an update's protection: reading the whole file into memory, and checking
// that copy.
void BM_StoreReadWhole(benchmark::State& state) {
    store();
    HFILE handle = LVOPENINFOFILE('C', OF_READ);
    lv::infostore::DosBlockFile file(handle);
    for (auto _ : state) {
        auto copy = lv::infostore::SnapshotBlockFile::take(file);
        if (!copy)
            state.SkipWithError("file not read");
        benchmark::DoNotOptimize(copy);
    }
    lv::infostore::close_dos_handle(handle);
    state.SetItemsProcessed(state.iterations());
}

void BM_StoreCheck(benchmark::State& state) {
    store();
    HFILE handle = LVOPENINFOFILE('C', OF_READ);
    lv::infostore::DosBlockFile file(handle);
    auto copy = lv::infostore::SnapshotBlockFile::take(file);
    lv::infostore::close_dos_handle(handle);
    if (!copy) {
        state.SkipWithError("file not read");
        return;
    }
    for (auto _ : state) {
        if (!lv::infostore::check_store(**copy).clean())
            state.SkipWithError("the store is not clean");
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(std::to_string((*copy)->size().value_or(0) / 128) + " blocks");
}

void BM_SqliteLookup(benchmark::State& state) {
    Sqlite& s = sqlite();
    uint64_t i = 0;
    for (auto _ : state) {
        const Entry& e = pick(i++);
        sqlite3_bind_text(s.select, 1, e.folder.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(s.select, 2, e.name.c_str(), -1, SQLITE_STATIC);
        if (sqlite3_step(s.select) != SQLITE_ROW)
            state.SkipWithError("row not found");
        benchmark::DoNotOptimize(sqlite3_column_blob(s.select, 0));
        sqlite3_reset(s.select);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_SqliteUpdate(benchmark::State& state) {
    Sqlite& s = sqlite();
    BYTE record[128] = {};
    uint64_t i = 0;
    for (auto _ : state) {
        const Entry& e = pick(i++);
        record[0] = static_cast<BYTE>(i);
        sqlite3_bind_blob(s.update, 1, record, sizeof record, SQLITE_STATIC);
        sqlite3_bind_text(s.update, 2, e.folder.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(s.update, 3, e.name.c_str(), -1, SQLITE_STATIC);
        if (sqlite3_step(s.update) != SQLITE_DONE)
            state.SkipWithError("row not updated");
        sqlite3_reset(s.update);
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_StoreLookup);
BENCHMARK(BM_StoreUpdate);
BENCHMARK(BM_StoreAddRemove);
BENCHMARK(BM_StoreReadWhole);
BENCHMARK(BM_StoreCheck);
BENCHMARK(BM_SqliteLookup);
BENCHMARK(BM_SqliteUpdate);

// Prints the usual table and keeps each benchmark's rate for the ratios at the end.
class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            auto it = run.counters.find("items_per_second");
            if (it != run.counters.end())
                rates[run.benchmark_name()] = it->second.value;
        }
    }
    std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* what : {"Lookup", "Update"}) {
        double mine = reporter.rates["BM_Store" + std::string(what)];
        double yard = reporter.rates["BM_Sqlite" + std::string(what)];
        if (mine > 0 && yard > 0)
            std::printf("%s: store %.0f/s, SQLite %.0f/s, SQLite is %.1f times as fast\n", what, mine, yard, yard / mine);
    }
    return 0;
}
