// The platform's numbers reach every header from one table: the window API, the registry and the
// forms runtime may be included together (as the program does) and spell the same values.
#include <gtest/gtest.h>

#include "platform/files/handles.h"
#include "platform/forms/message_box.h"
#include "platform/help/help.h"
#include "platform/process/process.h"
#include "platform/registry/registry.h"
#include "platform/win32/message_box.h"
#include "platform/win32/win32.h"

namespace {

TEST(PlatformNumbersTest, HeadersIncludedTogetherAgree) {
  EXPECT_EQ(ERROR_SUCCESS, 0u);
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, 2u);
  EXPECT_EQ(ERROR_MORE_DATA, 234u);
  EXPECT_EQ(ERROR_NO_MORE_ITEMS, 259u);
  EXPECT_EQ(IDOK, nb::forms::kIdOk);
  EXPECT_EQ(IDNO, nb::forms::kIdNo);
  EXPECT_EQ(MB_YESNO | MB_ICONQUESTION, nb::forms::kMbYesNo | nb::forms::kMbQuestion);
  EXPECT_EQ(MB_ICONEXCLAMATION, static_cast<uint32_t>(nb::forms::kMbExclamation));
  EXPECT_EQ(MB_TASKMODAL, 0x2000u);
  EXPECT_EQ(WS_POPUP, 0x80000000u);
  EXPECT_EQ(WM_ACTIVATE, 6u);
  EXPECT_EQ(WM_NCCREATE, 0x81u);
}

}  // namespace
