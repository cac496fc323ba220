// The installer's steps one at a time on small PCs: drive classification, the line editor,
// copying one file, the icon-set patch, and CONFIG.SYS surviving failed writes.
#include "tests/install/installer_pc.h"

#include "install/dos_calls.h"
#include "install/icon_scramble.h"
#include "platform/byte_io.h"
#include "platform/dos/block_device.h"
#include "platform/dos/fat_layout.h"
#include "platform/dos/fat_volume.h"
#include "platform/dos/pc.h"
#include "tests/support/test_paths.h"
#include "tools/distdisk/dist_files.h"
#include "tools/distdisk/ne_builder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <set>

namespace lv::install::test {
namespace {

using lv::distdisk::Bytes;
using lv::dos::script;

// A file that cannot be opened gives empty bytes rather than an error, so comparing the result
// with a non-empty expectation fails in the test and does not crash it.
Bytes read_host(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
// Makes the folders above the file and replaces any older content. The stream is a temporary that
// closes at the end of its statement, so the bytes are in the host file before a DOS call looks
// for it. Binary mode keeps CR, LF and Ctrl-Z bytes as given.
void write_host(const std::filesystem::path& p, const Bytes& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A block device whose every read fails as a drive that is not ready.
class DeadDevice final : public lv::dos::BlockDevice {
public:
    // The size is answered normally, 20 MB at 512 bytes a sector, so the disk looks present and
    // only reading or writing it shows the fault.
    uint32_t sector_count() const override { return 40960; }
    Result<void> read(uint32_t, std::span<uint8_t>) override { return Error(DosError::NotReady); }
    Result<void> write(uint32_t, std::span<const uint8_t>) override { return Error(DosError::NotReady); }
};

// Writes the disk as an image file, replacing the one from an earlier call with the same path, and
// opens it. The checks are EXPECT because gtest's ASSERT macros cannot return from a function that
// has a value; a failed open therefore gives a null pointer besides the reported failure.
std::shared_ptr<lv::dos::BlockDevice> image_device(const std::filesystem::path& image, uint32_t kb,
                                                   const lv::distdisk::Disk& disk) {
    EXPECT_TRUE(lv::distdisk::write_image(image, kb, disk).has_value());
    auto device = lv::dos::ImageFileDevice::open(image);
    EXPECT_TRUE(device.has_value());
    return device ? *device : nullptr;
}

// A console with scripted keys around one step.
struct Keys {
    // The members are built in the order they are declared: the console needs the address of the
    // front end, and the scope needs the console. Reordering the declarations would hand out
    // objects not yet built.
    explicit Keys(const std::string& keys) : frontend(script(keys)), console(&frontend), use(console) {}
    lv::dos::HeadlessFrontend frontend;
    lv::dos::Console console;
    lv::dos::ScopedConsole use;
    std::string screen() const { return lv::dos::screen_text(const_cast<lv::dos::Console&>(console).screen()); }
};

TEST(InstallerDrives, ClassifiesEachKindOfDrive) {
    auto dir = lv::test::scratch_dir("install/classify");
    lv::dos::Pc pc;
    pc.add_diskette_drive('A');
    // The A: image holds a valid, empty FAT volume. The drive has to be classed as removable
    // although its contents could be read just like a hard disk's.
    pc.insert_diskette('A', image_device(dir / "a.img", 1440, lv::distdisk::Disk{"FLOPPY", {}, {}}));
    pc.add_fixed_disk('C', image_device(dir / "c.img", 2048, lv::distdisk::Disk{"HARD", {}, {}}));
    pc.add_network_drive('D', dir);
    pc.add_fixed_disk('E', std::make_shared<DeadDevice>());
    lv::dos::ScopedPc use(pc);
    // A handler the probe must put back; it must never be called for the dead drive.
    static int calls = 0;
    // The counter is static so that the lambda needs no capture and can convert to a plain handler
    // that can be compared below. AL = 3 is the INT 24h answer that fails the call, so even a
    // wrongly reached handler would not stop the test.
    lv::dos::InterruptHandler mine = [](lv::dos::Regs& r) {
        ++calls;
        r.set_al(3);
    };
    dos_set_vector(0x24, mine);

    struct Case {
        uint8_t drive;
        DriveClass expected;
        const char* why;
    };
    // Drives are numbered from 0 for A:, so 4 is E:, the dead device. The last row takes its
    // number from the PC, so it stays just past the end when drives are added above.
    const Case cases[] = {{0, DriveClass::Removable, "diskette drive"},
                          {1, DriveClass::Unusable, "B: of a single diskette drive is A:"},
                          {2, DriveClass::FixedDisk, "FAT hard disk"},
                          {3, DriveClass::FixedDisk, "host folder drive"},
                          {4, DriveClass::Unusable, "fixed disk that is not ready"},
                          {pc.drive_count(), DriveClass::NoSuchDrive, "past the last drive"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(Installer::classify_drive(c.drive), c.expected);
    }
    // The two checks cover different mistakes: the count shows that the probe had its own handler
    // in place during the error, and the vector shows that it took that handler out again
    // afterwards.
    EXPECT_EQ(calls, 0) << "the probe's own handler answered the critical error";
    EXPECT_EQ(dos_get_vector(0x24), mine) << "the old INT 24h handler is back";
}

// The screens run on a PC of their own: the installer's console calls go through INT 21h.
class InstallerScreens : public ::testing::Test {
protected:
    // The PC is declared before the scope that puts it in use, because members are built in that
    // order. gtest makes a new fixture for each test, so no screen test sees the state of another.
    lv::dos::Pc pc;
    lv::dos::ScopedPc use{pc};
};

TEST_F(InstallerScreens, LineEditorTakesPathCharactersAndBeepsAtTheRest) {
    struct Case {
        const char* name;
        std::string start, keys;
        size_t max;
        std::string expected;
        int bells;
    };
    const Case cases[] = {
        {"typing upper-cases", "", "c:\\dos.1\r", 20, "C:\\DOS.1", 0},
        {"backspace on empty beeps", "", "\bA\r", 20, "A", 1},
        {"other characters beep", "X", "*-/ Y\r", 20, "XY", 4},
        {"full text refuses more", "ABC", "DE\r", 4, "ABCD", 1},
        {"backspace edits the default", "C:\\LORVANE", "\b\b\b\b\b\b\bAPPS\r", 20, "C:\\APPS", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own front end, so the bell count starts at 0 and no key left over from
        // one case reaches the next.
        Keys keys(c.keys);
        std::string text = c.start;
        // The numbers are the first column and row of the field, then its last column and row;
        // here the field is one row high. The text is both the default shown at the start and the
        // place where the result is returned.
        EXPECT_TRUE(Installer::line_editor(text, 5, 18, 70, 18, c.max, true));
        EXPECT_EQ(text, c.expected);
        EXPECT_EQ(keys.frontend.bells(), c.bells);
        // What the screen shows on the row is the text itself.
        std::string row = keys.console.screen().row_text(18).substr(5, c.expected.size() + 1);
        // One cell more than the text is compared, to catch leftovers of a longer default. C:\APPS
        // fills columns 5 to 11, and column 12 held the A of LORVANE until the backspaces blanked
        // it.
        EXPECT_EQ(row, c.expected + " ");
    }
    // Only the return value is checked here; what the text holds after Esc is left open.
    Keys esc("AB\x1b");
    std::string text;
    EXPECT_FALSE(Installer::line_editor(text, 5, 18, 70, 18, 65, true)) << "Esc cancels";
}

TEST_F(InstallerScreens, LineEditorWrapsAtTheLastColumnAndBackspaceWrapsBack) {
    // The field is columns 10 to 12, three cells a row, on rows 5 and 6. A, B and C fill row 5 and
    // D goes to column 10 of row 6. The first backspace blanks D; the second has to go back to row
    // 5, column 12 to blank C, and the cursor stays there.
    Keys keys("ABCD\b\b\r");
    std::string text;
    EXPECT_TRUE(Installer::line_editor(text, 10, 5, 12, 6, 10, true));
    EXPECT_EQ(text, "AB");
    const auto& screen = keys.console.screen();
    EXPECT_EQ(screen.row_text(5).substr(10, 3), "AB ");
    EXPECT_EQ(screen.row_text(6).substr(10, 1), " ") << "D's and C's cells were blanked";
    EXPECT_EQ(screen.cursor_row(), 5);
    EXPECT_EQ(screen.cursor_column(), 12);
}

TEST_F(InstallerScreens, WelcomeSetsColourTextModeButKeepsMonochrome) {
    // Mode 7 is monochrome text and mode 3 is 80-column colour text. Each run has to end in the
    // mode it began with, so a welcome screen that set mode 3 without looking would fail the first
    // run.
    for (uint8_t mode : {uint8_t{7}, uint8_t{3}}) {
        SCOPED_TRACE(int(mode));
        Keys keys("C");
        keys.console.screen().set_mode(mode);
        Installer installer;
        installer.welcome_screen();
        EXPECT_EQ(keys.console.screen().mode(), mode);
        EXPECT_NE(keys.screen().find("   To install the Lorvane DOSSARO and TEXT EDITOR on your computer's"),
                  std::string::npos);
    }
}

class InstallerFiles : public ::testing::Test {
protected:
    // Call this first in each test: until then `dir` is empty and the PC has no drives. The folder
    // is named after the running test, so tests do not share files. A: is a host folder that tests
    // fill with write_host. The PC is not put in use here; each test adds its other drives and
    // then makes its own ScopedPc.
    void boot(uint32_t leave_free_kb_image = 0) {
        dir = lv::test::scratch_dir(std::string("install/files_") +
                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        pc.add_network_drive('A', dir / "a");
        std::filesystem::create_directories(dir / "a");
        (void)leave_free_kb_image;
    }
    std::filesystem::path dir;
    lv::dos::Pc pc;
};

// Mounts `device`'s FAT volume, lets `prepare` add entries (with the cluster size), then fills
// it with a file FILLER until `free` clusters stay free. The cluster size, 0 on a failure.
uint32_t fill_leaving(const std::shared_ptr<lv::dos::BlockDevice>& device, uint32_t free,
                      const std::function<void(lv::dos::Volume&, uint32_t)>& prepare) {
    auto volume = lv::dos::mount_fat(device);
    // A failed mount is turned into an error of the same type as a failed space query, so the
    // single test below covers both.
    auto space = volume ? (*volume)->space() : Error(DosError::NotReady);
    if (!space)
        return 0;
    const uint32_t cluster = static_cast<uint32_t>(space->sectors_per_cluster) * space->bytes_per_sector;
    prepare(**volume, cluster);
    // The space is asked for again because `prepare` may have taken clusters. It is read before
    // FILLER is created, which is sound because the root folder of such a FAT volume has a fixed
    // size and a new entry there takes no cluster.
    auto left = (*volume)->space();
    auto filler = (*volume)->create({"FILLER"}, ATTR_ARCHIVE);
    // The comparison with `free` comes before the subtraction, which is unsigned and would wrap to
    // a huge size. With 1000 clusters left and 4 to keep, FILLER gets 996 clusters of data. Commit
    // and flush bring the entry and the tables to the device, since the PC is later given the
    // device and not this volume.
    if (!left || !filler || left->free_clusters < free ||
        !(*filler)->write(0, Bytes((left->free_clusters - free) * cluster, 1)) || !(*filler)->commit() ||
        !(*volume)->flush())
        return 0;
    return cluster;
}

TEST_F(InstallerFiles, CopyKeepsAttributeDateAndTimeAndChecksSpaceByClusters) {
    boot();
    // C: a FAT hard disk left with exactly 4 free clusters.
    auto image = dir / "c.img";
    lv::distdisk::Disk disk{"HARD", {{"DEST"}}, {}};
    auto device = image_device(image, 4096, disk);
    const uint32_t cluster = fill_leaving(device, 4, [](lv::dos::Volume&, uint32_t) {});
    ASSERT_NE(cluster, 0u);
    pc.add_fixed_disk('C', device);
    write_host(dir / "a" / "EMPTY.DAT", {});
    // EXACT.DAT needs all 4 free clusters; the extra byte in OVER.DAT makes it need 5. With
    // clusters of 2048 bytes that is 8192 bytes against 8193, so a check that rounded down to
    // whole clusters would let OVER.DAT through.
    write_host(dir / "a" / "EXACT.DAT", Bytes(4 * cluster, 7));
    write_host(dir / "a" / "OVER.DAT", Bytes(4 * cluster + 1, 7));
    lv::dos::ScopedPc use(pc);
    Keys keys("");

    // The source's stamp and attribute, set through DOS.
    auto h = dos_open("A:\\EMPTY.DAT", OPEN_READ_WRITE);
    ASSERT_TRUE(h);
    // The time comes before the date in this call. The stamp is set through DOS after the host has
    // written the file, as that write gave it the current time.
    ASSERT_TRUE(dos_set_file_datetime(*h, 0x6000, 0x14C1));
    (void)dos_close(*h);

    // The order of these copies matters. OVER.DAT has to be refused without using space, and
    // EMPTY.DAT takes no cluster, so EXACT.DAT still finds all 4 free. The last copy then runs on
    // a full disk, yet must answer -4 for the folder that is not there and not -1 for space,
    // because an empty file needs none.
    EXPECT_EQ(Installer::copy_file("A:\\MISSING.DAT", "C:\\DEST\\MISSING.DAT"), -3);
    EXPECT_EQ(Installer::copy_file("A:\\OVER.DAT", "C:\\DEST\\OVER.DAT"), -1);
    EXPECT_NE(keys.screen().find("Not enough disk space in drive C: to copy file."), std::string::npos);
    EXPECT_EQ(keys.console.screen().cell(23, 40).attr, 0x70) << "the message row is in reverse video";
    EXPECT_EQ(Installer::copy_file("A:\\EMPTY.DAT", "C:\\DEST\\EMPTY.DAT"), 0);
    EXPECT_EQ(Installer::copy_file("A:\\EXACT.DAT", "C:\\DEST\\EXACT.DAT"), 0)
        << "a file filling the free clusters fits";
    EXPECT_EQ(Installer::copy_file("A:\\EMPTY.DAT", "C:\\NOFOLDER\\EMPTY.DAT"), -4);
    EXPECT_NE(keys.screen().find("Unable to create file C:\\NOFOLDER\\EMPTY.DAT."), std::string::npos);

    uint8_t dta[DTA_BYTES] = {};
    // The stamp is read back through a DOS search of the copy, so it is what the folder entry
    // holds. ATTR_ALL keeps the search from passing over the file because of its attributes.
    auto empty = dos_find_first("C:\\DEST\\EMPTY.DAT", ATTR_ALL, dta);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->size, 0u);
    EXPECT_EQ(empty->time, 0x6000);
    EXPECT_EQ(empty->date, 0x14C1);
    auto exact = dos_read_whole("C:\\DEST\\EXACT.DAT");
    ASSERT_TRUE(exact);
    EXPECT_EQ(*exact, std::string(4 * cluster, '\x07'));
}

// Success becomes DosError::None, so in a table of expected errors a call that wrongly succeeds
// shows up as an ordinary mismatch.
template <typename T>
DosError error_of(const Result<T>& answer) {
    return answer.has_value() ? DosError::None : answer.error();
}

// The DOS calls answer the DOS error, so a full disk and a refusal are told apart, by the
// calls themselves and by the copy's result and message.
TEST_F(InstallerFiles, AFullDiskAndAccessDeniedGiveDifferentResults) {
    boot();
    // C: a FAT hard disk with 2 free clusters, a read-only RO.DAT in its root and a folder FULL
    // whose first cluster of entries is taken: a new file there needs a cluster for its entry.
    auto image = dir / "c.img";
    auto device = image_device(image, 4096, lv::distdisk::Disk{"HARD", {{"FULL"}}, {}});
    const uint32_t cluster = fill_leaving(device, 2, [](lv::dos::Volume& volume, uint32_t cluster) {
        // A folder entry is 32 bytes. A cluster of 2048 bytes holds 64 of them, so the loop makes
        // 62 files, F0.DAT to F61.DAT. They are empty and take no clusters of their own; they only
        // use up the entries.
        for (uint32_t i = 0; i + 2 < cluster / 32; ++i)  // "." and ".." hold the first two
            EXPECT_TRUE(volume.create({"FULL", "F" + std::to_string(i) + ".DAT"}, ATTR_ARCHIVE));
        EXPECT_TRUE(volume.create({"RO.DAT"}, ATTR_ARCHIVE | ATTR_READ_ONLY));
    });
    ASSERT_NE(cluster, 0u);
    pc.add_fixed_disk('C', device);
    write_host(dir / "a" / "TWO.DAT", Bytes(2 * cluster, 7));
    write_host(dir / "a" / "EMPTY.DAT", {});
    lv::dos::ScopedPc use(pc);
    Keys keys("");

    auto read_only = dos_open("C:\\RO.DAT", OPEN_READ);
    ASSERT_TRUE(read_only);
    const uint8_t byte = 1;
    const Bytes three_clusters(3 * cluster, 2);
    // BIG.DAT is created in the root, where its entry needs no cluster, so both free clusters are
    // still there when three clusters of data are written to it.
    auto big = dos_create("C:\\BIG.DAT", ATTR_ARCHIVE);
    ASSERT_TRUE(big);
    struct Case {
        const char* what;
        DosError answer;
        DosError expected;
    };
    // The calls run in the order of the rows while the table is being built, before the loop
    // compares anything, so both handles have to stay open until then. The free-space call counts
    // drives from 1 for A:, which makes 26 Z:, unlike classify_drive, where A: is 0.
    const Case cases[] = {
        {"a write past the free clusters", error_of(dos_write(*big, three_clusters)), DosError::DiskFull},
        {"a write through a read-only handle", error_of(dos_write(*read_only, std::span(&byte, 1))),
         DosError::AccessDenied},
        {"creating over a read-only file", error_of(dos_create("C:\\RO.DAT", ATTR_ARCHIVE)), DosError::AccessDenied},
        {"deleting a read-only file", error_of(dos_delete("C:\\RO.DAT")), DosError::AccessDenied},
        {"opening a file that is not there", error_of(dos_open("C:\\NONE.DAT", OPEN_READ)), DosError::FileNotFound},
        {"a folder in one that is not there", error_of(dos_make_dir("C:\\NONE\\SUB")), DosError::PathNotFound},
        {"the free space of Z:, no drive", error_of(dos_free_space(26)), DosError::InvalidDrive},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.answer, c.expected);
    }
    (void)dos_close(*read_only);
    (void)dos_close(*big);
    // The failed write may have left BIG.DAT holding clusters. They have to be free again, or the
    // copy of TWO.DAT below would stop at the space check and give the same -1 without reaching
    // the case it is meant for.
    ASSERT_TRUE(dos_delete("C:\\BIG.DAT"));

    // The copy: refused access is "Unable to create", a disk that fills is the space message.
    EXPECT_EQ(Installer::copy_file("A:\\EMPTY.DAT", "C:\\RO.DAT"), -4);
    EXPECT_NE(keys.screen().find("Unable to create file C:\\RO.DAT."), std::string::npos);
    // TWO.DAT needs 2 clusters and 2 are free, so the check made beforehand passes. Its entry does
    // not fit in the first cluster of FULL, so the folder grows by one, and only one cluster is
    // left for two clusters of data. The disk fills in the middle of the copy.
    EXPECT_EQ(Installer::copy_file("A:\\TWO.DAT", "C:\\FULL\\TWO.DAT"), -1)
        << "the 2 clusters pass the space check, but the folder takes one for the entry";
    EXPECT_NE(keys.screen().find("Not enough disk space in drive C: to copy file."), std::string::npos);
    uint8_t dta[DTA_BYTES] = {};
    // The entry had already been made when the data ran out of room, so the copy has to delete its
    // own target before it returns.
    EXPECT_FALSE(dos_find_first("C:\\FULL\\TWO.DAT", ATTR_ALL, dta)) << "no cut copy is left";
}

// A FAT disk whose file allocation tables refuse every write, as a failing disk would: data
// and folder entries are written, but no file's clusters can be recorded.
class FatTablesRefuseWrites final : public lv::dos::BlockDevice {
public:
    // Finds the tables from the boot sector: they begin after the reserved sectors and lie one
    // behind the other. With 1 reserved sector and 2 tables of 9 sectors, m_first is 1 and m_end
    // is 19, so sectors 1 to 18 are refused. m_end itself is outside the range.
    explicit FatTablesRefuseWrites(std::shared_ptr<lv::dos::BlockDevice> inner) : m_inner(std::move(inner)) {
        std::vector<uint8_t> boot(512);
        EXPECT_TRUE(m_inner->read(0, boot));
        lv::ByteReader bpb(boot);
        m_first = bpb.u16le(lv::dos::fat::BPB_RESERVED_SECTORS);
        m_end = m_first + bpb.u8(lv::dos::fat::BPB_FAT_COUNT) * bpb.u16le(lv::dos::fat::BPB_SECTORS_PER_FAT);
    }
    uint32_t sector_count() const override { return m_inner->sector_count(); }
    // Reads pass for the tables too, so the volume mounts and shows its free space as usual; the
    // trouble appears only when something is recorded.
    Result<void> read(uint32_t sector, std::span<uint8_t> out) override { return m_inner->read(sector, out); }
    Result<void> write(uint32_t sector, std::span<const uint8_t> in) override {
        if (sector >= m_first && sector < m_end)
            return Error(DosError::WriteFault);
        return m_inner->write(sector, in);
    }

private:
    std::shared_ptr<lv::dos::BlockDevice> m_inner;
    uint32_t m_first = 0, m_end = 0;
};

TEST_F(InstallerFiles, ACopyWhoseClustersCannotBeRecordedIsNoCopy) {
    boot();
    auto device = image_device(dir / "c.img", 4096, lv::distdisk::Disk{"HARD", {}, {}});
    pc.add_fixed_disk('C', std::make_shared<FatTablesRefuseWrites>(device));
    write_host(dir / "a" / "DATA.DAT", Bytes(3000, 7));
    lv::dos::ScopedPc use(pc);
    Keys keys("");
    // The data go out and the close fails: a copy that was reported done would be empty.
    EXPECT_EQ(Installer::copy_file("A:\\DATA.DAT", "C:\\DATA.DAT"), -4);
    // A table that cannot be written is not a full disk, so the user gets the message about
    // creating the file and not the one about space.
    EXPECT_NE(keys.screen().find("Unable to create file C:\\DATA.DAT."), std::string::npos);
    uint8_t dta[DTA_BYTES] = {};
    EXPECT_FALSE(dos_find_first("C:\\DATA.DAT", ATTR_ALL, dta)) << "no empty copy is left";
}

TEST_F(InstallerFiles, IconSetPatchCasesKeepTheLibraryWhenTheyFail) {
    boot();
    pc.add_network_drive('C', dir / "c");
    Bytes library = lv::distdisk::standin_library();
    auto run = lv::distdisk::icon_run(library);
    ASSERT_TRUE(run);
    // Design 0 goes with LOW.RES and with write_icon_set(0) below; the test of the larger set uses
    // 2 in the same way for HIGH.RES.
    Bytes low = lv::distdisk::icon_design(run->data, 0);
    Bytes with_header = lv::distdisk::icon_set_file(low, "low");
    // The payload of a set file starts after the Ctrl-Z that ends its header. Without one the
    // whole file counts as header, so there is nothing to write: the call still answers true and
    // the library stays as it was.
    Bytes no_ctrl_z = bytes_of("a header that never ends");
    // The payload is 16 bytes longer than the icons of the library. Writing it would run over
    // whatever is stored behind them, so the set has to be refused as a whole and not cut to fit.
    Bytes too_long = lv::distdisk::icon_set_file(Bytes(run->data.size() + 16, 0), "too long");

    struct Case {
        const char* name;
        Bytes library;
        std::optional<Bytes> set_file;  // LOW.RES; none = missing
        bool written;
        Bytes library_after;
    };
    // The expected library differs from the original only in the icon run. Since whole files are
    // compared, a patch that is shifted or touches a byte elsewhere fails as well.
    Bytes patched = library;
    std::copy(low.begin(), low.end(), patched.begin() + run->start);
    const Case cases[] = {
        {"a good set", library, with_header, true, patched},
        {"no Ctrl-Z: empty payload", library, no_ctrl_z, true, library},
        {"missing set file", library, std::nullopt, false, library},
        {"payload longer than the icons", library, too_long, false, library},
        {"library not an NE file", bytes_of("MZ just text"), with_header, false, bytes_of("MZ just text")},
        {"library cut before its icons", Bytes(library.begin(), library.begin() + 1000), with_header, false,
         Bytes(library.begin(), library.begin() + 1000)},
    };
    lv::dos::ScopedPc use(pc);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The set file of the case before has to go, or the missing-file case would find it.
        // Removing a file that is not there is no error, which covers the first round. The library
        // is likewise written afresh for each case, since a good set changes it.
        std::filesystem::remove(dir / "a" / "LOW.RES");
        write_host(dir / "c" / "LV" / "LORVANE.EXE", c.library);
        if (c.set_file)
            write_host(dir / "a" / "LOW.RES", *c.set_file);
        Installer installer;
        installer.record().install_dir = "C:\\LV";
        installer.record().dist_dir = "A:\\";
        // The library's date and time survive the patch.
        auto h = dos_open("C:\\LV\\LORVANE.EXE", OPEN_READ_WRITE);
        ASSERT_TRUE(h);
        // Set after write_host, which stamps the file with the current time. The stamp is checked
        // for the refused sets too, so a failed patch may not leave a new date on the library
        // either.
        ASSERT_TRUE(dos_set_file_datetime(*h, 0x6000, 0x14C1));
        (void)dos_close(*h);
        EXPECT_EQ(installer.write_icon_set(0), c.written);
        EXPECT_EQ(read_host(dir / "c" / "LV" / "LORVANE.EXE"), c.library_after);
        uint8_t dta[DTA_BYTES] = {};
        auto stamp = dos_find_first("C:\\LV\\LORVANE.EXE", ATTR_ALL, dta);
        ASSERT_TRUE(stamp);
        EXPECT_EQ(stamp->date, 0x14C1);
        EXPECT_EQ(stamp->time, 0x6000);
    }
}

// A device whose reads of some sectors fail with a data error, as a diskette with bad sectors.
class BadSectors final : public lv::dos::BlockDevice {
public:
    BadSectors(std::shared_ptr<lv::dos::BlockDevice> inner, std::set<uint32_t> bad)
        : m_inner(std::move(inner)), m_bad(std::move(bad)) {}
    uint32_t sector_count() const override { return m_inner->sector_count(); }
    Result<void> read(uint32_t sector, std::span<uint8_t> out) override {
        // Only the sector numbers in the set fail; all other sectors are read normally, so a file
        // can be opened and partly read before the error comes.
        if (m_bad.count(sector))
            return Error(DosError::ReadFault);
        return m_inner->read(sector, out);
    }
    Result<void> write(uint32_t sector, std::span<const uint8_t> in) override { return m_inner->write(sector, in); }

private:
    std::shared_ptr<lv::dos::BlockDevice> m_inner;
    std::set<uint32_t> m_bad;
};

// The sector of `image` that holds exactly `bytes` (512 of them).
uint32_t sector_holding(const std::filesystem::path& image, const Bytes& bytes) {
    Bytes all = read_host(image);
    for (size_t at = 0; at + 512 <= all.size(); at += 512)
        if (std::equal(bytes.begin(), bytes.end(), all.begin() + static_cast<std::ptrdiff_t>(at)))
            return static_cast<uint32_t>(at / 512);
    ADD_FAILURE() << "no sector holds the bytes";
    return 0;
}

TEST_F(InstallerFiles, ReadErrorsOfTheDisketteEndTheCopyAndLeaveTheLibraryAsItWas) {
    boot();
    pc.add_network_drive('C', dir / "c");
    Bytes library = lv::distdisk::standin_library();
    auto run = lv::distdisk::icon_run(library);
    ASSERT_TRUE(run);
    Bytes set = lv::distdisk::icon_set_file(lv::distdisk::icon_design(run->data, 0), "low");
    // Every 512-byte block of the big file differs, so its sectors can be told apart.
    Bytes big;
    // Block 0 is filled with 1 and block 39 with 40. Starting at 1 keeps a block from looking like
    // a sector of zeros elsewhere in the image.
    for (int block = 0; block < 40; ++block)
        big.insert(big.end(), 512, static_cast<uint8_t>(block + 1));
    lv::distdisk::Disk diskette{"LV INSTALL", {}, {{{"BIG.DAT"}, big}, {{"LOW.RES"}, set}}};
    auto image = dir / "b.img";
    ASSERT_TRUE(lv::distdisk::write_image(image, 1440, diskette));
    // This is block 20 of 40, filled with the value 21, so 10240 good bytes come before the bad
    // sector and the copy has something to leave behind if it does not clean up.
    uint32_t bad_in_big = sector_holding(image, Bytes(big.begin() + 20 * 512, big.begin() + 21 * 512));
    // The third 512-byte piece of the set file. The two before it read well, so the error comes
    // after the installer has already received part of the set.
    uint32_t bad_in_set = sector_holding(image, Bytes(set.begin() + 1024, set.begin() + 1536));
    auto device = lv::dos::ImageFileDevice::open(image);
    ASSERT_TRUE(device);
    // A: is already the host folder from boot(), so the diskette image goes in under B:, wrapped
    // so that the two sectors found above fail.
    pc.add_fixed_disk('B', std::make_shared<BadSectors>(*device, std::set<uint32_t>{bad_in_big, bad_in_set}));
    std::filesystem::create_directories(dir / "c" / "LV");
    write_host(dir / "c" / "LV" / "LORVANE.EXE", library);
    lv::dos::ScopedPc use(pc);
    Keys keys("");

    EXPECT_NE(Installer::copy_file("B:\\BIG.DAT", "C:\\LV\\BIG.DAT"), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "c" / "LV" / "BIG.DAT")) << "no cut copy is left";
    Installer installer;
    installer.record().install_dir = "C:\\LV";
    installer.record().dist_dir = "B:\\";
    EXPECT_FALSE(installer.write_icon_set(0));
    // The whole library is compared. A patch that wrote each piece as soon as it was read would
    // have changed the first icons before it met the bad sector.
    EXPECT_EQ(read_host(dir / "c" / "LV" / "LORVANE.EXE"), library) << "no half-written icon set";
}

TEST_F(InstallerFiles, IconSetLargerThanOneTransferBufferIsWrittenWhole) {
    // 33 icons of 1040 bytes: more than the 32767-byte buffer holds, so the payload goes in pieces
    // and the scrambling index runs on across them.
    lv::distdisk::NeModule module{"LORVANE", "33 icons", true, {}};
    // Each icon is built from a different character, B for id 1 and so on, so a piece written at
    // the wrong place does not match by chance. The 33 icons make 34320 bytes, 1553 more than one
    // buffer holds.
    for (uint16_t id = 1; id <= 33; ++id)
        module.resources.push_back({lv::distdisk::RT_ICON, id, lv::distdisk::simple_icon(static_cast<char>('A' + id))});
    module.resources.push_back({1000, 1, Bytes(100, 0x5A)});  // settings stored behind the icons
    Bytes library = lv::distdisk::build_ne(module);
    auto run = lv::distdisk::icon_run(library);
    ASSERT_TRUE(run);
    ASSERT_EQ(run->data.size(), 33u * 1040);
    Bytes high = lv::distdisk::icon_design(run->data, 2);
    // Makes sure that the new design differs from the icons already there; otherwise a patch that
    // wrote nothing would pass.
    ASSERT_NE(high, run->data);
    boot();
    pc.add_network_drive('C', dir / "c");
    write_host(dir / "c" / "LV" / "LORVANE.EXE", library);
    write_host(dir / "a" / "HIGH.RES", lv::distdisk::icon_set_file(high, "high"));
    lv::dos::ScopedPc use(pc);
    Installer installer;
    installer.record().install_dir = "C:\\LV";
    installer.record().dist_dir = "A:\\";
    EXPECT_TRUE(installer.write_icon_set(2));
    Bytes expected = library;
    std::copy(high.begin(), high.end(), expected.begin() + run->start);
    EXPECT_EQ(read_host(dir / "c" / "LV" / "LORVANE.EXE"), expected) << "the settings behind the icons are kept";
}

TEST_F(InstallerFiles, IconSetFailureWarnsAndTheRunGoesOn) {
    boot();
    pc.add_network_drive('C', dir / "c");
    std::filesystem::create_directories(dir / "c" / "LV");
    lv::dos::ScopedPc use(pc);
    // H answers the question about the icon set and the space dismisses the warning. Neither a set
    // file nor a library has been put on the drives, so the patch has to fail.
    Keys keys("H ");
    Installer installer;
    installer.record().install_dir = "C:\\LV";
    installer.record().dist_dir = "A:\\";
    installer.icon_set_step();
    EXPECT_EQ(keys.frontend.steps_left(), 0u);
    // Two waits are expected, one for the choice and one for the warning. The count is an ASSERT
    // because the next line reads the second screen and would go past the end if there were only
    // one.
    ASSERT_EQ(keys.frontend.screens_at_waits().size(), 2u);
    const std::string& warning = keys.frontend.screens_at_waits()[1];
    EXPECT_NE(warning.find("The icons where not written.\nYou may find problems when running the Lorvane Dossaro.\n"
                           "Press any key to continue."),
              std::string::npos)
        << warning;
    EXPECT_EQ(keys.console.screen().cell(22, 0).attr, 0x07) << "the warning rows are cleared again";
}

TEST(InstallerConfig, OldConfigSysSurvivesEveryFailedWrite) {
    const std::string old_text = "DEVICE=C:\\DOS\\ANSI.SYS\r\nFILES=10\r\nBUFFERS=30\r\n";
    const std::string new_text = "DEVICE=C:\\DOS\\ANSI.SYS\r\nFILES=20\r\nBUFFERS=30\r\n";
    auto dir = lv::test::scratch_dir("install/config_faults");
    lv::distdisk::Disk disk{"HARD", {}, {{{"CONFIG.SYS"}, bytes_of(old_text)}}};
    ASSERT_TRUE(lv::distdisk::write_image(dir / "template.img", 2048, disk));
    bool reached_the_end = false;
    // Fails the first sector write in one run, the second in the next, and so on, until a run
    // finishes without meeting its fault. If the edit makes 12 writes, runs 1 to 12 each lose one
    // and run 13 ends the loop. The limit of 200 stops a loop that would not end by itself.
    for (uint32_t n = 1; n < 200 && !reached_the_end; ++n) {
        SCOPED_TRACE("sector write " + std::to_string(n) + " fails");
        // Each run starts from the untouched template, because the run before has changed its
        // image.
        std::filesystem::copy_file(dir / "template.img", dir / "c.img",
                                   std::filesystem::copy_options::overwrite_existing);
        int result = 0;
        {
            // The PC, the installer and the device live in this inner block, so they are gone
            // before the image is read from outside below.
            auto image = lv::dos::ImageFileDevice::open(dir / "c.img");
            ASSERT_TRUE(image);
            auto faulty = std::make_shared<lv::dos::FaultyDevice>(*image, lv::dos::FaultyDevice::Fault::Fail, n);
            lv::dos::Pc pc;
            pc.add_fixed_disk('C', faulty);
            lv::dos::ScopedPc use(pc);
            Keys keys("C ");
            Installer installer;
            installer.record().boot_drive = 'C';
            result = installer.edit_config();
            // Has to be asked after the edit. A fault that was not reached means that the edit
            // needs fewer than n writes, so every one of them has been tried.
            reached_the_end = !faulty->fault_hit();
            if (result == 0) {
                ASSERT_FALSE(keys.frontend.screens_at_waits().empty());
                EXPECT_NE(keys.frontend.screens_at_waits().back().find("Unable to create file C:\\CONFIG.SYS."),
                          std::string::npos);
            }
        }
        // Judged by mtools on the image: the file is the old text or the new one, never lost.
        std::string out;
        auto copy = dir / "config.out";
        std::filesystem::remove(copy);
        // mcopy reads the image with its own FAT code, so a mistake shared by the writing and
        // reading sides of the emulated DOS cannot hide a damaged file. The old output is removed
        // first, so what is read below comes from this run.
        int status = lv::test::run_command(std::string(LV_MCOPY) + " -n -i " + shell_quote((dir / "c.img").string()) +
                                               " ::/CONFIG.SYS " + shell_quote(copy.string()),
                                           &out);
        ASSERT_EQ(status, 0) << out;
        std::ifstream in(copy, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The text has to agree with what the edit reported. Even if a write failed on the way, an
        // answer of 1 is accepted only with the complete new text, in which FILES has gone from 10
        // to 20 and the other lines are unchanged.
        if (result == 1) {
            EXPECT_EQ(text, new_text);
        } else {
            EXPECT_EQ(text, old_text) << "a failed edit leaves the old file";
        }
    }
    // Fails if the limit ended the loop, since some writes of the edit would then not have been
    // tried.
    EXPECT_TRUE(reached_the_end);
}

TEST(InstallerStart, RefusesToRunWithoutTheDistributionFilesOrAHardDisk) {
    auto dir = lv::test::scratch_dir("install/start");
    auto one_disk = lv::distdisk::distribution_disks(lv::distdisk::DiskSet::OneDisk35, lv::distdisk::standin_library(),
                                                     203);
    ASSERT_TRUE(one_disk);
    // Takes the first file of the distribution disk, which has to be INSTALL.EXE, as the case
    // starts that program from a diskette holding nothing else.
    lv::distdisk::Disk only_installer{"LV INSTALL", {}, {(*one_disk)[0].files[0]}};
    lv::distdisk::Disk no_label = (*one_disk)[0];
    // A path is a list of names, so path[0] is the file's own name for a file in the root.
    // Everything else stays on the disk, which shows that this one missing file is enough for a
    // refusal.
    std::erase_if(no_label.files, [](const auto& f) { return f.path[0] == "INSTALL.LBL"; });
    struct Case {
        const char* name;
        lv::distdisk::Disk diskette;
        bool hard_disk;
        const char* message;
    };
    const Case cases[] = {
        {"INSTALL.EXE alone", only_installer, true,
         "You need to run the INSTALL program from the Lorvane distribution disks."},
        {"no INSTALL.LBL", no_label, true, "You need to run the INSTALL program from the Lorvane distribution disks."},
        {"no hard disk", (*one_disk)[0], false,
         "INSTALL program requires at least one hard disk installed in your computer."},
    };
    // Has to come before run_program below; once is enough for all the cases, although each has a
    // PC of its own.
    register_installer_program();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lv::dos::Pc pc;
        pc.add_diskette_drive('A');
        pc.insert_diskette('A', image_device(dir / "a.img", 1440, c.diskette));
        if (c.hard_disk)
            pc.add_fixed_disk('C', image_device(dir / "c.img", 2048, lv::distdisk::default_hard_disk()));
        lv::dos::ScopedPc use(pc);
        // No keys are scripted: the program has to show its message and end without needing an
        // answer.
        Keys keys("");
        uint16_t error = 0;
        auto code = lv::distdisk::run_program("A:\\INSTALL.EXE", error);
        // A program that did not run at all is kept apart from one that ran and refused: the first
        // stops the test here with the DOS error, the second gives exit code 1 and its message.
        ASSERT_TRUE(code) << error;
        EXPECT_EQ(*code, 1);
        EXPECT_NE(keys.screen().find(c.message), std::string::npos) << keys.screen();
    }
}

}  // namespace
}  // namespace lv::install::test
