// A real nginx for the upload tests, on 127.0.0.1 and a free port, from a scratch prefix under
// /tmp that holds its configuration, logs, temporary files and document root:
//   /up/...      accepts PUT (a missing folder answers 409 Conflict, not 500);
//   /secure/...  the same behind Basic authentication (realm "Uploads", one user);
//   /missing/... answers 404.
// The access log records method, path, status and the Authorization value of each request.
// Started with "daemon off" as a child of the test; started as root, its worker runs as nobody
// and owns only the folders it writes. Stopped (bounded wait) and removed at destruction.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace nb::supportlib::testing {

class NginxServer {
 public:
  static constexpr const char* kUser = "uploader";
  static constexpr const char* kPassword = "s3cret:pw";

  NginxServer() = default;
  ~NginxServer();
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  // Writes the prefix and starts nginx; false (with the reason in error()) when it did not come
  // up within its bound.
  bool Start();
  void Stop();

  uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port><path>"
  std::string Url(const std::string& path) const;
  // The host path of a document path ("/up/doc.vx").
  std::string DocumentPath(const std::string& path) const;
  std::string ReadDocument(const std::string& path) const;
  std::string AccessLog() const;
  const std::string& error() const { return error_; }
  // The Authorization value that the secure location accepts.
  static std::string GoodAuthorization();

 private:
  bool WritePrefix();
  bool Launch();

  std::string prefix_;
  uint16_t port_ = 0;
  pid_t pid_ = -1;
  std::string error_;
};

}  // namespace nb::supportlib::testing
