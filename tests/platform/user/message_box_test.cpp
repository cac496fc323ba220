/*
 * Checks which button a message box returns when nobody can press one, and what is recorded of it.
 * An answer comes from a queued script first, then from a responder callback, and last from the
 * default button of the box's style. An answer must be one of the box's buttons, or the call
 * throws and nothing is logged. Script, responder and log live outside the tests, so the fixture
 * resets them before and after each one.
 */
#include "platform/user/message_box.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

class MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override { lv::user::reset_message_boxes(); }
    void TearDown() override { lv::user::reset_message_boxes(); }
};

TEST_F(MessageBoxTest, UnscriptedBoxAnswersWithItsDefaultButton) {
    struct Case {
        WORD style;
        int answer;
    };
    // The default-button bits pick by position within the set: MB_ABORTRETRYIGNORE with
    // MB_DEFBUTTON2 gives the second button, so IDRETRY. Without those bits the first button
    // answers.
    const Case cases[] = {
        {MB_OK, IDOK},
        {MB_SYSTEMMODAL | MB_ICONEXCLAMATION | MB_OKCANCEL, IDOK},
        {MB_YESNO | MB_ICONQUESTION, IDYES},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_RETRYCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
        {MB_OK | MB_DEFBUTTON3, IDOK},  // beyond the set: the first button
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        EXPECT_EQ(MessageBox(0, "q", "c", c.style), c.answer);
    }
}

TEST_F(MessageBoxTest, RecordsEveryBoxAsShown) {
    lv::user::script_message_box_answers({IDNO});
    EXPECT_EQ(MessageBox(7, "Replace existing file A:\\X.TXT.", "Lorvane", MB_YESNO | MB_ICONQUESTION), IDNO);
    // The one scripted answer went to the box before, so this one falls back to its default
    // button.
    EXPECT_EQ(MessageBox(0, "Canceled. Not enough memory", nullptr, MB_ICONHAND | MB_SYSTEMMODAL), IDOK);
    EXPECT_EQ(MessageBox(0, nullptr, "c", 0x000E), 0);  // unknown button set: not shown

    const auto& log = lv::user::message_box_log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].owner, 7);
    EXPECT_EQ(log[0].text, "Replace existing file A:\\X.TXT.");
    EXPECT_EQ(log[0].caption, "Lorvane");
    EXPECT_TRUE(log[0].had_caption);
    EXPECT_EQ(log[0].style, MB_YESNO | MB_ICONQUESTION);
    EXPECT_EQ(log[0].answer, IDNO);
    EXPECT_FALSE(log[1].had_caption);
    EXPECT_EQ(log[1].caption, MESSAGE_BOX_DEFAULT_CAPTION);
    // MB_SYSTEMMODAL (0x1000) plus MB_ICONHAND (0x10); MB_OK is 0 and adds nothing.
    EXPECT_EQ(log[1].style, 0x1010);
    lv::user::clear_message_box_log();
    EXPECT_TRUE(lv::user::message_box_log().empty());
}

TEST_F(MessageBoxTest, ScriptComesFirstThenResponderThenDefault) {
    lv::user::script_message_box_answers({IDCANCEL, IDRETRY});
    int asked = 0;
    lv::user::set_message_box_responder([&](const lv::user::MessageBoxRecord& box) {
        ++asked;
        EXPECT_EQ(box.text, "third");
        return IDNO;
    });
    EXPECT_EQ(MessageBox(0, "first", nullptr, MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(MessageBox(0, "second", nullptr, MB_RETRYCANCEL), IDRETRY);
    EXPECT_EQ(MessageBox(0, "third", nullptr, MB_YESNO), IDNO);
    EXPECT_EQ(asked, 1);
    lv::user::set_message_box_responder(nullptr);
    EXPECT_EQ(MessageBox(0, "fourth", nullptr, MB_YESNOCANCEL), IDYES);
}

TEST_F(MessageBoxTest, AnswerThatIsNotAButtonIsAScriptFault) {
    lv::user::script_message_box_answers({IDYES});
    EXPECT_THROW(MessageBox(0, "Printer error.", nullptr, MB_OK | MB_ICONHAND), std::logic_error);
    lv::user::set_message_box_responder([](const lv::user::MessageBoxRecord&) { return IDRETRY; });
    // IDYES would be valid here, so this throw also shows that the rejected script answer was used
    // up and the responder was asked.
    EXPECT_THROW(MessageBox(0, "x", nullptr, MB_YESNO), std::logic_error);
    EXPECT_TRUE(lv::user::message_box_log().empty());
}

}  // namespace
