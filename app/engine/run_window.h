// What the conversion engine needs of the main window: the engine timer and its tag, the status
// line, the Maker's JobNotify text box (ddeStatus) and its link, the run controls' looks, the
// location labels, the tags that hold a run's kind and a one-file run's input location, and
// closing the window. The main window implements it; the engine's tests put a fake in its place.
// Every call is made on the program's one thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/config/settings.h"
#include "platform/base/result.h"

namespace nb::engine {

class RunWindow : public config::RunSettingsSource {
 public:
  // The engine timer (autoTimer): periodic while enabled; interval 1..65535 ms.
  virtual bool TimerEnabled() const = 0;
  virtual void DisableTimer() = 0;
  // Enabling can fail (the platform has no timer left): the error to show.
  virtual Status EnableTimer() = 0;
  virtual void SetTimerInterval(uint16_t milliseconds) = 0;
  // The timer's tag: the part of a long wait beyond one interval, decimal milliseconds.
  virtual std::string TimerTag() const = 0;
  virtual void SetTimerTag(std::string_view tag) = 0;

  // The status panel's caption, written as given.
  virtual void SetStatusCaption(std::string_view caption) = 0;

  // ddeStatus: its text and its DDE link (mode 0 none, 1 automatic). The errors are the
  // runtime's (282 when no application answers the link).
  virtual std::string DdeStatusText() const = 0;
  virtual Status SetDdeStatusText(std::string_view text) = 0;
  virtual Status SetDdeStatusLinkMode(int mode) = 0;
  virtual Status SetDdeStatusLinkTopic(std::string_view topic) = 0;
  virtual Status SetDdeStatusLinkItem(std::string_view item) = 0;

  // The running or the idle look (Start/Stop and the controls a run disables).
  virtual void EnableRunControls(bool running) = 0;
  // Redraws lblDirName(row), rows 0..4, from the record.
  virtual void ShowDirName(const config::SettingsRecord& settings, int row) = 0;

  // The Start button's tag (the kind of run: "0" or "-1") and the Convert File button's tag
  // (a one-file run's input location).
  virtual void SetStartTag(std::string_view tag) = 0;
  virtual std::string ConvertTag() const = 0;
  virtual void SetConvertTag(std::string_view tag) = 0;

  // Whether the main window is enabled (an exit request disables it) and disabling it.
  virtual bool MainWindowEnabled() const = 0;
  virtual void SetMainWindowEnabled(bool enabled) = 0;
  // Unloads the main window, which ends the program.
  virtual void CloseMainWindow() = 0;
};

}  // namespace nb::engine
