// lvpc cp, mv and rm as a new user runs them: trees between two images, a replace refused, a
// copy stopped with Ctrl-C, a move between drives with extended information, rm -r; every
// image judged by fsck.fat and mtools afterwards.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

#include "tests/platform/dos/outside_tools.h"
#include "tests/support/test_paths.h"

namespace lv::dos::test {
namespace {

namespace fs = std::filesystem;

struct Outcome {
    // The exit status when the program ended by itself; otherwise the wait status as it came.
    int rc;
    std::string out;
};

class FileCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name is part of the folder's, so tests run at the same time do not share
        // images.
        dir = lv::test::scratch_dir(std::string("lvpc_fileops_") +
                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        a = dir / "a.img";
        c = dir / "c.img";
        // A fatal failure in SetUp() keeps the test body from running on an image that was not
        // formatted.
        ASSERT_EQ(lvpc("format -i " + quoted(a) + " --size 1440").rc, 0);
        ASSERT_EQ(lvpc("format -i " + quoted(c) + " --size 4096").rc, 0);
    }
    void TearDown() override {
        // Runs after each test, the interrupted copy included: whatever the commands did, both
        // images must hold a sound file system. An image that never got a store is accepted by the
        // message the check prints for it.
        for (const fs::path& image : {a, c}) {
            std::string report;
            EXPECT_TRUE(fsck_clean(image, &report)) << report;
            Outcome check = lvpc("diskinfo check -i " + quoted(image));
            EXPECT_TRUE(check.rc == 0 || check.out.find("no \\DISKINFO.LV") != std::string::npos) << check.out;
        }
    }
    Outcome lvpc(const std::string& args) const {
        Outcome r;
        // Error output is joined to the normal output so that tests can search both. Input comes
        // from /dev/null, so a command that asks a question finds no terminal to answer it.
        r.rc = lv::test::run_command(quoted(lv::test::build_dir() / "lvpc") + " " + args + " 2>&1 </dev/null", &r.out);
        // run_command() hands back a wait status, in which an exit with 1 reads as 256 on Linux;
        // the macros turn it into the plain number.
        if (WIFEXITED(r.rc))
            r.rc = WEXITSTATUS(r.rc);
        return r;
    }
    std::string images() const { return "-i A:=" + quoted(a) + " -i C:=" + quoted(c); }
    // A host file of `size` bytes put on C: with mcopy.
    void put(const std::string& dos_path, size_t size, char fill = 'x') {
        fs::path host = dir / "put.tmp";
        std::ofstream(host, std::ios::binary) << std::string(size, fill);
        std::string folder = dos_path.substr(0, dos_path.rfind('/'));
        // mmd makes one folder level at a time, so a test puts a file in /DOCS before one in
        // /DOCS/SUB. Its result is ignored, as the folder may exist already; a folder really
        // missing makes the mcopy below fail. For a file in the root the folder is empty and
        // nothing is made.
        if (!folder.empty())
            mtools("mmd", c, "-D s ::" + folder + " 2>/dev/null");
        // -o overwrites without asking, which lets a test put the same file twice.
        ASSERT_EQ(mtools(LV_MCOPY, c, "-o " + quoted(host) + " ::" + dos_path), 0);
    }
    // 200 files of 2,000 bytes in C:\MANY.
    void put_many() {
        // The tree is made on the host and copied by a single mcopy, not by 200 calls.
        fs::create_directories(dir / "MANY");
        for (int i = 0; i < 200; ++i)
            std::ofstream(dir / "MANY" / ("F" + std::to_string(i) + ".TXT"), std::ios::binary)
                << std::string(2000, 'm');
        ASSERT_EQ(mtools(LV_MCOPY, c, "-s " + quoted(dir / "MANY") + " ::/"), 0);
    }
    std::string listing(const fs::path& image, const std::string& path) const {
        std::string out;
        mtools(LV_MDIR, image, "-a ::" + path, &out);
        return out;
    }
    fs::path dir, a, c;
};

TEST_F(FileCommands, ATreeCopiedBetweenImagesAndAReplaceRefused) {
    put("/DOCS/A.TXT", 100);
    put("/DOCS/SUB/B.TXT", 3000);
    ASSERT_EQ(lvpc("diskinfo set -i " + quoted(c) + " ::/DOCS/SUB/B.TXT 'about b'").rc, 0);
    // A:/COPY does not exist yet, so DOCS arrives under that name: its A.TXT becomes /COPY/A.TXT,
    // not /COPY/DOCS/A.TXT.
    Outcome r = lvpc("cp -r --yes " + images() + " C:/DOCS A:/COPY");
    ASSERT_EQ(r.rc, 0) << r.out;
    // mdir prints names in padded 8.3 columns, hence the spaces between B and TXT.
    EXPECT_NE(listing(a, "/COPY/SUB").find("B        TXT      3000"), std::string::npos) << listing(a, "/COPY/SUB");
    EXPECT_EQ(mcopy_out(a, "/COPY/A.TXT"), std::string(100, 'x'));
    // The store keeps paths with their drive letter: listed, not looked up as C:.
    Outcome info = lvpc("diskinfo list -i " + quoted(a));
    EXPECT_NE(info.out.find("folder A:\\COPY\\SUB"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("about b"), std::string::npos) << info.out;
    // Once more with --no: the file is not replaced, the command says so and fails.
    put("/DOCS/A.TXT", 50, 'n');
    // The source now differs in size and fill, 50 times 'n', so finding 100 times 'x' below proves
    // the old file stayed.
    r = lvpc("cp --no " + images() + " C:/DOCS/A.TXT A:/COPY/A.TXT");
    EXPECT_EQ(r.rc, 1) << r.out;
    EXPECT_NE(r.out.find("Replace existing file A:\\COPY\\A.TXT."), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("not replaced"), std::string::npos) << r.out;
    EXPECT_EQ(mcopy_out(a, "/COPY/A.TXT"), std::string(100, 'x'));
    // No terminal and no flag: the question is answered Cancel, and the command says so.
    r = lvpc("cp " + images() + " C:/DOCS/A.TXT A:/COPY/A.TXT");
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.out.find("answered Cancel"), std::string::npos) << r.out;
    // Usage.
    EXPECT_EQ(lvpc("cp " + images() + " C:/DOCS").rc, 2);
    // Status 2 stands for a wrong command line, status 1 for a command that was understood but
    // refused or not completed.
    EXPECT_EQ(lvpc("cp -i " + quoted(c) + " B:/X C:/Y").rc, 2) << "B: has no image";
    EXPECT_EQ(lvpc("cp " + images() + " C:/DOCS A:/NOT").rc, 1) << "a folder needs -r";
}

TEST_F(FileCommands, AMoveBetweenDrivesTakesTheInformationAndRmRemovesATree) {
    put("/TREE/ONE.TXT", 10);
    put("/TREE/SUB/TWO.TXT", 20);
    ASSERT_EQ(lvpc("diskinfo set -i " + quoted(c) + " ::/TREE/SUB 'about sub'").rc, 0);
    // The source has no drive letter; with both images given, "::" stands here for C:, where the
    // tree was put.
    Outcome r = lvpc("mv " + images() + " ::/TREE A:/MOVED");
    ASSERT_EQ(r.rc, 0) << r.out;
    EXPECT_EQ(listing(c, "/").find("TREE"), std::string::npos) << "the source went";
    EXPECT_EQ(mcopy_out(a, "/MOVED/SUB/TWO.TXT"), std::string(20, 'x'));
    Outcome info = lvpc("diskinfo list -i " + quoted(a));
    // The entry was made for a folder on C: and must now be listed under its new drive and path.
    EXPECT_NE(info.out.find("folder A:\\MOVED\\SUB"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("about sub"), std::string::npos) << info.out;
    r = lvpc("rm -r " + images() + " A:/MOVED");
    ASSERT_EQ(r.rc, 0) << r.out;
    EXPECT_EQ(listing(a, "/").find("MOVED"), std::string::npos);
    EXPECT_EQ(lvpc("rm " + images() + " A:/DISKINFO.LV").rc, 1);
}

TEST_F(FileCommands, TheProgressLineIsDrawnAtMostEveryFiftyMillisecondsAndEndsComplete) {
    put_many();
    auto start = std::chrono::steady_clock::now();
    Outcome r = lvpc("cp -r " + images() + " C:/MANY A:/MANY");
    auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(r.rc, 0) << r.out;
    size_t lines = 0;
    // Each drawing of the progress line starts with a carriage return and a bracket, so counting
    // these pairs counts the drawings.
    for (size_t at = r.out.find("\r["); at != std::string::npos; at = r.out.find("\r[", at + 1))
        ++lines;
    // The first state, one each 50 ms at most, the complete one and the last one left over.
    auto bound = static_cast<size_t>(elapsed / std::chrono::milliseconds(50)) + 3;
    // The time covers the whole run of the program, its start included, so the bound is generous:
    // 420 ms allow 8 + 3 = 11 drawings.
    EXPECT_GE(lines, 2u) << r.out;
    EXPECT_LE(lines, bound) << lines << " lines in " << elapsed / std::chrono::milliseconds(1) << " ms";
    size_t last = r.out.rfind("\r[");
    ASSERT_NE(last, std::string::npos);
    // 200 files of 2,000 bytes make 400,000. The 32 characters compared end after the first three
    // digits, so the way the rest of the number is written stays free.
    EXPECT_EQ(r.out.compare(last, 32, "\r[####################] 100% 400"), 0) << r.out.substr(last);
}

TEST_F(FileCommands, CtrlCStopsACopy) {
    put_many();
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    // The test needs the process id while the copy runs, so it starts the program itself instead
    // of through run_command().
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDERR_FILENO);
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        std::string lvpc = (lv::test::build_dir() / "lvpc").string();
        execl(lvpc.c_str(), lvpc.c_str(), "cp", "-r", "-i", ("A:=" + a.string()).c_str(), "-i",
              ("C:=" + c.string()).c_str(), "C:\\MANY", "A:\\MANY", static_cast<char*>(nullptr));
        // Reached only when execl() fails. _exit() ends the child at once, so it neither goes on
        // with the test nor runs the parent's exit handlers.
        _exit(127);
    }
    // While the parent holds the writing end open, read() never reports the end of the output and
    // the loop below would not finish.
    close(out[1]);
    // Ctrl-C once the progress line shows.
    std::string seen;
    char buffer[256];
    bool sent = false;
    // Reading goes on after the signal until the child closes its end. This collects the closing
    // message and keeps the child from blocking on a full pipe.
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
        seen.append(buffer, static_cast<size_t>(n));
        // The text gathered so far is searched, not just the latest piece, and `sent` limits the
        // signal to one.
        if (!sent && seen.find('%') != std::string::npos) {
            kill(pid, SIGINT);
            sent = true;
        }
    }
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // The program has to catch the signal and exit by itself; a process ended by SIGINT would fail
    // here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << seen;
    EXPECT_NE(seen.find("stopped"), std::string::npos) << seen;
    std::string copied = listing(a, "/MANY");
    EXPECT_EQ(copied.find("F199"), std::string::npos) << "not everything was copied";
}

}  // namespace
}  // namespace lv::dos::test
