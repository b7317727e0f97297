// The HTTP server over libmicrohttpd (http_server.h).
#include "tools/deskview/http_server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>

#include <cstring>

namespace deskview {
namespace {

// Answers HTTP requests on libmicrohttpd's threads and leaves all desktop work to the Hub.
// Dispatch passes a request to Impl::Handle, which makes the access check on the first call and
// routes to Get or Post on a later one. Get returns the fixed page files or opens a live channel,
// whose Stream is then drained by ReadStream; Post builds an Input from the query and blocks in
// Hub::Do. The hub is borrowed and shared by these threads, so it must outlive the server and
// should have stopped before the server is destroyed, since open channels wait inside it.
constexpr std::chrono::milliseconds kKeepAlive{15000};
constexpr std::chrono::milliseconds kInputLimit{5000};
constexpr std::size_t kMaxBody = 0;  // input comes in the query; a body is refused

// With default-src 'none', whatever is not listed here is blocked by the browser. Inline script
// and style are not listed, so the page has to load both from their own paths.
const char* const kSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
    "img-src 'self' data:; frame-ancestors 'none'; base-uri 'none'; form-action 'none'";

// Returns a copy, so the text does not depend on the connection's memory. A missing name gives
// nullopt, which callers tell apart from a value that is present but empty.
std::optional<std::string> Value(MHD_Connection* connection, MHD_ValueKind kind, const char* name) {
  const char* value = MHD_lookup_connection_value(connection, kind, name);
  if (value == nullptr)
    return std::nullopt;
  return std::string(value);
}

void AddCommonHeaders(MHD_Response* response) {
  MHD_add_response_header(response, "Cache-Control", "no-store");
  MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
  MHD_add_response_header(response, "Referrer-Policy", "no-referrer");
  MHD_add_response_header(response, "Content-Security-Policy", kSecurityPolicy);
}

// Queues one complete response. The body is often a temporary of the caller, so libmicrohttpd must
// copy it before this returns.
MHD_Result Answer(MHD_Connection* connection, unsigned int status, const std::string& type,
                  const std::string& body) {
  MHD_Response* response = MHD_create_response_from_buffer(
      body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
  if (response == nullptr)
    return MHD_NO;
  AddCommonHeaders(response);
  MHD_add_response_header(response, "Content-Type", type.c_str());
  const MHD_Result queued = MHD_queue_response(connection, status, response);
  // Gives up only this function's reference; a queued response keeps its own until it has been
  // sent.
  MHD_destroy_response(response);
  return queued;
}

MHD_Result Text(MHD_Connection* connection, unsigned int status, const std::string& text) {
  return Answer(connection, status, "text/plain; charset=utf-8", text + "\n");
}

// One live channel's place in the hub's messages and the text not yet sent.
struct Stream {
  Hub* hub = nullptr;
  uint64_t next = 0;
  // The bytes from sent up to pending.size() are still owed to the browser; pending is refilled
  // only once they are gone.
  std::string pending;
  std::size_t sent = 0;
  bool last = false;
};

// Content callback of the live channel: hands out pending in pieces of at most max bytes and asks
// the hub for more when it is used up. With max 65536, a snapshot of 100000 bytes goes out as
// 65536 and then 34464. Waiting in here holds up only this channel, because each connection has
// its own thread.
ssize_t ReadStream(void* cls, uint64_t, char* buffer, size_t max) {
  auto* stream = static_cast<Stream*>(cls);
  if (stream->sent >= stream->pending.size()) {
    if (stream->last)
      return MHD_CONTENT_READER_END_OF_STREAM;
    stream->pending.clear();
    stream->sent = 0;
    const bool going = stream->hub->Follow(stream->next, stream->pending, kKeepAlive);
    // The hub has ended but may have left a final text in pending; last lets that text go out
    // before the next call closes the stream.
    if (!going)
      stream->last = true;
    if (stream->pending.empty()) {
      if (!going)
        return MHD_CONTENT_READER_END_OF_STREAM;
      // A line starting with a colon is a comment in server-sent events, so the page's script sees
      // no event. It is sent after 15 quiet seconds, well inside the 120 second connection timeout
      // set in Start.
      stream->pending = ": still here\n\n";  // keeps proxies and tunnels from closing it
    }
  }
  const std::size_t count = std::min(max, stream->pending.size() - stream->sent);
  std::memcpy(buffer, stream->pending.data() + stream->sent, count);
  stream->sent += count;
  return static_cast<ssize_t>(count);
}

void FreeStream(void* cls) {
  delete static_cast<Stream*>(cls);
}

// Accepts plain decimal digits only, so "-1", "+5" and "0x10" give nullopt. Ten digits are enough
// for 4294967295 and cannot overflow the 64-bit sum; "4294967296" passes the length test and is
// then refused by most.
std::optional<uint32_t> ParseNumber(const std::optional<std::string>& text, uint64_t most) {
  if (!text || text->empty() || text->size() > 10)
    return std::nullopt;
  uint64_t value = 0;
  for (char c : *text) {
    if (c < '0' || c > '9')
      return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value > most)
    return std::nullopt;
  return static_cast<uint32_t>(value);
}

// Maps the error codes of Act to HTTP statuses; other codes, such as the desktop's own, become
// 503.
unsigned int StatusOf(const nb::RtError& error) {
  switch (error.code) {
    case kErrBadInput:
      return MHD_HTTP_BAD_REQUEST;
    case kErrNoWindow:
      return MHD_HTTP_NOT_FOUND;
    case kErrNotNow:
      return MHD_HTTP_CONFLICT;
    default:
      return MHD_HTTP_SERVICE_UNAVAILABLE;
  }
}

}  // namespace

struct HttpServer::Impl {
  ServerOptions options;
  AccessPolicy policy;
  Hub* hub = nullptr;
  MHD_Daemon* daemon = nullptr;

