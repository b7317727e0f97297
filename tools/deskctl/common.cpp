// deskctl's shared parts: argument splitting, handles, time-outs and text in their printed form,
// and the desktop calls the verbs share.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

#include "platform/base/ansi.h"
#include "tools/deskctl/deskctl.h"

namespace deskctl {
namespace {

// The pause between two looks in PollFor; it bounds both how late a new window is noticed and how
// far a wait can overrun its limit.
constexpr std::chrono::milliseconds kPollInterval{10};

bool Listed(const std::vector<std::string>& names, std::string_view name) {
  for (const std::string& listed : names) {
    if (listed == name)
      return true;
  }
  return false;
}

}  // namespace

// The first of several equal options wins, so after "--timeout 1 --timeout 5" the answer is "1".
// Names are stored as typed, so callers pass the leading dashes too.
std::optional<std::string> Args::Option(std::string_view name) const {
  for (const auto& [option, value] : options) {
    if (option == name)
      return value;
  }
  return std::nullopt;
}

bool Args::Flag(std::string_view name) const {
  return Listed(flags, name);
}

std::optional<Args> ParseArgs(int argc, char** argv, int first,
                              const std::vector<std::string>& value_options,
                              const std::vector<std::string>& flag_options) {
  // A failure here prints its message but drops the status that Fail returns, so a caller seeing
  // nullopt has to supply the exit status itself.
  Args args;
  bool options_done = false;
  for (int i = first; i < argc; ++i) {
    const std::string word = argv[i];
    if (options_done || word.size() < 3 || word.rfind("--", 0) != 0) {
      args.words.push_back(word);
      continue;
    }
    if (word == "--") {
      options_done = true;
    } else if (Listed(flag_options, word)) {
      args.flags.push_back(word);
    } else if (Listed(value_options, word)) {
      if (i + 1 >= argc) {
        Fail(kExitUsage, word + " needs a value");
        return std::nullopt;
      }
      // The next word is taken as the value whatever it looks like: "--title --id" gives the title
      // "--id". The ++i keeps the loop from reading it again as an option.
      args.options.emplace_back(word, argv[++i]);
    } else {
      Fail(kExitUsage, "unknown option " + word);
      return std::nullopt;
    }
  }
  return args;
}

// Handing the status back lets a caller report and leave in one return statement. Standard error
// keeps messages out of the results on standard output.
int Fail(int status, const std::string& message) {
  std::fprintf(stderr, "deskctl: %s\n", message.c_str());
  return status;
}

std::string FormatHandle(uint32_t hwnd) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", hwnd);
  return text;
}

std::optional<uint32_t> ParseHandle(std::string_view text) {
  int base = 10;
  // A prefix needs at least one digit after it: "0x" alone stays decimal and fails on the x. A
  // leading zero does not mean octal, so "010" is 10.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  // Ten digits are enough for 4294967295 and, even in base 16, stay below 2^40, so the sum below
  // cannot overflow before the range check.
  if (text.empty() || text.size() > 10)
    return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    int digit = -1;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    if (digit < 0)
      return std::nullopt;
    // For "0x1F" this gives 1, then 1 * 16 + 15 = 31.
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
  }
  if (value == 0 || value > 0xFFFFFFFFu)
    return std::nullopt;
  return static_cast<uint32_t>(value);
}

std::optional<std::chrono::milliseconds> ParseSeconds(std::string_view text) {
  // Requiring a digit first keeps out what strtod would otherwise take: leading blanks, signs,
  // "inf" and "nan".
  if (text.empty() || text[0] < '0' || text[0] > '9')
    return std::nullopt;
  const std::string copy(text);
  char* end = nullptr;
  const double seconds = std::strtod(copy.c_str(), &end);
  if (end == copy.c_str() || *end != '\0' || !(seconds >= 0.0) || seconds > 86400.0)
    return std::nullopt;
  // Adding 0.5 before the cast rounds to the nearest millisecond: 0.0016 seconds becomes 1.6 + 0.5
  // = 2.1, so 2.
  return std::chrono::milliseconds(static_cast<long long>(seconds * 1000.0 + 0.5));
}

std::string Escape(std::string_view text, bool quoted) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Where char is signed, the bytes of non-ASCII UTF-8 text are negative and would pass for
    // control characters; as unsigned they are left as they are.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    } else if (quoted && (c == '"' || c == '\\')) {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  return out;
}

std::string ButtonKey(std::string_view caption) {
  std::string key;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&') {
      // Skipping the second "&" keeps it from being read as a new mark: "&Save && Exit" becomes
      // "save & exit". A lone "&" at the end is dropped.
      if (i + 1 < caption.size() && caption[i + 1] == '&') {
        key += '&';
        ++i;
      }
      continue;
    }
    key += nb::AsciiLower(caption[i]);
  }
  return key;
}

nb::desktop::Connection* Desktop() {
  nb::Result<nb::desktop::Connection*> connection = nb::desktop::ProcessConnection();
  if (!connection.ok()) {
    Fail(kExitNotFound, connection.error().description);
    return nullptr;
  }
  return connection.value();
}

// Prints nothing on failure. Nullopt covers both a lost connection and a failed call, so a caller
// that must tell them apart checks the connection again, as Lost does.
std::optional<nb::desktop::WindowInfo> WindowInfo(uint32_t hwnd) {
  nb::desktop::Connection* connection = nb::desktop::OpenProcessConnection();
  if (connection == nullptr)
    return std::nullopt;
  nb::Result<nb::desktop::WindowInfo> info =
      connection->Call(nb::desktop::GetWindowInfoRequest{hwnd});
  if (!info.ok())
    return std::nullopt;
  return std::move(info.value());
}

// An empty list can mean no children, a failed call or no connection.
std::vector<uint32_t> Children(uint32_t parent) {
  nb::desktop::Connection* connection = nb::desktop::OpenProcessConnection();
  if (connection == nullptr)
    return {};
  nb::Result<nb::desktop::HandleListReply> list =
      connection->Call(nb::desktop::ListWindowsRequest{parent});
  return list.ok() ? list->handles : std::vector<uint32_t>{};
}

bool Post(uint32_t hwnd, uint32_t message, uint64_t wparam, int64_t lparam) {
  nb::desktop::Connection* connection = nb::desktop::OpenProcessConnection();
  return connection != nullptr &&
         connection->Call(nb::desktop::PostMessageRequest{hwnd, message, wparam, lparam}).ok();
}

nb::Result<uint32_t> PollFor(const std::function<uint32_t()>& find,
                             std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Looking before checking the clock is what makes a limit of 0 look once. With 25 ms and a
    // quick find(), the looks fall at about 0, 10, 20 and 30 ms, and the last one ends the wait.
    if (const uint32_t found = find(); found != 0)
      return found;
    // A broken connection stays broken: no window can appear any more.
    if (nb::desktop::OpenProcessConnection() == nullptr)
      return nb::RtError{nb::desktop::kErrNotConnected, "the desktop went away"};
    if (std::chrono::steady_clock::now() >= deadline)
      return 0u;
    std::this_thread::sleep_for(kPollInterval);
  }
}

}  // namespace deskctl
