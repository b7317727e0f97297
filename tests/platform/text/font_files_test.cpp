// Where the font files are found, and what a missing or broken one reports.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/text/font_metrics.h"
#include "tests/support/scratch_world.h"

namespace nb::text {
namespace {

namespace fs = std::filesystem;

// Opens the font metrics from folders of links to the installed fonts and spoils one file at a
// time. Missing files and unreadable ones must give different error codes, and both must name the
// path and the package to install. The tests need the real fonts in kDefaultFontDir, since the
// links point there.
constexpr const char* kFontFiles[] = {"LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf",
                                      "LiberationMono-Regular.ttf", "LiberationMono-Bold.ttf"};

class FontFilesTest : public nb::testing::ScratchWorldTest {
 protected:
  // A folder of links to the installed fonts, all but `left_out`.
  std::string FontFolder(const std::string& left_out = "") {
    const std::string folder = Host("fonts");
    MakeDir("fonts");
    for (const char* name : kFontFiles) {
      // Links let a test leave out or replace one font without touching the installed files.
      if (name != left_out)
        fs::create_symlink(fs::path(kDefaultFontDir) / name, fs::path(folder) / name);
    }
    return folder;
  }
};

TEST_F(FontFilesTest, NbFontDirNamesTheFolder) {
  SetEnv("NB_FONT_DIR", FontFolder().c_str());
  Result<FontMetrics> opened = FontMetrics::Open();
  ASSERT_TRUE(opened.ok()) << opened.error().description;
  EXPECT_GT(opened->LineWidth(SizedFont{}, "abc"), 0);
}

TEST_F(FontFilesTest, AnEmptyNbFontDirMeansTheSystemFolder) {
  // Set but empty must act as if unset, not as a folder with an empty name.
  SetEnv("NB_FONT_DIR", "");
  Result<FontMetrics> opened = FontMetrics::Open();
  EXPECT_TRUE(opened.ok()) << opened.error().description;
}

TEST_F(FontFilesTest, EachMissingFileIsAnErrorNamingItAndThePackage) {
  for (const char* missing : kFontFiles) {
    SCOPED_TRACE(missing);
    // The links of the round before must go first, as create_symlink throws when the name is
    // taken. remove_all deletes the links, not the fonts they point to.
    fs::remove_all(Host("fonts"));
    SetEnv("NB_FONT_DIR", FontFolder(missing).c_str());
    Result<FontMetrics> opened = FontMetrics::Open();
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.code(), kErrFileNotFound);
    EXPECT_NE(opened.error().description.find(Host("fonts") + "/" + missing), std::string::npos)
        << opened.error().description;
    EXPECT_NE(opened.error().description.find("fonts-liberation2"), std::string::npos)
        << opened.error().description;
  }
}

TEST_F(FontFilesTest, AFolderInPlaceOfAFileCountsAsMissing) {
  const std::string folder = FontFolder("LiberationSans-Bold.ttf");
  // The path now exists, so a check for existence alone would accept it.
  MakeDir("fonts/LiberationSans-Bold.ttf");
  Result<FontMetrics> opened = FontMetrics::OpenFolder(folder);
  EXPECT_EQ(opened.code(), kErrFileNotFound);
}

TEST_F(FontFilesTest, AFileThatIsNoFontIsAnErrorNamingItAndThePackage) {
  // The font is left out so that WriteFile makes a new file here; with the link in place the write
  // would follow it to the installed font.
  const std::string folder = FontFolder("LiberationMono-Regular.ttf");
  WriteFile("fonts/LiberationMono-Regular.ttf", "not a font at all");
  Result<FontMetrics> opened = FontMetrics::OpenFolder(folder);
  ASSERT_FALSE(opened.ok());
  // The file is there but cannot be used, hence a different code from that of a missing one.
  EXPECT_EQ(opened.code(), kErrPathFileAccess);
  EXPECT_NE(opened.error().description.find(folder + "/LiberationMono-Regular.ttf"),
            std::string::npos)
      << opened.error().description;
  EXPECT_NE(opened.error().description.find("fonts-liberation2"), std::string::npos);
}

}  // namespace
}  // namespace nb::text
