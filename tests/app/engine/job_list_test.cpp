// The job list and the subdirectory walk in a scratch world: the input listing, the one-file
// choice, the order by [Sequencing] priority and registry class (against a plain bubble-sort
// reference on random lists), and the walking locations through trees, with a fake main window
// and a fake Convert File dialog. Names are split by the real client library of this tree.
#include "app/engine/job_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "app/config/doc_types.h"
#include "app/config/profile_helpers.h"
#include "app/maker/maker_client.h"
#include "platform/base/ansi.h"
#include "platform/files/files.h"
#include "platform/forms/message_box.h"
#include "platform/registry/store_file.h"
#include "tests/app/engine/state_machine_fakes.h"
#include "tests/support/scratch_world.h"

namespace nb::testing {
namespace {

using config::SettingsRecord;
using engine::JobListSteps;
using engine::JobRecord;

// Every setter records its argument and answers Ok, so a test can read back how the dialog was
// prepared. The file name has two writers: SetFileName stores what the caller puts in, and a
// successful ShowOpen replaces it with the scripted choice.
class FakeConvertFileDialog : public engine::ConvertFileDialog {
 public:
  Status SetInitDir(std::string_view folder) override {
    init_dir = std::string(folder);
    return Ok();
  }
  std::string FileName() const override { return file_name; }
  Status SetFileName(std::string_view name) override {
    file_name = std::string(name);
    return Ok();
  }
  Status SetFlags(int64_t value) override {
    flags = value;
    return Ok();
  }
  Status SetCancelError(bool value) override {
    cancel_error = value;
    return Ok();
  }
  // The call is counted before the outcome is decided, so a cancelled or failed dialog counts as
  // shown too. On an error code file_name keeps what SetFileName stored, as if the user had picked
  // nothing.
  Status ShowOpen() override {
    ++shown;
    if (answer_code != 0)
      return MakeRtError(answer_code);
    file_name = chosen;
    return Ok();
  }

  std::string chosen;   // what the user picks
  int answer_code = 0;  // 32755: cancelled
  std::string init_dir;
  std::string file_name;
  int64_t flags = 0;
  bool cancel_error = false;
  int shown = 0;
};

// Gives one registry section that sets the default value of a class key, ending in a newline so
// that calls can be joined with + into one import text. The value goes in unescaped: a quote or
// backslash in it would need escaping by the caller.
std::string RegKey(std::string_view key, std::string_view value) {
  return "[HKEY_CLASSES_ROOT\\" + std::string(key) + "]\n@=\"" + std::string(value) + "\"\n";
}

// "name.ext" of every job, in order.
std::vector<std::string> Names(const std::vector<JobRecord>& jobs) {
  std::vector<std::string> names;
  // A job without an extension is written without a dot, so "plain" comes back as "plain" and the
  // expected lists can use ordinary file names.
  for (const JobRecord& job : jobs)
    names.push_back(job.Ext.empty() ? job.Name : job.Name + "." + job.Ext);
  return names;
}

// Holds one settings record, which the steps change in place through the calls, and the fakes they
// talk to. A test sets the fakes up after the steps are built and still sees them used.
class JobListTest : public ScratchWorldTest {
 protected:
  JobListTest() : ScratchWorldTest(Layout()) {}
  // Static because the constructor calls it to build the base class, before the members of this
  // class exist. c:\out is not among the folders: a test whose Output location moves with the walk
  // makes it first.
  static WorldLayout Layout() {
    WorldLayout layout;
    layout.drives = "c=drive_c\nd=drive_d\nz=/\n";
    layout.folders = {"drive_c/windows/system32", "drive_c/in", "drive_d"};
    return layout;
  }
  void SetUp() override {
    ScratchWorldTest::SetUp();
    // The maker libraries are unloaded at both ends of a test, so none stays loaded from one test
    // into the next.
    maker::UnloadMakerLibraries();
    SetEnv("NB_LIBRARY_PATH", NB_LIB_DIR);
    settings_.Locations[config::SLOT_INPUT] = "c:\\in";
    settings_.Locations[config::SLOT_OUTPUT] = "c:\\out";
    settings_.BatchFiles = config::kTrue;
  }
  void TearDown() override {
    // Unloaded before the base class takes its scratch world down, the reverse of the set-up
    // order.
    maker::UnloadMakerLibraries();
    ScratchWorldTest::TearDown();
  }

  void Register(const std::string& reg_text) {
    const auto imported = registry::ImportIntoStore(reg_text);
    // In a helper a failed ASSERT leaves only the helper. The test goes on, but is already marked
    // as failed.
    ASSERT_TRUE(imported.ok()) << imported.error().description;
  }
  // Writes the whole file with this one section, so each call replaces the priorities of the case
  // before it.
  void Sequencing(std::string_view lines) {
    WriteFile("drive_c/windows/nbostrel.ini", "[Sequencing]\n" + std::string(lines));
  }
  void Touch(std::string_view relative) { WriteFile(relative, "x"); }

