// Run validation and the Maker link: before every run, that the Maker is installed, the HTTP
// credentials for an http Output location, the question before deleting originals, the input
// location's checks and the creation of missing locations; then the JobNotify link on
// ddeStatus ("NBMaker|Status", item "JobNotify"), opened after MakerSettings(0).
//
// Keys: win.ini [devices] "Nimbrel Maker"; nbmaker.ini [Nimbrel Maker,DISK] PostScript,
// Authorization; nbostrel.ini [Settings] Authorization (the URL of a destination that needs no
// credentials).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/config/settings.h"
#include "app/engine/command_line.h"
#include "app/engine/maker_options.h"
#include "app/engine/run_window.h"

namespace nb::engine {

// Asks for an HTTP destination's user name and password (the HTTP Password dialog).
class CredentialsPrompt {
 public:
  virtual ~CredentialsPrompt() = default;
  // "user:password" as typed (either may be empty); nothing when the user cancelled.
  virtual std::optional<std::string> AskHttpCredentials(std::string_view address) = 0;
};

// The credentials last settled, for the program's life.
struct HttpCredentials {
  std::string URL;
  std::string credentials;  // "user:password", or ":" for a destination that needs none
};

// What the state machine needs of validation and the Maker link.
class RunChecks {
 public:
  virtual ~RunChecks() = default;
  virtual bool ValidateRun(config::SettingsRecord& settings) = 0;
  virtual bool ConnectMaker() = 0;
  virtual void CloseMakerLink() = 0;
};

class RunValidation : public RunChecks {
 public:
  RunValidation(RunWindow& window, CredentialsPrompt& prompt, const CommandLine& command_line,
                MakerOptionControl& maker_options);

  // May change the LocTypes of the originals' slots and Authorization.
  bool ValidateRun(config::SettingsRecord& settings) override;
  bool CheckRequiredDirs(const config::SettingsRecord& settings);
  bool ConnectMaker() override;
  bool OpenMakerLink();
  void CloseMakerLink() override;

  const HttpCredentials& credentials() const { return credentials_; }

 private:
  RunWindow& window_;
  CredentialsPrompt& prompt_;
  const CommandLine& command_line_;
  MakerOptionControl& maker_options_;
  HttpCredentials credentials_;
};

// The drive path of the folder that holds the program, lower-cased (the input location must
// not be it): the folder of the path the program was started by (SetProgramPath), which may be
// a link into the world; else the folder of the running program's file; empty when neither
// lies on a mapped drive.
std::string ProgramDirectory();
// main() passes argv[0] as given, before anything asks for ProgramDirectory.
void SetProgramPath(std::string path);

}  // namespace nb::engine
