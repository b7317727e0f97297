// A private desktopd in a scratch world for the desktop benchmarks, with one peer process
// forked onto it. NB_WORLD is set for this process; Stop (or the destructor) takes everything
// down and removes the world.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nb::bench {

class PrivateDesktop {
 public:
  PrivateDesktop() = default;
  ~PrivateDesktop() { Stop(); }
  PrivateDesktop(const PrivateDesktop&) = delete;
  PrivateDesktop& operator=(const PrivateDesktop&) = delete;

  // Makes the world (/tmp/nb-bench-<name>-XXXXXX) and starts desktopd there; false on failure.
  bool Start(const char* desktopd_path, std::string_view name);

  // Forks a peer that runs run(report_fd) and must end the process itself; the peer reports
  // readiness with ReportReady. Returns the value it reported, or nothing.
  std::optional<uint32_t> StartPeer(void (*run)(int report_fd));

  void Stop();

 private:
  std::string world_;
  pid_t desktopd_ = -1;
  pid_t peer_ = -1;
};

// Peer side: writes value to report_fd and closes it; ends the process when that fails.
void ReportReady(int report_fd, uint32_t value);

}  // namespace nb::bench
