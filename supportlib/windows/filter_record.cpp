// The dialog filter's desktop-wide record: written by InstallHooks, deleted by RemoveHooks, read
// by the filter in the desktop's other processes, with every check that keeps a stale or foreign
// file from choosing the button.
#include "supportlib/windows/filter_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "platform/base/unique_fd.h"
#include "platform/desktop/client.h"

namespace nb::supportlib {
namespace {

// The longest record: 1 + 10 + 10 + 20 + 10 digits, four spaces and the newline.
constexpr std::size_t kMaxRecordSize = 56;
constexpr std::size_t kRecordFields = 5;

RtError RecordError(std::string_view what) {
  return RtError{kErrPathFileAccess, "dialog filter record: " + std::string(what)};
}

RtError SystemError(std::string_view what) {
  return RecordError(std::string(what) + ": " + std::strerror(errno));
}

// Reads what fd holds, at most limit bytes; none when it holds more or cannot be read.
std::optional<std::string> ReadSmallFile(int fd, std::size_t limit) {
  std::string text;
  std::array<char, 512> chunk{};
  while (text.size() <= limit) {
    const ssize_t count = read(fd, chunk.data(), chunk.size());
    if (count < 0 && errno == EINTR)
      continue;
    if (count < 0)
      return std::nullopt;
    if (count == 0)
      return text;
    text.append(chunk.data(), static_cast<std::size_t>(count));
  }
  return std::nullopt;
}

template <typename Number>
std::optional<Number> ParseNumber(std::string_view text) {
  Number value{};
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end)
    return std::nullopt;
  return value;
}

// Field 22 of /proc/PID/stat: the process's start time in clock ticks after boot. The fields
// are counted after the last ')', since the command name before it may hold anything.
std::optional<uint64_t> ProcessStartTime(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  const UniqueFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid())
    return std::nullopt;
  const std::optional<std::string> text = ReadSmallFile(file.get(), 4096);
  if (!text)
    return std::nullopt;
  const std::size_t name_end = text->rfind(')');
  if (name_end == std::string::npos)
    return std::nullopt;
  std::string_view rest = std::string_view(*text).substr(name_end + 1);
  constexpr int kStartField = 22;
  for (int field = 3; !rest.empty(); ++field) {
    rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
    const std::size_t end = std::min(rest.find_first_of(" \n"), rest.size());
    if (field == kStartField)
      return ParseNumber<uint64_t>(rest.substr(0, end));
    rest.remove_prefix(end);
  }
  return std::nullopt;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The desktop's private folder, opened: it must be a folder (not a link) of this user that
// nobody else can enter, as desktopd keeps it.
Result<int> OpenPrivateFolder() {
  Result<std::string> socket_path = desktop::SocketPath();
  if (!socket_path.ok())
    return socket_path.error();
  const std::string folder = FolderOf(socket_path.value());
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0)
    return SystemError("cannot open " + folder);
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid() ||
      (info.st_mode & 077) != 0) {
    (void)close(fd);
    return RecordError(folder + " is not a private folder of this user");
  }
  return fd;
}

// The record in the folder, when the file is one of this user's that only the owner can write.
std::optional<FilterRecord> ReadRecord(int folder) {
  const UniqueFd file(
      openat(folder, kFilterRecordName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file.valid())
    return std::nullopt;
  struct stat info {};
  if (fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid() ||
      (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return std::nullopt;
  const std::optional<std::string> text = ReadSmallFile(file.get(), kMaxRecordSize);
  if (!text)
    return std::nullopt;
  return ParseFilterRecord(*text);
}

Result<uint32_t> DesktopPid() {
  desktop::Connection* connection = desktop::OpenProcessConnection();
  if (connection == nullptr)
    return RecordError("not connected to the desktop");
  return connection->server_pid();
}

bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t count = write(fd, text.data(), text.size());
    if (count < 0 && errno == EINTR)
      continue;
    if (count <= 0)
      return false;
    text.remove_prefix(static_cast<std::size_t>(count));
  }
  return true;
}

}  // namespace

std::string FormatFilterRecord(const FilterRecord& record) {
  return std::to_string(record.button_identifier) + " " + std::to_string(record.hook_id) + " " +
         std::to_string(record.installer_pid) + " " + std::to_string(record.installer_start) + " " +
         std::to_string(record.desktop_pid) + "\n";
}

