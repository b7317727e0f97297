// Maker option control: for a run the Maker becomes the default printer, makes documents
// without asking and writes where the run says; the old values are copied to nbostrel.ini
// [Maker] first, with the marker Saved=1, so that they can be put back after the run or, after
// a crash, at the next start. Also the per-file security values, the Maker's PostScript mode
// per application group and the Maker's own option dialog.
//
// Keys: win.ini [windows] device, [devices] "Nimbrel Maker"; nbmaker.ini [Settings] AutoMake,
// OutputDir, OutputFile; nbmaker.ini [Nimbrel Maker,DISK] PostScript, Security, Authorization,
// DocumentPassword; nbostrel.ini [Maker] device, AutoMake, OutputDir, OutputFile, PostScript,
// Security, Saved.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/config/doc_types.h"
#include "app/config/settings.h"

namespace nb::engine {

inline constexpr std::string_view kMakerPrinterName = "Nimbrel Maker";
// The Maker's device section of nbmaker.ini.
inline constexpr std::string_view kMakerSection = "Nimbrel Maker,DISK";
inline constexpr std::string_view kWinIni = "win.ini";
// The section of nbostrel.ini that holds the copies and the crash marker.
inline constexpr std::string_view kSavedMakerSection = "Maker";

// The Maker's values a run changes, as they were before it.
struct SavedMakerOptions {
  // Texts are read into 260-character buffers, so that none is put back cut.
  std::string device;  // win.ini [windows] device
  int32_t AutoMake = 0;
  std::string OutputDir;
  std::string OutputFile;
  // nbmaker.ini [Nimbrel Maker,DISK] PostScript and Security; nothing when the key was missing.
  std::optional<std::string> PostScript;
  std::optional<std::string> Security;
};

// What the PostScript switch needs of the Maker link and the job log.
class MakerRunServices {
 public:
  virtual ~MakerRunServices() = default;
  virtual void CloseMakerLink() = 0;
  // Opens the JobNotify link again (its MakerSettings(0) makes the Maker take the new mode).
  virtual bool ConnectMaker() = 0;
  virtual void WriteLogRecord(std::string_view application, std::string_view job,
                              std::string_view warning, std::string_view status) = 0;
};

enum class [[nodiscard]] SaveOutcome{
    kSaved,
    // The copies or the marker could not be written: the Maker's settings were left alone, so
    // the run must not start (it would print to the old default printer, and a crash would lose
    // the old values).
    kCopyNotWritten,
    // Copies and marker are in place, but some run value did not reach the Maker.
    kRunValuesNotWritten,
};

enum class [[nodiscard]] RestoreOutcome{
    kRestored,
    kNothingToRestore,  // no run changed the Maker's options
    kDeclined,          // the user kept the current values; the marker stays, run security goes
    kNotPutBack,        // a value could not be written back; the marker stays, to try again
};

enum class [[nodiscard]] PostScriptOutcome{
    kUnchanged,     // the Maker is already in the wanted mode
    kSwitched,      // mode written and the link opened again
    kSwitchFailed,  // the mode could not be written; the Maker keeps its old mode
    kGroupSkipped,  // the group cannot be printed: its type's Skip flag is set and it is logged
};

enum class [[nodiscard]] OptionsDialogOutcome{kShown, kUnreachable};

class MakerOptionControl {
 public:
  // Once per run, after validation and the Maker link succeeded. While nbostrel.ini [Maker]
  // Saved is set the copies there are kept (they hold the user's values from before a crash)
  // and become the values this run puts back.
  SaveOutcome SaveMakerOptions(const config::SettingsRecord& settings);
  // At start-up and at the end of every run.
  RestoreOutcome RestoreMakerOptions();
  // Once per application group; first_job names the group's first document for the log.
  PostScriptOutcome SetPostScriptMode(const config::SettingsRecord& settings,
                                      config::DocTypeRecord& doc_type, std::string_view first_job,
                                      MakerRunServices& services);
  // The Maker's option dialog.
  OptionsDialogOutcome ShowMakerOptions();

  bool MakerOptionsSaved() const { return options_saved_; }
  const SavedMakerOptions& Saved() const { return saved_; }
  // The PostScript mode the Maker is set to (read by run validation).
  bool MakerPostScriptMode() const { return postscript_mode_; }
  void SetMakerPostScriptMode(bool mode) { postscript_mode_ = mode; }

 private:
  SavedMakerOptions saved_;
  bool options_saved_ = false;
  bool postscript_mode_ = false;
};

// The program's one option control, for its whole life.
MakerOptionControl& ProgramMakerOptions();

// Before every file: the record's Authorization (only when the Maker writes to an HTTP
// location) and DocumentPassword to the Maker's device section; a value that is empty or not
// wanted deletes its key. nbmaker.ini is made private to its owner while it holds either.
// False when a value could not be written or deleted, or the file not made private: the
// document would then lack its password or credentials, or expose them, so it must not be
// printed.
[[nodiscard]] bool WriteJobSecurity(const config::SettingsRecord& settings);

// Deletes the Maker's device section's Authorization (a destination that needs no
// credentials); false when the key could not be deleted.
[[nodiscard]] bool DeleteMakerAuthorization();

}  // namespace nb::engine
