// The DDE word processor: started by its registered command, it prints by execute and stays
// running for the next document, refuses what it cannot do, and ends on the exit command.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/dde/dde.h"
#include "tests/apps/apps_world.h"

namespace nb::apps::testing {
namespace {

using ::testing::ElementsAre;

using WordAppTest = AppsTest;

TEST_F(WordAppTest, PrintsByExecuteForAGroupAndEndsOnExit) {
  const std::string first =
      WriteDocument("first letter.wpd", NumberedLines(1, 2) + "\f" + NumberedLines(3, 3));
  const std::string second =
      WriteDocument("second.wpd", NumberedLines(4, 4) + "\f" + NumberedLines(5, 6));
  process::Process* app = Start("nbwordapp.exe /dde");
  ASSERT_NE(app, nullptr);
  ASSERT_TRUE(process::WaitUntilIdle(*app, kAppTimeout).ok());
  Result<std::unique_ptr<dde::Conversation>> link = dde::Conversation::Initiate("NbWord", "System");
  ASSERT_TRUE(link.ok()) << link.error().description;

  EXPECT_TRUE((*link)->Execute("[FilePrint(\"" + first + "\")]").ok());
  auto jobs = WaitForPrinted(1);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_THAT(jobs[0].first, ::testing::EndsWith("-first letter.wpd.txt"));
  EXPECT_THAT(jobs[0].second, ElementsAre(NumberedRows(1, 2), NumberedRows(3, 3)));
  EXPECT_TRUE(app->IsRunning());

  // Refused: a string it does not understand, a missing document.
  EXPECT_EQ((*link)->Execute("[FileSave()]").code(), 285);
  EXPECT_EQ((*link)->Execute("[FilePrint(\"c:\\docs\\none.wpd\")]").code(), 285);

  EXPECT_TRUE((*link)->Execute("[FilePrint(\"" + second + "\")][FileExit()]").ok());
  jobs = WaitForPrinted(2);
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_THAT(jobs[1].second, ElementsAre(NumberedRows(4, 4), NumberedRows(5, 6)));
  EXPECT_EQ(WaitForExit(*app), 0);
}

TEST_F(WordAppTest, AFailingApplicationRefusesToPrint) {
  WriteBehaviour("[nbwordapp]\nFail=1\n");
  const std::string document = WriteDocument("doomed.wpd", "text\n");
  process::Process* app = Start("nbwordapp /dde");
  ASSERT_NE(app, nullptr);
  ASSERT_TRUE(process::WaitUntilIdle(*app, kAppTimeout).ok());
  Result<std::unique_ptr<dde::Conversation>> link = dde::Conversation::Initiate("NbWord", "System");
  ASSERT_TRUE(link.ok());
  EXPECT_EQ((*link)->Execute("[FilePrint(\"" + document + "\")]").code(), 285);
  EXPECT_TRUE((*link)->Execute("[FileExit()]").ok());
  EXPECT_EQ(WaitForExit(*app), 0);
  EXPECT_EQ(PrintedCount(), 0u);
}

}  // namespace
}  // namespace nb::apps::testing
