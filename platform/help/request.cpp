// Request records of the help engine in the user's private folder (request.h).
#include "platform/help/request.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <optional>

#include "platform/world/world.h"

namespace nb::help {
namespace {

// Passes help requests between processes as small text records in a private folder. WriteRequest
// encodes a request, stores it under a name made of process id and sequence number, and returns
// that RequestId; TakeRequest uses the id to read the record, remove it and decode it. Both get
// the folder from RequestFolder, which creates and checks it on each call. DiscardRequest and
// RemoveStaleRequests delete records that nobody took. The functions at the end build the messages
// about help files that cannot be shown.
RtError BadRecord(std::string_view why) {
  return RtError{kErrInvalidCall, "not a help request: " + std::string(why)};
}

// Unlike the help file parser's check, this one refuses a tab too. The cast keeps bytes 0x80-0xFF
// from counting as negative.
bool HasControlBytes(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      return true;
  }
  return false;
}

// Decimal as EncodeRequest writes it: no sign, no leading zeros.
std::optional<uint32_t> ParseNumber(std::string_view text) {
  if (text.size() > 1 && text[0] == '0')
    return std::nullopt;
  uint32_t value = 0;
  // from_chars takes no sign for an unsigned type and reports a value above 4294967295 as an
  // error. The test of end refuses trailing characters, as in "12x".
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

// Process 1234 and sequence 7 give "1234-7.req". Writer, reader and discard all use this function,
// so they agree on the name.
std::string FileName(RequestId id) {
  return std::to_string(id.pid) + "-" + std::to_string(id.sequence) + ".req";
}

// write may take only part of the bytes, so the loop goes on with the rest. A result of 0 counts
// as failure, which keeps the loop from running forever.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

RtError HostError(std::string_view what) {
  return RtError{kErrPathFileAccess, std::string(what) + ": " + std::to_string(errno)};
}

}  // namespace

std::string EncodeRequest(const Request& request) {
  // The order of the fields must match kNames in DecodeRequest, which expects them line by line.
  // Text values are written unescaped and must hold no control characters.
  return "command=" + std::to_string(request.command) + "\ndata=" + std::to_string(request.data) +
         "\nkey=" + request.key + "\nfile=" + request.file + "\npath=" + request.host_path +
         "\ncaller=" + std::to_string(request.caller) + "\n";
}

Result<Request> DecodeRequest(std::string_view text) {
  if (text.size() > kMaxRequestBytes)
    return BadRecord("too large");
  static constexpr std::string_view kNames[] = {"command", "data", "key", "file", "path", "caller"};
  Request request;
  for (std::string_view name : kNames) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos)
      return BadRecord("a line without its end");
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    // The length test comes first so that line[name.size()] exists. "key=" passes with an empty
    // value; "data=" passes here but fails as a number.
    if (line.size() <= name.size() || line.substr(0, name.size()) != name ||
        line[name.size()] != '=')
      return BadRecord("expected " + std::string(name));
    const std::string_view value = line.substr(name.size() + 1);
    if (HasControlBytes(value))
      return BadRecord("a control character");
    if (name == "key" || name == "file" || name == "path") {
      std::string& field =
          name == "key" ? request.key : (name == "file" ? request.file : request.host_path);
      field = value;
      continue;
    }
    const std::optional<uint32_t> number = ParseNumber(value);
    if (!number)
      return BadRecord(std::string(name) + " is no number");
    (name == "command" ? request.command
     : name == "data"  ? request.data
                       : request.caller) = *number;
  }
  // The record must end with the caller line, so a repeated or additional field is refused.
  if (!text.empty())
    return BadRecord("more after the record");
  if (request.key.size() > kMaxKeyBytes)
    return BadRecord("the key is too long");
  return request;
}

Result<std::string> RequestFolder() {
  Result<std::string> root = world::WorldRoot();
  if (!root.ok())
    return root.error();
  const std::string folder = *root + "/help";
  // An existing entry of that name is accepted here and judged by the checks below, so later calls
  // can use the same folder.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return HostError("cannot make the help folder " + folder);
  struct stat info {};
  // lstat looks at the entry itself, so a symbolic link is seen as a link and fails the directory
  // test.
  if (lstat(folder.c_str(), &info) != 0)
    return HostError("cannot look at the help folder " + folder);
  // No permission bit for group or others may be set: mode 0750 leaves 050 under the mask and is
  // refused, 0700 leaves 0.
  if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & 077) != 0)
    return RtError{kErrPermissionDenied,
                   "the help folder " + folder + " is not a folder of this user closed to others"};
  return folder;
}