  // libmicrohttpd calls this more than once per request, with *state null on the first call. That
  // call either queues a refusal or redirect, or returns MHD_YES with nothing queued to be called
  // again; the later call does the work.
  MHD_Result Handle(MHD_Connection* connection, const std::string& url, const std::string& method,
                    size_t* upload_size, void** state) {
    // The first call comes with the headers only: the checks are made there, before any body.
    static int headers_seen;
    // Only the address of headers_seen matters, as a non-null mark; its value is never read, so
    // all requests can share it.
    if (*state == nullptr) {
      *state = &headers_seen;
      RequestFacts facts;
      facts.method = method;
      // True for the exact path "/" alone, so the script, the style, /events and /input are not
      // counted as the page.
      facts.page = url == "/";
      facts.query_token = Value(connection, MHD_GET_ARGUMENT_KIND, "token");
      facts.cookie_token = Value(connection, MHD_COOKIE_KIND, options.cookie_name.c_str());
      facts.host = Value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_HOST);
      facts.origin = Value(connection, MHD_HEADER_KIND, "Origin");
      switch (Check(policy, facts)) {
        case Verdict::kUnauthorized:
          return Text(connection, MHD_HTTP_UNAUTHORIZED,
                      "deskview: open the address deskview printed (with its token)");
        case Verdict::kForbidden:
          return Text(connection, MHD_HTTP_FORBIDDEN, "deskview: not from this page");
        case Verdict::kAllowSetCookie: {
          // The token leaves the address bar: the page is reached again without it.
          MHD_Response* response =
              MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
          if (response == nullptr)
            return MHD_NO;
          AddCommonHeaders(response);
          MHD_add_response_header(response, "Location", "/");
          MHD_add_response_header(response, "Set-Cookie",
                                  CookieHeader(options.cookie_name, policy.token).c_str());
          // 303 makes the browser fetch "/" with GET, this time sending the cookie instead of the
          // token in the query.
          const MHD_Result queued = MHD_queue_response(connection, MHD_HTTP_SEE_OTHER, response);
          MHD_destroy_response(response);
          return queued;
        }
        case Verdict::kAllow:
          break;
      }
      return MHD_YES;
    }
    // A non-zero size means body bytes have arrived; with kMaxBody at 0 the first of them ends the
    // request.
    if (*upload_size > kMaxBody)
      return Text(connection, MHD_HTTP_CONTENT_TOO_LARGE, "deskview: input comes in the query");
    if (method == "GET" || method == "HEAD")
      return Get(connection, url);
    if (method == "POST" && url == "/input")
      return Post(connection);
    return Text(connection, MHD_HTTP_METHOD_NOT_ALLOWED, "deskview: not here");
  }

  MHD_Result Get(MHD_Connection* connection, const std::string& url) {
    if (url == "/")
      return Answer(connection, MHD_HTTP_OK, "text/html; charset=utf-8", kPageHtml);
    if (url == "/deskview.js")
      return Answer(connection, MHD_HTTP_OK, "text/javascript; charset=utf-8", kPageScript);
    if (url == "/deskview.css")
      return Answer(connection, MHD_HTTP_OK, "text/css; charset=utf-8", kPageStyle);
    if (url != "/events")
      return Text(connection, MHD_HTTP_NOT_FOUND, "deskview: no such page");
    // next starts at 0, so a channel begins with a whole snapshot, also when the browser
    // reconnects after a break.
    auto* stream = new Stream;
    stream->hub = hub;
    MHD_Response* response = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 64 * 1024,
                                                               ReadStream, stream, FreeStream);
    if (response == nullptr) {
      // Without a response nobody would call FreeStream, so the stream is deleted by hand. Once
      // the response exists it owns the stream, and a failed queueing frees it through
      // MHD_destroy_response.
      delete stream;
      return MHD_NO;
    }
    AddCommonHeaders(response);
    MHD_add_response_header(response, "Content-Type", "text/event-stream");
    const MHD_Result queued = MHD_queue_response(connection, MHD_HTTP_OK, response);
    MHD_destroy_response(response);
    return queued;
  }

