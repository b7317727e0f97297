// Handing print jobs to the print processor of their driver.
//
// A driver's processor is whoever holds the driver's claim: an exclusive open-file-description
// lock on <world>/spool/<driver key>.processor (mode 0600 in the 0700 spool, so only the user's
// own processes can take it; the key is the driver name with A-Z folded, see DriverKey). Two
// kinds of processor exist:
// - A registered processor (the Maker's server): a long-running process that claims the driver
//   (ProcessorClaim::Claim), takes every waiting job of it, then waits for more. Waiting watches
//   the spool with inotify, so a job renamed into place wakes it; the watch is set before the
//   first look at the spool, so no job slips between the two.
// - A processor program, named by the driver's Processor key in the spooler's configuration (a
//   drive path). After a job is written the print call itself claims the driver when nobody
//   holds it, and starts the program once per waiting job, in job-number order, directly (no
//   shell) as "<program> <job file host path>", stdin on /dev/null, the environment inherited.
//   Exit status 0: the job is done and its file removed. Another status: the job goes to
//   spool/failed/ with the reason. A program that cannot be started, or that runs longer than
//   kProcessorProgramTimeout (it is then killed), leaves its job, and those after it, waiting.
// A driver with neither, or whose processor is busy or gone, keeps its jobs waiting in the
// spool; the next processor to claim the driver (or the next print call, for a program) takes
// them all in order. After giving up a claim the print call looks at the spool once more and
// claims again if jobs of its driver are still there, so a job written while the claim was held
// by a departing print call is not stranded.
// A damaged job file met on the way is moved to spool/damaged/ with its reason and skipped.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/base/result.h"
#include "platform/print/job.h"

namespace nb::print {

inline constexpr auto kProcessorProgramTimeout = std::chrono::seconds(30);

// What a processor did with one job.
struct JobOutcome {
  enum Kind {
    kDone,         // finished: the job file is removed
    kFailed,       // refused or failed: the job goes to spool/failed/ with the reason
    kKeepWaiting,  // not taken now: it and the later jobs stay waiting
  };
  Kind kind = kDone;
  std::string reason;
};

// The file name part that stands for a driver: its name with A-Z folded to a-z and every byte
// outside a-z 0-9 "-" "_" written "%HH"; a long name is cut and given a hash of the whole.
std::string DriverKey(std::string_view driver);

class ProcessorClaim {
 public:
  using Handler = std::function<JobOutcome(const PrintJob& job, const std::string& job_path)>;
  // Told of each waiting job file found damaged (and moved aside) on the way: its number and
  // the reason. Its driver cannot be known.
  using DamagedHandler = std::function<void(uint32_t number, const std::string& reason)>;

  // Claims driver for this process. Error 70 when another process holds the claim.
  static Result<ProcessorClaim> Claim(std::string_view driver);

  ProcessorClaim(ProcessorClaim&& other) noexcept;
  ProcessorClaim& operator=(ProcessorClaim&&) = delete;
  ~ProcessorClaim();  // gives the claim up

  // Gives every waiting job of the driver (name compared without regard to case) to handler, in
  // job-number order, until none is left or handler answers kKeepWaiting. Returns how many
  // jobs were done or failed. Damaged job files met on the way go to on_damaged.
  std::size_t TakeWaitingJobs(const Handler& handler, const DamagedHandler& on_damaged = {});

  // Waits until a job file may have arrived, at most timeout; cancel_fd (or -1) readable ends
  // the wait too. True when the spool changed.
  bool WaitForJobs(std::chrono::milliseconds timeout, int cancel_fd = -1);

  const std::string& spool() const { return spool_; }

 private:
  ProcessorClaim(std::string driver, std::string spool, int lock_fd, int watch_fd);
  std::string driver_;
  std::string spool_;
  int lock_fd_;
  int watch_fd_;
};

// How the jobs of a driver were handed over after a print call.
enum class HandOver {
  kToProcessor,  // a registered processor holds the claim and will take them
  kDelivered,    // the driver's program took every waiting job
  kWaiting,      // no processor is there (or it stopped): jobs wait in the spool
};

// Hands the waiting jobs of driver to its processor (see above); errors only for a spool that
// cannot be used.
Result<HandOver> HandOverWaitingJobs(std::string_view driver);

}  // namespace nb::print
