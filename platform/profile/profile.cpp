// The profile functions of the old platform over Document and the profile file layer.
#include "platform/profile/profile.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/ansi.h"
#include "platform/base/system_errors.h"
#include "platform/profile/buffer_copy.h"
#include "platform/profile/document.h"
#include "platform/profile/profile_cache.h"
#include "platform/profile/profile_file.h"

namespace nb::profile {
namespace {

// Answers the C profile calls by turning NULL arguments into listings, deletions or errors and
// leaving parsing and file work to Document and the profile file layer. Reads take a shared,
// immutable document from the cache, look up in it and copy the result into the caller's buffer.
// Writes pass a lambda that changes a Document to the locked read-modify-write, then drop
// everything the cache kept. Each call leaves its outcome in a per-thread error value, which the
// next profile call on that thread overwrites.
constexpr char kWinIni[] = "win.ini";

enum LastErrorValue : uint32_t {
  kSuccess = errors::kErrorSuccess,
  kFileNotFound = errors::kErrorFileNotFound,
  kPathNotFound = errors::kErrorPathNotFound,
  kAccessDenied = errors::kErrorAccessDenied,
  kSharingViolation = errors::kErrorSharingViolation,
  kInvalidParameter = errors::kErrorInvalidParameter,
  kDiskFull = errors::kErrorDiskFull,
  kInvalidName = errors::kErrorInvalidName,
};

thread_local uint32_t last_error = kSuccess;

// Returns 0 so that a caller can record the error and return failure in one statement.
uint32_t Fail(uint32_t error) {
  last_error = error;
  return 0;
}

// A lock wait that runs out arrives as kErrPermissionDenied and becomes 32, not 5. Codes without a
// case, such as kErrPathFileAccess and kErrDeviceIo, end as 5.
uint32_t LastErrorOf(const Status& status) {
  switch (status.code()) {
    case 0:
      return kSuccess;
    case kErrFileNotFound:
      return kFileNotFound;
    case kErrPathNotFound:
      return kPathNotFound;
    case kErrPermissionDenied:
      return kSharingViolation;
    case kErrInvalidCall:
      return kInvalidParameter;
    case kErrDiskFull:
      return kDiskFull;
    case kErrBadFileName:
      return kInvalidName;
    default:
      return kAccessDenied;
  }
}

int32_t Finish(const Status& status) {
  last_error = LastErrorOf(status);
  return status.ok() ? 1 : 0;
}

// The file's lines, or an empty document (last error 2) when it cannot be read.
std::shared_ptr<const Document> LoadForReading(const char* file) {
  // Shared by all failed reads, so callers get a document they can query without a null check.
  static const std::shared_ptr<const Document> empty =
      std::make_shared<const Document>(Document::Parse(""));
  if (file == nullptr) {
    last_error = kFileNotFound;
    return empty;
  }
  Result<std::shared_ptr<const Document>> document = CurrentDocument(file);
  if (!document) {
    // Every failure reads as 2, so a missing folder gives 2 here but 3 on a write.
    last_error = kFileNotFound;
    return empty;
  }
  last_error = kSuccess;
  return std::move(*document);
}

// A write of this process: what is kept of any profile may be out of date now.
Status Edit(std::string_view file_name, const std::function<Status(Document&)>& edit) {
  Status status = EditProfile(file_name, edit);
  // Runs after a failed edit too. It also clears this thread's consistency-scope view, which would
  // otherwise go on serving the document from before the write.
  ForgetKeptProfiles();
  return status;
}

std::string_view WithoutTrailingBlanks(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  return text;
}

// Optional sign and leading decimal digits, saturated to the signed 32-bit range.
int32_t LeadingInteger(std::string_view text) {
  // Blanks that stood inside quotes survive the read, so they are dropped before the sign is
  // looked for.
  text = TrimBlanks(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // One more than INT32_MAX, the magnitude of INT32_MIN, so that the lowest value can still be
  // reached by negation.
  constexpr int64_t kLimit = int64_t{INT32_MAX} + 1;
  int64_t magnitude = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      break;
    // Clamping at each digit keeps the product far inside 64 bits however long the number is.
    // "3000000000" stops at 2147483648, which line by line becomes 2147483647 when positive and
    // -2147483648 when negative.
    magnitude = std::min(magnitude * 10 + (c - '0'), kLimit);
  }
  const int64_t value = negative ? -magnitude : std::min<int64_t>(magnitude, INT32_MAX);
  return static_cast<int32_t>(value);
}

// The "key=value" strings of a pairs list, up to its empty string.
std::vector<Entry> ParsePairs(const char* pairs) {
  std::vector<Entry> entries;
  for (const char* item = pairs; *item != '\0';) {
    const std::string_view text(item);
    // Splits at the first "=", so "a=b=c" is key "a" with value "b=c".
    const std::size_t eq = text.find('=');
    if (eq == std::string_view::npos) {
      entries.push_back({text, {}});
    } else {
      entries.push_back({text.substr(0, eq), text.substr(eq + 1)});
    }
    // Steps over the text and its NUL. For "a=1", NUL, "b", NUL, NUL the steps are 4 and 2,
    // landing on the empty string that ends the loop.
    item += text.size() + 1;
  }
  return entries;
}

}  // namespace

uint32_t LastError() {
  return last_error;
}

}  // namespace nb::profile

