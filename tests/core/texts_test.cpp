/*
 * Checks the ways string resources become text: loaded into a caller's buffer, kept in a text
 * slot, or formatted into a message box. The fixture resets the message boxes around each test.
 * The first two tests compare returned text directly; the last one scripts the boxes' answers,
 * makes its calls, then reads the log of boxes shown by position.
 */
#include "core/texts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/error_report.h"
#include "tests/support/library_fixture.h"

namespace {

class Texts : public lv::test::LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        // The last test counts log entries exactly and reads them by index, so nothing may be left
        // from an earlier test.
        lv::user::reset_message_boxes();
    }
    void TearDown() override {
        lv::user::reset_message_boxes();
        LibraryTest::TearDown();
    }
};

TEST_F(Texts, LoadStringDropsMnemonicsAndHonoursMax) {
    struct Case {
        WORD id, max;
        const char* expect;
    };
    // `max` counts the terminating zero and applies before the mnemonic is dropped: with 3, "&O"
    // and its zero fit, and the returned length is 1.
    const Case cases[] = {
        {4, 128, "Open..."},      // "&Open..."
        {3, 128, "New folder"},   // "Ne&w folder"
        {28001, 500, "Lorvane"},  // max above 128 counts as 128
        {4, 3, "O"},              // LoadString keeps "&O"; the '&' goes
        {28001, 1, ""},
        {28001, 0, ""},    // nothing fits, but the buffer is still terminated
        {65000, 128, ""},  // a missing string
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        char buffer[130];
        // The '#' fill exposes a missing terminator: with `max` 0 the buffer compares equal to ""
        // only if a zero was really written.
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(LVLOADSTRING(c.id, buffer, c.max), std::strlen(c.expect));
        EXPECT_STREQ(buffer, c.expect);
    }
}

TEST_F(Texts, FetchTextFillsOneSlotAndLeavesTheOther) {
    char* caption = FETCHTEXT(1, 28001);
    char* message = FETCHTEXT(0, 3002);
    ASSERT_NE(caption, nullptr);
    ASSERT_NE(message, nullptr);
    EXPECT_NE(caption, message);
    EXPECT_STREQ(caption, "Lorvane");
    EXPECT_STREQ(message, "Cannot open file %s.");
    // Slot 7 writes over slot 1, so the pointer fetched earlier now reads the new string, while
    // slot 0 keeps its text.
    EXPECT_EQ(FETCHTEXT(7, 28003), caption) << "any non-zero slot is slot 1";
    EXPECT_STREQ(caption, "System Error");
    EXPECT_STREQ(message, "Cannot open file %s.");
    // A slot holds 63 characters and its zero; messages are loaded whole elsewhere (below).
    char* cut = FETCHTEXT(0, 3001);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(std::string(cut),
              std::string("DISKINFO.LV contains extended file information and cannot be overwritten.").substr(0, 63));
    // Slot 0 still held the cut message, so the empty text afterwards shows that a failed fetch
    // clears the slot.
    EXPECT_EQ(FETCHTEXT(0, 65000), nullptr);
    EXPECT_STREQ(lv::core::text_slot(0), "");
}

TEST_F(Texts, ReportMessageFormatsIntoItsBufferAndShowsTheBox) {
    // One answer per call, taken in order: four single calls and five from the loop. The IDNO
    // belongs to the yes/no question.
    lv::user::script_message_box_answers({IDOK, IDNO, IDOK, IDOK, IDOK, IDOK, IDOK, IDOK, IDOK});
    EXPECT_EQ(REPORTMESSAGE(0x0042, 3002, MessageCaption::Lorvane, MB_ICONHAND, "C:\\WORK\\A.TXT"), IDOK);
    EXPECT_EQ(REPORTMESSAGE(0, 28005, MessageCaption::Lorvane, MB_ICONQUESTION | MB_YESNO, "B.TXT"), IDNO);
    EXPECT_EQ(REPORTMESSAGE(0, 5001, MessageCaption::SystemError, MB_OK), IDOK);
    // Two long paths would overrun the 128-byte buffer: the text is cut, never the memory.
    std::string path = "C:\\" + std::string(70, 'D') + "\\FILE.TXT";
    EXPECT_EQ(REPORTMESSAGE(0, 13105, MessageCaption::Lorvane, MB_ICONHAND, path, path), IDOK);
    // Messages longer than a text slot come out whole.
    const WORD long_ids[] = {3001, 3003, 4002, 4006, 13001};
    for (WORD id : long_ids)
        EXPECT_EQ(REPORTMESSAGE(0, id, MessageCaption::Lorvane, MB_OK), IDOK);

    const auto& log = lv::user::message_box_log();
    ASSERT_EQ(log.size(), 9u);
    EXPECT_EQ(log[0].owner, 0x0042);
    EXPECT_EQ(log[0].text, "Cannot open file C:\\WORK\\A.TXT.");
    EXPECT_EQ(log[0].caption, "Lorvane");
    EXPECT_EQ(log[0].style, MB_ICONHAND);
    EXPECT_EQ(log[1].text, "Replace existing file B.TXT.");
    EXPECT_EQ(log[1].style, 0x24);
    EXPECT_EQ(log[2].text, "Unable to save extended information.");
    EXPECT_EQ(log[2].caption, "System Error");
    // Each path is 82 characters, so the full text has 17 + 82 + 4 + 82 + 1 = 186. The 127 kept,
    // plus a zero, fill the buffer and end 24 characters into the second path.
    std::string full = "Cannot Move/Copy " + path + " to " + path + ".";
    EXPECT_EQ(log[3].text, full.substr(0, 127));
    const char* verbs[] = {"overwritten", "copied", "renamed", "deleted", "moved"};
    // Entries 0 to 3 come from the single calls, so entry 4 + i belongs to long_ids[i]; `verbs`
    // must keep the same order.
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(log[4 + i].text,
                  std::string("DISKINFO.LV contains extended file information and cannot be ") + verbs[i] + ".");
}

}  // namespace