  // Names ordered by OrderJobs.
  std::vector<std::string> Ordered(const std::vector<std::string>& files) {
    std::vector<JobRecord> jobs;
    for (const std::string& file : files) {
      Result<engine::SplitName> split = engine::SplitExtension(file);
      EXPECT_TRUE(split.ok());
      // The class field starts out empty because OrderJobs works it out from the extension; a
      // caller need not fill it.
      jobs.push_back({split->Name, split->Ext, "", engine::kJobPending});
    }
    engine::OrderJobs(jobs);
    return Names(jobs);
  }

  // Every pass of a walk: the Input location of the first pass and of every further one.
  std::vector<std::string> WalkPasses(JobListSteps& steps) {
    // The first pass is noted before the walk begins, since NextSubdirectoryPass yields only the
    // directories below the starting location. The limit of 1000 further passes turns a walk that
    // never ends into a failed comparison instead of a hanging test.
    std::vector<std::string> passes = {settings_.Locations[config::SLOT_INPUT]};
    steps.ResetPassWalk(settings_);
    for (int guard = 0; guard < 1000 && steps.NextSubdirectoryPass(settings_); ++guard)
      passes.push_back(settings_.Locations[config::SLOT_INPUT]);
    return passes;
  }

  SettingsRecord settings_;
  FakeRunWindow window_;
  engine::CommandLine command_line_;
  FakeConvertFileDialog dialog_;
  forms::RecordingMessageBoxes boxes_;
  forms::ScopedMessageBoxes scoped_boxes_{&boxes_};
  // Members are built in the order of their declaration, so the window, command line and dialog
  // must stand above the steps that use them. In the same way the message box recorder stands
  // above the scope that holds its address, and outlives it.
  JobListSteps steps_{window_, command_line_, dialog_};
};

// ---- names and locations ----

TEST_F(JobListTest, SplitExtensionByTheClientRule) {
  // Only the last dot counts, and it splits only with text on both sides: "Archive.Tar.GZ" keeps
  // "Archive.Tar" as its name, while a leading or a trailing dot stays part of the name. Case is
  // kept, and a space may stand in the extension.
  const struct {
    const char* file;
    const char* name;
    const char* ext;
  } cases[] = {
      {"report.doc", "report", "doc"}, {"Archive.Tar.GZ", "Archive.Tar", "GZ"},
      {"noext", "noext", ""},          {".profile", ".profile", ""},
      {"trailing.", "trailing.", ""},  {"a.b c", "a", "b c"},
  };
  for (const auto& c : cases) {
    const Result<engine::SplitName> split = engine::SplitExtension(c.file);
    ASSERT_TRUE(split.ok()) << c.file;
    EXPECT_EQ(split->Name, c.name) << c.file;
    EXPECT_EQ(split->Ext, c.ext) << c.file;
  }
}

TEST_F(JobListTest, LocationDownAndUp) {
  // An http location counts as a directory only when it ends in a slash, and keeps that slash in
  // both directions. Drive paths carry a closing backslash only at the root. Network shares and
  // http addresses without the final slash are left unchanged by both calls.
  const struct {
    const char* location;
    const char* down;  // after LocationDown(location, "Sub")
    const char* up;    // after LocationUp(location)
  } cases[] = {
      {"c:\\in", "c:\\in\\Sub", "c:\\"},
      {"c:\\in\\a", "c:\\in\\a\\Sub", "c:\\in"},
      {"c:\\in\\", "c:\\in\\Sub", "c:\\"},
      {"c:\\", "c:\\Sub", "c:\\"},  // the root stays the root
      {"http://h/dir/", "http://h/dir/Sub/", "http://h/"},
      {"http://h/dir/a/", "http://h/dir/a/Sub/", "http://h/dir/"},
      {"http://h/dir/x.vx", "http://h/dir/x.vx", "http://h/dir/x.vx"},  // a specific destination
      {"\\\\server\\share", "\\\\server\\share", "\\\\server\\share"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    std::string down = c.location;
    engine::LocationDown(down, "Sub");
    EXPECT_EQ(down, c.down) << c.location;
    // Going up starts from a fresh copy of the location, so this loop tests the two directions
    // apart from each other.
    std::string up = c.location;
    engine::LocationUp(up);
    EXPECT_EQ(up, c.up) << c.location;
  }
  // Down and up again is where it began, also from a drive's root.
  for (const char* start : {"c:\\in", "c:\\", "http://h/dir/"}) {
    std::string location = start;
    engine::LocationDown(location, "A");
    engine::LocationDown(location, "B");
    engine::LocationUp(location);
    engine::LocationUp(location);
    EXPECT_EQ(location, start);
  }
}

// The result is the number of files; the text receives the folder and then each name, all in lower
// case and each followed by a space. A single full path is cut at its last backslash, so a file in
// a drive's root leaves "c:" as the folder, without the backslash.
TEST_F(JobListTest, ParseChosenFiles) {
  const struct {
    const char* file_name;
    int count;
    const char* text;
  } cases[] = {
      {"C:\\In\\Report.DOC", 1, "c:\\in report.doc "},
      {"  c:\\in a.doc B.xls  ", 2, "c:\\in a.doc b.xls "},
      {"c:\\a.doc", 1, "c: a.doc "},
      // A bare name is a file of the Input location.
      {"Report.doc", 1, "c:\\conv\\in report.doc "},
      {"", 0, ""},
      {"   ", 0, ""},
  };
  for (const auto& c : cases) {
    std::string text;
    EXPECT_EQ(engine::ParseChosenFiles(c.file_name, "C:\\Conv\\In", text), c.count) << c.file_name;
    EXPECT_EQ(text, c.text) << c.file_name;
  }
}

// ---- automatic passes ----

TEST_F(JobListTest, ListsVisibleFilesInNameOrderAndNothingElse) {
  // Hidden in this platform: a name that begins with a dot.
  for (const char* name : {"b.txt", "A.txt", "c.txt", ".hidden.txt"})
    Touch(std::string("drive_c/in/") + name);
  // A folder with a file's extension shows that folders are left out for what they are, not for
  // how they are named.
  MakeDir("drive_c/in/folder.txt");
  EXPECT_EQ(engine::ListInputFiles("c:\\in"),
            (std::vector<std::string>{"A.txt", "b.txt", "c.txt"}));
  // A missing folder gives an empty list just as an empty one does, and raises no message.
  EXPECT_TRUE(engine::ListInputFiles("c:\\missing").empty());
  EXPECT_TRUE(boxes_.boxes.empty());
}

// No class or priority is set here, so the extension decides before the name and the full list
// starts with c.doc. The one-file pass still takes a.txt, because it picks from the listing before
// any ordering.
TEST_F(JobListTest, BatchFilesDecidesWhetherAPassTakesOneFileOrAll) {
  for (const char* name : {"b.txt", "a.txt", "c.doc"})
    Touch(std::string("drive_c/in/") + name);
  const struct {
    int16_t batch;
    std::vector<std::string> expected;
  } cases[] = {
      {config::kFalse, {"a.txt"}},  // the first listed file, whatever the order would be
      {config::kTrue, {"c.doc", "a.txt", "b.txt"}},
  };
  for (const auto& c : cases) {
    settings_.BatchFiles = c.batch;
    // The list starts with a leftover job, so the comparison also shows that BuildJobList replaces
    // the contents instead of adding to them.
    std::vector<JobRecord> jobs = {{"stale", "x", "", engine::kJobPassed}};
    ASSERT_TRUE(steps_.BuildJobList(settings_, jobs));
    EXPECT_EQ(Names(jobs), c.expected) << c.batch;
  }
  // The next pass, the first file gone: the next one.
  settings_.BatchFiles = config::kFalse;
  // Removing the file stands for a finished conversion. The folder is listed anew for each pass,
  // so the next file comes up without any record of the earlier ones.
  Remove("drive_c/in/a.txt");
  std::vector<JobRecord> jobs;
  ASSERT_TRUE(steps_.BuildJobList(settings_, jobs));
  EXPECT_EQ(Names(jobs), std::vector<std::string>{"b.txt"});
}

TEST_F(JobListTest, NothingToConvert) {
  std::vector<JobRecord> jobs;
  EXPECT_FALSE(steps_.BuildJobList(settings_, jobs));  // an empty folder
  settings_.Locations[config::SLOT_INPUT] = "c:\\missing";
  EXPECT_FALSE(steps_.BuildJobList(settings_, jobs));
  EXPECT_TRUE(boxes_.boxes.empty());
}

// ---- order ----

TEST_F(JobListTest, OrderFollowsSequencingClassExtensionAndName) {
  // Several extensions share a class on purpose, and .ps gets a class of its own to show that the
  // PostScript rule overrides it. The .unknown extension used below is not registered.
  Register(RegKey(".doc", "Word.Document") + RegKey(".txt", "txtfile") + RegKey(".log", "txtfile") +
           RegKey(".xls", "Excel.Sheet") + RegKey(".ps", "psfile") + RegKey(".a", "zclass") +
           RegKey(".b", "aclass") + RegKey(".c", "zclass") + RegKey(".d", "aclass"));
  const struct {
    const char* what;
    // A priority is turned into the sort key 9999 minus priority, so higher ones come first. In
    // the first case doc gives 9994, Other gives 9996 and txt gives 9998; xls has no entry and
    // takes Other. In the second, 12000 and 9999 both give 0000, -5 and 0 both give 9999, and the
    // class separates each pair: aclass before zclass.
    const char* sequencing;
    std::vector<std::string> files;
    // Within one key the extension is compared before the name, which puts z.log ahead of a.txt.
    // Classes are compared without case: txtfile comes before Word.Document, although a plain byte
    // comparison would put the capital W first. "<<PS>>" sorts ahead of class names that begin
    // with a letter.
    std::vector<std::string> expected;
  } cases[] = {
      {"priorities doc 5, txt 1, Other 3",
       "doc=5\ntxt=1\nOther=3\n",
       {"t.txt", "x.xls", "d.doc", "plain", "u.unknown"},
       {"plain", "d.doc", "u.unknown", "x.xls", "t.txt"}},
      {"above 9999 counts as 9999 (class decides), below 0 as 0",
       "a=12000\nb=9999\nc=-5\nd=0\n",
       {"c.c", "a.a", "d.d", "b.b"},
       {"b.b", "a.a", "d.d", "c.c"}},
      {"ps, eps and zps are one PostScript group",
       "",
       {"b.ps", "a.zps", "c.EPS", "w.doc"},
       {"c.EPS", "b.ps", "a.zps", "w.doc"}},
      {"two extensions of one class: one group by extension and name",
       "",
       {"b.txt", "z.log", "a.txt", "a.log", "m.doc"},
       {"a.log", "z.log", "a.txt", "b.txt", "m.doc"}},  // class txtfile before Word.Document
      {"case is ignored; equal jobs keep their order",
       "",
       {"B.TXT", "a.Txt", "b.txt", "A.txt"},
       {"a.Txt", "A.txt", "B.TXT", "b.txt"}},
  };
  for (const auto& c : cases) {
    Sequencing(c.sequencing);
    EXPECT_EQ(Ordered(c.files), c.expected) << c.what;
  }
  // Classes as the registry gives them; PostScript whatever it says; none without extension.
  Sequencing("");
  // Job c brings in a class "x" that must be gone afterwards: OrderJobs clears the field for a
  // file without extension instead of keeping what it finds.
  std::vector<JobRecord> jobs = {
      {"a", "ps", "", 0}, {"b", "log", "", 0}, {"c", "", "x", 0}, {"d", "nope", "", 0}};
  engine::OrderJobs(jobs);
  ASSERT_EQ(jobs.size(), 4U);
  EXPECT_EQ(Names(jobs), (std::vector<std::string>{"c", "d.nope", "a.ps", "b.log"}));
  EXPECT_EQ(jobs[0].AppClass, "");
  EXPECT_EQ(jobs[1].AppClass, "");  // no class: its key "9999" sorts before every class
  EXPECT_EQ(jobs[2].AppClass, "<<PS>>");
  EXPECT_EQ(jobs[3].AppClass, "txtfile");
}

// The order as two bubble sorts that sweep until nothing moves: by extension, then by
// (sequencing key, extension, name), all ignoring case.
std::vector<JobRecord> ReferenceOrder(std::vector<JobRecord> jobs) {
  // Swaps only when the left job is strictly greater. That keeps equal jobs in their order and
  // lets the sweeps end; swapping equal ones would go on forever. The bound is written as i + 1
  // because size() - 1 would wrap around on an empty list.
  const auto bubble = [&jobs](auto greater) {
    for (bool swapped = true; swapped;) {
      swapped = false;
      for (std::size_t i = 0; i + 1 < jobs.size(); ++i)
        if (greater(jobs[i], jobs[i + 1])) {
          std::swap(jobs[i], jobs[i + 1]);
          swapped = true;
        }
    }
  };
  // Sorting by extension first puts equal extensions side by side, so the loop below can reuse one
  // key for a whole group by remembering just the last extension.
  bubble(
      [](const JobRecord& a, const JobRecord& b) { return AsciiLower(a.Ext) > AsciiLower(b.Ext); });
  const int32_t other = config::GetProfileNumber("nbostrel.ini", "Sequencing", "Other", 0);
  std::string last_ext, key;
  for (JobRecord& job : jobs) {
    // Jobs without an extension come first after the first sort and match the still empty
    // last_ext. They never enter this branch, keep an empty key and therefore sort ahead of every
    // other job, whatever the priorities are.
    if (!EqualsNoCase(job.Ext, last_ext)) {
      const std::string lower = AsciiLower(job.Ext);
      const std::string app_class = lower == "ps" || lower == "eps" || lower == "zps"
                                        ? "<<PS>>"
                                        : config::ClassKeyValue("." + job.Ext).value;
      // The limits keep 9999 - p between 0 and 9999, so it has at most four digits and the count
      // of padding zeros cannot go below zero. With aa=3 the digits are 9996; with dd=20000 they
      // are 0, padded to 0000. Equal width makes the text order agree with the numeric order.
      const int32_t p = std::clamp(
          config::GetProfileNumber("nbostrel.ini", "Sequencing", job.Ext, other), 0, 9999);
      std::string digits = std::to_string(9999 - p);
      key = std::string(4 - digits.size(), '0') + digits + app_class;
      last_ext = job.Ext;
    }
    // The class field carries the whole sort key until the second sort is done; the last loop cuts
    // it down to the class.
    job.AppClass = key;
  }
  bubble([](const JobRecord& a, const JobRecord& b) {
    const std::string x[] = {AsciiLower(a.AppClass), AsciiLower(a.Ext), AsciiLower(a.Name)};
    const std::string y[] = {AsciiLower(b.AppClass), AsciiLower(b.Ext), AsciiLower(b.Name)};
    // The arguments are handed over in reverse: asking whether y comes before x is the strict "x
    // is greater" that the bubble sort needs.
    return std::lexicographical_compare(std::begin(y), std::end(y), std::begin(x), std::end(x));
  });
  // Drops the four priority digits, so "9996Class.B" becomes "Class.B". The length test is needed
  // for the empty key of jobs without extension, as substr(4) throws on a shorter string.
  for (JobRecord& job : jobs)
    job.AppClass = job.AppClass.size() >= 4 ? job.AppClass.substr(4) : "";
  return jobs;
}

TEST_F(JobListTest, OrderEqualsTheBubbleSortsOnRandomLists) {
  // .aa and .cc share a class but not a priority, while .aa and .bb share a priority but differ in
  // class and in the case of its letters.
  Register(RegKey(".aa", "Class.B") + RegKey(".bb", "class.a") + RegKey(".cc", "Class.B") +
           RegKey(".dd", "zz") + RegKey(".ps", "ignored"));
  // Has one entry below the range and one above it, an upper-case key for a lower-case extension,
  // and a priority for ee, which has no class. Extensions without an entry, such as ff and ps,
  // fall back to Other=1.
  Sequencing("aa=3\nBB=3\ncc=-2\ndd=20000\nee=7\nOther=1\n");
  const std::vector<std::string> extensions = {"",   "aa", "AA", "bb", "cc",  "Cc",
                                               "dd", "ee", "ff", "ps", "EPS", "zz"};
  const std::vector<std::string> names = {"a", "A", "b", "B", "_x", "a1", "Z", "m"};
  // A fixed seed gives the same lists on each run. The standard fixes the output of mt19937, and
  // taking remainders instead of using a distribution keeps the lists the same across standard
  // libraries too.
  std::mt19937 random(20240611);
  for (int round = 0; round < 60; ++round) {
    // From 0 to 39 jobs, so an empty list can come up as well. With so few names and extensions,
    // jobs that compare equal are frequent and the stability of the order is really tested.
    std::vector<JobRecord> jobs(random() % 40);
    for (JobRecord& job : jobs) {
      job.Name = names[random() % names.size()];
      job.Ext = extensions[random() % extensions.size()];
      job.Status = static_cast<int16_t>(random() % 100);  // tells equal jobs apart
    }
    // The reference works on its own copy and must run first, because OrderJobs sorts the list in
    // place.
    const std::vector<JobRecord> expected = ReferenceOrder(jobs);
    engine::OrderJobs(jobs);
    ASSERT_EQ(jobs.size(), expected.size());
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      EXPECT_EQ(jobs[i].Name, expected[i].Name) << round << " at " << i;
      EXPECT_EQ(jobs[i].Ext, expected[i].Ext) << round << " at " << i;
      EXPECT_EQ(jobs[i].AppClass, expected[i].AppClass) << round << " at " << i;
      EXPECT_EQ(jobs[i].Status, expected[i].Status) << round << " at " << i;
    }
  }
}

// ---- one-file runs ----

TEST_F(JobListTest, OneFileRunFromTheCommandLineIsLowerCasedAndNeverWalks) {
  MakeDir("drive_c/Docs");
  Touch("drive_c/Docs/Report.DOC");
  Touch("drive_c/Docs/Notes.txt");
  settings_.OneFileRun = config::kTrue;
  // The Subdirectories type and the folder Sub would allow a walk, so the refusal further down
  // comes from the one-file run alone.
  settings_.LocTypes[config::SLOT_INPUT] = config::kLocTypeSubdirectories;
  MakeDir("drive_c/Docs/Sub");
  command_line_.FileList = "C:\\DOCS\\ REPORT.doc Notes.TXT Missing.doc";
  std::vector<JobRecord> jobs;
  ASSERT_TRUE(steps_.BuildJobList(settings_, jobs));
  // A named file that is not there is left out.
  EXPECT_EQ(Names(jobs), (std::vector<std::string>{"report.doc", "notes.txt"}));
  // The location takes the folder from the command line, in lower case and without its closing
  // backslash.
  EXPECT_EQ(settings_.Locations[config::SLOT_INPUT], "c:\\docs");
  EXPECT_EQ(dialog_.shown, 0);
  // The dialog is given the file list even though it is not shown.
  EXPECT_EQ(dialog_.file_name, command_line_.FileList);
  steps_.ResetPassWalk(settings_);
  EXPECT_FALSE(steps_.NextSubdirectoryPass(settings_));
  EXPECT_EQ(settings_.Locations[config::SLOT_INPUT], "c:\\docs");

  // A bare name is a file of the Input location; none there: nothing to convert.
  settings_.Locations[config::SLOT_INPUT] = "c:\\docs";
  command_line_.FileList = "Notes.txt";
  ASSERT_TRUE(steps_.BuildJobList(settings_, jobs));
  EXPECT_EQ(Names(jobs), std::vector<std::string>{"notes.txt"});
  // The folder exists and only the file is missing, so an empty result here comes from the check
  // of the file itself.
  command_line_.FileList = "c:\\docs\\gone.doc";
  EXPECT_FALSE(steps_.BuildJobList(settings_, jobs));
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(JobListTest, OneFileRunAsksWithTheConvertFileDialog) {
  settings_.OneFileRun = config::kTrue;
  settings_.Locations[config::SLOT_INPUT] = "c:\\in";
  // No such file is made in the scratch world: a name picked in the dialog is taken as it is,
  // while a name from the command line is left out when its file is missing.
  dialog_.chosen = "c:\\In\\B.Doc";
  std::vector<JobRecord> jobs;
  ASSERT_TRUE(steps_.BuildJobList(settings_, jobs));
  EXPECT_EQ(dialog_.init_dir, "c:\\in");
  EXPECT_EQ(dialog_.flags, 4100 + 512);
  EXPECT_TRUE(dialog_.cancel_error);
  EXPECT_EQ(Names(jobs), std::vector<std::string>{"b.doc"});
  EXPECT_EQ(settings_.Locations[config::SLOT_INPUT], "c:\\in");

  // A file in a drive's root: the Input location is the root itself.
  dialog_.chosen = "D:\\Top.doc";
  // The parsed folder of this choice is "d:" without a backslash; the location must get it back,
  // since "d:" alone would not name the root.
  ASSERT_TRUE(steps_.BuildJobList(settings_, jobs));
  EXPECT_EQ(settings_.Locations[config::SLOT_INPUT], "d:\\");

  // Cancelled: silently nothing; another error of the dialog: shown.
  dialog_.answer_code = kErrCancelSelected;
  EXPECT_FALSE(steps_.BuildJobList(settings_, jobs));
  EXPECT_TRUE(boxes_.boxes.empty());
  dialog_.answer_code = kErrInvalidCall;
  EXPECT_FALSE(steps_.BuildJobList(settings_, jobs));
  // Exactly one box, so the cancelled attempt before it added none.
  ASSERT_EQ(boxes_.boxes.size(), 1U);
  EXPECT_NE(boxes_.boxes[0].text.find("(code = 5)"), std::string::npos);
}

// ---- the walk ----

TEST_F(JobListTest, WalkGoesDepthFirstFromTheLastSubdirectory) {
  for (const char* folder : {"drive_c/in/A", "drive_c/in/B/X", "drive_c/in/B/Y", "drive_c/in/C"})
    MakeDir(folder);
  settings_.LocTypes[config::SLOT_INPUT] = config::kLocTypeSubdirectories;
  // Pending directories are taken from the end of the name order, and the children of a directory
  // come before its remaining siblings: C, then B with Y and X below it, and A last.
  EXPECT_EQ(WalkPasses(steps_),
            (std::vector<std::string>{"c:\\in", "c:\\in\\C", "c:\\in\\B", "c:\\in\\B\\Y",
                                      "c:\\in\\B\\X", "c:\\in\\A"}));
  // The call that reports the end of the walk has also climbed back, so the caller finds its
  // starting location and a depth of zero without unwinding.
  EXPECT_EQ(settings_.Locations[config::SLOT_INPUT], "c:\\in");
  EXPECT_EQ(steps_.depth(), 0U);
  // Without the Subdirectories type there is no walk.
  settings_.LocTypes[config::SLOT_INPUT] = config::kLocTypePlain;
  EXPECT_EQ(WalkPasses(steps_), std::vector<std::string>{"c:\\in"});
}

TEST_F(JobListTest, ManySubdirectoriesAndDeepTreesAreWalkedCompletely) {
  // Fifteen subdirectories of one folder (more pending names than the first room holds) and,
  // after them in name order, a chain fourteen levels deep below "t" with a leaf beside every
  // level (deeper than the first counter stack).
  const auto numbered = [](int i) { return std::string(i < 10 ? "s0" : "s") + std::to_string(i); };
  for (int i = 0; i < 15; ++i)
    MakeDir("drive_c/in/" + numbered(i));
  std::string chain = "drive_c/in/t";
  MakeDir(chain);
  for (int level = 0; level < 14; ++level) {
    MakeDir(chain + "/leaf");
    chain += "/d";
    MakeDir(chain);
  }
  // "t" is last in the list, so it is walked first; at every level "leaf" (after "d" in the
  // list) comes before "d" and what lies below it.
  std::vector<std::string> expected = {"c:\\in", "c:\\in\\t"};
  std::string at = "c:\\in\\t";
  for (int level = 0; level < 14; ++level) {
    // The leaf belongs to the level above the next "d", so it is added before the path grows. In
    // all the walk has 45 passes, far below the limit in WalkPasses.
    expected.push_back(at + "\\leaf");
    at += "\\d";
    expected.push_back(at);
  }
  for (int i = 14; i >= 0; --i)
    expected.push_back("c:\\in\\" + numbered(i));
  settings_.LocTypes[config::SLOT_INPUT] = config::kLocTypeSubdirectories;
  EXPECT_EQ(WalkPasses(steps_), expected);
  EXPECT_EQ(settings_.Locations[config::SLOT_INPUT], "c:\\in");
  EXPECT_EQ(steps_.depth(), 0U);
}

TEST_F(JobListTest, WalkingLocationsMoveAndAreCreatedOthersStay) {
  MakeDir("drive_c/in/B/X");
  MakeDir("drive_c/out");  // the run's locations exist: validation made them
  MakeDir("drive_c/pass");
  settings_.LocTypes[config::SLOT_INPUT] = config::kLocTypeSubdirectories;
  settings_.Locations[config::SLOT_OUTPUT] = "c:\\out";
  // The types decide who follows: Deep and Default move along with the input, Plain and Flat stay
  // where they are.
  settings_.LocTypes[config::SLOT_OUTPUT] = config::kLocTypeDeep;
  settings_.Locations[config::SLOT_WORK] = "c:\\work";
  settings_.LocTypes[config::SLOT_WORK] = config::kLocTypePlain;
  settings_.Locations[config::SLOT_PASS] = "c:\\pass";
  settings_.LocTypes[config::SLOT_PASS] = config::kLocTypeDefault;
  settings_.Locations[config::SLOT_FAIL] = "c:\\fail";
  settings_.LocTypes[config::SLOT_FAIL] = config::kLocTypeFlat;
  settings_.Locations[config::SLOT_MAKER] = "c:\\maker";
  steps_.ResetPassWalk(settings_);
  // The first step enters B and the second B\X, so the locations that follow must have moved by
  // two levels.
  ASSERT_TRUE(steps_.NextSubdirectoryPass(settings_));
  ASSERT_TRUE(steps_.NextSubdirectoryPass(settings_));
  const std::array<std::string, config::kSlotCount> expected = {
      "c:\\in\\B\\X", "c:\\out\\B\\X", "c:\\work", "c:\\pass\\B\\X", "c:\\fail", "c:\\maker"};
  EXPECT_EQ(settings_.Locations, expected);
  // The test made only c:\out and c:\pass; the levels below them are created by the walk as it
  // goes down.
  EXPECT_TRUE(Exists("drive_c/out/B/X"));
  EXPECT_TRUE(Exists("drive_c/pass/B/X"));
  // Reports that nothing is left and in the same call takes every moved location back to its root,
  // as the next comparison shows.
  EXPECT_FALSE(steps_.NextSubdirectoryPass(settings_));
  const std::array<std::string, config::kSlotCount> back = {"c:\\in",   "c:\\out",  "c:\\work",
                                                            "c:\\pass", "c:\\fail", "c:\\maker"};
  EXPECT_EQ(settings_.Locations, back);

  // An http Output directory follows; a specific http destination stays.
  settings_.Locations[config::SLOT_OUTPUT] = "http://h/out/";
  settings_.Locations[config::SLOT_PASS] = "http://h/one.vx";
  steps_.ResetPassWalk(settings_);
  ASSERT_TRUE(steps_.NextSubdirectoryPass(settings_));
  EXPECT_EQ(settings_.Locations[config::SLOT_OUTPUT], "http://h/out/B/");
  EXPECT_EQ(settings_.Locations[config::SLOT_PASS], "http://h/one.vx");
  // The walk is stopped in the middle, one level down; unwinding has to undo that level for an
  // http location as well.
  steps_.UnwindLocations(settings_);
  EXPECT_EQ(settings_.Locations[config::SLOT_OUTPUT], "http://h/out/");
}

TEST_F(JobListTest, ADirectoryWhoseLocationCannotBeMadeGetsNoPassButIsWalked) {
  MakeDir("drive_c/in/A");
  MakeDir("drive_c/in/B/X");
  MakeDir("drive_c/in/B/X/Y");
  MakeDir("drive_c/out");
  Touch("drive_c/out/B");  // a file where the walk needs the folder c:\out\B
  // B comes last by name and is tried first. The file blocks c:\out\B and every folder below it,
  // so a single call passes over B, B\X and B\X\Y and stops at A.
  settings_.LocTypes[config::SLOT_INPUT] = config::kLocTypeSubdirectories;
  settings_.LocTypes[config::SLOT_OUTPUT] = config::kLocTypeDefault;
  // B, B\X and B\X\Y cannot get their Output folders; A can.
  EXPECT_EQ(WalkPasses(steps_), (std::vector<std::string>{"c:\\in", "c:\\in\\A"}));
  // Directories that got no pass must still be climbed out of evenly, or Input and Output would
  // end at different depths.
  EXPECT_EQ(settings_.Locations[config::SLOT_INPUT], "c:\\in");
  EXPECT_EQ(settings_.Locations[config::SLOT_OUTPUT], "c:\\out");
}

TEST_F(JobListTest, RunLocationsInsideTheInputAreNeverWalked) {
  const struct {
    const char* what;
    int slot;
    int16_t type;
    // Locations are compared without regard to case and after "." and ".." are resolved:
    // c:\in\z\..\A means c:\in\A. A folder that merely contains a run location is left out with
    // its whole subtree, so Failed below Z\Keep removes both Z and Keep from the walk.
    const char* location;
    std::vector<std::string> expected;
  } cases[] = {
      {"Output itself",
       config::SLOT_OUTPUT,
       config::kLocTypePlain,
       "C:\\IN\\Out",
       {"c:\\in", "c:\\in\\Z", "c:\\in\\Z\\Keep", "c:\\in\\A"}},
      {"a folder holding Failed",
       config::SLOT_FAIL,
       config::kLocTypePlain,
       "c:\\in\\Z\\.\\Keep\\fail",
       {"c:\\in", "c:\\in\\Out", "c:\\in\\A"}},
      {"Converted, moving with the walk",
       config::SLOT_PASS,
       config::kLocTypeDefault,
       "c:\\in\\z\\..\\A",
       {"c:\\in", "c:\\in\\Z", "c:\\in\\Z\\Keep", "c:\\in\\Out"}},
  };
  for (const auto& c : cases) {
    MakeDir("drive_c/in/A");
    MakeDir("drive_c/in/Out");
    MakeDir("drive_c/in/Z/Keep");
    // A fresh record clears the location and type set by the case before, so that just one run
    // location lies inside the input each time. The folders made above may remain from earlier
    // cases.
    settings_ = SettingsRecord();
    settings_.Locations[config::SLOT_INPUT] = "c:\\in";
    settings_.LocTypes[config::SLOT_INPUT] = config::kLocTypeSubdirectories;
    settings_.Locations[static_cast<std::size_t>(c.slot)] = c.location;
    settings_.LocTypes[static_cast<std::size_t>(c.slot)] = c.type;
    EXPECT_EQ(WalkPasses(steps_), c.expected) << c.what;
  }
}

TEST_F(JobListTest, WalkFromADriveRoot) {
  MakeDir("drive_d/Alpha");
  MakeDir("drive_d/Beta/Inner");
  MakeDir("drive_c/out");
  settings_.Locations[config::SLOT_INPUT] = "d:\\";
  settings_.LocTypes[config::SLOT_INPUT] = config::kLocTypeSubdirectories;
  settings_.Locations[config::SLOT_OUTPUT] = "c:\\out";
  settings_.LocTypes[config::SLOT_OUTPUT] = config::kLocTypeDefault;
  EXPECT_EQ(WalkPasses(steps_),
            (std::vector<std::string>{"d:\\", "d:\\Beta", "d:\\Beta\\Inner", "d:\\Alpha"}));
  EXPECT_EQ(settings_.Locations[config::SLOT_INPUT], "d:\\");
  EXPECT_EQ(settings_.Locations[config::SLOT_OUTPUT], "c:\\out");
  // Output repeats the path below the input root, so d:\Beta\Inner is matched by
  // c:\out\Beta\Inner.
  EXPECT_TRUE(Exists("drive_c/out/Beta/Inner"));
}

TEST_F(JobListTest, UnwindLocationsRestoresTheRootsAndTheConvertTag) {
  MakeDir("drive_c/in/B/Y");
  MakeDir("drive_c/out");
  settings_.LocTypes[config::SLOT_INPUT] = config::kLocTypeSubdirectories;
  settings_.LocTypes[config::SLOT_OUTPUT] = config::kLocTypeDefault;
  steps_.ResetPassWalk(settings_);
  ASSERT_TRUE(steps_.NextSubdirectoryPass(settings_));
  ASSERT_TRUE(steps_.NextSubdirectoryPass(settings_));
  ASSERT_EQ(settings_.Locations[config::SLOT_INPUT], "c:\\in\\B\\Y");
  // Both levels, Y and B, are undone in one call although the walk has not reported its end.
  steps_.UnwindLocations(settings_);
  EXPECT_EQ(settings_.Locations[config::SLOT_INPUT], "c:\\in");
  EXPECT_EQ(settings_.Locations[config::SLOT_OUTPUT], "c:\\out");
  // Unwinding also has the window redraw rows 0 to 4, once each and in this order.
  EXPECT_EQ(window_.rows_redrawn, (std::vector<int>{0, 1, 2, 3, 4}));

  // A one-file run's input goes back to what the Convert File command kept.
  window_.convert_tag = "c:\\in";
  settings_.Locations[config::SLOT_INPUT] = "c:\\docs";
  steps_.UnwindLocations(settings_);
  EXPECT_EQ(settings_.Locations[config::SLOT_INPUT], "c:\\in");
  // The tag is used up by the restore, so a later unwinding cannot put an outdated input location
  // back.
  EXPECT_EQ(window_.convert_tag, "");
  steps_.UnwindLocations(settings_);  // an empty tag leaves the input alone
  EXPECT_EQ(settings_.Locations[config::SLOT_INPUT], "c:\\in");
}

}  // namespace
}  // namespace nb::testing
