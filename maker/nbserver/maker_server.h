// The Maker's server: the DDE service "NBMaker" (topic "Status", item "JobNotify", the execute
// commands of maker_commands.h) and the print processor of the driver "nbmaker", in one hidden
// process with one message loop.
//
// For each job, in job-number order: read nbmaker.ini; take a job number (job_counter.h); name
// the output (job_document.h; with AutoMake 0 the Save As dialog asks, Cancel aborts the job);
// post [JobStart]; write the .vx (a drive path directly; for an http(s) output into the local
// folder c:\windows\temp\nbmaker first, then upload it: on success the local copy goes, on
// failure it stays); append the job's record to nbmaker.log beside the written file; post
// [JobPass], [JobFail] or [JobAbort]. A job is aborted when the Save As dialog is cancelled or
// when its job file was taken out of the spool before its document was written (nothing is
// written then). A job file the spool refuses as damaged gets [JobStart] and [JobFail] with the
// output the settings name (so a client waiting for that output learns of the failure) and a
// failed record; the server goes on with the next job. Failed jobs go to spool/failed.
//
// The loop waits on the desktop and an inotify watch of the spool together, so a job renamed
// into place wakes it at once; it also looks every kSpoolRecheck in case a change was missed.
// It ends on WM_QUIT or SIGTERM.
#pragma once

#include <chrono>
#include <memory>

#include "platform/base/result.h"

namespace nb::maker {

inline constexpr auto kSpoolRecheck = std::chrono::seconds(2);

// Exit statuses of nbserver.
inline constexpr int kServerExitOk = 0;
inline constexpr int kServerExitFailed = 1;

// Runs the server until it is ended. An error when it could not start; kErrPermissionDenied
// (70) when another server holds the driver or the service name.
Status RunMakerServer();

}  // namespace nb::maker
