// The dialog filter's desktop-wide record across processes: InstallHooks writes it into the
// desktop's private folder, RemoveHooks takes its own away, and the filter in another process
// follows it only while it is the well-formed record of a running installation on this desktop;
// any other file leaves that process clicking what a filter without a button clicks (0, else 5).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/supportlib/filter/desktop_session.h"

namespace nb::supportlib::testing {
namespace {

constexpr uint32_t kSystemModalPopup = kPopup | kSystemModal;

// The record's five numbers, as the test reads them.
struct RecordFields {
  uint64_t button = 0;
  uint64_t hook = 0;
  uint64_t installer_pid = 0;
  uint64_t installer_start = 0;
  uint64_t desktop_pid = 0;

  std::string Text() const {
    return std::to_string(button) + " " + std::to_string(hook) + " " +
           std::to_string(installer_pid) + " " + std::to_string(installer_start) + " " +
           std::to_string(desktop_pid) + "\n";
  }
};

std::optional<std::string> ReadText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file)
    return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Field 22 of /proc/PID/stat, counted after the command name's closing parenthesis.
uint64_t StartTimeOf(pid_t pid) {
  const std::optional<std::string> stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
  if (!stat || stat->rfind(')') == std::string::npos)
    return 0;
  std::istringstream fields(stat->substr(stat->rfind(')') + 1));
  std::string field;
  for (int index = 3; index <= 22 && fields >> field; ++index) {
  }
  return std::stoull(field);
}

// The record's helpers are public: the table rows below use them.
class FilterRecordTest : public DesktopTest {
 public:
  std::string Folder() const { return scratch_ + "/desktop"; }
  std::string RecordPath() const { return Folder() + "/dialog-filter"; }

  // The record's numbers, when the file holds exactly five of them and a newline.
  std::optional<RecordFields> ReadRecord() const {
    const std::optional<std::string> text = ReadText(RecordPath());
    if (!text)
      return std::nullopt;
    std::istringstream stream(*text);
    RecordFields fields;
    stream >> fields.button >> fields.hook >> fields.installer_pid >> fields.installer_start >>
        fields.desktop_pid;
    if (!stream || fields.Text() != *text) {
      ADD_FAILURE() << "not a record: [" << *text << "]";
      return std::nullopt;
    }
    return fields;
  }

  // Puts text in place of whatever the record is now.
  void ReplaceRecord(const std::string& text) const {
    RemoveRecord();
    std::ofstream(RecordPath(), std::ios::binary) << text;
    ASSERT_EQ(chmod(RecordPath().c_str(), 0600), 0);
  }

  void RemoveRecord() const {
    std::error_code ignored;
    std::filesystem::remove_all(RecordPath(), ignored);
  }

  // Temporary files of the record left in the desktop's folder.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Folder())) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("dialog-filter", 0) == 0 && name != "dialog-filter")
        names.push_back(name);
    }
    return names;
  }
};