Result<RequestId> WriteRequest(const Request& request) {
  static uint32_t last_sequence = 0;
  Result<std::string> folder = RequestFolder();
  if (!folder.ok())
    return folder.error();
  const RequestId id{static_cast<uint32_t>(getpid()), ++last_sequence};
  const std::string final_path = *folder + "/" + FileName(id);
  // The temporary file lies in the same folder, so rename can put the complete record in place in
  // one step. A reader looking for the final name never finds a half-written one.
  const std::string temporary = *folder + "/." + FileName(id) + ".tmp";
  unlink(temporary.c_str());  // a leftover of an earlier process with this id
  const int fd =
      open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0)
    return HostError("cannot write " + temporary);
  const bool written = WriteAll(fd, EncodeRequest(request));
  // Closed whether or not the write succeeded, so the descriptor is not leaked. A failed close
  // counts as a failed write, and rename then does not run.
  const bool closed = close(fd) == 0;
  if (!written || !closed || rename(temporary.c_str(), final_path.c_str()) != 0) {
    // The error is built before unlink, which could overwrite errno.
    RtError error = HostError("cannot write " + final_path);
    unlink(temporary.c_str());
    return error;
  }
  return id;
}

Result<Request> TakeRequest(RequestId id) {
  Result<std::string> folder = RequestFolder();
  if (!folder.ok())
    return folder.error();
  const std::string path = *folder + "/" + FileName(id);
  // O_NOFOLLOW refuses a symbolic link as the file, and O_NONBLOCK keeps the open from waiting if
  // the name is a FIFO.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return RtError{kErrFileNotFound, "no help request " + path};
  // Zeroed so that after a failed fstat the S_ISREG test below is false and nothing is removed.
  struct stat info {};
  std::string text;
  const bool fits = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
                    info.st_size >= 0 && static_cast<std::size_t>(info.st_size) <= kMaxRequestBytes;
  if (fits) {
    // One byte more than allowed: a file that grew after fstat then reads as too long, and
    // DecodeRequest refuses it.
    text.resize(kMaxRequestBytes + 1);
    std::size_t length = 0;
    for (;;) {
      const ssize_t got = read(fd, text.data() + length, text.size() - length);
      if (got < 0 && errno == EINTR)
        continue;
      if (got <= 0)
        break;
      length += static_cast<std::size_t>(got);
      if (length == text.size())
        break;
    }
    text.resize(length);
  }
  close(fd);
  // Removed before decoding, so a malformed or oversized record does not stay behind either.
  // Anything that is not a regular file is left in place.
  if (S_ISREG(info.st_mode))
    unlink(path.c_str());
  if (!fits)
    return BadRecord("not a small regular file of this user");
  return DecodeRequest(text);
}

void DiscardRequest(RequestId id) {
  if (Result<std::string> folder = RequestFolder(); folder.ok())
    unlink((*folder + "/" + FileName(id)).c_str());
}

void RemoveStaleRequests(std::chrono::seconds age) {
  Result<std::string> folder = RequestFolder();
  if (!folder.ok())
    return;
  std::error_code error;
  // Uses the clock of the file times, so that the two can be subtracted directly.
  const auto now = std::filesystem::file_time_type::clock::now();
  // If the folder cannot be opened, the error code form yields an empty range and the loop does
  // nothing.
  for (const auto& entry : std::filesystem::directory_iterator(*folder, error)) {
    const std::string name = entry.path().filename().string();
    // ".tmp" covers temporary files left by a writer that ended before its rename.
    const bool record = name.ends_with(".req") || name.ends_with(".tmp");
    std::error_code ignored;
    if (record && entry.is_regular_file(ignored) && now - entry.last_write_time(ignored) > age)
      std::filesystem::remove(entry.path(), ignored);
  }
}

std::string MissingFileMessage(std::string_view file) {
  return "The help file " + std::string(file) + " cannot be found.";
}

std::string UnreadableFileMessage(std::string_view file, std::string_view reason) {
  return "The help file " + std::string(file) + " cannot be read (" + std::string(reason) + ").";
}

std::string MissingTopicMessage(std::string_view file, uint32_t context) {
  return "The help file " + std::string(file) + " has no topic with context number " +
         std::to_string(context) + ".";
}

}  // namespace nb::help
