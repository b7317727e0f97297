// Fakes for the conversion state machine's tests: a main window that records what the engine
// shows and arms, scripted document steps, and run checks with chosen answers. Nothing here
// waits: a test delivers every tick and notice itself.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/engine/document_steps.h"
#include "app/engine/run_validation.h"
#include "app/engine/run_window.h"

namespace nb::testing {

// Setters store what they are given and the getters return it, so the engine reads its own values
// back, such as the rest of a long wait in the timer tag. Enabling the timer sets a flag and
// nothing more; ticks come from the test.
class FakeRunWindow : public engine::RunWindow {
 public:
  std::string StartButtonTag() const override { return start_tag; }
  bool AutomaticModeSelected() const override { return automatic; }
  std::string FrequencyTag() const override { return frequency_tag; }

  bool TimerEnabled() const override { return timer_enabled; }
  void DisableTimer() override { timer_enabled = false; }
  Status EnableTimer() override {
    // The failure leaves timer_enabled as it was. The error is reported in the engine's box as
    // "(code = 7)".
    if (enable_fails)
      return RtError{kErrOutOfMemory, "Out of memory"};
    timer_enabled = true;
    return Ok();
  }
  // The last interval serves single checks; the list shows each chunk of a long wait, including
  // those later replaced.
  void SetTimerInterval(uint16_t milliseconds) override {
    interval = milliseconds;
    intervals.push_back(milliseconds);
  }
  std::string TimerTag() const override { return timer_tag; }
  void SetTimerTag(std::string_view tag) override { timer_tag = std::string(tag); }

  void SetStatusCaption(std::string_view caption) override {
    captions.push_back(std::string(caption));
  }

  std::string DdeStatusText() const override { return dde_text; }
  Status SetDdeStatusText(std::string_view text) override {
    dde_text = std::string(text);
    return Ok();
  }
  Status SetDdeStatusLinkMode(int) override { return Ok(); }
  Status SetDdeStatusLinkTopic(std::string_view) override { return Ok(); }
  Status SetDdeStatusLinkItem(std::string_view) override { return Ok(); }

  void EnableRunControls(bool is_running) override {
    // This is the look of the controls, not the state of the engine: when the timer fails at the
    // start, it stays true although the machine is off.
    running = is_running;
    looks.push_back(is_running);
  }
  void ShowDirName(const config::SettingsRecord&, int row) override { rows_redrawn.push_back(row); }

  void SetStartTag(std::string_view tag) override { start_tag = std::string(tag); }
  std::string ConvertTag() const override { return convert_tag; }
  void SetConvertTag(std::string_view tag) override { convert_tag = std::string(tag); }

  bool MainWindowEnabled() const override { return window_enabled; }
  void SetMainWindowEnabled(bool enabled) override { window_enabled = enabled; }
  // Closes are counted, so a test can tell one close from two.
  void CloseMainWindow() override { ++closed; }

  // Calling back() on an empty vector is undefined, so the case of no caption is answered with an
  // empty string.
  std::string LastCaption() const { return captions.empty() ? "" : captions.back(); }

  // Run settings as the window holds them.
  std::string start_tag = "0";
  bool automatic = false;
  // The period in seconds, as text. "100" makes the engine wait 100,000 ms, and "0" keeps the
  // ordinary 50 ms tick.
  std::string frequency_tag = "15";
  // The timer.
  bool timer_enabled = false;
  bool enable_fails = false;
  uint16_t interval = 0;
  std::vector<uint16_t> intervals;  // every interval set, in order
  // What is left of a long wait, in milliseconds. A wait of 100,000 arms 65,535 and leaves "34465"
  // here; "0" means that the next tick is delivered.
  std::string timer_tag = "0";
  // What was shown.
  std::vector<std::string> captions;
  std::string dde_text;
  bool running = false;
  std::vector<bool> looks;
  std::vector<int> rows_redrawn;
  std::string convert_tag;
  bool window_enabled = true;
  int closed = 0;
};

// Answers are fixed in advance and calls are recorded, so a test can see both the order of the
// checks and how often they are made in a run.
class FakeRunChecks : public engine::RunChecks {
 public:
  bool ValidateRun(config::SettingsRecord&) override {
    calls.push_back("validate");
    return validate;
  }
  bool ConnectMaker() override {
    calls.push_back("connect");
    return connect;
  }
  void CloseMakerLink() override { calls.push_back("close"); }

