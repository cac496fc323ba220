// Random file work on a FAT disk checked against a plain model of what each file holds: every
// file reads back as the model says, and fsck.fat finds the volume clean at the end.
#include "platform/dos/detail/fat_volume_state.h"
#include "tests/platform/dos/dos_calls.h"
#include "tests/platform/dos/outside_tools.h"
#include "tests/support/tiny_disk.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

namespace lv::dos::test {
namespace {

// A folder's name index against a plain map: few names over many slots, so that runs of
// colliding buckets form and are cut by removals (the moves that close a gap must keep every
// entry reachable), duplicates included as on a damaged disk.
TEST(FatModel, FolderNamesFindWhatAPlainMapFinds) {
    std::mt19937 rng(77);
    FolderNames names;
    std::map<FcbName, std::set<uint32_t>> model;
    std::map<uint32_t, FcbName> filed;
    auto key_for = [](unsigned n) { return to_fcb_name("F" + std::to_string(n) + ".DAT"); };
    for (int step = 0; step < 20000; ++step) {
        const uint32_t slot = rng() % 600;
        if (auto it = filed.find(slot); it != filed.end()) {
            names.remove(it->second, slot);
            model[it->second].erase(slot);
            filed.erase(it);
        } else {
            FcbName key = key_for(rng() % 150);
            names.add(key, slot);
            model[key].insert(slot);
            filed[slot] = key;
        }
        const FcbName asked = key_for(rng() % 160);
        const uint32_t from = rng() % 2 ? 0 : rng() % 600;
        std::optional<uint32_t> expected;
        if (auto m = model.find(asked); m != model.end())
            if (auto at = m->second.lower_bound(from); at != m->second.end())
                expected = *at;
        ASSERT_EQ(names.first(asked, from), expected) << "step " << step;
    }
}

TEST(FatModel, RandomWritesCutsAndMovesMatchAPlainModel) {
    for (uint32_t kb : {360u, 4096u}) {
        SCOPED_TRACE(kb);
        auto disk = kb <= 1440 ? lv::test::TinyDisk::floppy(kb) : lv::test::TinyDisk::fixed(kb);
        Pc pc;
        pc.add_fixed_disk('C', disk.device());
        ScopedPc use(pc);
        ASSERT_TRUE(dos_path_call(DOS_MAKE_DIR, "C:\\D1").ok());
        ASSERT_TRUE(dos_path_call(DOS_MAKE_DIR, "C:\\D2").ok());
        const std::vector<std::string> names = {"C:\\A.TXT", "C:\\D1\\B.TXT", "C:\\D1\\C.DAT", "C:\\D2\\E",
                                                "C:\\F.BIN"};
        std::map<std::string, std::string> model;
        std::mt19937 rng(1234 + kb);
        auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
        for (int step = 0; step < 300; ++step) {
            const std::string& name = names[pick(names.size())];
            bool exists = model.count(name) > 0;
            switch (pick(5)) {
            case 0:  // write a piece somewhere, maybe past the end
            case 1: {
                Answer h = exists ? dos_open(name.c_str(), 2) : dos_create(name.c_str());
                ASSERT_TRUE(h.ok()) << name;
                std::string& content = model[name];
                uint32_t at = static_cast<uint32_t>(pick(content.size() + 3000));
                std::string piece(pick(5000) + 1, static_cast<char>('a' + pick(26)));
                for (size_t i = 0; i < piece.size(); i += 97)
                    piece[i] = static_cast<char>(step);
                ASSERT_TRUE(dos_seek(h.ax, 0, static_cast<int32_t>(at)).ok());
                Answer w = dos_write(h.ax, piece);
                ASSERT_TRUE(w.ok());
                ASSERT_EQ(w.ax, piece.size());
                if (content.size() < at)
                    content.resize(at, '\0');
                content.replace(at, std::min(piece.size(), content.size() - at), piece);
                ASSERT_TRUE(dos_close(h.ax).ok());
                break;
            }
            case 2:  // cut or extend by a zero-length write
                if (exists) {
                    Answer h = dos_open(name.c_str(), 1);
                    ASSERT_TRUE(h.ok());
                    uint32_t size = static_cast<uint32_t>(pick(model[name].size() + 2000));
                    ASSERT_TRUE(dos_seek(h.ax, 0, static_cast<int32_t>(size)).ok());
                    ASSERT_TRUE(dos_write(h.ax, "").ok());
                    model[name].resize(size, '\0');
                    ASSERT_TRUE(dos_close(h.ax).ok());
                }
                break;
            case 3:  // delete
                EXPECT_EQ(dos_path_call(DOS_DELETE, name.c_str()).ok(), exists);
                model.erase(name);
                break;
            case 4: {  // move to another of the names when that one is free
                const std::string& to = names[pick(names.size())];
                if (exists && !model.count(to)) {
                    ASSERT_TRUE(dos_rename(name.c_str(), to.c_str()).ok()) << name << " -> " << to;
                    model[to] = model[name];
                    model.erase(name);
                }
                break;
            }
            }
            if (step % 25 == 0 || step == 299) {
                for (const auto& n : names) {
                    auto got = dos_read_file(n.c_str());
                    ASSERT_EQ(got.has_value(), model.count(n) > 0) << n << " at step " << step;
                    if (got) {
                        ASSERT_TRUE(*got == model[n]) << n << " differs at step " << step;
                    }
                }
            }
        }
        auto image = lv::test::scratch_dir("fat_model") / "disk.img";
        disk.save(image);
        std::string report;
        EXPECT_TRUE(fsck_clean(image, &report)) << report;
    }
}

}  // namespace
}  // namespace lv::dos::test
