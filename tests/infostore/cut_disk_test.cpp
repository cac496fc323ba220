// The store's changes on a FAT16 image whose disk stops after its n-th sector write, for
// n = 1, 2, ... until a pass sees no fault: on the disk as it was left, every entry that existed
// before is found, the entry being added is found or absent, and the checker finds no damage.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "infostore/dos_block_file.h"
#include "infostore/info_file.h"
#include "infostore/store_check.h"
#include "platform/dos/block_device.h"
#include "platform/dos/pc.h"
#include "tests/infostore/store_fixture.h"
#include "tests/support/tiny_disk.h"

namespace lv::infostore {
namespace {

using test::record_text;
using test::text_record;

std::string get(const char* folder, const std::string& name) {
    Record r{};
    return LVSEARCHNODE(INFO_MODE_FILE, folder, name.c_str(), r.data(), 0) ? record_text(r) : "<none>";
}

CheckReport check_drive_c() {
    HFILE h = LVOPENINFOFILE('C', OF_READ);
    if (h == HFILE_ERROR)
        return CheckReport{{{FindingKind::Damage, "no store file"}}};
    DosBlockFile file(h);
    CheckReport report = check_store(file);
    close_dos_handle(h);
    return report;
}

TEST(CutDisk, ChangesStoppedAtAnySectorWriteLoseNoEntry) {
    // Seven entries in C:\DOCS and one in C:\OTHER; the change adds an eighth to C:\DOCS, which
    // splits the root leaf and so grows the file by two blocks.
    auto disk = lv::test::TinyDisk::fixed(1024);
    std::map<std::string, std::string> docs;
    {
        lv::dos::Pc pc;
        pc.add_fixed_disk('C', disk.device());
        lv::dos::ScopedPc use(pc);
        for (const char* n : {"A.TXT", "B.TXT", "C.TXT", "E.TXT", "F.TXT", "G.TXT", "H.TXT"}) {
            docs[n] = std::string("doc ") + n;
            ASSERT_EQ(LVUPDATEEXTENDEDINFO(INFO_MODE_FILE, "C:\\DOCS", n, text_record(docs[n]).data()), 1);
        }
        ASSERT_EQ(LVUPDATEEXTENDEDINFO(INFO_MODE_FILE, "C:\\OTHER", "O.TXT", text_record("other").data()), 1);
        ASSERT_TRUE(pc.volume(2));
    }
    const std::vector<uint8_t> base = disk.bytes();

    uint32_t n = 1;
    for (;; ++n) {
        SCOPED_TRACE("disk stops at sector write " + std::to_string(n));
        auto image = std::make_shared<lv::dos::MemoryDevice>(base);
        auto faulty = std::make_shared<lv::dos::FaultyDevice>(image, lv::dos::FaultyDevice::Fault::CutOff, n);
        {
            lv::dos::Pc pc;
            pc.add_fixed_disk('C', faulty);
            lv::dos::ScopedPc use(pc);
            (void)LVUPDATEEXTENDEDINFO(INFO_MODE_FILE, "C:\\DOCS", "D.TXT", text_record("doc D.TXT").data());
        }
        // Start again on the disk as the cut left it.
        lv::dos::Pc after;
        after.add_fixed_disk('C', image);
        lv::dos::ScopedPc use(after);
        for (const auto& [name, text] : docs)
            EXPECT_EQ(get("C:\\DOCS", name), text) << name;
        EXPECT_EQ(get("C:\\OTHER", "O.TXT"), "other");
        std::string added = get("C:\\DOCS", "D.TXT");
        EXPECT_TRUE(added == "<none>" || added == "doc D.TXT") << added;
        CheckReport report = check_drive_c();
        EXPECT_FALSE(report.damaged()) << (report.findings.empty() ? "" : report.findings[0].message);
        if (!faulty->fault_hit()) {
            EXPECT_EQ(added, "doc D.TXT");
            EXPECT_TRUE(report.clean());
            break;
        }
        if (HasFailure() || n > 200)
            break;
    }
    EXPECT_GT(n, 12u) << "the change takes many sector writes (data, both FATs, the directory entry)";
}

}  // namespace
}  // namespace lv::infostore