  bool validate = true;
  bool connect = true;
  std::vector<std::string> calls;
};

// A job for the script: "report.doc" in class "Word.Document".
inline engine::JobRecord Job(std::string name, std::string ext, std::string app_class) {
  return {std::move(name), std::move(ext), std::move(app_class), engine::kJobPending};
}

// Document steps that follow a script and record what the machine asked of them.
class ScriptedDocumentSteps : public engine::DocumentSteps {
 public:
  bool BuildJobList(config::SettingsRecord&, std::vector<engine::JobRecord>& jobs) override {
    calls.push_back("build");
    // With no list left the answer is false and jobs is not touched. An empty list also answers
    // false, but it is used up and empties jobs.
    if (passes.empty())
      return false;
    jobs = passes.front();
    passes.erase(passes.begin());
    return !jobs.empty();
  }
  void ResetPassWalk(config::SettingsRecord&) override { calls.push_back("reset-walk"); }
  bool NextSubdirectoryPass(config::SettingsRecord&) override {
    // The answer is true as often as the count says: with 2, a run builds three job lists, the
    // first one and one for each subdirectory.
    if (subdirectories == 0)
      return false;
    --subdirectories;
    return true;
  }
  void UnwindLocations(config::SettingsRecord&) override { calls.push_back("unwind"); }

  bool LookUpDocType(const engine::JobRecord& first, config::DocTypeRecord& doc_type,
                     std::vector<config::DialogEntry>& found) override {
    calls.push_back("lookup " + first.Ext);
    // Indexing creates an empty record for a class the test did not describe, so an unknown class
    // yields a blank type and no dialogs.
    doc_type = types[first.AppClass];
    found = dialogs[first.AppClass];
    // False means that the class has no dialogs to watch for, not that the type could not be
    // found.
    return !found.empty();
  }
  bool SetupPostScriptPass(config::DocTypeRecord& doc_type, const engine::JobRecord&) override {
    doc_type = {};
    doc_type.AppName = "PostScript";
    return false;
  }

  bool MoveToWork(const config::SettingsRecord&, const engine::JobRecord& job) override {
    // The attempt is recorded even when it fails, so tests count prints and not moves to learn
    // whether a file went on.
    calls.push_back("move " + job.Name);
    return !unmovable.contains(job.Name);
  }
  void SetMakerOutputFile(const config::SettingsRecord&, const engine::JobRecord&) override {}
  int32_t PrintByCommand(const config::SettingsRecord&, engine::JobRecord& job,
                         config::DocTypeRecord&) override {
    calls.push_back("print " + job.Name);
    // The hook runs before the status becomes kJobPrinting. A notice sent from it therefore
    // arrives while the engine is still inside the hand-over.
    if (during_print)
      during_print(job);
    // Zero stands for an application that did not start. The handle 42 comes back later in
    // "end-app 42".
    if (unstartable.contains(job.Name))
      return 0;
    job.Status = engine::kJobPrinting;
    return 42;
  }
  bool PrintByDDE(const config::SettingsRecord&, engine::JobRecord& job, config::DocTypeRecord&,
                  bool last_of_group) override {
    // The suffix shows which document was announced as the last of its group. Counting "dde c"
    // would match with or without it.
    calls.push_back("dde " + job.Name + (last_of_group ? " last" : ""));
    if (during_print)
      during_print(job);
    if (unstartable.contains(job.Name))
      return false;
    job.Status = engine::kJobPrinting;
    return true;
  }
  bool DismissDialogs(std::vector<config::DialogEntry>&, std::string_view, bool wait) override {
    // Waiting calls and mere scans are counted apart, since the dialog watch is checked by the
    // scans alone.
    ++(wait ? dismiss_waits : dismiss_scans);
    return dialogs_dismissed;
  }
  bool FileStillOpen(const config::SettingsRecord&, const engine::JobRecord&) override {
    // Each question uses up one tick of holding. A large number such as 1000 keeps a document in
    // its state for the length of a test.
    if (file_held_ticks == 0)
      return false;
    --file_held_ticks;
    return true;
  }

  void DeliverReadyDocument(config::SettingsRecord&, engine::JobRecord& job) override {
    calls.push_back("ready " + job.Name + "." + job.Ext);
    // A ready document passes at once, without any notice from the Maker.
    job.Status = engine::kJobPassed;
  }
  void DeliverOutput(config::SettingsRecord&, engine::JobRecord& job) override {
    calls.push_back("deliver " + job.Name);
    // Success leaves the status alone; failure turns a job that had passed into a failed one.
    if (undeliverable.contains(job.Name))
      job.Status = engine::kJobFailed;
  }
  void FileOriginal(config::SettingsRecord&, const engine::JobRecord& job) override {
    // The status is written as its number, so a failed job appears as "file hung 3".
    calls.push_back("file " + job.Name + " " + std::to_string(job.Status));
  }
  void CopyMakerLog(const config::SettingsRecord&) override { calls.push_back("copy-log"); }

