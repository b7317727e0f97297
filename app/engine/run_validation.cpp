// Run validation and the Maker link over the platform's profile functions, the file system and
// the main window's ddeStatus text box.
#include "app/engine/run_validation.h"

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "app/config/locations.h"
#include "app/config/profile_helpers.h"
#include "app/config/text_helpers.h"
#include "app/engine/support_library.h"
#include "app/maker/maker_client.h"
#include "platform/base/ansi.h"
#include "platform/base/rt_error.h"
#include "platform/files/files.h"
#include "platform/forms/message_box.h"
#include "platform/profile/profile.h"
#include "platform/profile/profile_file.h"
#include "platform/world/world.h"

namespace nb::engine {
namespace {

using config::kMakerSettingsFile;
using config::kSettingsFile;
using config::kSettingsSection;

constexpr uint32_t kDeviceBufferSize = 128;
constexpr uint32_t kAuthorizationBufferSize = 128;
constexpr uint32_t kDirectoryBufferSize = 150;
constexpr std::string_view kAuthorizationKey = "Authorization";
constexpr std::string_view kNoCredentials = ":";

constexpr std::string_view kNotInstalledText = "The Nimbrel Maker is not installed.";
constexpr std::string_view kDeleteQuestion = "Are you sure you want to delete the original files?";
constexpr std::string_view kApplicationDirText =
    "The application directory cannot be used as the input directory.";
constexpr std::string_view kOutputDirText =
    "The output directory cannot be used as the input directory.";
constexpr std::string_view kWindowsDirText =
    "The Windows directory cannot be used as the input directory.";
constexpr std::string_view kSystemDirText =
    "The Windows System directory cannot be used as the input directory.";
constexpr std::string_view kCreateQuestion = "Required directories do not exist. Create them?";
constexpr std::string_view kNotConnectedText = "Can't connect to the Nimbrel Maker.";
constexpr std::string_view kLineBreakText =
    "The user name and password cannot contain a line break.";

constexpr std::string_view kStatusTopic = "NBMaker|Status";
constexpr std::string_view kJobNotifyItem = "JobNotify";
constexpr int kLinkNone = 0;
constexpr int kLinkAutomatic = 1;

int ShowBox(std::string_view text, uint32_t buttons) {
  return forms::CurrentMessageBoxes().Show(text, buttons | forms::kMbExclamation,
                                           config::kProgramTitle);
}

void ShowError(const RtError& error) {
  config::ShowUnexpectedError(static_cast<int16_t>(error.code), error.description);
}

bool IsHttp(std::string_view location) {
  return config::LocationScheme(location) == "http";
}

bool IsDrivePath(std::string_view location) {
  return config::LocationScheme(location).size() == 1;
}

// A location as compared with another: a drive path with "." and ".." resolved and without a
// trailing "\" (so "c:\in" and "c:\in\" are one), lower case.
std::string Normalised(std::string_view location) {
  if (IsDrivePath(location)) {
    const Result<world::DrivePath> parsed = world::ParseDrivePath(location);
    if (parsed)
      return AsciiLower(world::FormatDrivePath(*parsed));
  }
  std::string text = AsciiLower(location);
  while (text.size() > 1 && text.back() == '\\')
    text.pop_back();
  return text;
}

bool SameLocation(std::string_view a, std::string_view b) {
  return Normalised(a) == Normalised(b);
}

// Whether location is folder itself or lies below it (both drive paths).
bool InsideOrSame(std::string_view location, std::string_view folder) {
  const std::string inner = Normalised(location);
  std::string outer = Normalised(folder);
  if (inner == outer)
    return true;
  if (outer.empty() || outer.back() != '\\')
    outer += '\\';
  return inner.compare(0, outer.size(), outer) == 0;
}

// One of the platform's directory queries into a 150-character buffer; empty when it fails.
std::string QueryDirectory(uint32_t (*query)(char*, uint32_t)) {
  std::array<char, kDirectoryBufferSize> buffer{};
  const uint32_t length = query(buffer.data(), kDirectoryBufferSize);
  if (length == 0 || length >= kDirectoryBufferSize)
    return {};
  return std::string(buffer.data());  // NUL-terminated by the query
}

std::mutex& ProgramPathMutex() {
  static std::mutex mutex;
  return mutex;
}

std::string& ProgramPath() {
  static std::string path;
  return path;
}

// The folder of a host file path ("/" for a file in the root).
std::string HostFolder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return {};
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The started path made absolute, its last component left as it is (not resolved: the program
// may be a link into the world). A bare name was found on PATH.
std::string AbsoluteStartedPath(const std::string& started) {
  if (started.empty())
    return {};
  if (started.front() == '/')
    return started;
  if (started.find('/') == std::string::npos) {
    const char* search = std::getenv("PATH");
    std::string_view rest = search != nullptr ? search : "";
    while (!rest.empty()) {
      const std::size_t colon = rest.find(':');
      const std::string_view folder = rest.substr(0, colon);
      rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
      if (folder.empty() || folder.front() != '/')
        continue;
      const std::string candidate = std::string(folder) + "/" + started;
      if (::access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
    return {};
  }
  std::array<char, 4096> cwd{};
  if (::getcwd(cwd.data(), cwd.size()) == nullptr)
    return {};
  return std::string(cwd.data()) + "/" + started;
}

// The drive path of a host folder, lower-cased; empty when no drive maps it.
std::string DriveFolder(const std::string& host_folder) {
  if (host_folder.empty())
    return {};
  const Result<std::string> drive = world::HostToDrive(host_folder);
  return drive ? AsciiLower(*drive) : std::string();
}

}  // namespace

void SetProgramPath(std::string path) {
  const std::lock_guard lock(ProgramPathMutex());
  ProgramPath() = std::move(path);
}

std::string ProgramDirectory() {
  std::string started;
  {
    const std::lock_guard lock(ProgramPathMutex());
    started = ProgramPath();
  }
  std::string folder = DriveFolder(HostFolder(AbsoluteStartedPath(started)));
  if (!folder.empty())
    return folder;
  std::array<char, 4096> exe{};
  const ssize_t length = ::readlink("/proc/self/exe", exe.data(), exe.size() - 1);
  if (length <= 0)
    return {};
  return DriveFolder(HostFolder(std::string(exe.data(), static_cast<std::size_t>(length))));
}

RunValidation::RunValidation(RunWindow& window, CredentialsPrompt& prompt,
                             const CommandLine& command_line, MakerOptionControl& maker_options)
    : window_(window),
      prompt_(prompt),
      command_line_(command_line),
      maker_options_(maker_options) {}

bool RunValidation::ValidateRun(config::SettingsRecord& settings) {
  if (config::GetProfileTextSized(kWinIni, "devices", kMakerPrinterName, kDeviceBufferSize)
          .empty()) {
    ShowBox(kNotInstalledText, forms::kMbOkOnly);
    return false;
  }
  maker_options_.SetMakerPostScriptMode(
      config::GetProfileNumber(kMakerSettingsFile, kMakerSection, "PostScript", 0) != 0);

  const std::string& output = settings.Locations[config::SLOT_OUTPUT];
  if (!EqualsNoCase(credentials_.URL, output) && IsHttp(output)) {
    const std::string remembered = config::GetProfileTextSized(
        kSettingsFile, kSettingsSection, kAuthorizationKey, kAuthorizationBufferSize);
    std::string credentials(kNoCredentials);
    if (!EqualsNoCase(remembered, output)) {
      std::optional<std::string> typed = prompt_.AskHttpCredentials(output);
      if (!typed)
        return false;
      // A line break would end the request's Authorization line early and let the rest pass
      // for further header lines; such credentials are refused, not sent.
      if (typed->find_first_of("\r\n") != std::string::npos) {
        ShowBox(kLineBreakText, forms::kMbOkOnly);
        return false;
      }
      credentials = std::move(*typed);
    }
    credentials_.credentials = std::move(credentials);
    credentials_.URL = output;
  }

  if (IsHttp(credentials_.URL)) {
    if (credentials_.credentials != kNoCredentials) {
      config::DeleteProfileKey(kSettingsFile, kSettingsSection, kAuthorizationKey);
      // The buffer is sized to the encoding, however long the credentials are: nothing is cut.
      const Result<std::string> encoded = EncodeAsPrintable(credentials_.credentials);
      if (!encoded) {
        ShowError(encoded.error());
        return false;
      }
      settings.Authorization = "Basic " + *encoded;
    } else {
      // WriteJobSecurity deletes it again before every file and refuses the file when it
      // cannot, so a failure here sends no stale credentials.
      (void)DeleteMakerAuthorization();
      // The remembered address may carry a user name and password of its own: the settings
      // file is its user's alone before the value is written (rewrites keep the bits).
      if (const Status made_private = profile::MakeProfileFilePrivate(kSettingsFile);
          !made_private) {
        ShowError(made_private.error());
        return false;
      }
      config::WriteProfileText(kSettingsFile, kSettingsSection, kAuthorizationKey,
                               credentials_.URL);
      settings.Authorization.clear();
    }
  }

  if (settings.OneFileRun != 0)
    return true;

  const bool pass_deleted = settings.LocTypes[config::SLOT_PASS] == config::kLocTypeDelete;
  const bool fail_deleted = settings.LocTypes[config::SLOT_FAIL] == config::kLocTypeDelete;
  if ((pass_deleted || fail_deleted) && !command_line_.NoDeleteQuestion) {
    const int answer = ShowBox(kDeleteQuestion, forms::kMbYesNoCancel);
    if (answer == forms::kIdCancel)
      return false;
    if (answer == forms::kIdNo) {
      for (const int slot : {config::SLOT_PASS, config::SLOT_FAIL}) {
        if (settings.LocTypes[static_cast<std::size_t>(slot)] != config::kLocTypeDelete)
          continue;
        settings.LocTypes[static_cast<std::size_t>(slot)] = config::kLocTypePlain;
        window_.ShowDirName(settings, slot);
      }
    }
  }
  return CheckRequiredDirs(settings);
}

bool RunValidation::CheckRequiredDirs(const config::SettingsRecord& settings) {
  const auto location = [&](int slot) -> const std::string& {
    return settings.Locations[static_cast<std::size_t>(slot)];
  };
  const auto type = [&](int slot) { return settings.LocTypes[static_cast<std::size_t>(slot)]; };
  const std::string& input = location(config::SLOT_INPUT);

  struct Forbidden {
    std::string directory;
    std::string_view text;
    bool queried;  // a query that failed (an empty answer) is skipped
  };
  const std::array<Forbidden, 4> forbidden = {{
      {ProgramDirectory(), kApplicationDirText, true},
      {location(config::SLOT_OUTPUT), kOutputDirText, false},
      {QueryDirectory(&GetWindowsDirectoryA), kWindowsDirText, true},
      {QueryDirectory(&GetSystemDirectoryA), kSystemDirText, true},
  }};
  for (const Forbidden& one : forbidden) {
    if (one.queried && one.directory.empty())
      continue;
    if (SameLocation(input, one.directory)) {
      ShowBox(one.text, forms::kMbOkOnly);
      return false;
    }
  }

  // A walk of the input's subdirectories would take the run's own folders for input.
  if (type(config::SLOT_INPUT) == config::kLocTypeSubdirectories && IsDrivePath(input)) {
    struct Nested {
      int slot;
      std::string_view text;
    };
    static constexpr std::array<Nested, 4> kNested = {{
        {config::SLOT_OUTPUT, "The output directory cannot be inside the input directory."},
        {config::SLOT_WORK, "The work directory cannot be inside the input directory."},
        {config::SLOT_PASS,
         "The converted originals directory cannot be inside the input directory."},
        {config::SLOT_FAIL, "The failed originals directory cannot be inside the input directory."},
    }};
    for (const Nested& nested : kNested) {
      const std::string& inner = location(nested.slot);
      const bool unused = (nested.slot == config::SLOT_PASS || nested.slot == config::SLOT_FAIL) &&
                          type(nested.slot) == config::kLocTypeDelete;
      if (unused || !IsDrivePath(inner) || !InsideOrSame(inner, input))
        continue;
      ShowBox(nested.text, forms::kMbOkOnly);
      return false;
    }
  }

  std::array<bool, 5> missing{};
  missing[config::SLOT_INPUT] = !config::IsDirectory(input);
  missing[config::SLOT_OUTPUT] =
      !IsHttp(location(config::SLOT_OUTPUT)) && !config::IsDirectory(location(config::SLOT_OUTPUT));
  missing[config::SLOT_WORK] =
      !location(config::SLOT_WORK).empty() && !config::IsDirectory(location(config::SLOT_WORK));
  for (const int slot : {config::SLOT_PASS, config::SLOT_FAIL})
    missing[static_cast<std::size_t>(slot)] =
        type(slot) != config::kLocTypeDelete && !config::IsDirectory(location(slot));

  bool any_missing = false;
  for (const bool one : missing)
    any_missing = any_missing || one;
  if (!any_missing)
    return true;
  if (ShowBox(kCreateQuestion, forms::kMbYesNo) != forms::kIdYes)
    return false;
  for (int slot = config::SLOT_INPUT; slot <= config::SLOT_FAIL; ++slot) {
    if (!missing[static_cast<std::size_t>(slot)])
      continue;
    // One level, as asked; a location that cannot be made (its parent is missing, no
    // permission, a file of that name) stops the run before anything is printed or moved.
    const Status made = files::MakeDirectory(location(slot));
    if (!made) {
      ShowBox(config::FillPlaceholder("The directory %1 could not be created.", location(slot)),
              forms::kMbOkOnly);
      return false;
    }
  }
  return true;
}

bool RunValidation::ConnectMaker() {
  CloseMakerLink();
  (void)maker::MakerSettings(0);  // the Maker takes up nbmaker.ini; its answer does not matter
  return OpenMakerLink();
}

bool RunValidation::OpenMakerLink() {
  const std::array<Status (*)(RunWindow&), 4> steps = {
      [](RunWindow& w) { return w.SetDdeStatusLinkMode(kLinkNone); },
      [](RunWindow& w) { return w.SetDdeStatusLinkTopic(kStatusTopic); },
      [](RunWindow& w) { return w.SetDdeStatusLinkItem(kJobNotifyItem); },
      [](RunWindow& w) { return w.SetDdeStatusLinkMode(kLinkAutomatic); },
  };
  for (const auto step : steps) {
    const Status done = step(window_);
    if (done)
      continue;
    if (done.code() == kErrDdeNoPartner)
      ShowBox(kNotConnectedText, forms::kMbOkOnly);
    else
      ShowError(done.error());
    return false;
  }
  return true;
}

void RunValidation::CloseMakerLink() {
  // Ending a link and emptying a loaded text box do not fail; nothing is left to report.
  (void)window_.SetDdeStatusLinkMode(kLinkNone);
  (void)window_.SetDdeStatusText("");
}

}  // namespace nb::engine