TEST_F(FilterRecordTest, InstallHooksRecordsItsButtonAndRemoveHooksTakesItAway) {
  Peer* program = StartPeer();
  ASSERT_NE(program, nullptr);
  EXPECT_FALSE(ReadText(RecordPath()));
  ASSERT_EQ(program->CallForResult("install qxd"), -1);

  const std::optional<RecordFields> first = ReadRecord();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->button, 2u);
  EXPECT_NE(first->hook, 0u);
  EXPECT_EQ(first->installer_pid, static_cast<uint64_t>(program->pid()));
  EXPECT_EQ(first->installer_start, StartTimeOf(program->pid()));
  EXPECT_EQ(first->desktop_pid, static_cast<uint64_t>(desktop_pid()));
  struct stat info {};
  ASSERT_EQ(stat(RecordPath().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_TRUE(Leftovers().empty());

  // A second install keeps the filter, and so the record.
  ASSERT_EQ(program->CallForResult("install sam"), -1);
  EXPECT_EQ(ReadText(RecordPath()), first->Text());

  ASSERT_EQ(program->CallForResult("remove"), -1);
  EXPECT_FALSE(ReadText(RecordPath()));
  ASSERT_EQ(program->CallForResult("install sam"), -1);
  const std::optional<RecordFields> second = ReadRecord();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->button, 1u);
  EXPECT_NE(second->hook, first->hook);
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(FilterRecordTest, RemoveHooksLeavesAnotherInstallationsRecord) {
  Peer* earlier = StartPeer();
  Peer* later = StartPeer();
  ASSERT_TRUE(earlier && later);
  ASSERT_EQ(earlier->CallForResult("install qxd"), -1);
  ASSERT_EQ(later->CallForResult("install sam"), -1);
  const std::optional<RecordFields> latest = ReadRecord();
  ASSERT_TRUE(latest);
  EXPECT_EQ(latest->installer_pid, static_cast<uint64_t>(later->pid()));
  ASSERT_EQ(earlier->CallForResult("remove"), -1);
  EXPECT_EQ(ReadText(RecordPath()), latest->Text());
  ASSERT_EQ(later->CallForResult("remove"), -1);
  EXPECT_FALSE(ReadText(RecordPath()));
}

TEST_F(FilterRecordTest, AFailedRemovalKeepsTheRecord) {
  Peer* program = StartPeer();
  ASSERT_NE(program, nullptr);
  ASSERT_EQ(program->CallForResult("install qxd"), -1);
  const std::optional<std::string> before = ReadText(RecordPath());
  StopDesktop();
  EXPECT_EQ(program->CallForResult("remove"), 0);
  EXPECT_EQ(ReadText(RecordPath()), before);
}

// A dialog in a process that never installed the filter, and a window to move the activation
// to, so that every round activates and deactivates the dialog once.
class ForeignDialogTest : public FilterRecordTest {
 public:
  void Open(Peer& owner) {
    owner_ = &owner;
    dialog_ = owner.Create("#32770", kSystemModalPopup, 0, 0, "Answer me");
    for (uint32_t identifier : {1u, 2u, 5u})
      controls_[identifier] = owner.Create("Button", kChild | kVisible, dialog_, identifier, "B");
    elsewhere_ = owner.Create("Static", kPopup, 0, 0, "Elsewhere");
  }

  // The controls clicked while the dialog was activated and deactivated once.
  std::vector<uint32_t> ClickRound() {
    std::vector<uint32_t> clicked;
    for (uint32_t target : {dialog_, elsewhere_}) {
      EXPECT_EQ(owner_->Call("focus " + std::to_string(target)), "ok");
      for (const PostedCommand& command : owner_->TakeCommands()) {
        EXPECT_EQ(command.window, dialog_);
        EXPECT_EQ(command.control, controls_[command.identifier]);
        clicked.push_back(command.identifier);
      }
    }
    return clicked;
  }

  Peer* owner_ = nullptr;
  uint32_t dialog_ = 0;
  uint32_t elsewhere_ = 0;
  std::map<uint32_t, uint32_t> controls_;
};

// A record that fails a check is ignored: the filter clicks what it clicks without a button,
// control 5 (the dialog has no control 0), at activation and at deactivation.
const std::vector<uint32_t> kFallbackClicks = {5, 5};

// One row: what is put where the record was, and the control clicked at activation and at
// deactivation.
struct RecordCase {
  const char* name;
  std::function<void(ForeignDialogTest&, const RecordFields& genuine, pid_t reader)> make;
  std::vector<uint32_t> clicked;
};

TEST_F(ForeignDialogTest, OnlyTheRecordOfARunningInstallationOnThisDesktopChoosesTheButton) {
  Peer* program = StartPeer();
  Peer* application = StartPeer(false);
  ASSERT_TRUE(program && application);
  ASSERT_EQ(program->CallForResult("install sam"), -1);
  Open(*application);
  const std::optional<RecordFields> genuine = ReadRecord();
  ASSERT_TRUE(genuine);

  const auto text = [](std::string value) {
    return
        [value](ForeignDialogTest& test, const RecordFields&, pid_t) { test.ReplaceRecord(value); };
  };
  const auto changed = [](std::function<void(RecordFields&, pid_t)> change) {
    return [change](ForeignDialogTest& test, const RecordFields& fields, pid_t reader) {
      RecordFields copy = fields;
      change(copy, reader);
      test.ReplaceRecord(copy.Text());
    };
  };
  const auto genuine_with = [](std::function<void(const std::string& path)> spoil) {
    return [spoil](ForeignDialogTest& test, const RecordFields& fields, pid_t) {
      test.ReplaceRecord(fields.Text());
      spoil(test.RecordPath());
    };
  };
  const std::string g = genuine->Text();
  const std::string tail = g.substr(g.find(' '));  // " HOOK PID START DESKTOP\n"
  const std::string no_newline = g.substr(0, g.size() - 1);
  const std::vector<RecordCase> cases = {
      {"genuine", changed([](RecordFields&, pid_t) {}), {1, 1}},
      // The record, not the process's own memory, decides.
      {"rewritten for qxd", changed([](RecordFields& f, pid_t) { f.button = 2; }), {2, 2}},
      {"none", [](ForeignDialogTest& test, const RecordFields&, pid_t) { test.RemoveRecord(); },
       kFallbackClicks},
      {"button 3", text("3" + tail), kFallbackClicks},
      {"button 0", text("0" + tail), kFallbackClicks},
      {"button -2", text("-2" + tail), kFallbackClicks},
      {"button 02", text("02" + tail), kFallbackClicks},
      {"button +2", text("+2" + tail), kFallbackClicks},
      {"no newline", text(no_newline), kFallbackClicks},
      {"two newlines", text(g + "\n"), kFallbackClicks},
      {"leading space", text(" " + g), kFallbackClicks},
      {"a sixth number", text(no_newline + " 1\n"), kFallbackClicks},
      {"NUL after the button", text(std::string("2\0", 2) + tail), kFallbackClicks},
      {"empty", text(""), kFallbackClicks},
      {"oversized", text(std::string(4096, '2') + "\n"), kFallbackClicks},
      {"hook 0", changed([](RecordFields& f, pid_t) { f.hook = 0; }), kFallbackClicks},
      {"installer started at another time",
       changed([](RecordFields& f, pid_t) { f.installer_start += 1; }), kFallbackClicks},
      {"another desktop", changed([](RecordFields& f, pid_t) { f.desktop_pid += 1; }),
       kFallbackClicks},
      {"desktop pid beyond 32 bits",
       changed([](RecordFields& f, pid_t) { f.desktop_pid += 1ull << 32; }), kFallbackClicks},
      {"names the reader itself", changed([](RecordFields& f, pid_t reader) {
         f.installer_pid = static_cast<uint64_t>(reader);
         f.installer_start = StartTimeOf(reader);
       }),
       kFallbackClicks},
      {"writable by others",
       genuine_with([](const std::string& path) { ASSERT_EQ(chmod(path.c_str(), 0622), 0); }),
       kFallbackClicks},
      {"a link to a genuine record",
       [](ForeignDialogTest& test, const RecordFields& fields, pid_t) {
         test.ReplaceRecord(fields.Text());
         const std::string target = test.Folder() + "/elsewhere";
         std::filesystem::rename(test.RecordPath(), target);
         std::filesystem::create_symlink(target, test.RecordPath());
       },
       kFallbackClicks},
      {"a folder",
       [](ForeignDialogTest& test, const RecordFields&, pid_t) {
         test.RemoveRecord();
         std::filesystem::create_directory(test.RecordPath());
       },
       kFallbackClicks},
      {"a pipe",
       [](ForeignDialogTest& test, const RecordFields&, pid_t) {
         test.RemoveRecord();
         ASSERT_EQ(mkfifo(test.RecordPath().c_str(), 0600), 0);
       },
       kFallbackClicks},
      // Last, so that a failure leaves the folder as the desktop wants it.
      {"genuine again", changed([](RecordFields&, pid_t) {}), {1, 1}},
  };
  for (const RecordCase& test : cases) {
    SCOPED_TRACE(test.name);
    test.make(*this, *genuine, application->pid());
    EXPECT_EQ(ClickRound(), test.clicked);
  }
  std::error_code ignored;
  std::filesystem::remove(Folder() + "/elsewhere", ignored);
}

TEST_F(ForeignDialogTest, ARecordInAFolderOthersCanEnterIsIgnored) {
  Peer* program = StartPeer();
  Peer* application = StartPeer(false);
  ASSERT_TRUE(program && application);
  ASSERT_EQ(program->CallForResult("install qxd"), -1);
  Open(*application);
  ASSERT_EQ(chmod(Folder().c_str(), 0750), 0);
  EXPECT_EQ(ClickRound(), kFallbackClicks);
  ASSERT_EQ(chmod(Folder().c_str(), 0700), 0);
  EXPECT_EQ(ClickRound(), (std::vector<uint32_t>{2, 2}));
}

// Waits (bounded) until the desktop has dropped every hook: a new popup keeps its bit.
bool WaitUntilNoFilter(Peer& creator) {
  const auto deadline = std::chrono::steady_clock::now() + kAnswerTimeout;
  while (std::chrono::steady_clock::now() < deadline) {
    uint32_t style = 0;
    creator.Create("Static", kSystemModalPopup, 0, 0, "Probe", &style);
    if (style == kSystemModalPopup)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST_F(ForeignDialogTest, TheRecordOfACrashedProgramIsNotFollowed) {
  Peer* crashed = StartPeer();
  Peer* application = StartPeer(false);
  Peer* probe = StartPeer(false);
  ASSERT_TRUE(crashed && application && probe);
  ASSERT_EQ(crashed->CallForResult("install qxd"), -1);
  const std::optional<std::string> left_over = ReadText(RecordPath());
  ASSERT_TRUE(left_over);
  crashed->Crash();
  // Its hook goes with it, and with no filter there is nothing to follow the record.
  ASSERT_TRUE(WaitUntilNoFilter(*probe));
  EXPECT_EQ(ReadText(RecordPath()), left_over);

  Peer* program = StartPeer();
  ASSERT_NE(program, nullptr);
  ASSERT_EQ(program->CallForResult("install sam"), -1);
  Open(*application);
  EXPECT_EQ(ClickRound(), (std::vector<uint32_t>{1, 1}));
  // Had the new installation failed to write its record, the old one would be in the way.
  ReplaceRecord(*left_over);
  EXPECT_EQ(ClickRound(), kFallbackClicks);
}

}  // namespace
}  // namespace nb::supportlib::testing