  void WriteLogRecord(std::string_view application, const engine::JobRecord& job,
                      std::string_view warning, std::string_view status) override {
    // The dot is written even when there is no extension, which gives entries such as
    // "none|a.|...".
    log.push_back(std::string(application) + "|" + job.Name + "." + job.Ext + "|" +
                  std::string(warning) + "|" + std::string(status));
  }
  // Notices are "<start|pass|fail|abort> <job name>".
  bool ApplyJobNotify(engine::JobRecord& job, engine::JobNotice& saved,
                      std::string_view text) override {
    applied.push_back(std::string(text));
    // "pass report" is split at its first blank. A text without a blank, for another job or of an
    // unknown kind is refused and leaves the job alone, but it still stands in the applied list.
    const std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos || text.substr(blank + 1) != job.Name)
      return false;
    const std::string_view kind = text.substr(0, blank);
    if (kind == "start") {
      // Only a start notice is noted in saved; the end kinds change nothing but the status of the
      // job.
      saved.Kind = engine::kNoticeStart;
      job.Status = engine::kJobPrinting;
    } else if (kind == "pass") {
      job.Status = engine::kJobPassed;
    } else if (kind == "fail") {
      job.Status = engine::kJobFailed;
    } else if (kind == "abort") {
      job.Status = engine::kJobAborted;
    } else {
      return false;
    }
    return true;
  }

  int16_t InstallHooks(std::string_view extension) override {
    calls.push_back("install-hooks " + std::string(extension));
    return -1;
  }
  int16_t RemoveHooks(std::string_view extension) override {
    calls.push_back("remove-hooks " + std::string(extension));
    return -1;
  }
  int64_t KillUndeadFile(std::string_view extension, std::string& keys) override {
    calls.push_back("kill-file " + std::string(extension));
    return CloseAnswer(document_window, document_keys, keys);
  }
  int64_t KillUndeadApp(std::string_view extension, std::string& keys) override {
    calls.push_back("kill-app " + std::string(extension));
    return CloseAnswer(app_window, app_keys, keys);
  }
  void SendCloseKeys(int64_t window, std::string_view keys) override {
    calls.push_back("keys " + std::to_string(window) + " " + std::string(keys));
    // With keys_end_app set, the keys end the application and ApplicationRuns answers false from
    // then on. Otherwise only EndApplication does that.
    if (keys_end_app)
      app_runs = false;
  }
  // The handle is ignored: one flag stands for whatever application was started last.
  bool ApplicationRuns(int32_t) override { return app_runs; }
  bool EndApplication(int32_t handle) override {
    calls.push_back("end-app " + std::to_string(handle));
    app_runs = false;
    return true;
  }

  // How many recorded calls begin with prefix.
  int Count(std::string_view prefix) const {
    // The match is by prefix, so "print" counts the prints of all jobs, while "file " needs its
    // blank to stay clear of longer words.
    int n = 0;
    for (const std::string& call : calls)
      n += call.starts_with(prefix) ? 1 : 0;
    return n;
  }

  // The script.
  std::vector<std::vector<engine::JobRecord>> passes;  // one job list per BuildJobList
  int subdirectories = 0;
  std::map<std::string, config::DocTypeRecord> types;  // by application class
  std::map<std::string, std::vector<config::DialogEntry>> dialogs;
  // Jobs are matched by name without extension, so two jobs of the same name share the same
  // outcome.
  std::set<std::string> unmovable, unstartable, undeliverable;  // job names
  std::function<void(engine::JobRecord&)> during_print;         // runs inside the hand-over
  bool dialogs_dismissed = true;
  int file_held_ticks = 0;
  bool app_runs = true;         // the started application still runs
  bool keys_end_app = false;    // close keys end it
  int64_t document_window = 0;  // KillUndeadFile's answer
  std::string document_keys;    // the keystrokes it writes, NUL-terminated when given
  int64_t app_window = 0;
  std::string app_keys;
  // What happened.
  std::vector<std::string> calls;
  std::vector<std::string> log;
  std::vector<std::string> applied;
  int dismiss_scans = 0;
  int dismiss_waits = 0;

 private:
  static int64_t CloseAnswer(int64_t window, const std::string& written, std::string& keys) {
    // Without a window the buffer stays as it was. Otherwise the text overwrites its beginning:
    // "%{F4}" with its NUL replaces six characters and whatever follows stays, so the reader has
    // to stop at the NUL.
    if (window != 0)
      keys.replace(0, written.size(), written);
    return window;
  }
};

}  // namespace nb::testing
