// deskview's HTTP side (libmicrohttpd, a thread per connection): the page and its script and
// style, the live channel (server-sent events, /events) and input (POST /input?action=...), each
// request passing the access checks (access.h) first.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/base/result.h"
#include "tools/deskview/access.h"
#include "tools/deskview/hub.h"

namespace deskview {

struct ServerOptions {
  uint16_t port = 0;  // 0: any free port
  bool any_interface = false;
  std::string token;
  std::string cookie_name;
};

class HttpServer {
 public:
  // Starts listening (127.0.0.1, or every interface); error when the port cannot be had.
  static nb::Result<std::unique_ptr<HttpServer>> Start(const ServerOptions& options, Hub& hub);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  uint16_t port() const { return port_; }

  struct Impl;

 private:
  HttpServer() = default;
  std::unique_ptr<Impl> impl_;
  uint16_t port_ = 0;
};

// The page, its script and its style (page.cpp).
extern const char* const kPageHtml;
extern const char* const kPageScript;
extern const char* const kPageStyle;

}  // namespace deskview
