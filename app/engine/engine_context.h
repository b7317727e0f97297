// The conversion engine's shared records: its inputs and states (16-bit codes), one document of a
// pass (JobRecord) with its status, a parsed job notice of the Maker (JobNotice) and the engine's
// one context (EngineContext), which the state machine owns and the document steps work on.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "app/config/doc_types.h"

namespace nb::engine {

// What drives the machine.
enum EngineInput : int16_t {
  kInputInit = 0,   // start-up, once
  kInputStart = 1,  // Start and Convert File
  kInputStop = 2,   // Stop and the exit requests
  kInputTimer = 3,  // the engine timer's tick
  kInputDde = 4,    // a change of the Maker's JobNotify link
};

enum EngineState : int16_t {
  kStateOff = 0,
  kStateIdle = 1,
  kStateWakeup = 2,
  kStateValidateInput = 3,
  kStateNextPass = 4,
  kStateNextApp = 5,
  kStateNextFile = 6,
  kStateShellDismiss = 7,
  kStateShellMaker = 8,
  kStateShellApp = 9,
  kStateDdeDismiss = 10,
  kStateDdeMaker = 11,
  kStateDdeFile = 12,
  kStateUnused = 13,  // never entered; every input leaves it as it is
  kStateFileDone = 14,
  kStateAppDone = 15,
  kStatePassDone = 16,
  kStateDone = 17,
};

enum JobStatus : int16_t {
  kJobPending = 0,
  kJobPrinting = 1,  // handed to its application, or a matching [JobStart] arrived
  kJobPassed = 2,
  kJobFailed = 3,
  kJobAborted = 4,
};

// One document of a pass.
struct JobRecord {
  std::string Name;      // file name without extension and directory
  std::string Ext;       // extension without its dot; empty when there is none
  std::string AppClass;  // the extension's class, "<<PS>>" for PostScript files, or empty
  int16_t Status = kJobPending;
};

// Kinds of job notices.
enum JobNoticeKind : int16_t {
  kNoticeNone = 0,
  kNoticeStart = 1,
  kNoticePass = 2,
  kNoticeFail = 3,
  kNoticeAbort = 4,
};

// One parsed JobNotify value.
struct JobNotice {
  int16_t Kind = kNoticeNone;
  std::string OutputPath;  // full path or URL of the output
  int16_t JobNumber = 0;
};

// The application class that marks PostScript files.
inline constexpr const char* kPostScriptClass = "<<PS>>";

// The engine's context, one for the program.
struct EngineContext {
  int16_t State = kStateOff;
  std::vector<JobRecord> Jobs;               // job list of the current pass
  config::DocTypeRecord DocType;             // type of the current group
  std::vector<config::DialogEntry> Dialogs;  // dialogs of the current group's type
  JobNotice MakerJob;                        // the start notice that matched the current job
  // Indexes in Jobs are as wide as the list: a pass of more than 32,767 files wraps no index.
  int32_t Current = 0;   // index in Jobs of the current job
  std::string GroupExt;  // extension of the group's first job
  int32_t GroupFirst = 0;
  int32_t GroupLast = 0;
  int32_t AppInstance = 0;  // what PrintByCommand returned for the current job
  std::chrono::system_clock::time_point PassStarted;
  int16_t WatchDialogs = 0;  // the group's type has dialog entries
  int16_t JobEnded = 0;      // the Maker reported the end of the current job
  // Job notices that arrived since the current job was handed over, oldest first: the link
  // keeps only its last value, so every value is queued as it arrives and applied in order at
  // the next step that reads notices (none is lost while a step or a box is busy).
  std::deque<std::string> PendingNotices;
};

}  // namespace nb::engine
