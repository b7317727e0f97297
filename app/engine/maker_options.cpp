// Maker option control over the platform's profile functions. Every write that matters for
// getting the old values back is checked: the marker is set only once all copies are written,
// and cleared only once all values are back.
#include "app/engine/maker_options.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "app/config/locations.h"
#include "app/config/profile_helpers.h"
#include "app/config/text_helpers.h"
#include "app/maker/maker_client.h"
#include "platform/forms/message_box.h"
#include "platform/profile/profile.h"
#include "platform/profile/profile_file.h"

namespace nb::engine {
namespace {

using config::kMakerSettingsFile;
using config::kSettingsFile;
constexpr std::string_view kMakerSettingsSection = "Settings";
// Values that are written back later (the default printer and the Maker's values a run
// changes, and the Maker's driver and port that make up the run's default printer) are read
// whole, up to the longest path: a cut value would be written back cut.
constexpr uint32_t kPathBufferSize = 260;
// nbostrel.ini [Settings] Security, a short number copied to the Maker for each group.
constexpr uint32_t kSecurityBufferSize = 128;

constexpr std::string_view kRestoreQuestion =
    "Veltrex Duvivez was unable to restore certain Maker options after its last run. Restore "
    "them now?";
constexpr std::string_view kCopyNotWrittenText =
    "Veltrex Duvivez could not keep a copy of the Maker's options, so it has not changed them "
    "and cannot start the run.";
constexpr std::string_view kNotPutBackText =
    "Veltrex Duvivez could not restore certain Maker options.";
constexpr std::string_view kUnreachableText = "Can't connect to the Nimbrel Maker.";
constexpr std::string_view kNoPostScriptWarning = "System not configured for PostScript printing";
constexpr std::string_view kNoSecurityWarning =
    "Document security could not be passed to the Maker";

// Writes a value (nullptr deletes the key); false when the file was not changed as asked.
[[nodiscard]] bool WriteValue(std::string_view file, std::string_view section, std::string_view key,
                              const char* value) {
  const std::string file_text(file);
  const std::string section_text(section);
  const std::string key_text(key);
  return WritePrivateProfileStringA(section_text.c_str(), key_text.c_str(), value,
                                    file_text.c_str()) != 0;
}

[[nodiscard]] bool WriteText(std::string_view file, std::string_view section, std::string_view key,
                             std::string_view value) {
  const std::string value_text(value);
  return WriteValue(file, section, key, value_text.c_str());
}

[[nodiscard]] bool WriteNumber(std::string_view file, std::string_view section,
                               std::string_view key, int32_t number) {
  return WriteText(file, section, key, std::to_string(number));
}

[[nodiscard]] bool DeleteKey(std::string_view file, std::string_view section,
                             std::string_view key) {
  return WriteValue(file, section, key, nullptr);
}

// A key's text (read whole, as it is put back later), or nothing when the key is missing.
std::optional<std::string> ReadOptionalText(std::string_view file, std::string_view section,
                                            std::string_view key) {
  std::string value = config::GetProfileTextSized(file, section, key, kPathBufferSize);
  if (!value.empty())
    return value;
  // Empty: a key with an empty value reads as empty whatever the default, a missing key reads
  // as the default.
  char probe[2] = {};
  const std::string file_text(file);
  const std::string section_text(section);
  const std::string key_text(key);
  GetPrivateProfileStringA(section_text.c_str(), key_text.c_str(), "?", probe, sizeof probe,
                           file_text.c_str());
  if (probe[0] == '?')
    return std::nullopt;
  return std::string();
}

// Writes value, or deletes the key when there is none.
[[nodiscard]] bool WriteOptional(std::string_view file, std::string_view section,
                                 std::string_view key, const std::optional<std::string>& value) {
  return value ? WriteText(file, section, key, *value) : DeleteKey(file, section, key);
}

// Writes value, or deletes the key when value is empty.
[[nodiscard]] bool WriteOrDelete(std::string_view file, std::string_view section,
                                 std::string_view key, std::string_view value) {
  return value.empty() ? DeleteKey(file, section, key) : WriteText(file, section, key, value);
}

// Takes nbmaker.ini's permissions from everyone but its owner (whose own bits stay, so a
// read-only file stays read-only), creating it empty and private when missing; false when that
// could not be done.
[[nodiscard]] bool MakeMakerSettingsPrivate() {
  return profile::MakeProfileFilePrivate(kMakerSettingsFile).ok();
}

// win.ini [devices] "Nimbrel Maker": the Maker's driver and port.
std::string MakerDeviceEntry() {
  return config::GetProfileTextSized(kWinIni, "devices", kMakerPrinterName, kPathBufferSize);
}

// Removes the per-run security values from the Maker's device section.
[[nodiscard]] bool DeleteRunSecurity() {
  const bool authorization = DeleteMakerAuthorization();
  const bool password = DeleteKey(kMakerSettingsFile, kMakerSection, "DocumentPassword");
  return authorization && password;
}

// nbostrel.ini [Maker] Saved: the copies hold values a run changed and nobody put back yet.
bool MarkerSet() {
  return config::GetProfileNumber(kSettingsFile, kSavedMakerSection, "Saved", 0) != 0;
}

// The copies in nbostrel.ini [Maker].
SavedMakerOptions ReadCopies() {
  SavedMakerOptions copies;
  copies.device =
      config::GetProfileTextSized(kSettingsFile, kSavedMakerSection, "device", kPathBufferSize);
  copies.AutoMake = config::GetProfileNumber(kSettingsFile, kSavedMakerSection, "AutoMake", 0);
  copies.OutputDir =
      config::GetProfileTextSized(kSettingsFile, kSavedMakerSection, "OutputDir", kPathBufferSize);
  copies.OutputFile =
      config::GetProfileTextSized(kSettingsFile, kSavedMakerSection, "OutputFile", kPathBufferSize);
  copies.PostScript = ReadOptionalText(kSettingsFile, kSavedMakerSection, "PostScript");
  copies.Security = ReadOptionalText(kSettingsFile, kSavedMakerSection, "Security");
  return copies;
}

int ShowBox(std::string_view text, uint32_t style) {
  return forms::CurrentMessageBoxes().Show(text, style, config::kProgramTitle);
}

}  // namespace

bool DeleteMakerAuthorization() {
  return DeleteKey(kMakerSettingsFile, kMakerSection, "Authorization");
}

SaveOutcome MakerOptionControl::SaveMakerOptions(const config::SettingsRecord& settings) {
  // Options already changed and not yet put back: the copies hold the values from before, and
  // copying the run's values over them would lose those for good. The same holds for copies an
  // earlier run left behind (a crash, then No to the restore question): they are kept and put
  // back at the end of this run.
  if (!options_saved_ && MarkerSet()) {
    saved_ = ReadCopies();
    options_saved_ = true;
  }
  if (!options_saved_) {
    SavedMakerOptions current;
    current.device = config::GetProfileTextSized(kWinIni, "windows", "device", kPathBufferSize);
    current.AutoMake =
        config::GetProfileNumber(kMakerSettingsFile, kMakerSettingsSection, "AutoMake", 0);
    current.OutputDir = config::GetProfileTextSized(kMakerSettingsFile, kMakerSettingsSection,
                                                    "OutputDir", kPathBufferSize);
    current.OutputFile = config::GetProfileTextSized(kMakerSettingsFile, kMakerSettingsSection,
                                                     "OutputFile", kPathBufferSize);
    current.PostScript = ReadOptionalText(kMakerSettingsFile, kMakerSection, "PostScript");
    current.Security = ReadOptionalText(kMakerSettingsFile, kMakerSection, "Security");
    const bool copied =
        WriteText(kSettingsFile, kSavedMakerSection, "device", current.device) &&
        WriteNumber(kSettingsFile, kSavedMakerSection, "AutoMake", current.AutoMake) &&
        WriteText(kSettingsFile, kSavedMakerSection, "OutputDir", current.OutputDir) &&
        WriteText(kSettingsFile, kSavedMakerSection, "OutputFile", current.OutputFile) &&
        WriteOptional(kSettingsFile, kSavedMakerSection, "PostScript", current.PostScript) &&
        WriteOptional(kSettingsFile, kSavedMakerSection, "Security", current.Security) &&
        WriteText(kSettingsFile, kSavedMakerSection, "Saved", "1");
    if (!copied) {
      ShowBox(kCopyNotWrittenText, forms::kMbOkOnly | forms::kMbExclamation);
      return SaveOutcome::kCopyNotWritten;
    }
    saved_ = std::move(current);
    options_saved_ = true;
  }

  // Values an earlier run left behind (one that ended without putting them back) would
  // otherwise reach this run's documents, credentials included.
  bool applied = DeleteRunSecurity();
  const std::string new_device = std::string(kMakerPrinterName) + "," + MakerDeviceEntry();
  applied = WriteText(kWinIni, "windows", "device", new_device) && applied;
  applied = WriteText(kMakerSettingsFile, kMakerSettingsSection, "AutoMake", "1") && applied;
  applied = WriteText(kMakerSettingsFile, kMakerSettingsSection, "OutputDir",
                      settings.Locations[static_cast<size_t>(config::MakerOutputSlot(settings))]) &&
            applied;
  applied = WriteText(kMakerSettingsFile, kMakerSettingsSection, "OutputFile", "") && applied;
  return applied ? SaveOutcome::kSaved : SaveOutcome::kRunValuesNotWritten;
}

RestoreOutcome MakerOptionControl::RestoreMakerOptions() {
  if (!options_saved_) {
    if (!MarkerSet())
      return RestoreOutcome::kNothingToRestore;
    if (ShowBox(kRestoreQuestion, forms::kMbYesNo | forms::kMbQuestion) != forms::kIdYes) {
      // The options stay as they are, but the crashed run's credentials and password belong
      // to no run any more.
      (void)DeleteRunSecurity();
      return RestoreOutcome::kDeclined;
    }
    saved_ = ReadCopies();
    options_saved_ = true;  // from here on the values in memory are the ones to put back
  }

  bool restored = WriteText(kWinIni, "windows", "device", saved_.device);
  restored = WriteNumber(kMakerSettingsFile, kMakerSettingsSection, "AutoMake", saved_.AutoMake) &&
             restored;
  restored = WriteText(kMakerSettingsFile, kMakerSettingsSection, "OutputDir", saved_.OutputDir) &&
             restored;
  restored =
      WriteText(kMakerSettingsFile, kMakerSettingsSection, "OutputFile", saved_.OutputFile) &&
      restored;
  restored =
      WriteOptional(kMakerSettingsFile, kMakerSection, "PostScript", saved_.PostScript) && restored;
  restored =
      WriteOptional(kMakerSettingsFile, kMakerSection, "Security", saved_.Security) && restored;
  // The marker goes only when every value is back; otherwise the next start asks again, and
  // the values stay in memory for the next try.
  const bool values_back = restored && WriteText(kSettingsFile, kSavedMakerSection, "Saved", "0");
  const bool security_removed = DeleteRunSecurity();
  if (values_back) {
    options_saved_ = false;
    // The Maker is back in the mode it had before the run.
    postscript_mode_ =
        config::GetProfileNumber(kMakerSettingsFile, kMakerSection, "PostScript", 0) != 0;
  }
  if (values_back && security_removed)
    return RestoreOutcome::kRestored;
  ShowBox(kNotPutBackText, forms::kMbOkOnly | forms::kMbExclamation);
  return RestoreOutcome::kNotPutBack;
}

PostScriptOutcome MakerOptionControl::SetPostScriptMode(const config::SettingsRecord& settings,
                                                        config::DocTypeRecord& doc_type,
                                                        std::string_view first_job,
                                                        MakerRunServices& services) {
  const std::string security = [] {
    std::string value = config::GetProfileTextSized(kSettingsFile, config::kSettingsSection,
                                                    "Security", kSecurityBufferSize);
    return value.empty() ? std::string("0x0000") : value;
  }();
  // Documents must not be made without the restrictions the administrator set.
  if (!WriteText(kMakerSettingsFile, kMakerSection, "Security", security)) {
    services.WriteLogRecord("none", first_job, kNoSecurityWarning, "failed");
    doc_type.Skip = config::kTrue;
    return PostScriptOutcome::kGroupSkipped;
  }

  const bool wanted = doc_type.PostScript != 0 || settings.PostScript != 0;
  if (wanted == postscript_mode_)
    return PostScriptOutcome::kUnchanged;
  if (wanted && settings.PSConverterPresent == 0) {
    services.WriteLogRecord("none", first_job, kNoPostScriptWarning, "failed");
    doc_type.Skip = config::kTrue;
    return PostScriptOutcome::kGroupSkipped;
  }

  services.CloseMakerLink();
  const bool written =
      WriteText(kMakerSettingsFile, kMakerSection, "PostScript", wanted ? "1" : "0");
  // The mode is recorded only when the Maker was told, so that the next group tries again.
  if (written)
    postscript_mode_ = wanted;
  (void)services.ConnectMaker();  // a failure shows its own message; the run goes on
  return written ? PostScriptOutcome::kSwitched : PostScriptOutcome::kSwitchFailed;
}

OptionsDialogOutcome MakerOptionControl::ShowMakerOptions() {
  const std::string device = MakerDeviceEntry();
  const std::string section =
      std::string(kMakerPrinterName) + "," + (device.find(',') != std::string::npos ? "DISK" : "");
  const int32_t remembered = config::GetProfileNumber(kMakerSettingsFile, section, "PostScript", 0);
  (void)WriteText(kMakerSettingsFile, section, "PostScript", "0");

  // A client library that cannot be loaded leaves the Maker as unreachable as no server does.
  const Result<int32_t> shown = maker::MakerSettings(1);
  const bool reached = shown.ok() && *shown != 0;
  if (!reached)
    ShowBox(kUnreachableText, forms::kMbOkOnly | forms::kMbExclamation);

  (void)WriteText(kMakerSettingsFile, section, "PostScript", remembered != 0 ? "1" : "0");
  return reached ? OptionsDialogOutcome::kShown : OptionsDialogOutcome::kUnreachable;
}

MakerOptionControl& ProgramMakerOptions() {
  static MakerOptionControl control;
  return control;
}

bool WriteJobSecurity(const config::SettingsRecord& settings) {
  // The Maker sends credentials only to an HTTP destination; anywhere else they would only lie
  // readable in its settings file.
  const std::string& maker_output =
      settings.Locations[static_cast<size_t>(config::MakerOutputSlot(settings))];
  const bool http_output = config::LocationScheme(maker_output) == "http";
  const std::string_view authorization =
      http_output ? std::string_view(settings.Authorization) : std::string_view();
  const bool secret = !authorization.empty() || !settings.DocumentPassword.empty();
  // Private before the secret is written (a rewrite keeps the file's permission bits) and
  // after it, in case the file was created by the write.
  bool written = !secret || MakeMakerSettingsPrivate();
  // An empty value deletes the key: an old one would reach documents it was not meant for.
  written =
      WriteOrDelete(kMakerSettingsFile, kMakerSection, "Authorization", authorization) && written;
  written = WriteOrDelete(kMakerSettingsFile, kMakerSection, "DocumentPassword",
                          settings.DocumentPassword) &&
            written;
  if (secret)
    written = MakeMakerSettingsPrivate() && written;
  return written;
}

}  // namespace nb::engine
