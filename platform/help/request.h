// The hand-off from WinHelpA to the help viewer: a request record written as a small file into
// the user's private folder <world>/help, named "<pid>-<sequence>.req" by the writing process
// and its count, and the texts of the viewer's messages (help.h says where each is used).
//
// The record is lines "name=value" (command, data, key, file, path, caller), at most 8 KiB;
// values hold no control bytes. Reading checks everything: a file that is not ours, not regular,
// too large or not such a record is refused (and removed when it is a regular file).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/result.h"

namespace nb::help {

inline constexpr std::size_t kMaxRequestBytes = 8 * 1024;
inline constexpr std::size_t kMaxKeyBytes = 255;

struct Request {
  uint32_t command = 0;
  uint32_t data = 0;      // the context number for HELP_CONTEXT
  std::string key;        // the keyword for HELP_KEY / HELP_PARTIALKEY
  std::string file;       // the help file as the caller named it; empty: none
  std::string host_path;  // where the file was found; empty when it was not
  uint32_t caller = 0;    // the calling window's handle, 0 for none

  bool operator==(const Request&) const = default;
};

struct RequestId {
  uint32_t pid = 0;
  uint32_t sequence = 0;
};

std::string EncodeRequest(const Request& request);
// 5 for anything but a record EncodeRequest writes.
Result<Request> DecodeRequest(std::string_view text);

// <world>/help, made mode 0700 when missing. 70 when it is not a folder of ours closed to
// group and others.
Result<std::string> RequestFolder();

// Writes the record under a new id of this process (temporary name, renamed into place).
Result<RequestId> WriteRequest(const Request& request);
// Reads and removes the record of that id.
Result<Request> TakeRequest(RequestId id);
// Removes the record of that id, if it is still there (a hand-off that failed).
void DiscardRequest(RequestId id);

// Removes records older than age: hand-offs whose viewer went before it took them.
void RemoveStaleRequests(std::chrono::seconds age);

// The viewer's message texts.
std::string MissingFileMessage(std::string_view file);
std::string UnreadableFileMessage(std::string_view file, std::string_view reason);
std::string MissingTopicMessage(std::string_view file, uint32_t context);

// The viewer's own help (HELP_HELPONHELP), in our help file format.
std::string_view EngineHelpText();

}  // namespace nb::help