std::optional<FilterRecord> ParseFilterRecord(std::string_view text) {
  if (text.size() > kMaxRecordSize || text.empty() || text.back() != '\n')
    return std::nullopt;
  std::array<std::string_view, kRecordFields> fields;
  std::string_view rest = text.substr(0, text.size() - 1);
  for (std::size_t index = 0; index < kRecordFields; ++index) {
    const std::size_t space = rest.find(' ');
    const bool last = index + 1 == kRecordFields;
    if (last != (space == std::string_view::npos))
      return std::nullopt;
    fields[index] = rest.substr(0, space);
    rest.remove_prefix(last ? rest.size() : space + 1);
  }
  const auto button = ParseNumber<int32_t>(fields[0]);
  const auto hook = ParseNumber<uint32_t>(fields[1]);
  const auto pid = ParseNumber<pid_t>(fields[2]);
  const auto start = ParseNumber<uint64_t>(fields[3]);
  const auto desktop_pid = ParseNumber<uint32_t>(fields[4]);
  if (!button || !hook || !pid || !start || !desktop_pid)
    return std::nullopt;
  const FilterRecord record{*button, *hook, *pid, *start, *desktop_pid};
  const bool in_range = (record.button_identifier == 1 || record.button_identifier == 2) &&
                        record.hook_id != 0 && record.installer_pid > 0 && record.desktop_pid != 0;
  // Only the written form: no sign, no leading zeros, nothing between or after the numbers.
  if (!in_range || FormatFilterRecord(record) != text)
    return std::nullopt;
  return record;
}

Result<FilterRecord> RecordForOwnHook(int32_t button_identifier, uint32_t hook_id) {
  const std::optional<uint64_t> start = ProcessStartTime(getpid());
  if (!start)
    return RecordError("cannot read this process's start time");
  Result<uint32_t> desktop_pid = DesktopPid();
  if (!desktop_pid.ok())
    return desktop_pid.error();
  return FilterRecord{button_identifier, hook_id, getpid(), *start, desktop_pid.value()};
}

Status WriteFilterRecord(const FilterRecord& record) {
  Result<int> opened = OpenPrivateFolder();
  if (!opened.ok())
    return opened.error();
  const UniqueFd folder(opened.value());
  const std::string temporary =
      std::string(kFilterRecordName) + "." + std::to_string(getpid()) + ".tmp";
  // A leftover of an earlier process with this pid goes first.
  (void)unlinkat(folder.get(), temporary.c_str(), 0);
  const int fd = openat(folder.get(), temporary.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0)
    return SystemError("cannot create " + temporary);
  const bool written = WriteAll(fd, FormatFilterRecord(record));
  const bool closed = close(fd) == 0;
  if (!written || !closed ||
      renameat(folder.get(), temporary.c_str(), folder.get(), kFilterRecordName) != 0) {
    const RtError error = SystemError("cannot write the record");
    (void)unlinkat(folder.get(), temporary.c_str(), 0);
    return error;
  }
  return Ok();
}

Status RemoveOwnFilterRecord(uint32_t hook_id) {
  Result<int> opened = OpenPrivateFolder();
  if (!opened.ok())
    return opened.error();
  const UniqueFd folder(opened.value());
  const std::optional<FilterRecord> record = ReadRecord(folder.get());
  if (!record || record->hook_id != hook_id || record->installer_pid != getpid())
    return Ok();  // none, or another installation's
  if (unlinkat(folder.get(), kFilterRecordName, 0) != 0 && errno != ENOENT)
    return SystemError("cannot delete the record");
  return Ok();
}

std::optional<int32_t> DesktopButtonIdentifier() {
  Result<int> opened = OpenPrivateFolder();
  if (!opened.ok())
    return std::nullopt;
  const UniqueFd folder(opened.value());
  const std::optional<FilterRecord> record = ReadRecord(folder.get());
  if (!record || record->installer_pid == getpid())
    return std::nullopt;  // this process's own filter is off: the record is left over
  if (ProcessStartTime(record->installer_pid) != record->installer_start)
    return std::nullopt;  // the installer has ended (its hook with it)
  Result<uint32_t> desktop_pid = DesktopPid();
  if (!desktop_pid.ok() || desktop_pid.value() != record->desktop_pid)
    return std::nullopt;  // made on another desktop, or an earlier one on this socket
  return record->button_identifier;
}

}  // namespace nb::supportlib
