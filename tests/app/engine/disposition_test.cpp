// Where finished documents go, in a scratch world with drives c and d: the file move, the
// filing of originals by outcome and location type, delivery from the Work location (and
// failures of it), text extraction through the real toolkit, uploads to a real nginx, the
// Maker's log at the end of a run and the guard against two documents of one sweep writing
// the same target.
#include "app/engine/disposition.h"

#include <gtest/gtest.h>

#include <string>

#include "app/config/locations.h"
#include "app/engine/support_library.h"
#include "app/maker/maker_client.h"
#include "maker/vxformat/vx_document.h"
#include "platform/files/files.h"
#include "platform/forms/message_box.h"
#include "platform/win32/pump.h"
#include "tests/support/desktop_world.h"
#include "tests/support/scratch_world.h"
#include "tests/supportlib/upload/nginx_server.h"

namespace nb::testing {
namespace {

using engine::JobRecord;

// Runs the delivery and filing steps on files in a scratch world and checks where they end up,
// what the job's status becomes and what the log says. A typical test writes files, builds a
// JobRecord, delivers it and then calls FileOriginal, which depends on the status left by
// delivery. The folders listed here decide which targets exist: c:\gone, c:\nowhere and d:\nowhere
// are absent, so writing there fails. steps_ remembers the targets of a sweep until BeginSweep, so
// names reused inside a test matter. The upload test adds a desktop process and a web server.
WorldLayout TwoDrives() {
  WorldLayout layout;
  layout.drives = "c=drive_c\nd=drive_d\n";
  layout.folders = {"drive_c/windows/system32",
                    "drive_c/in",
                    "drive_c/work",
                    "drive_c/out",
                    "drive_c/pass",
                    "drive_c/fail",
                    "drive_c/maker",
                    "drive_d/out"};
  return layout;
}

// Name goes without its extension and Ext without the dot, so "a" and "doc" stand for a.doc, whose
// output is a.vx. The other fields keep their defaults.
JobRecord Job(std::string name, std::string ext, int16_t status) {
  JobRecord job;
  job.Name = std::move(name);
  job.Ext = std::move(ext);
  job.Status = status;
  return job;
}

// steps_ is built from settings_, so settings_ must be declared first; SetUp fills in the
// locations later, and the tests pass settings_ along with the delivery and filing calls. boxes_
// likewise precedes scoped_boxes_, which is given its address.
class DispositionTest : public ScratchWorldTest {
 protected:
  DispositionTest() : ScratchWorldTest(TwoDrives()) {}
  void SetUp() override {
    ScratchWorldTest::SetUp();
    SetEnv("NB_LIBRARY_PATH", NB_LIB_DIR);
    // The entries stand in slot order, since tests replace single ones through SLOT_OUTPUT,
    // SLOT_WORK and the like.
    settings_.Locations = {"c:\\in", "c:\\out", "c:\\work", "c:\\pass", "c:\\fail", "c:\\maker"};
  }
  void TearDown() override {
    engine::UnloadSupportLibrary();
    maker::UnloadMakerLibraries();
    ScratchWorldTest::TearDown();
  }
  bool ReadOnly(std::string_view drive_path) {
    const Result<uint32_t> attributes = files::GetAttributes(drive_path);
    return attributes.ok() && (*attributes & files::kAttrReadOnly) != 0;
  }
  static std::string Content(std::string_view drive_path) {
    const Result<std::string> text = files::ReadWholeFile(drive_path);
    // An unreadable file gives a text that no test writes, so it cannot pass for an empty one.
    return text.ok() ? *text : std::string("(none)");
  }
  std::string Log() { return ReadFile("drive_c/maker/nbmaker.log").value_or(""); }

