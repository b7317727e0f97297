// Ghostscript run by platform/process with its output bounded, and the page files it wrote.
#include "maker/nbpscvrt/ghostscript_pages.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>
#include <utility>

#include "platform/process/process.h"

namespace nb::maker {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Runs Ghostscript as a child that writes one text file per page into a private folder, then reads
// those files back in page order. The child inherits its standard files and resource limits, so
// this process changes its own around the start and destructors put them back. A polling loop
// watches elapsed time and folder size, and only an exit status of 0 leads on to the pages. The
// folder object must outlive the child's run and the reading, since its destructor deletes the
// files.
constexpr auto kPollInterval = std::chrono::milliseconds(25);
constexpr std::size_t kReasonBytes = 300;
constexpr const char* kPagePrefix = "page-";

// A private scratch folder, removed with everything in it when this goes.
class ScratchFolder {
 public:
  static std::optional<ScratchFolder> Make() {
    std::error_code error;
    // mkdtemp fills in the X characters in place, so after it succeeds pattern holds the real
    // folder name.
    std::string pattern = (fs::temp_directory_path(error) / "nbpscvrt-XXXXXX").string();
    if (error || mkdtemp(pattern.data()) == nullptr) {  // mode 0700
      return std::nullopt;
    }
    return ScratchFolder(pattern);
  }
  // Emptying the source leaves one owner of the folder. With a plain copy of the path, the
  // temporary moved into the optional in Make would delete the folder at once.
  ScratchFolder(ScratchFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  ScratchFolder& operator=(ScratchFolder&&) = delete;
  ~ScratchFolder() {
    if (!path_.empty()) {
      std::error_code ignored;
      fs::remove_all(path_, ignored);
    }
  }
  const std::string& path() const { return path_; }

 private:
  explicit ScratchFolder(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

std::size_t FolderBytes(const std::string& folder) {
  std::size_t total = 0;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    std::error_code size_error;
    const std::uintmax_t size = entry.file_size(size_error);
    total += size_error ? 0 : static_cast<std::size_t>(size);
  }
  return total;
}

std::string FirstBytes(const std::string& path, std::size_t count) {
  std::ifstream in(path, std::ios::binary);
  std::string text(count, '\0');
  in.read(text.data(), static_cast<std::streamsize>(count));
  // A file shorter than count leaves padding, which is cut here; a file that cannot be opened
  // gives an empty text.
  text.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  // Line breaks become blanks, so the reason fits on one line. The cast keeps bytes from 0x80 up,
  // which are negative in a signed char, from being blanked too.
  std::replace_if(
      text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }, ' ');
  return text;
}

// Descriptors 0-2 of this process pointed elsewhere while Ghostscript is started (it inherits
// them), and put back afterwards.
class RedirectedStandardFiles {
 public:
  RedirectedStandardFiles(const std::string& error_file) {
    const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    const int error_fd = open(error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    for (int fd = 0; fd <= 2; ++fd) {
      // The saved copy gets number 3 or higher, so it cannot land on a descriptor this loop is
      // about to replace, and close-on-exec keeps it out of the child.
      saved_[fd] = fcntl(fd, F_DUPFD_CLOEXEC, 3);
      const int replacement = fd == 2 ? error_fd : null_fd;
      // dup2 clears close-on-exec on the new descriptor, so 0-2 reach the child although both
      // files were opened with that flag.
      if (replacement >= 0) {
        (void)dup2(replacement, fd);
      }
    }
    for (const int fd : {null_fd, error_fd}) {
      if (fd >= 0) {
        close(fd);
      }
    }
  }
  ~RedirectedStandardFiles() {
    for (int fd = 0; fd <= 2; ++fd) {
      if (saved_[fd] >= 0) {
        (void)dup2(saved_[fd], fd);
        close(saved_[fd]);
      }
    }
  }
  RedirectedStandardFiles(const RedirectedStandardFiles&) = delete;
  RedirectedStandardFiles& operator=(const RedirectedStandardFiles&) = delete;

 private:
  int saved_[3] = {-1, -1, -1};
};

// A resource limit of this process lowered while Ghostscript is started (it inherits it).
class LoweredLimit {
 public:
  LoweredLimit(int resource, rlim_t value) : resource_(resource) {
    saved_ok_ = getrlimit(resource, &saved_) == 0;
    if (saved_ok_) {
      rlimit lowered = saved_;
      // Only the soft limit changes. The hard limit stays, so the destructor may raise the soft
      // one again without privileges, and the minimum avoids a value setrlimit would refuse.
      lowered.rlim_cur = std::min(value, saved_.rlim_max);
      (void)setrlimit(resource, &lowered);
    }
  }
  ~LoweredLimit() {
    if (saved_ok_) {
      (void)setrlimit(resource_, &saved_);
    }
  }
  LoweredLimit(const LoweredLimit&) = delete;
  LoweredLimit& operator=(const LoweredLimit&) = delete;