using nb::profile::Document;

extern "C" uint32_t GetPrivateProfileStringA(const char* section, const char* key,
                                             const char* default_value, char* buffer, uint32_t size,
                                             const char* file) {
  using namespace nb::profile;
  if (buffer == nullptr || size == 0)
    return Fail(kInvalidParameter);
  // Held until the copy is done, because the value found below is a view into this document. The
  // load also sets the last error, so a missing key in a readable file leaves 0.
  const std::shared_ptr<const Document> doc = LoadForReading(file);
  if (section == nullptr)
    return CopyList(PackList(doc->SectionNames()), buffer, size);
  if (key == nullptr)
    return CopyList(PackList(doc->KeyNames(section)), buffer, size);
  if (const std::optional<std::string_view> value = doc->Value(section, key)) {
    return CopyValue(*value, buffer, size);
  }
  // Only the end is trimmed: "  x  " is copied as "  x".
  return CopyValue(WithoutTrailingBlanks(default_value == nullptr ? "" : default_value), buffer,
                   size);
}

extern "C" uint32_t GetPrivateProfileIntA(const char* section, const char* key,
                                          int32_t default_value, const char* file) {
  using namespace nb::profile;
  const auto fallback = static_cast<uint32_t>(default_value);
  if (section == nullptr || key == nullptr) {
    Fail(kInvalidParameter);
    return fallback;
  }
  const std::shared_ptr<const Document> doc = LoadForReading(file);
  const std::optional<std::string_view> value = doc->Value(section, key);
  // The default stands in only for an absent key; a present but empty value goes through
  // LeadingInteger and gives 0.
  return value ? static_cast<uint32_t>(LeadingInteger(*value)) : fallback;
}

extern "C" int32_t WritePrivateProfileStringA(const char* section, const char* key,
                                              const char* value, const char* file) {
  using namespace nb::profile;
  // A NULL section writes nothing; all three NULL was the old "flush the cache" call.
  if (section == nullptr) {
    // Both cases return 0; only the last error tells them apart.
    Fail(key == nullptr && value == nullptr ? kSuccess : kInvalidParameter);
    return 0;
  }
  if (file == nullptr)
    return static_cast<int32_t>(Fail(kInvalidName));
  // The lambda runs under the file lock before Edit returns, so capturing the arguments by
  // reference holds. Deleting something absent leaves the bytes equal, so nothing is written and
  // the call still succeeds.
  return Finish(Edit(file, [&](Document& doc) -> nb::Status {
    // Tested before value, so a NULL key deletes the section even when a value is given.
    if (key == nullptr) {
      doc.DeleteSection(section);
      return nb::Ok();
    }
    if (value == nullptr) {
      doc.DeleteKey(section, key);
      return nb::Ok();
    }
    return doc.SetValue(section, key, value);
  }));
}

extern "C" uint32_t GetPrivateProfileSectionA(const char* section, char* buffer, uint32_t size,
                                              const char* file) {
  using namespace nb::profile;
  if (buffer == nullptr || size == 0)
    return Fail(kInvalidParameter);
  if (section == nullptr) {
    last_error = kInvalidParameter;
    // Unlike a NULL buffer, a NULL section still leaves a terminated empty list for the caller to
    // walk.
    return CopyList("", buffer, size);
  }
  const std::shared_ptr<const Document> doc = LoadForReading(file);
  std::string packed;
  for (const Entry& entry : doc->SectionEntries(section)) {
    packed += entry.key;
    packed += '=';
    packed += entry.value;
    // Appended as a character; a "\0" string literal would add nothing. CopyList supplies the NUL
    // that closes the list.
    packed += '\0';
  }
  return CopyList(packed, buffer, size);
}

extern "C" uint32_t GetPrivateProfileSectionNamesA(char* buffer, uint32_t size, const char* file) {
  // The NULL section selects the name listing, which uses neither key nor default.
  return GetPrivateProfileStringA(nullptr, nullptr, nullptr, buffer, size, file);
}

extern "C" int32_t WritePrivateProfileSectionA(const char* section, const char* pairs,
                                               const char* file) {
  using namespace nb::profile;
  if (section == nullptr)
    return static_cast<int32_t>(Fail(kInvalidParameter));
  if (file == nullptr)
    return static_cast<int32_t>(Fail(kInvalidName));
  return Finish(Edit(file, [&](Document& doc) -> nb::Status {
    // NULL deletes the section, while a list holding just the empty string goes to ReplaceSection
    // with no entries.
    if (pairs == nullptr) {
      doc.DeleteSection(section);
      return nb::Ok();
    }
    return doc.ReplaceSection(section, ParsePairs(pairs));
  }));
}

extern "C" uint32_t GetProfileStringA(const char* section, const char* key,
                                      const char* default_value, char* buffer, uint32_t size) {
  // A bare name, which ProfileDrivePath places in the Windows directory.
  return GetPrivateProfileStringA(section, key, default_value, buffer, size, nb::profile::kWinIni);
}

extern "C" int32_t WriteProfileStringA(const char* section, const char* key, const char* value) {
  return WritePrivateProfileStringA(section, key, value, nb::profile::kWinIni);
}
