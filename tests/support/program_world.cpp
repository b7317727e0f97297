// The whole-program test world: nbworld init, a private desktopd, the Maker's server, the
// program from its world path, and the desktop calls that read and drive its windows.
#include "tests/support/program_world.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "platform/base/ansi.h"
#include "platform/base/window_numbers.h"
#include "platform/dde/dde.h"
#include "platform/desktop/client.h"
#include "platform/profile/profile.h"
#include "platform/win32/pump.h"

// Runs a program against a private world from within one test process. Construction builds the
// world with nbworld, exports NB_WORLD and NB_DESKTOP, then starts desktopd, and a failure on the
// way leaves its reason in problem_. Spawn copies the environment as it stands at the call, so the
// variables must be set before any child that needs them. Window queries go through the process's
// desktop connection, and those that wait repeat the query through PollUntil. The destructor ends
// the children, closes the connection, stops the desktop, restores the environment and deletes the
// folder, in that order.
extern char** environ;

namespace nb::testing {
namespace {

using Clock = std::chrono::steady_clock;
// Bounds the recursion of both tree walks, whatever parent and child links the desktop reports.
constexpr int kMaxDepth = 100;

// The condition is tested before the clock, so a limit of zero still makes one check; Reap relies
// on this to collect a child that has already ended. The deadline is looked at between calls only,
// so a slow condition can run past the limit.
bool PollUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  for (;;) {
    if (condition())
      return true;
    if (Clock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Starts argv[0] directly with the environment given (this process's when empty), standard
// input from stdin_fd (-1: /dev/null) and standard output and error to log_path.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env,
            int stdin_fd, const std::string& log_path) {
  // The entries of extra_env are added in front of the inherited environment, so a lookup that
  // scans from the start meets them first. A failed start gives -1, which the callers test as "not
  // above zero".
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdin_fd >= 0)
    posix_spawn_file_actions_adddup2(&actions, stdin_fd, 0);
  else
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Appending keeps the output of earlier runs when several children share one log, as repeated
  // deskctl calls do.
  posix_spawn_file_actions_addopen(&actions, 1, log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                   0600);
  // Must follow the opening of descriptor 1, since the actions run in the order they were added
  // and this one copies what 1 then refers to.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // posix_spawn takes arrays of writable char pointers ended by a null. The copied strings own the
  // characters and must live until the call returns.
  std::vector<std::string> args_copy = argv;
  std::vector<char*> args;
  for (std::string& arg : args_copy)
    args.push_back(arg.data());
  args.push_back(nullptr);
  // The list is filled completely before any pointer is taken, because growing the vector may move
  // the strings and leave earlier pointers dangling.
  std::vector<std::string> env_copy = extra_env;
  for (char** entry = environ; *entry != nullptr; ++entry)
    env_copy.emplace_back(*entry);
  std::vector<char*> env;
  for (std::string& entry : env_copy)
    env.push_back(entry.data());
  env.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

// Waits at most limit for a child; its exit code or 128 + signal, nothing while it runs.
std::optional<int> Reap(pid_t pid, std::chrono::milliseconds limit) {
  int status = 0;
  std::optional<int> result;
  PollUntil(
      [&] {
        // With WNOHANG, waitpid gives 0 while the child runs and -1 when there is no such child to
        // wait for. Both keep the poll going, so a process that was already reaped uses up the
        // whole limit and yields nothing.
        if (waitpid(pid, &status, WNOHANG) != pid)
          return false;
        // An exit with code 3 gives 3, and an end by SIGKILL (9) gives 128 + 9 = 137.
        result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
      },
      limit);
  return result;
}

void KillAndReap(pid_t pid) {
  // Ids that were never filled in are -1, and kill(-1) would signal every process this user may
  // signal, while 0 would mean the own process group.
  if (pid <= 0)
    return;
  kill(pid, SIGKILL);
  int status = 0;
  // This wait has no time limit; it relies on SIGKILL, which a process can neither catch nor
  // ignore.
  waitpid(pid, &status, 0);
}

std::string ReadAll(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// No connection, a failed call and a window that is gone all give the same empty result.
std::optional<desktop::WindowInfo> Info(uint32_t hwnd) {
  desktop::Connection* connection = desktop::OpenProcessConnection();
  if (connection == nullptr)
    return std::nullopt;
  Result<desktop::WindowInfo> info = connection->Call(desktop::GetWindowInfoRequest{hwnd});
  if (!info.ok())
    return std::nullopt;
  return std::move(info.value());
}

// A failed request looks like a window without children, so the tree walks simply find nothing
// below it.
std::vector<uint32_t> Children(uint32_t parent) {
  desktop::Connection* connection = desktop::OpenProcessConnection();
  if (connection == nullptr)
    return {};
  Result<desktop::HandleListReply> list = connection->Call(desktop::ListWindowsRequest{parent});
  return list.ok() ? list->handles : std::vector<uint32_t>{};
}

// A button caption as compared: without "&" (a doubled one stands for itself), lower case.
std::string ButtonKey(std::string_view caption) {
  std::string key;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&') {
      if (i + 1 < caption.size() && caption[i + 1] == '&') {
        key += '&';
        ++i;
      }
      continue;
    }
    key += AsciiLower(caption[i]);
  }
  return key;
}

// Goes depth first and tests a child before its own children, so the first fitting window in that
// order wins. The starting window itself is never tested, and 0 stands for no match.
uint32_t FindDescendant(uint32_t window,
                        const std::function<bool(const desktop::WindowInfo&)>& fits,
                        int depth = 0) {
  if (depth > kMaxDepth)
    return 0;
  for (uint32_t child : Children(window)) {
    // A window can vanish between the listing and this query; it is then skipped together with
    // what lay below it.
    const std::optional<desktop::WindowInfo> info = Info(child);
    if (!info)
      continue;
    if (fits(*info))
      return child;
    if (const uint32_t inner = FindDescendant(child, fits, depth + 1); inner != 0)
      return inner;
  }
  return 0;
}

// Appends a window's caption before those of its children, including empty captions, so the list
// also shows windows without text.
void CollectTexts(uint32_t window, std::vector<std::string>& texts, int depth) {
  if (depth > kMaxDepth)
    return;
  for (uint32_t child : Children(window)) {
    if (const std::optional<desktop::WindowInfo> info = Info(child)) {
      texts.push_back(info->caption);
      CollectTexts(child, texts, depth + 1);
    }
  }
}

}  // namespace

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  return PollUntil(condition, limit);
}

ProgramWorld::ProgramWorld() {
  char pattern[] = "/tmp/nb-program-XXXXXX";
  // mkdtemp replaces the X characters in place, so the pattern has to be a writable array. On
  // failure scratch_ stays empty, which tells the destructor that there is no folder to delete.
  if (mkdtemp(pattern) == nullptr) {
    problem_ = "no scratch folder";
    return;
  }
  scratch_ = pattern;
  root_ = scratch_ + "/world";
  socket_path_ = root_ + "/desktop/socket";
  if (MakeWorld())
    (void)StartDesktop();
}

ProgramWorld::~ProgramWorld() {
  // A stored status means the program was already reaped. Its id may belong to another process by
  // now, so it must not be signalled.
  if (program_pid_ > 0 && !program_status_)
    KillAndReap(program_pid_);
  KillAndReap(maker_server_pid_);
  for (const pid_t pid : other_pids_) {
    // The check without waiting collects programs that ended by themselves; those still running
    // are killed.
    if (!Reap(pid, std::chrono::milliseconds(0)))
      KillAndReap(pid);
  }
  // The connection and the per-process window state are dropped while the desktop is still
  // running, before it is told to stop.
  desktop::CloseProcessConnection();
  win32::ResetProcessState();
  if (desktop_pid_ > 0) {
    kill(desktop_pid_, SIGTERM);
    // The desktop gets five seconds to end after SIGTERM before it is killed.
    if (!Reap(desktop_pid_, std::chrono::seconds(5)))
      KillAndReap(desktop_pid_);
  }
  if (desktop_lifeline_ >= 0)
    close(desktop_lifeline_);
  for (auto at = saved_env_.rbegin(); at != saved_env_.rend(); ++at) {
    if (at->second)
      setenv(at->first.c_str(), at->second->c_str(), 1);
    else
      unsetenv(at->first.c_str());
  }
  // Comes last, once the children that work in this folder and log to it have been dealt with.
  if (!scratch_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(scratch_, ignored);
  }
}

bool ProgramWorld::MakeWorld() {
  const pid_t pid = Spawn({std::string(NB_BIN_DIR) + "/nbworld", "init", root_}, {}, -1,
                          scratch_ + "/nbworld.log");
  const std::optional<int> status =
      pid > 0 ? Reap(pid, std::chrono::seconds(30)) : std::optional<int>{};
  if (!status || *status != 0) {
    // No status with a valid id means that nbworld was still running after 30 seconds, so it is
    // killed before its log goes into the message.
    if (pid > 0 && !status)
      KillAndReap(pid);
    problem_ = "nbworld init failed: " + ReadAll(scratch_ + "/nbworld.log");
    return false;
  }
  // Reached only after a successful init, so a failed one leaves the environment untouched. A
  // variable that was not set is stored as nothing, and the destructor then unsets it instead of
  // making it empty.
  for (const char* name : {"NB_WORLD", "NB_DESKTOP"}) {
    const char* before = std::getenv(name);
    saved_env_.emplace_back(name, before ? std::optional<std::string>(before) : std::nullopt);
  }
  setenv("NB_WORLD", root_.c_str(), 1);
  setenv("NB_DESKTOP", socket_path_.c_str(), 1);
  return true;
}

bool ProgramWorld::StartDesktop() {
  // A lifeline: should this process die, the server's standard input ends and it stops too.
  int lifeline[2];
  // O_CLOEXEC keeps the write end out of every spawned child. A child holding a copy would keep
  // the pipe open after this process died, and desktopd would see no end of input. The duplicate
  // made on descriptor 0 does not carry the flag, so desktopd keeps its read end.
  if (pipe2(lifeline, O_CLOEXEC) != 0) {
    problem_ = "no pipe";
    return false;
  }
  desktop_pid_ = Spawn({std::string(NB_BIN_DIR) + "/desktopd", "--lifeline"}, {}, lifeline[0],
                       scratch_ + "/desktopd.log");
  // Only desktopd needs the read end. The write end stays open here until the destructor closes
  // it.
  close(lifeline[0]);
  desktop_lifeline_ = lifeline[1];
  if (desktop_pid_ <= 0) {
    problem_ = "desktopd did not start";
    return false;
  }
  // A started process need not be listening yet, so the connection is tried again until it
  // succeeds or ten seconds have passed.
  if (!PollUntil([] { return desktop::ProcessConnection().ok(); }, std::chrono::seconds(10))) {
    problem_ = "the desktop does not answer: " + DesktopLog();
    return false;
  }
  return true;
}

std::string ProgramWorld::Host(std::string_view relative) const {
  return root_ + "/" + std::string(relative);
}

std::string ProgramWorld::DesktopLog() const {
  return ReadAll(scratch_ + "/desktopd.log");
}

// A failed listing counts as "not up", which lets StartMakerServer go on polling.
bool ProgramWorld::MakerServerUp() const {
  Result<std::vector<dde::ServiceInfo>> services = dde::ListServices();
  if (!services.ok())
    return false;
  for (const dde::ServiceInfo& service : *services) {
    if (EqualsNoCase(service.name, "NBMaker"))
      return true;
  }
  return false;
}

bool ProgramWorld::StartMakerServer(std::chrono::milliseconds limit) {
  // A further call while an id is held starts no second server and only waits again for the
  // service.
  if (maker_server_pid_ <= 0) {
    maker_server_pid_ = Spawn({Host("drive_c/windows/system32/nbserver.exe")},
                              {"NB_START_HIDDEN=1"}, -1, scratch_ + "/nbserver.log");
  }
  return maker_server_pid_ > 0 && PollUntil([&] { return MakerServerUp(); }, limit);
}

pid_t ProgramWorld::StartProgram(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {Host("drive_c/nbpostrl/nbpostrl.exe")};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // The status of an earlier run is cleared, or WaitForExit would return it at once and Signal
  // would refuse to act on the new process.
  program_status_.reset();
  program_pid_ = Spawn(argv, {}, -1, scratch_ + "/program.log");
  return program_pid_;
}

pid_t ProgramWorld::StartWorldProgram(std::string_view relative,
                                      const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {Host(relative)};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // The log number is the count of programs started so far: the first writes program0.log, the
  // next program1.log. A failed start adds no id, so its number is used again.
  const pid_t pid =
      Spawn(argv, {}, -1, scratch_ + "/program" + std::to_string(other_pids_.size()) + ".log");
  if (pid > 0)
    other_pids_.push_back(pid);
  return pid;
}

std::string ProgramWorld::ProgramLog() const {
  return ReadAll(scratch_ + "/program.log");
}

bool ProgramWorld::Signal(int signal_number) {
  return program_pid_ > 0 && !program_status_ && kill(program_pid_, signal_number) == 0;
}

std::optional<int> ProgramWorld::WaitForExit(std::chrono::milliseconds limit) {
  // A child's status can be collected only once, so it is kept and later calls return it at once.
  // With no program started the result is empty without any waiting.
  if (program_status_ || program_pid_ <= 0)
    return program_status_;
  program_status_ = Reap(program_pid_, limit);
  return program_status_;
}

uint32_t ProgramWorld::WaitForWindow(std::string_view caption, std::chrono::milliseconds limit,
                                     std::optional<std::string> class_name) const {
  uint32_t found = 0;
  PollUntil(
      [&] {
        desktop::Connection* connection = desktop::OpenProcessConnection();
        if (connection == nullptr)
          return false;
        desktop::FindWindowRequest request;
        request.match_class = class_name.has_value();
        request.class_name = class_name.value_or("");
        request.match_caption = true;
        request.caption = std::string(caption);
        // Walks all matches, since a hidden window with the same caption may come first. If window
        // 5 is hidden and 9 is visible, the first call returns 5, the second asks for the match
        // after 5 and returns 9.
        for (;;) {
          Result<desktop::HandleReply> next = connection->Call(request);
          // The end of the matches or a failed call ends this pass only; the next poll starts
          // again from the first window with a new request.
          if (!next.ok() || next->hwnd == 0)
            return false;
          const std::optional<desktop::WindowInfo> info = Info(next->hwnd);
          if (info && (info->style & wnd::kWsVisible) != 0) {
            found = next->hwnd;
            return true;
          }
          request.after = next->hwnd;
        }
      },
      limit);
  return found;
}

// Asks once and does not wait. No connection or a failed call also gives false.
bool ProgramWorld::TopWindowOfClassExists(std::string_view class_name) const {
  desktop::Connection* connection = desktop::OpenProcessConnection();
  if (connection == nullptr)
    return false;
  desktop::FindWindowRequest request;
  request.match_class = true;
  request.class_name = std::string(class_name);
  Result<desktop::HandleReply> found = connection->Call(request);
  return found.ok() && found->hwnd != 0;
}

uint32_t ProgramWorld::FindControl(uint32_t window, uint32_t control_id) const {
  return FindDescendant(
      window, [&](const desktop::WindowInfo& info) { return info.control_id == control_id; });
}

uint32_t ProgramWorld::FindButton(uint32_t window, std::string_view caption) const {
  const std::string key = ButtonKey(caption);
  return FindDescendant(window, [&](const desktop::WindowInfo& info) {
    return EqualsNoCase(info.class_name, "Button") && ButtonKey(info.caption) == key;
  });
}

std::optional<std::string> ProgramWorld::WindowText(uint32_t hwnd) const {
  const std::optional<desktop::WindowInfo> info = Info(hwnd);
  if (!info)
    return std::nullopt;
  return info->caption;
}

std::vector<std::string> ProgramWorld::Texts(uint32_t window) const {
  std::vector<std::string> texts;
  CollectTexts(window, texts, 0);
  return texts;
}

bool ProgramWorld::Click(uint32_t button) const {
  desktop::Connection* connection = desktop::OpenProcessConnection();
  // The message is posted, so success means that it was accepted, not that the button's handler
  // has run. Callers have to wait for the effect, as AnswerMessageBox does.
  return connection != nullptr &&
         connection->Call(desktop::PostMessageRequest{button, wnd::kBmClick, 0, 0}).ok();
}

std::optional<std::vector<std::string>> ProgramWorld::AnswerMessageBox(
    std::string_view title, std::string_view button, std::chrono::milliseconds limit) const {
  // "#32770" is the window class of standard dialogs, which keeps out other windows with the same
  // title.
  const uint32_t box = WaitForWindow(title, limit, std::string("#32770"));
  if (box == 0)
    return std::nullopt;
  std::vector<std::string> texts = {std::string(title)};
  // The texts are read before the click, because the box and its children are gone afterwards.
  const std::vector<std::string> inside = Texts(box);
  texts.insert(texts.end(), inside.begin(), inside.end());
  const uint32_t target = FindButton(box, button);
  // The box counts as gone once its text can no longer be read. This wait gets the full limit
  // again, so a call with 10 seconds may take about 20 in all.
  if (target == 0 || !Click(target) ||
      !WaitFor([&] { return !WindowText(box).has_value(); }, limit))
    return std::nullopt;
  return texts;
}

std::optional<std::string> ProgramWorld::ProfileValue(std::string_view file,
                                                      std::string_view section,
                                                      std::string_view key) const {
  // Passed as the default value, so getting it back means that the key was not found. The leading
  // control character keeps it apart from ordinary values, and a key with an empty value still
  // returns an empty string.
  constexpr const char* kMissing = "\x01missing";
  char buffer[1024] = {};
  // A string_view need not end in a null character, which the profile call requires, hence the
  // copies.
  const std::string file_text(file);
  const std::string section_text(section);
  const std::string key_text(key);
  GetPrivateProfileStringA(section_text.c_str(), key_text.c_str(), kMissing, buffer, sizeof buffer,
                           file_text.c_str());
  if (std::strcmp(buffer, kMissing) == 0)
    return std::nullopt;
  return std::string(buffer);
}

bool ProgramWorld::WriteProfileValue(std::string_view file, std::string_view section,
                                     std::string_view key, const char* value) const {
  const std::string file_text(file);
  const std::string section_text(section);
  const std::string key_text(key);
  return WritePrivateProfileStringA(section_text.c_str(), key_text.c_str(), value,
                                    file_text.c_str()) != 0;
}

bool ProgramWorld::HostFileExists(std::string_view relative) const {
  std::error_code ignored;
  return std::filesystem::exists(Host(relative), ignored);
}

std::string ProgramWorld::ReadHostFile(std::string_view relative) const {
  std::ifstream file(Host(relative), std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

bool ProgramWorld::WriteHostFile(std::string_view relative, std::string_view content) const {
  const std::filesystem::path path = Host(relative);
  std::error_code ignored;
  std::filesystem::create_directories(path.parent_path(), ignored);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(content.data(), static_cast<std::streamsize>(content.size()));
  // Closing flushes the buffered bytes, so a late write error shows in the stream state tested
  // next. A folder that could not be made shows there too, as a failed open.
  file.close();
  return static_cast<bool>(file);
}

std::optional<int> ProgramWorld::Deskctl(const std::vector<std::string>& arguments,
                                         std::chrono::milliseconds limit) const {
  std::vector<std::string> argv = {std::string(NB_BIN_DIR) + "/deskctl"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const pid_t pid = Spawn(argv, {}, -1, scratch_ + "/deskctl.log");
  if (pid <= 0)
    return std::nullopt;
  // A deskctl that outlasts the limit is killed and reaped, and the empty status tells the caller
  // about the timeout.
  const std::optional<int> status = Reap(pid, limit);
  if (!status)
    KillAndReap(pid);
  return status;
}

int ProgramWorld::EndProcessesOf(std::string_view program) const {
  // The null characters on both sides make the match cover a whole environment entry. Without the
  // last one, a root ending in "/world" would also match "/world2".
  const std::string marker = std::string(1, '\0') + "NB_WORLD=" + root_ + '\0';
  int ended = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string pid_text = entry.path().filename().string();
    // Only the all-digit names in /proc are processes; others, such as "self", are passed over.
    if (pid_text.find_first_not_of("0123456789") != std::string::npos)
      continue;
    std::error_code link_error;
    const std::filesystem::path exe =
        std::filesystem::read_symlink(entry.path() / "exe", link_error);
    // The link cannot be read for kernel threads or for processes this user may not inspect, and
    // those are skipped.
    if (link_error || exe.filename() != program)
      continue;
    // Entries in environ end with a null but the first has none before it, so one is put in front
    // to let the marker match there too.
    if (('\0' + ReadAll(entry.path().string() + "/environ") + '\0').find(marker) ==
        std::string::npos)
      continue;
    const pid_t pid = static_cast<pid_t>(std::stol(pid_text));
    if (kill(pid, SIGKILL) == 0)
      ++ended;
    // Gone, or dead and waiting for its parent, within the bound (a child of this process is
    // reaped here).
    const std::string stat_path = entry.path().string() + "/stat";
    PollUntil(
        [&] {
          int status = 0;
          (void)waitpid(pid, &status, WNOHANG);
          const std::string stat = ReadAll(stat_path);
          // The state letter stands two places after the bracket that closes the program name. The
          // name may itself contain brackets, so the last one is taken: in "12 (a)b) Z" it is at
          // index 7 and the state at index 9.
          const std::size_t paren = stat.rfind(')');
          return stat.empty() ||
                 (paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'Z');
        },
        std::chrono::seconds(5));
  }
  return ended;
}

void ProgramWorld::UseRunFolders() const {
  for (const char* folder : {"in", "out", "work", "pass", "fail", "maker"}) {
    std::error_code ignored;
    std::filesystem::create_directories(Host(std::string("drive_c/") + folder), ignored);
  }
  const std::pair<const char*, const char*> settings[] = {
      {"InputDir", "c:\\in"},  {"OutputDir", "c:\\out"}, {"WorkDir", "c:\\work"},
      {"PassDir", "c:\\pass"}, {"FailDir", "c:\\fail"},  {"DefaultDirs", "0"}};
  for (const auto& [key, value] : settings)
    (void)WriteProfileValue("nbostrel.ini", "Settings", key, value);
  (void)WriteProfileValue("nbmaker.ini", "Settings", "ViewerDir", "c:\\maker");
}

void ProgramWorld::EndLeftovers(const std::vector<std::string_view>& applications) {
  // The check without waiting collects a program that has already ended. If none was started,
  // Signal does nothing and the second wait returns at once.
  if (!WaitForExit(std::chrono::milliseconds(0)).has_value()) {
    Signal(SIGKILL);
    (void)WaitForExit(std::chrono::seconds(5));
  }
  for (std::string_view application : applications)
    (void)EndProcessesOf(application);
  // A Maker server the program started outlives it.
  if (Result<std::vector<dde::ServiceInfo>> services = dde::ListServices(); services.ok()) {
    for (const dde::ServiceInfo& service : *services) {
      // The server is found through the service it registered, as it may be no child of this
      // process. The id must be above zero, since kill with 0 would signal the caller's own
      // process group. There is no wait for its end here.
      if (service.name == "NBMaker" && service.owner_pid > 0)
        kill(static_cast<pid_t>(service.owner_pid), SIGTERM);
    }
  }
}

}  // namespace nb::testing
