// The layout application: while printing it raises a system-modal box owned by its hidden
// "ThunderRTMain" window, and prints once the box is answered with the button that lets
// printing go on (the one the converter's dialog filter clicks for the extension).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/base/window_numbers.h"
#include "tests/apps/apps_world.h"

namespace nb::apps::testing {
namespace {

using ::testing::ElementsAre;

using LayoutAppTest = AppsTest;

TEST_F(LayoutAppTest, TheSystemModalBoxComesFirstThenThePrint) {
  const struct {
    const char* file;
    const char* button;  // the identifier clicked
    bool prints;
  } cases[] = {
      {"brochure.qxd", "7", true},
      {"brochure2.qxd", "6", true},
      {"letter.sam", "1", true},
      {"letter2.sam", "2", false},
  };
  std::size_t printed = 0;
  for (const auto& c : cases) {
    const std::string path =
        WriteDocument(c.file, NumberedLines(1, 1) + "\f" + NumberedLines(2, 3));
    process::Process* app = Start("nbqxd.exe /p \"" + path + "\"");
    ASSERT_NE(app, nullptr);
    const HWND box = WaitForWindow("#32770", "Layout");
    ASSERT_NE(box, nullptr) << c.file;
    EXPECT_NE(static_cast<uint32_t>(GetWindowLongA(box, GWL_STYLE)) & wnd::kDsSysModal, 0u);
    const HWND owner = GetWindow(box, GW_OWNER);
    char owner_class[128] = {};
    GetClassNameA(owner, owner_class, sizeof owner_class);
    EXPECT_STREQ(owner_class, "ThunderRTMain");
    EXPECT_FALSE(IsWindowVisible(owner));
    EXPECT_EQ(PrintedCount(), printed) << "printed before the box was answered";
    EXPECT_EQ(Deskctl({"click", "--title", "Layout", "--id", c.button}).first, 0);
    EXPECT_EQ(WaitForExit(*app), c.prints ? 0 : 1) << c.file;
    if (c.prints) {
      const auto jobs = WaitForPrinted(++printed);
      ASSERT_EQ(jobs.size(), printed);
      EXPECT_THAT(jobs.back().second, ElementsAre(NumberedRows(1, 1), NumberedRows(2, 3)));
    }
    EXPECT_EQ(PrintedCount(), printed);
  }
}

}  // namespace
}  // namespace nb::apps::testing