  forms::RecordingMessageBoxes boxes_;
  forms::ScopedMessageBoxes scoped_boxes_{&boxes_};
  config::SettingsRecord settings_;
  engine::DispositionSteps steps_{settings_};
};

TEST_F(DispositionTest, MoveReplacing) {
  // A missing source returns 53 without a box, whereas a missing target folder returns 76 and
  // shows one, on the same drive and across drives.
  const struct {
    const char* name;
    const char* from;  // below the root; empty: no source
    const char* to;
    const char* existing_target;  // content already at to, or null
    bool read_only_source;
    int code;  // 0, or the error returned
    bool boxed;
  } cases[] = {
      {"same drive renames", "drive_c/in/a.doc", "c:\\pass\\a.doc", nullptr, false, 0, false},
      {"other drive copies and deletes", "drive_c/in/b.doc", "d:\\out\\b.doc", nullptr, false, 0,
       false},
      {"an existing target is replaced", "drive_c/in/c.doc", "c:\\pass\\c.doc", "old", false, 0,
       false},
      {"a read-only source moves across drives", "drive_c/in/d.doc", "d:\\out\\d.doc", "old", true,
       0, false},
      {"a read-only source is renamed", "drive_c/in/e.doc", "c:\\pass\\e.doc", nullptr, true, 0,
       false},
      {"a missing source does nothing quietly", "", "c:\\pass\\f.doc", nullptr, false, 53, false},
      {"a missing target folder is shown and leaves the source", "drive_c/in/g.doc",
       "c:\\nowhere\\g.doc", nullptr, false, 76, true},
      {"across drives to a missing folder too", "drive_c/in/h.doc", "d:\\nowhere\\h.doc", nullptr,
       false, 76, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    boxes_.boxes.clear();
    // substr(8) drops the eight characters of drive_c/, so drive_c/in/a.doc becomes c:\in/a.doc; a
    // row's source must therefore lie in drive_c.
    const std::string from = std::string(c.from).empty() ? std::string("c:\\in\\missing.doc")
                                                         : "c:\\" + std::string(c.from).substr(8);
    if (*c.from != '\0') {
      WriteFile(c.from, "new content");
      if (c.read_only_source) {
        ASSERT_TRUE(files::SetAttributes(from, files::kAttrReadOnly).ok());
      }
    }
    if (c.existing_target != nullptr) {
      ASSERT_TRUE(files::WriteFileAtomically(c.to, c.existing_target).ok());
      // The old target is made read-only, so the move has to replace a file that carries this
      // attribute.
      ASSERT_TRUE(files::SetAttributes(c.to, files::kAttrReadOnly).ok());
    }
    const Status moved = engine::MoveReplacing(from, c.to);
    EXPECT_EQ(moved.code(), c.code);
    EXPECT_EQ(boxes_.boxes.size(), c.boxed ? 1u : 0u);
    if (c.code == 0) {
      EXPECT_FALSE(files::GetAttributes(from).ok()) << "not in two places";
      EXPECT_EQ(Content(c.to), "new content");
    } else if (*c.from != '\0') {
      EXPECT_EQ(Content(from), "new content") << "left where it was";
      // This check relies on the failing rows having no existing target; an old file there would
      // trip it as well.
      EXPECT_FALSE(files::GetAttributes(c.to).ok());
    }
  }
  // Onto itself (other case): nothing happens.
  WriteFile("drive_c/in/same.doc", "x");
  // The two paths differ just in case and name one file; deleting the target before the move would
  // lose it.
  EXPECT_TRUE(engine::MoveReplacing("c:\\in\\same.doc", "C:\\IN\\SAME.DOC").ok());
  EXPECT_TRUE(Exists("drive_c/in/same.doc"));
}

TEST_F(DispositionTest, OriginalsAreFiledByOutcomeAndType) {
  // Delivery counts before the location type. In the last row both types say delete, yet the
  // original stays in Work because its output was not delivered; in the fifth row the same types
  // remove it, as that job had failed before delivery and had no output.
  const struct {
    int16_t status;
    bool delivered;
    int16_t pass_type;
    int16_t fail_type;
    const char* expected;  // where the original ends: "pass", "fail", "gone", "work"
  } cases[] = {
      {engine::kJobPassed, true, config::kLocTypePlain, config::kLocTypePlain, "pass"},
      {engine::kJobPassed, true, config::kLocTypeDelete, config::kLocTypePlain, "gone"},
      {engine::kJobFailed, false, config::kLocTypeDelete, config::kLocTypePlain, "fail"},
      {engine::kJobAborted, false, config::kLocTypePlain, config::kLocTypePlain, "fail"},
      {engine::kJobFailed, false, config::kLocTypeDelete, config::kLocTypeDelete, "gone"},
      // The delivery failed (the Output location is gone): never deleted.
      {engine::kJobPassed, false, config::kLocTypeDelete, config::kLocTypePlain, "fail"},
      {engine::kJobPassed, false, config::kLocTypeDelete, config::kLocTypeDelete, "work"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = "doc" + std::to_string(++n);
    SCOPED_TRACE(name);
    steps_.BeginSweep();
    settings_.LocTypes[config::SLOT_PASS] = c.pass_type;
    settings_.LocTypes[config::SLOT_FAIL] = c.fail_type;
    // c:\gone is not among the folders of TwoDrives, so a passed job cannot deliver there and
    // turns into a failed one.
    settings_.Locations[config::SLOT_OUTPUT] = c.delivered ? "c:\\out" : "c:\\gone";
    WriteFile("drive_c/work/" + name + ".doc", "original");
    // Filing has to move or delete the original even though it is read-only.
    ASSERT_TRUE(files::SetAttributes("c:\\work\\" + name + ".doc", files::kAttrReadOnly).ok());
    if (c.status == engine::kJobPassed)
      WriteFile("drive_c/work/" + name + ".vx", "output");
    JobRecord job = Job(name, "doc", c.status);
    steps_.DeliverOutput(settings_, job);
    // A passed job without a delivery is expected as failed; a job that had already failed or been
    // aborted keeps its status.
    const int16_t expected_status =
        c.delivered || c.status != engine::kJobPassed ? c.status : int16_t{engine::kJobFailed};
    EXPECT_EQ(job.Status, expected_status);
    // Filing comes after delivery, since the status that picks the folder for the original may
    // have just changed.
    steps_.FileOriginal(settings_, job);
    const std::string expected = c.expected;
    EXPECT_EQ(Exists("drive_c/pass/" + name + ".doc"), expected == "pass");
    EXPECT_EQ(Exists("drive_c/fail/" + name + ".doc"), expected == "fail");
    EXPECT_EQ(Exists("drive_c/work/" + name + ".doc"), expected == "work");
    if (!c.delivered && c.status == engine::kJobPassed) {
      EXPECT_NE(Log().find("Output file     " + name +
                           ".doc\r\nWarning         The document could not be delivered: "),
                std::string::npos)
          << Log();
    }
  }
}

TEST_F(DispositionTest, OutputsAreDeliveredFromTheWorkLocationOrLeftWhereTheMakerPutThem) {
  // Text extraction is on although a.vx is no real document: the job must still pass, with no text
  // file left behind.
  settings_.ExtractText = -1;
  // With Work: moved into Output (to another drive as well); a Veltrex input is copied.
  settings_.Locations[config::SLOT_OUTPUT] = "d:\\out";
  WriteFile("drive_c/work/a.vx", "not a document");
  JobRecord a = Job("a", "doc", engine::kJobPassed);
  steps_.DeliverOutput(settings_, a);
  EXPECT_EQ(a.Status, engine::kJobPassed);
  EXPECT_EQ(ReadFile("drive_d/out/a.vx").value_or(""), "not a document");
  EXPECT_FALSE(Exists("drive_c/work/a.vx"));
  EXPECT_FALSE(Exists("drive_d/out/a.txt")) << "an unreadable document gives no text";

  WriteFile("drive_c/work/b.vx", "ready");
  JobRecord b = Job("b", "vx", engine::kJobPassed);
  // With a Work location this call writes no record yet; the copy and the record are checked after
  // DeliverOutput. Without one, as for e and f below, it copies the document itself and needs no
  // second call.
  steps_.DeliverReadyDocument(settings_, b);
  EXPECT_EQ(Log().find("already in Nimbrel format"), std::string::npos) << "not yet delivered";
  steps_.DeliverOutput(settings_, b);
  EXPECT_EQ(ReadFile("drive_d/out/b.vx").value_or(""), "ready");
  EXPECT_TRUE(Exists("drive_c/work/b.vx")) << "filed later as the original";
  EXPECT_NE(Log().find("Application     Nimbrel\r\nOutput file     b.vx\r\nWarning         This "
                       "document is already in Nimbrel format\r\nStatus          success\r\n"),
            std::string::npos);

  // A passed job whose output is missing is not delivered.
  JobRecord c = Job("c", "doc", engine::kJobPassed);
  steps_.DeliverOutput(settings_, c);
  EXPECT_EQ(c.Status, engine::kJobFailed);
  EXPECT_NE(Log().find("The document could not be delivered: File not found"), std::string::npos);

  // Without Work the Maker wrote into Output itself; a Veltrex input is copied there.
  settings_.Locations[config::SLOT_WORK] = "";
  settings_.Locations[config::SLOT_OUTPUT] = "c:\\out";
  WriteFile("drive_c/out/d.vx", "made by the Maker");
  JobRecord d = Job("d", "doc", engine::kJobPassed);
  // With no Work location the output is already in place, so the call leaves d.vx as it is and the
  // job passed.
  steps_.DeliverOutput(settings_, d);
  EXPECT_EQ(d.Status, engine::kJobPassed);
  EXPECT_EQ(ReadFile("drive_c/out/d.vx").value_or(""), "made by the Maker");
  WriteFile("drive_c/in/e.vx", "ready");
  JobRecord e = Job("e", "vx", engine::kJobPassed);
  steps_.DeliverReadyDocument(settings_, e);
  EXPECT_EQ(e.Status, engine::kJobPassed);
  EXPECT_EQ(ReadFile("drive_c/out/e.vx").value_or(""), "ready");
  steps_.FileOriginal(settings_, e);
  EXPECT_TRUE(Exists("drive_c/pass/e.vx"));
  // A ready document that cannot be copied fails and says why.
  settings_.Locations[config::SLOT_OUTPUT] = "c:\\gone";
  WriteFile("drive_c/in/f.vx", "ready");
  JobRecord f = Job("f", "vx", engine::kJobPassed);
  steps_.DeliverReadyDocument(settings_, f);
  EXPECT_EQ(f.Status, engine::kJobFailed);
  EXPECT_NE(Log().find("Output file     f.vx\r\nWarning         The document could not be "
                       "delivered: Path not found\r\nStatus          failed\r\n"),
            std::string::npos)
      << Log();
  // A failed document gets the one warning about delivery; the note about its format belongs to a
  // successful one.
  EXPECT_EQ(Log().find("Output file     f.vx\r\nWarning         This document"), std::string::npos);
}

TEST_F(DispositionTest, TextIsExtractedThroughTheToolkit) {
  vx::Document document;
  for (const char* text : {"first page", "second page"}) {
    vx::Page page;
    page.runs.push_back({100, 100, "Arial", 10, text});
    document.pages.push_back(page);
  }
  // The third page is empty, and the expected text has two lines, so such a page adds nothing to
  // it.
  document.pages.push_back(vx::Page{});
  ASSERT_TRUE(vx::WriteDocumentFile("c:\\work\\t.vx", document).ok());
  settings_.ExtractText = -1;
  // The old text is longer than the new one and read-only; an overwrite that did not cut the file
  // would leave its tail behind.
  WriteFile("drive_c/out/t.txt", "older text, longer than the new one will be");
  ASSERT_TRUE(files::SetAttributes("c:\\out\\t.txt", files::kAttrReadOnly).ok());
  JobRecord job = Job("t", "doc", engine::kJobPassed);
  steps_.DeliverOutput(settings_, job);
  EXPECT_EQ(job.Status, engine::kJobPassed);
  EXPECT_EQ(ReadFile("drive_c/out/t.txt").value_or(""), "first page\r\nsecond page\r\n");
  engine::ExtractDocumentText("c:\\out\\missing.vx", "c:\\out\\missing.txt");
  EXPECT_FALSE(Exists("drive_c/out/missing.txt"));
}

TEST_F(DispositionTest, TheMakersLogKeepsTheProgramsRecords) {
  const std::string maker_old = "Date            1/1/2024\r\nStatus          success\r\n\r\n";
  const std::string maker_new = "Date            1/2/2024\r\nStatus          failed\r\n\r\n";
  // The new record stands twice and both copies must arrive, so leaving out records by their text
  // alone would lose one.
  WriteFile("drive_c/work/nbmaker.log", maker_old + maker_new + maker_new);
  WriteFile("drive_c/maker/nbmaker.log", maker_old);
  // The program's own record now follows the old one, so the log in the Maker location is no
  // longer a prefix of the one in Work.
  steps_.WriteLogRecord("none", Job("x", "doc", engine::kJobFailed), "", "failed");
  const std::string with_ours = Log();
  steps_.CopyMakerLog(settings_);
  // The old record is in both logs and is not copied again; the two new ones go behind the
  // program's record.
  EXPECT_EQ(Log(), with_ours + maker_new + maker_new);
  steps_.CopyMakerLog(settings_);
  EXPECT_EQ(Log(), with_ours + maker_new + maker_new) << "nothing is added twice";
  // No Work location, or none of its log: nothing happens.
  Remove("drive_c/work/nbmaker.log");
  steps_.CopyMakerLog(settings_);
  EXPECT_EQ(Log(), with_ours + maker_new + maker_new);
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(DispositionTest, NoTargetIsWrittenTwiceInOneSweep) {
  // report.doc and report.xls both make report.vx: the second fails and keeps its output.
  WriteFile("drive_c/work/report.vx", "from the doc");
  WriteFile("drive_c/work/report.doc", "doc");
  JobRecord first = Job("report", "doc", engine::kJobPassed);
  steps_.DeliverOutput(settings_, first);
  steps_.FileOriginal(settings_, first);
  WriteFile("drive_c/work/report.vx", "from the sheet");
  WriteFile("drive_c/work/report.xls", "xls");
  JobRecord second = Job("report", "xls", engine::kJobPassed);
  EXPECT_TRUE(steps_.OutputTakenThisSweep(settings_, second));
  steps_.DeliverOutput(settings_, second);
  EXPECT_EQ(second.Status, engine::kJobFailed);
  steps_.FileOriginal(settings_, second);
  EXPECT_EQ(ReadFile("drive_c/out/report.vx").value_or(""), "from the doc");
  EXPECT_TRUE(Exists("drive_c/pass/report.doc"));
  EXPECT_TRUE(Exists("drive_c/fail/report.xls"));
  EXPECT_NE(Log().find("Output file     report.xls\r\nWarning         The document could not be "
                       "delivered: another document of this pass was already delivered as "
                       "c:\\out\\report.vx"),
            std::string::npos)
      << Log();

  // Two originals of one name (subdirectory passes into flat locations): the second is not
  // filed over the first; it fails, goes to Failed Originals, and stays put when that is taken.
  WriteFile("drive_c/work/memo.vx", "1");
  WriteFile("drive_c/work/memo.doc", "first memo");
  JobRecord memo1 = Job("memo", "doc", engine::kJobPassed);
  steps_.DeliverOutput(settings_, memo1);
  steps_.FileOriginal(settings_, memo1);
  Remove("drive_c/out/memo.vx");  // as if the output had been taken away meanwhile
  WriteFile("drive_c/work/memo.vx", "2");
  WriteFile("drive_c/work/memo.doc", "second memo");
  JobRecord memo2 = Job("memo", "doc", engine::kJobPassed);
  steps_.DeliverOutput(settings_, memo2);
  // The job fails although c:\out\memo.vx is gone, so looking for an existing output file would
  // not be enough; what counts is what this sweep has already placed.
  EXPECT_EQ(memo2.Status, engine::kJobFailed);
  steps_.FileOriginal(settings_, memo2);
  EXPECT_EQ(ReadFile("drive_c/pass/memo.doc").value_or(""), "first memo");
  EXPECT_EQ(ReadFile("drive_c/fail/memo.doc").value_or(""), "second memo");
  WriteFile("drive_c/work/memo.doc", "third memo");
  // This job failed from the start, so filing goes straight to Failed Originals, finds the name
  // taken by the second memo and leaves the file in Work.
  JobRecord memo3 = Job("memo", "doc", engine::kJobFailed);
  steps_.FileOriginal(settings_, memo3);
  EXPECT_EQ(ReadFile("drive_c/fail/memo.doc").value_or(""), "second memo");
  EXPECT_EQ(ReadFile("drive_c/work/memo.doc").value_or(""), "third memo");

  // The next sweep replaces as before.
  steps_.BeginSweep();
  WriteFile("drive_c/work/report.vx", "sent again");
  JobRecord again = Job("report", "doc", engine::kJobPassed);
  // c:\out\report.vx still exists from the last sweep; after BeginSweep an existing file is
  // replaced and no longer fails the job.
  steps_.DeliverOutput(settings_, again);
  EXPECT_EQ(again.Status, engine::kJobPassed);
  EXPECT_EQ(ReadFile("drive_c/out/report.vx").value_or(""), "sent again");
}

// Uploads need the world's desktop (the support library's network window lives there) and a real
// nginx.
class DispositionUploadTest : public DispositionTest {
 protected:
  void SetUp() override {
    // The base SetUp goes first because the desktop works with the scratch world, where its socket
    // appears.
    DispositionTest::SetUp();
    // The library reports a refused upload in an OK-only box; the desktop answers it.
    ASSERT_TRUE(desktop_.Start({NB_BIN_DIR "/desktopd", "--auto-ok", "0", "--lifeline"}));
    // The desktop is a separate process; waiting for its socket keeps the first upload from
    // running ahead of it.
    ASSERT_TRUE(desktop::testing::WaitFor([this] { return Exists("desktop/socket"); }));
    ASSERT_TRUE(nginx_.Start()) << nginx_.error();
  }
  void TearDown() override {
    nginx_.Stop();
    // The library lets go of its window while the desktop still runs. The base TearDown unloads
    // once more, so a second unload has to be harmless.
    engine::UnloadSupportLibrary();
    win32::ResetProcessState();
    EXPECT_EQ(desktop_.Stop(), 0);
    DispositionTest::TearDown();
  }
  desktop::testing::Child desktop_;
  supportlib::testing::NginxServer nginx_;
};

TEST_F(DispositionUploadTest, OutputsAreUploadedAndARefusedOneStaysInWork) {
  settings_.Locations[config::SLOT_OUTPUT] = nginx_.Url("/up/");
  std::string content;
  // 7 and 256 share no factor, so i * 7 % 256 runs through all 256 byte values before it repeats:
  // 0, 7, 14 and so on, with 259 % 256 = 3 at i = 37. Zero bytes and line ends are thus part of
  // the upload.
  for (int i = 0; i < 70000; ++i)
    content += static_cast<char>(i * 7 % 256);
  // Blanks, the percent sign and # cannot stand as they are in a URL path, so the upload must
  // escape them for the server to store this name.
  WriteFile("drive_c/work/my doc 100% #1.vx", content);
  JobRecord job = Job("my doc 100% #1", "doc", engine::kJobPassed);
  steps_.DeliverOutput(settings_, job);
  EXPECT_EQ(job.Status, engine::kJobPassed) << Log();
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing 70000 bytes.
  EXPECT_TRUE(nginx_.ReadDocument("/up/my doc 100% #1.vx") == content) << "byte for byte";
  EXPECT_FALSE(Exists("drive_c/work/my doc 100% #1.vx")) << "the work copy is deleted";

  // A Veltrex input's work copy is the original and stays.
  WriteFile("drive_c/work/ready.vx", "ready");
  JobRecord ready = Job("ready", "vx", engine::kJobPassed);
  steps_.DeliverReadyDocument(settings_, ready);
  steps_.DeliverOutput(settings_, ready);
  EXPECT_EQ(nginx_.ReadDocument("/up/ready.vx"), "ready");
  EXPECT_TRUE(Exists("drive_c/work/ready.vx"));

  // Refused (no such folder on the server): the job fails, its output stays in Work and its
  // original is not deleted.
  settings_.Locations[config::SLOT_OUTPUT] = nginx_.Url("/missing/");
  // With both types set to delete, nothing but the failed delivery keeps the original in Work.
  settings_.LocTypes[config::SLOT_PASS] = config::kLocTypeDelete;
  settings_.LocTypes[config::SLOT_FAIL] = config::kLocTypeDelete;
  WriteFile("drive_c/work/refused.vx", "output");
  WriteFile("drive_c/work/refused.doc", "original");
  JobRecord refused = Job("refused", "doc", engine::kJobPassed);
  steps_.DeliverOutput(settings_, refused);
  EXPECT_EQ(refused.Status, engine::kJobFailed);
  EXPECT_TRUE(Exists("drive_c/work/refused.vx"));
  steps_.FileOriginal(settings_, refused);
  EXPECT_TRUE(Exists("drive_c/work/refused.doc"));
  EXPECT_NE(Log().find("Output file     refused.doc\r\nWarning         The document could not be "
                       "delivered: the upload to " +
                       nginx_.Url("/missing/refused.vx") + " did not succeed"),
            std::string::npos)
      << Log();
}

}  // namespace
}  // namespace nb::testing
