// The run settings: the settings record, its [Settings] section in nbostrel.ini, the Maker's
// capabilities read from its driver's file version, and the copy of the main window's run
// values into the record.
//
// [Settings] of nbostrel.ini (numbers are decimal text; "numeric value" below is the runtime's
// Val() of the text rounded halves-to-even; a text with no leading number, or one outside the
// field's range, reads as the default):
//   InputDir, OutputDir  location, lower-cased, kept even when its directory is not there yet;
//                        default: the current directory (lower-cased), else empty
//   WorkDir              location or nothing; deleted on save when empty
//   PassDir, FailDir     location; default: OutputDir + "\pass" / "\fail" (no doubled "\" when
//                        OutputDir ends in one); deleted on save when the slot's type is Default
//   DefaultDirs          types of slots 0..4 packed in base 8 (default 4608 = octal 11000; 1 and
//                        negative values read as 4608; a digit 6 or 7 reads as the slot's
//                        default type)
//   Original             1: Converted Originals get the type Delete; the key is then deleted
//   BatchFiles           non-zero = true (default 1); never written
//   PostScript           non-zero = true (default 0); written "1"/"0"
//   Mode                 0 = automatic, anything else manual; written "0"/"1"
//   ExtractText          non-zero = true (default 0); never written
//   Period               seconds (default 15); negative reads as 15, above 2147483 as 2147483
// Optional features, all off when their key is missing; read, never written:
//   StatusFile           drive path of a status file rewritten after every job; empty: none
//   JobHistory           non-zero: one JSON line per job in nbjobs.jsonl in the Maker directory
//   UploadConfirm        non-zero: an upload counts only once a HEAD request finds the whole
//                        document on the server
//   UploadRetries        further attempts of a failed or unconfirmed upload (0..10, default 0)
//   UploadRetryWait      milliseconds before the first retry, doubled for each next one and
//                        held to 2000 each (default 500; negative reads as 500)
//   DocumentTimeout      seconds a document may take to print before its application is ended
//                        and the document fails (default 0: no limit)
//   SettleSeconds        seconds a file of Input must stay unchanged, and unwritten, before a
//                        pass takes it (default 0: every file is taken)
// [Settings] ViewerDir of nbmaker.ini: the Maker's directory (default OutputDir); never written.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/config/locations.h"

namespace nb::config {

// 16-bit truth values of the shared records.
inline constexpr int16_t kTrue = -1;
inline constexpr int16_t kFalse = 0;

inline constexpr std::string_view kSettingsFile = "nbostrel.ini";
inline constexpr std::string_view kSettingsSection = "Settings";
inline constexpr std::string_view kMakerSettingsFile = "nbmaker.ini";

inline constexpr int16_t kDefaultPackedTypes = 4608;  // octal 11000
inline constexpr int32_t kDefaultPeriod = 15;
// The largest period whose milliseconds still fit a 32-bit signed value.
inline constexpr int32_t kMaxPeriod = 2147483;
inline constexpr int16_t kMaxUploadRetries = 10;
inline constexpr int32_t kDefaultUploadRetryWait = 500;
// No single wait between uploads holds the program's one thread longer than this.
inline constexpr int32_t kMaxUploadRetryWait = 2000;

// The run settings. Flags hold -1 (true) or 0 (false).
struct SettingsRecord {
  std::array<std::string, kSlotCount> Locations;  // by slot, SLOT_INPUT .. SLOT_MAKER
  std::array<int16_t, kSlotCount> LocTypes{};     // location type of each slot; slot 5 always 0
  int16_t BatchFiles = 0;          // a pass processes every file found (else only the first)
  int16_t OneFileRun = 0;          // the current run is a Convert File run
  int16_t PostScript = 0;          // every document prints through the Maker's PostScript mode
  int16_t AutoMode = 0;            // automatic mode (else manual)
  int16_t ExtractText = 0;         // the text of each produced document goes to a .txt beside it
  int32_t Period = 0;              // seconds between passes in automatic mode
  std::string Authorization;       // "Basic " and the encoded HTTP credentials, or empty
  std::string DocumentPassword;    // encoded settings password of produced documents, or empty
  int16_t PSConverterPresent = 0;  // the Maker's PostScript converter file exists
  int16_t HttpSupported = 0;       // the installed Maker accepts HTTP destinations
  int16_t PSFilesSupported = 0;    // the installed Maker prints PostScript files
  // 32-bit: an automatic run counts over every sweep, for months.
  int32_t PassedCount = 0;      // files of the current run that passed
  int32_t FailedCount = 0;      // files of the current run that did not
  std::string StatusFile;       // the status file's drive path; empty: none is written
  int16_t JobHistory = 0;       // one line per job in nbjobs.jsonl
  int16_t UploadConfirm = 0;    // an upload is confirmed by the length the server holds
  int16_t UploadRetries = 0;    // further attempts of a failed upload
  int32_t UploadRetryWait = 0;  // milliseconds before the first retry
  // Safeguards of unattended runs, off at 0.
  int32_t DocumentTimeout = 0;  // seconds per document; 0: no limit
  int32_t SettleSeconds = 0;    // seconds a file must rest before it is taken; 0: no wait
};

// The program's one settings record, for its whole life.
SettingsRecord& ProgramSettings();

enum class LoadMode {
  kProgram,   // as the program loads: a read Original=1 is deleted from the settings file
  kReadOnly,  // the same values, but nothing is written (inspection tools)
};

// Fills every field but OneFileRun, Authorization, DocumentPassword, PassedCount and
// FailedCount, which keep their values. Never fails: missing values give the defaults; a
// stored location whose directory is missing is kept (run validation deals with it). Only
// unexpected file-system errors of the existence checks are shown (the unexpected-error box).
void LoadSettings(SettingsRecord& settings, LoadMode mode = LoadMode::kProgram);

// Writes the persistent fields to [Settings] of nbostrel.ini; writes are not checked.
void SaveSettings(const SettingsRecord& settings);

// The main window's three run values (the window implements this).
class RunSettingsSource {
 public:
  virtual ~RunSettingsSource() = default;
  // The tag of the Start button: "0" for a Start, "-1" for Convert File.
  virtual std::string StartButtonTag() const = 0;
  // Whether the automatic mode option is selected.
  virtual bool AutomaticModeSelected() const = 0;
  // The tag of the frequency label: the period in seconds.
  virtual std::string FrequencyTag() const = 0;
};

// OneFileRun = the numeric value of the Start tag (0 when empty, not a number or outside 16
// bits); AutoMode from the option; Period = the numeric value of the frequency tag with the
// Period rule of the settings file; PassedCount = FailedCount = 0.
void CollectRunSettings(SettingsRecord& settings, const RunSettingsSource& window);

// The FileVersion string of a file's version resource: from block 040904E4 when that block
// has a CompanyName, else from the block of the first translation entry. Empty when there is
// no resource or any step fails; nothing is reported.
std::string GetFileVersionText(std::string_view path);

// Whether nbmaker.ini [Settings] ViewerDir is set and holds the file nbpscvrt.exe (FileExists:
// a ViewerDir whose folder is missing shows the unexpected-error box).
bool HasPostScriptConverter();

// The Period rule: negative gives 15, above 2147483 gives 2147483.
int32_t NormalizePeriod(int32_t seconds);
// DocumentTimeout and SettleSeconds: negative gives 0 (off), above 2147483 gives 2147483.
int32_t NormalizeSeconds(int32_t seconds);

}  // namespace nb::config
