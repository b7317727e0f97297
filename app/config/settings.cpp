// Loading and saving the [Settings] section, and copying the main window's run values.
#include "app/config/settings.h"

#include <algorithm>

#include "app/config/maker_version.h"
#include "app/config/profile_helpers.h"
#include "platform/base/ansi.h"
#include "platform/base/numeric_text.h"
#include "platform/world/world.h"

namespace nb::config {
namespace {

// Moves the run settings between the [Settings] profile section, the main window and one shared
// SettingsRecord. LoadSettings fills the record, repairing out-of-range values as it reads, and
// finishes with what the installed Maker can do. CollectRunSettings later overlays the window's
// values for a run, and SaveSettings writes back only part of the record. Location types travel as
// one base-8 number, so UnpackTypes and PackTypes must keep the same slot order.
constexpr int kPackedSlots = 5;  // slots 0..4; the Maker's slot is not stored

// The process's current directory as a lower-case drive path; empty when it lies outside
// every drive of the world.
std::string CurrentDirectoryLower() {
  const Result<std::string> current = world::CurrentDirectoryDrivePath();
  return current.ok() ? AsciiLower(*current) : std::string();
}

// location + "\" + leaf, without doubling a "\" that location already ends with (a drive root).
std::string JoinDefault(const std::string& location, std::string_view leaf) {
  std::string joined = location;
  // "c:\out" gives "c:\out\pass", while the drive root "c:\" gives "c:\pass".
  if (joined.empty() || joined.back() != '\\')
    joined += '\\';
  joined += leaf;
  return joined;
}

// The default type of a slot, as in the default packing 4608.
int16_t DefaultTypeOfSlot(int slot) {
  return (slot == SLOT_PASS || slot == SLOT_FAIL) ? kLocTypeDefault : kLocTypePlain;
}

// Slot 0 is the lowest base-8 digit. 4608 yields the digits 0, 0, 0, 1, 1, so slots 3 and 4 get
// type 1 and the others 0.
void UnpackTypes(int16_t packed, SettingsRecord& settings) {
  // A negative value must not reach the loop: its remainders would be negative, pass the digit <
  // kLocTypeCount test and be stored as types.
  if (packed == 1 || packed < 0)
    packed = kDefaultPackedTypes;
  int value = packed;
  for (int slot = 0; slot < kPackedSlots; ++slot) {
    const int digit = value % 8;
    value /= 8;
    settings.LocTypes[static_cast<std::size_t>(slot)] =
        digit < kLocTypeCount ? static_cast<int16_t>(digit) : DefaultTypeOfSlot(slot);
  }
  settings.LocTypes[SLOT_MAKER] = kLocTypePlain;
}

// The inverse of UnpackTypes: types 0, 0, 0, 1, 1 give 512 + 4096 = 4608. Each type must lie in
// 0..7, or it would carry into the next slot's digit.
int32_t PackTypes(const SettingsRecord& settings) {
  int32_t packed = 0;
  // 32 bits wide because the last multiplication brings it to 32768, one more than an int16_t
  // holds.
  int32_t weight = 1;
  for (int slot = 0; slot < kPackedSlots; ++slot) {
    packed += settings.LocTypes[static_cast<std::size_t>(slot)] * weight;
    weight *= 8;
  }
  return packed;
}

int16_t Flag(bool value) {
  return value ? kTrue : kFalse;
}

void ReadMakerCapabilities(SettingsRecord& settings) {
  // All three flags are cleared first, so that either early return below leaves them false even
  // when the record held values from an earlier load.
  settings.PSConverterPresent = kFalse;
  settings.HttpSupported = kFalse;
  settings.PSFilesSupported = kFalse;
  const std::string driver = MakerDriverPath();
  if (driver.empty())
    return;
  const MakerCapability capability = CapabilityOfVersion(GetFileVersionText(driver));
  if (capability == MakerCapability::kNone)
    return;
  settings.PSConverterPresent = Flag(HasPostScriptConverter());
  settings.HttpSupported = kTrue;
  settings.PSFilesSupported = Flag(capability == MakerCapability::kHttpAndPSFiles);
}

}  // namespace

// The record is built on the first call, and each call returns a reference to that same object, so
// a change made through one caller is seen by the others.
SettingsRecord& ProgramSettings() {
  static SettingsRecord settings;
  return settings;
}

int32_t NormalizePeriod(int32_t seconds) {
  if (seconds < 0)
    return kDefaultPeriod;
  // 2147483 s is 2147483000 ms, which fits below 2147483647; one second more would overflow.
  if (seconds > kMaxPeriod)
    return kMaxPeriod;
  return seconds;
}

int32_t NormalizeSeconds(int32_t seconds) {
  return std::clamp(seconds, 0, kMaxPeriod);
}

void LoadSettings(SettingsRecord& settings, LoadMode mode) {
  const std::string_view file = kSettingsFile;
  const std::string_view section = kSettingsSection;
  auto& loc = settings.Locations;

  const std::string current = CurrentDirectoryLower();
  // The input and output locations come first because the defaults of the Pass, Fail and Maker
  // slots below are built from the output location just read.
  loc[SLOT_INPUT] = ReadLocation(file, section, "InputDir", current, true);
  loc[SLOT_OUTPUT] = ReadLocation(file, section, "OutputDir", current, true);
  loc[SLOT_WORK] = ReadLocation(file, section, "WorkDir", "", false);
  loc[SLOT_PASS] =
      ReadLocation(file, section, "PassDir", JoinDefault(loc[SLOT_OUTPUT], "pass"), false);
  loc[SLOT_FAIL] =
      ReadLocation(file, section, "FailDir", JoinDefault(loc[SLOT_OUTPUT], "fail"), false);
  loc[SLOT_MAKER] = ReadLocation(kMakerSettingsFile, section, "ViewerDir", loc[SLOT_OUTPUT], false);

  UnpackTypes(GetProfileShort(file, section, "DefaultDirs", kDefaultPackedTypes), settings);
  // Must follow UnpackTypes, which sets every slot's type and would otherwise overwrite the Delete
  // type set here.
  if (GetProfileShort(file, section, "Original", 0) == 1) {
    settings.LocTypes[SLOT_PASS] = kLocTypeDelete;
    // The new type reaches the file through DefaultDirs at the next save.
    if (mode == LoadMode::kProgram)
      DeleteProfileKey(file, section, "Original");
  }

  settings.BatchFiles = Flag(GetProfileShort(file, section, "BatchFiles", 1) != 0);
  settings.PostScript = Flag(GetProfileShort(file, section, "PostScript", 0) != 0);
  // The stored sense is inverted: Mode 0 means automatic, so a missing key also gives automatic
  // mode. SaveSettings inverts it the same way.
  settings.AutoMode = Flag(GetProfileShort(file, section, "Mode", 0) == 0);
  settings.ExtractText = Flag(GetProfileShort(file, section, "ExtractText", 0) != 0);
  settings.Period = NormalizePeriod(GetProfileNumber(file, section, "Period", kDefaultPeriod));
  settings.DocumentTimeout =
      NormalizeSeconds(GetProfileNumber(file, section, "DocumentTimeout", 0));
  settings.SettleSeconds = NormalizeSeconds(GetProfileNumber(file, section, "SettleSeconds", 0));

  settings.StatusFile = GetProfileText(file, section, "StatusFile", "");
  settings.JobHistory = Flag(GetProfileShort(file, section, "JobHistory", 0) != 0);
  settings.UploadConfirm = Flag(GetProfileShort(file, section, "UploadConfirm", 0) != 0);
  const int16_t retries = GetProfileShort(file, section, "UploadRetries", 0);
  settings.UploadRetries = std::clamp<int16_t>(retries, 0, kMaxUploadRetries);
  const int32_t wait = GetProfileNumber(file, section, "UploadRetryWait", kDefaultUploadRetryWait);
  // A negative wait falls back to 500 instead of being clamped to 0, while 5000 is cut to 2000.
  settings.UploadRetryWait =
      wait < 0 ? kDefaultUploadRetryWait : std::min(wait, kMaxUploadRetryWait);

  ReadMakerCapabilities(settings);
}

void SaveSettings(const SettingsRecord& settings) {
  const std::string_view file = kSettingsFile;
  const std::string_view section = kSettingsSection;
  const auto& loc = settings.Locations;

  WriteProfileText(file, section, "InputDir", loc[SLOT_INPUT]);
  WriteProfileText(file, section, "OutputDir", loc[SLOT_OUTPUT]);
  // An empty work location is stored as a missing key, which LoadSettings reads back as empty.
  if (loc[SLOT_WORK].empty()) {
    DeleteProfileKey(file, section, "WorkDir");
  } else {
    WriteProfileText(file, section, "WorkDir", loc[SLOT_WORK]);
  }
  // A Default location is rebuilt from the output location at the next load.
  if (settings.LocTypes[SLOT_PASS] == kLocTypeDefault) {
    DeleteProfileKey(file, section, "PassDir");
  } else {
    WriteProfileText(file, section, "PassDir", loc[SLOT_PASS]);
  }
  if (settings.LocTypes[SLOT_FAIL] == kLocTypeDefault) {
    DeleteProfileKey(file, section, "FailDir");
  } else {
    WriteProfileText(file, section, "FailDir", loc[SLOT_FAIL]);
  }
  WriteProfileNumber(file, section, "DefaultDirs", PackTypes(settings));
  WriteProfileText(file, section, "PostScript", settings.PostScript != 0 ? "1" : "0");
  // Written inverted to match LoadSettings: automatic mode is "0".
  WriteProfileText(file, section, "Mode", settings.AutoMode != 0 ? "0" : "1");
  WriteProfileNumber(file, section, "Period", settings.Period);
}

void CollectRunSettings(SettingsRecord& settings, const RunSettingsSource& window) {
  const ParsedNumber kind = ParseLeadingNumber(window.StartButtonTag());
  // The tag "-1" gives -1, which is kTrue, so the number can serve directly as the flag.
  settings.OneFileRun = kind.has_digits ? RoundToInt16(kind.value).value_or(0) : int16_t{0};
  settings.AutoMode = Flag(window.AutomaticModeSelected());

  const ParsedNumber period = ParseLeadingNumber(window.FrequencyTag());
  // A tag without digits and a number too large for 32 bits both end as no value and give 15
  // below. "-5" does convert, and NormalizePeriod then turns it into 15 as well.
  const std::optional<int32_t> seconds =
      period.has_digits ? RoundToInt32(period.value) : std::nullopt;
  settings.Period = NormalizePeriod(seconds.value_or(kDefaultPeriod));

  // Both counts belong to a single run, so they restart here; LoadSettings leaves them alone.
  settings.PassedCount = 0;
  settings.FailedCount = 0;
}

}  // namespace nb::config
