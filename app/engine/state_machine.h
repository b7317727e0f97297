// The conversion state machine: every run is driven by HandleInput, one short step per input
// (start-up, Start and Convert File, Stop, the engine timer's tick, a change of the Maker's
// JobNotify link), never re-entered; an input that falls due while a step runs (a box is open)
// is dropped, but a job notice that arrives meanwhile is queued and applied in order. The
// timer ticks every 50 ms while a run works and carries the period between sweeps in chunks of
// at most 65,535 ms. Also the status line and the run summary.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/config/settings.h"
#include "app/engine/command_line.h"
#include "app/engine/document_steps.h"
#include "app/engine/engine_context.h"
#include "app/engine/maker_options.h"
#include "app/engine/run_validation.h"
#include "app/engine/run_window.h"

namespace nb::engine {

// The status texts.
inline constexpr std::string_view kStatusIdle = "Veltrex Duvivez idle";
inline constexpr std::string_view kStatusWaiting = "Veltrex Duvivez waiting";
inline constexpr std::string_view kStatusValidating = "Validating parameters";
inline constexpr std::string_view kStatusPreparing = "Preparing file list";
inline constexpr std::string_view kStatusProcessing = "Processing file ";

inline constexpr uint16_t kTickMilliseconds = 50;
inline constexpr int32_t kLongestInterval = 65535;

// "STATE_OFF" ... "STATE_DONE", "*** UNKNOWN STATE ***" for any other code (13 too).
std::string StateName(int code);
// "INPUT_INIT" ... "INPUT_DDE", "*** UNKNOWN INPUT ***" otherwise.
std::string InputName(int code);
// The summary's text for the counts.
std::string RunSummaryText(int passed, int failed);

// What start-up and the window's commands need of the engine.
class RunCommands {
 public:
  virtual ~RunCommands() = default;
  virtual void HandleInput(int16_t input) = 0;
  virtual void StartCommand() = 0;
  virtual void ConvertCommand() = 0;
  virtual void StopRun() = 0;
  // A run is in progress exactly while the timer is enabled.
  virtual bool RunInProgress() const = 0;
};

class Engine : public RunCommands, public MakerRunServices {
 public:
  Engine(config::SettingsRecord& settings, RunWindow& window, DocumentSteps& steps,
         RunChecks& validation, MakerOptionControl& maker_options, const CommandLine& command_line);

  void HandleInput(int16_t input) override;
  // The timer's Timer event: INPUT_TIMER unless the tick only continues a long wait.
  void OnTimerTick();
  // ddeStatus's Change event: the value is queued for the job in flight, then INPUT_DDE.
  void OnDdeStatusChange();

  void StartRun(int kind);  // 0: a Start; -1: Convert File
  void StartCommand() override;
  void ConvertCommand() override;
  void StopRun() override;

  bool ArmTimer(bool enable, int32_t milliseconds);
  bool ContinueLongWait();
  void SetStatusText(std::string_view text);
  std::string ReadDdeStatus() const;
  void ShowRunSummary(int passed, int failed);

  bool RunInProgress() const override;
  const EngineContext& context() const { return context_; }

  // MakerRunServices, for the PostScript switch.
  void CloseMakerLink() override;
  bool ConnectMaker() override;
  void WriteLogRecord(std::string_view application, std::string_view job, std::string_view warning,
                      std::string_view status) override;

 private:
  config::SettingsRecord& settings_;
  RunWindow& window_;
  DocumentSteps& steps_;
  RunChecks& validation_;
  MakerOptionControl& maker_options_;
  const CommandLine& command_line_;
  EngineContext context_;
  bool handling_ = false;
};

}  // namespace nb::engine
