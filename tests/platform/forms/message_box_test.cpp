// Unanswered boxes take their default button; the recorder sees every box.
#include "platform/forms/message_box.h"

#include <gtest/gtest.h>

namespace nb::forms {
namespace {

// Checks which answer a style yields when nobody responds, and that a recorder can stand in for
// the current message boxes, keeping what was shown and returning a preset answer.
TEST(MessageBoxTest, DefaultAnswerFollowsButtonsAndDefaultButton) {
  // The default-button flag counts within the style's own button set: the second is Cancel for
  // OK/Cancel but No for Yes/No.
  const struct {
    uint32_t style;
    int answer;
  } cases[] = {{kMbOkOnly | kMbExclamation, kIdOk},
               {kMbOkCancel, kIdOk},
               {kMbOkCancel | kMbDefaultButton2, kIdCancel},
               {kMbYesNo | kMbQuestion, kIdYes},
               {kMbYesNo | kMbDefaultButton2, kIdNo},
               {kMbYesNoCancel | kMbDefaultButton3, kIdCancel},
               {kMbAbortRetryIgnore | kMbDefaultButton2, kIdRetry},
               {kMbRetryCancel, kIdRetry},
               {7, kIdOk}};
  for (const auto& c : cases) {
    EXPECT_EQ(DefaultAnswer(c.style), c.answer) << c.style;
  }
}

TEST(MessageBoxTest, RecorderReplacesTheCurrentBoxesForItsScope) {
  RecordingMessageBoxes recorder;
  recorder.answer = kIdNo;
  {
    // The recorder is declared outside this block so its boxes can still be read after the scope
    // has put it out of use.
    ScopedMessageBoxes scope(&recorder);
    EXPECT_EQ(CurrentMessageBoxes().Show("Delete?", kMbYesNo, "Veltrex Duvivez"), kIdNo);
  }
  ASSERT_EQ(recorder.boxes.size(), 1u);
  EXPECT_EQ(recorder.boxes[0].text, "Delete?");
  EXPECT_EQ(recorder.boxes[0].style, static_cast<uint32_t>(kMbYesNo));
  EXPECT_EQ(recorder.boxes[0].title, "Veltrex Duvivez");
  EXPECT_NE(&CurrentMessageBoxes(), &recorder);
}

}  // namespace
}  // namespace nb::forms