  // Builds the input from the query alone. A missing hwnd stays 0 and a missing index stays -1,
  // while one that is present but malformed is answered with 400 before the hub is asked.
  MHD_Result Post(MHD_Connection* connection) {
    Input input;
    input.action = Value(connection, MHD_GET_ARGUMENT_KIND, "action").value_or("");
    if (const std::optional<std::string> hwnd = Value(connection, MHD_GET_ARGUMENT_KIND, "hwnd")) {
      const std::optional<uint32_t> parsed = ParseNumber(hwnd, 0xFFFFFFFFu);
      if (!parsed)
        return Text(connection, MHD_HTTP_BAD_REQUEST, "deskview: not a window handle");
      input.hwnd = *parsed;
    }
    if (const std::optional<std::string> index =
            Value(connection, MHD_GET_ARGUMENT_KIND, "index")) {
      // The limit is the largest int32_t, so the cast below cannot turn negative.
      const std::optional<uint32_t> parsed = ParseNumber(index, 0x7FFFFFFF);
      if (!parsed)
        return Text(connection, MHD_HTTP_BAD_REQUEST, "deskview: not an item number");
      input.index = static_cast<int32_t>(*parsed);
    }
    input.keys = FromUtf8(Value(connection, MHD_GET_ARGUMENT_KIND, "keys").value_or(""));
    // Blocks this connection's thread until the desktop thread has carried out the input or
    // kInputLimit has passed.
    nb::Status done = hub->Do(input, kInputLimit);
    if (!done.ok())
      return Text(connection, StatusOf(done.error()), "deskview: " + done.error().description);
    return Answer(connection, MHD_HTTP_NO_CONTENT, "text/plain", "");
  }
};

namespace {

// Plain function for the C interface; cls is the Impl given to MHD_start_daemon. The HTTP version
// and the body bytes are ignored.
MHD_Result Dispatch(void* cls, MHD_Connection* connection, const char* url, const char* method,
                    const char*, const char*, size_t* upload_size, void** state) {
  return static_cast<HttpServer::Impl*>(cls)->Handle(connection, url, method, upload_size, state);
}

}  // namespace

nb::Result<std::unique_ptr<HttpServer>> HttpServer::Start(const ServerOptions& options, Hub& hub) {
  std::unique_ptr<HttpServer> server(new HttpServer);
  server->impl_ = std::make_unique<Impl>();
  // The Impl lives on the heap, so the address given to the daemon stays good when the server
  // pointer is moved to the caller. Its fields are filled before the daemon starts, because
  // requests may arrive at once.
  Impl& impl = *server->impl_;
  impl.options = options;
  impl.policy.token = options.token;
  impl.policy.any_host = options.any_interface;
  impl.hub = &hub;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(options.port);
  address.sin_addr.s_addr = htonl(options.any_interface ? INADDR_ANY : INADDR_LOOPBACK);
  // The socket address option decides where to listen. A live channel holds one of the 64
  // connections for as long as it is open.
  impl.daemon = MHD_start_daemon(
      MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_THREAD_PER_CONNECTION | MHD_USE_ERROR_LOG,
      options.port, nullptr, nullptr, &Dispatch, &impl, MHD_OPTION_SOCK_ADDR, &address,
      MHD_OPTION_CONNECTION_LIMIT, 64u, MHD_OPTION_CONNECTION_TIMEOUT, 120u,
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<size_t>(64 * 1024), MHD_OPTION_END);
  if (impl.daemon == nullptr)
    return nb::RtError{10048, "cannot listen on port " + std::to_string(options.port)};
  // With port 0 the system picks the port, so the real number is read back for the caller to
  // print.
  const MHD_DaemonInfo* info = MHD_get_daemon_info(impl.daemon, MHD_DAEMON_INFO_BIND_PORT);
  server->port_ = info != nullptr ? info->port : options.port;
  return server;
}

// Stops the daemon while impl_ still exists, since its threads use the Impl until they finish.
// After a failed start there is no daemon to stop.
HttpServer::~HttpServer() {
  if (impl_ && impl_->daemon != nullptr)
    MHD_stop_daemon(impl_->daemon);
}

}  // namespace deskview
