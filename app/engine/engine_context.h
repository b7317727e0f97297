// The conversion engine's shared records: its inputs and states (16-bit codes), one document of a
// pass (JobRecord) with its status, a parsed job notice of the Maker (JobNotice) and the engine's
// one context (EngineContext), which the state machine owns and the document steps work on.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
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
  // Indexes in Jobs are 32-bit: a pass of an input that gathered more than 32,767 files must
  // neither wrap round nor stall.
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
  // Files of Input that could not be moved to the Work location, by lower-case path: how many
  // sweeps in a row the move failed, and whether it was tried in the current sweep. Kept from
  // run to run. A move fails now and then while a file is still being copied in; only one that
  // keeps failing is logged.
  struct MoveFailure {
    int32_t Sweeps = 0;
    bool TriedThisSweep = false;
  };
  std::map<std::string, MoveFailure> MoveFailures;
  // The per-document deadline (DocumentTimeout): when the current job was handed over; once it
  // has passed, the job is timing out: its application was asked to close at CloseAskedAt and
  // what is left of TimedOutApp (a handle of an application this program started; 0: none) is
  // ended after a short grace.
  std::chrono::steady_clock::time_point HandedOverAt;
  bool TimingOut = false;
  std::chrono::steady_clock::time_point CloseAskedAt;
  int32_t TimedOutApp = 0;
};

}  // namespace nb::engine