 private:
  int resource_;
  rlimit saved_{};
  bool saved_ok_ = false;
};

Result<process::Process> StartGhostscript(const std::string& postscript,
                                          const ScratchFolder& scratch,
                                          const GhostscriptLimits& limits) {
  Result<std::string> gs = process::FindProgram("gs");
  if (!gs.ok()) {
    return RtError{kErrGhostscriptMissing, "Ghostscript (gs) was not found"};
  }
  process::ResolvedCommand command;
  command.host_path = gs.value();
  command.module_path = gs.value();
  command.argv = {"gs",
                  "-q",
                  "-dSAFER",
                  "-dBATCH",
                  "-dNOPAUSE",
                  "-sDEVICE=txtwrite",
                  "-dLastPage=" + std::to_string(limits.max_pages),
                  "-sOutputFile=" + scratch.path() + "/" + kPagePrefix + "%06d.txt",
                  "-f",
                  postscript};
  // The CPU limit counts whole seconds, so the time is rounded up and one is added: 1500 ms gives
  // 3, 60000 ms gives 61. A single busy thread thus meets the wall-clock deadline first.
  const auto cpu_seconds =
      static_cast<rlim_t>(std::chrono::ceil<std::chrono::seconds>(limits.time_limit).count() + 1);
  // These three objects have to live across StartResolved; they are destroyed once its result is
  // made.
  RedirectedStandardFiles standard_files(scratch.path() + "/errors.txt");
  // The extra byte lets an oversized file show: with a bound of 1024 a file may grow to 1025,
  // which the folder check then sees as too much. This limit holds per file, while FolderBytes
  // adds up the whole folder, errors.txt included.
  LoweredLimit file_size(RLIMIT_FSIZE, static_cast<rlim_t>(limits.max_text_bytes) + 1);
  LoweredLimit cpu_time(RLIMIT_CPU, cpu_seconds);
  return process::StartResolved(command);
}

// Waits for Ghostscript within the limits; ok once it ended with status 0.
Status AwaitGhostscript(process::Process& gs, const ScratchFolder& scratch,
                        const GhostscriptLimits& limits) {
  const Clock::time_point deadline = Clock::now() + limits.time_limit;
  for (;;) {
    Result<std::optional<process::ExitStatus>> waited = gs.Wait(kPollInterval);
    if (!waited.ok()) {
      return waited.error();
    }
    // Measured after the wait, so for a child that has ended this is the final size, including
    // what it wrote since the previous poll.
    const bool too_much = FolderBytes(scratch.path()) > limits.max_text_bytes;
    if (waited.value().has_value()) {
      const process::ExitStatus status = *waited.value();
      // Tested before the exit status, because a run stopped by the output bound also ends badly
      // and would otherwise be reported as an unreadable file.
      if (too_much || status.signal == SIGXFSZ) {
        return RtError{kErrTooMuchText, "the file's text is larger than the converter takes"};
      }
      if (status.signal == SIGXCPU) {
        return RtError{kErrTimeLimit, "Ghostscript ran into the time limit"};
      }
      if (status.code != 0 || status.signal != 0) {
        return RtError{kErrUnreadablePostScript,
                       "Ghostscript could not read the file: " +
                           FirstBytes(scratch.path() + "/errors.txt", kReasonBytes)};
      }
      return Ok();
    }
    // Reached only while the child is still running, so one found finished by the last poll counts
    // as done even slightly past the deadline.
    const bool late = Clock::now() >= deadline;
    // The wait after the kill gives the child time to be gone before the caller removes the folder
    // it writes to. If both limits are passed, the size error is the one returned.
    if (too_much || late) {
      (void)gs.Kill();
      (void)gs.Wait(std::chrono::seconds(5));
      return too_much
                 ? RtError{kErrTooMuchText, "the file's text is larger than the converter takes"}
                 : RtError{kErrTimeLimit, "Ghostscript ran into the time limit"};
    }
  }
}

}  // namespace

Result<std::vector<std::string>> ReadPageTexts(const std::string& postscript_host_path,
                                               const GhostscriptLimits& limits) {
  std::optional<ScratchFolder> scratch = ScratchFolder::Make();
  if (!scratch.has_value()) {
    return RtError{75, "no scratch folder for Ghostscript's output"};
  }
  Result<process::Process> gs = StartGhostscript(postscript_host_path, *scratch, limits);
  if (!gs.ok()) {
    return gs.error();
  }
  if (Status done = AwaitGhostscript(gs.value(), *scratch, limits); !done.ok()) {
    return done.error();
  }
  std::vector<std::string> pages;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(scratch->path(), error)) {
    // Skips errors.txt, which shares the folder with the pages.
    if (entry.path().filename().string().rfind(kPagePrefix, 0) == 0) {
      pages.push_back(entry.path().string());
    }
  }
  std::sort(pages.begin(), pages.end());  // the numbers have a fixed width
  if (pages.empty()) {
    return RtError{kErrUnreadablePostScript, "the file has no pages"};
  }
  std::vector<std::string> texts;
  // An empty page file still adds an empty text, so positions in the result keep matching the
  // sorted pages.
  for (const std::string& page : pages) {
    std::ifstream in(page, std::ios::binary);
    texts.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return texts;
}

}  // namespace nb::maker
