// Locating RT_VERSION in a PE image: headers, section table, RVA mapping, resource directory.
#include "platform/version/version_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/files/files.h"
#include "platform/version/le_bytes.h"
#include "platform/version/version_tree.h"

namespace nb::version {
namespace {

constexpr uint16_t kDosSignature = 0x5A4D;  // "MZ"
constexpr uint64_t kNewHeaderPointer = 0x3C;
constexpr uint32_t kPeSignature = 0x00004550;  // "PE\0\0"
constexpr uint64_t kFileHeaderSize = 20;
constexpr uint16_t kPe32Magic = 0x10B;
constexpr uint16_t kPe32PlusMagic = 0x20B;
constexpr uint64_t kPe32Directories = 96;  // data directories within the optional header
constexpr uint64_t kPe32PlusDirectories = 112;
constexpr uint32_t kResourceDirectoryIndex = 2;
constexpr uint64_t kSectionHeaderSize = 40;
constexpr uint64_t kDirectoryHeaderSize = 16;
constexpr uint64_t kDirectoryEntrySize = 8;
constexpr uint64_t kDataEntrySize = 16;
constexpr uint32_t kHighBit = 0x80000000u;
constexpr uint32_t kMinVersionInfo = 6;

RtError Bad(std::string_view what) {
  return RtError{kErrInvalidCall, std::string(what)};
}

// Keeps a view, not a copy, so the caller's bytes must outlive this object.
class MemorySource final : public ImageSource {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  uint64_t size() const override { return bytes_.size(); }
  bool ReadAt(uint64_t offset, void* out, std::size_t count) const override {
    // Comparing offset first keeps the subtraction from wrapping, and no sum of offset and count
    // is formed that could overflow.
    if (offset > bytes_.size() || bytes_.size() - offset < count)
      return false;
    std::memcpy(out, bytes_.data() + offset, count);
    return true;
  }

 private:
  std::string_view bytes_;
};

// Borrows the descriptor and does not close it. The size is the one given at construction, so a
// file that shrinks later shows up as a failed read.
class FileSource final : public ImageSource {
 public:
  FileSource(int fd, uint64_t size) : fd_(fd), size_(size) {}
  uint64_t size() const override { return size_; }
  bool ReadAt(uint64_t offset, void* out, std::size_t count) const override {
    if (offset > size_ || size_ - offset < count)
      return false;
    auto* dest = static_cast<char*>(out);
    while (count > 0) {
      // pread may deliver fewer bytes than asked for, hence the loop. It takes an explicit offset
      // and leaves the descriptor's own position alone.
      const ssize_t got = pread(fd_, dest, count, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR)
        continue;
      if (got <= 0)
        return false;  // an error, or the file shrank under us
      dest += got;
      count -= static_cast<std::size_t>(got);
      offset += static_cast<uint64_t>(got);
    }
    return true;
  }

 private:
  int fd_;
  uint64_t size_;
};

// The range is checked before the string is allocated, so a damaged count cannot request more
// memory than the image's size.
std::optional<std::string> ReadBytes(const ImageSource& image, uint64_t offset, uint64_t count) {
  if (offset > image.size() || image.size() - offset < count)
    return std::nullopt;
  std::string bytes(count, '\0');
  if (!image.ReadAt(offset, bytes.data(), bytes.size()))
    return std::nullopt;
  return bytes;
}

std::optional<uint16_t> U16At(const ImageSource& image, uint64_t offset) {
  const auto bytes = ReadBytes(image, offset, 2);
  return bytes ? LoadU16(*bytes, 0) : std::nullopt;
}

std::optional<uint32_t> U32At(const ImageSource& image, uint64_t offset) {
  const auto bytes = ReadBytes(image, offset, 4);
  return bytes ? LoadU32(*bytes, 0) : std::nullopt;
}

// The raw size and raw offset describe the section's bytes in the file; the virtual address is
// where they would be loaded.
struct Section {
  uint32_t virtual_address = 0;
  uint32_t raw_size = 0;
  uint32_t raw_offset = 0;
};

struct PeLayout {
  std::vector<Section> sections;
  uint32_t resource_rva = 0;
  uint32_t resource_size = 0;
};

Result<PeLayout> ReadPeLayout(const ImageSource& image) {
  // An empty optional compares unequal to a value, so an image too short for the two bytes leaves
  // by this return as well.
  if (U16At(image, 0) != kDosSignature)
    return Bad("not a PE file (no MZ header)");
  const auto new_header = U32At(image, kNewHeaderPointer);
  if (!new_header || U32At(image, *new_header) != kPeSignature) {
    return Bad("not a PE file (no PE signature)");
  }
  // The sum is formed in 64 bits, so a header pointer near the 32-bit limit does not wrap round to
  // the start of the image.
  const uint64_t file_header = uint64_t{*new_header} + 4;
  const auto section_count = U16At(image, file_header + 2);
  const auto optional_size = U16At(image, file_header + 16);
  const uint64_t optional_header = file_header + kFileHeaderSize;
  const auto magic = U16At(image, optional_header);
  if (!section_count || !optional_size || !magic)
    return Bad("damaged PE header");
  uint64_t directories = 0;
  if (*magic == kPe32Magic) {
    directories = kPe32Directories;
  } else if (*magic == kPe32PlusMagic) {
    directories = kPe32PlusDirectories;
  } else {
    return Bad("not a PE file (unknown optional header)");
  }
  // The directory count is the 32-bit word just before the directories, at 92 for PE32 and 108 for
  // PE32+. A count of 2 covers indexes 0 and 1 only, so the resource entry needs at least 3.
  const auto directory_count = U32At(image, optional_header + directories - 4);
  // For PE32 this is 96 + 16 = 112, so the optional header must declare at least 120 bytes to hold
  // the entry.
  const uint64_t resource_entry = directories + kResourceDirectoryIndex * 8;
  if (!directory_count || *directory_count <= kResourceDirectoryIndex ||
      *optional_size < resource_entry + 8) {
    return Bad("no resource directory");
  }
  PeLayout layout;
  const auto rva = U32At(image, optional_header + resource_entry);
  const auto size = U32At(image, optional_header + resource_entry + 4);
  if (!rva || !size)
    return Bad("damaged PE header");
  if (*rva == 0 || *size == 0)
    return Bad("no resource directory");
  layout.resource_rva = *rva;
  layout.resource_size = *size;

  // The section table starts where the declared size of the optional header ends, not after a
  // fixed-size structure.
  const auto table = ReadBytes(image, optional_header + *optional_size,
                               uint64_t{*section_count} * kSectionHeaderSize);
  if (!table)
    return Bad("damaged section table");
  for (uint64_t i = 0; i < *section_count; ++i) {
    const uint64_t at = i * kSectionHeaderSize;
    // The dereferences rely on the read above having returned exactly 40 bytes per section.
    layout.sections.push_back(
        {*LoadU32(*table, at + 12), *LoadU32(*table, at + 16), *LoadU32(*table, at + 20)});
  }
  return layout;
}

// Where an RVA's bytes are in the file, and how many of its section's raw bytes follow it.
struct FileSpan {
  uint64_t offset = 0;
  uint64_t available = 0;
};

// The first section whose raw bytes hold the RVA decides. With virtual address 0x3000, raw size
// 0x200 and raw offset 0x800, RVA 0x3010 maps to offset 0x810 with 0x1F0 bytes available, or fewer
// if the file ends sooner.
std::optional<FileSpan> MapRva(const PeLayout& layout, uint64_t file_size, uint32_t rva) {
  for (const Section& section : layout.sections) {
    // The first test keeps the subtraction in the second from wrapping. The raw size is the limit
    // because bytes past it are not stored in the file.
    if (rva < section.virtual_address || rva - section.virtual_address >= section.raw_size) {
      continue;
    }
    const uint64_t delta = rva - section.virtual_address;
    const uint64_t offset = uint64_t{section.raw_offset} + delta;
    if (offset >= file_size)
      return std::nullopt;
    return FileSpan{offset, std::min<uint64_t>(section.raw_size - delta, file_size - offset)};
  }
  return std::nullopt;
}

// The resource section's bytes as the directory sees them; offsets are relative to its start.
class ResourceArea {
 public:
  // Holds a reference to the image, which must outlive the area, and its own copy of the span.
  ResourceArea(const ImageSource& image, FileSpan span) : image_(image), span_(span) {}
  std::optional<std::string> Read(uint64_t offset, uint64_t count) const {
    if (offset > span_.available || span_.available - offset < count)
      return std::nullopt;
    return ReadBytes(image_, span_.offset + offset, count);
  }

 private:
  const ImageSource& image_;
  FileSpan span_;
};

struct DirectoryEntry {
  uint32_t name = 0;    // high bit: a named entry
  uint32_t target = 0;  // high bit: a subdirectory, else a data entry
};

// A directory is a 16-byte header followed directly by its 8-byte entries. An empty directory is a
// success with no entries; the caller decides what that means.
Result<std::vector<DirectoryEntry>> ReadDirectory(const ResourceArea& area, uint32_t offset) {
  const auto header = area.Read(offset, kDirectoryHeaderSize);
  if (!header)
    return Bad("damaged resource directory");
  // Named and ID entries are counted separately but stored in one run, so the sum gives the
  // table's length.
  const uint64_t count = uint64_t{*LoadU16(*header, 12)} + *LoadU16(*header, 14);
  const auto table =
      area.Read(uint64_t{offset} + kDirectoryHeaderSize, count * kDirectoryEntrySize);
  if (!table)
    return Bad("damaged resource directory");
  std::vector<DirectoryEntry> entries;
  for (uint64_t i = 0; i < count; ++i) {
    entries.push_back({*LoadU32(*table, i * 8), *LoadU32(*table, i * 8 + 4)});
  }
  return entries;
}

bool IsSubdirectory(const DirectoryEntry& entry) {
  return (entry.target & kHighBit) != 0;
}
uint32_t TargetOffset(const DirectoryEntry& entry) {
  // With the high bit cleared, the rest is an offset from the start of the resource area, not an
  // RVA: 0x80000018 means the directory at 0x18.
  return entry.target & ~kHighBit;
}

// The data entry of RT_VERSION's first name's first language. Three fixed steps, so a
// directory that points back at itself cannot make the search loop.
Result<DirectoryEntry> FindVersionDataEntry(const ResourceArea& area) {
  const auto types = ReadDirectory(area, 0);
  if (!types.ok())
    return types.error();
  const auto type = std::find_if(types->begin(), types->end(), [](const DirectoryEntry& e) {
    return (e.name & kHighBit) == 0 && e.name == kRtVersion;
  });
  if (type == types->end())
    return Bad("no version resource");
  if (!IsSubdirectory(*type))
    return Bad("damaged resource directory");
  const auto names = ReadDirectory(area, TargetOffset(*type));
  if (!names.ok())
    return names.error();
  if (names->empty())
    return Bad("no version resource");
  if (!IsSubdirectory(names->front()))
    return Bad("damaged resource directory");
  const auto languages = ReadDirectory(area, TargetOffset(names->front()));
  if (!languages.ok())
    return languages.error();
  if (languages->empty())
    return Bad("no version resource");
  // The third level must lead to a data entry. A subdirectory here would be one level too many.
  if (IsSubdirectory(languages->front()))
    return Bad("damaged resource directory");
  return languages->front();
}

RtError HostOpenError(int error, const std::string& host_path) {
  // ENOENT does not say which part of the path is missing, so the parent folder is looked up to
  // tell a missing file from a missing folder.
  if (error == ENOENT) {
    const std::size_t slash = host_path.rfind('/');
    struct stat folder {};
    // For a file directly under the root the text before the slash is empty, so "/" is named
    // explicitly.
    const std::string parent = slash == 0 ? "/" : host_path.substr(0, slash);
    const bool folder_exists = stat(parent.c_str(), &folder) == 0 && S_ISDIR(folder.st_mode);
    return MakeRtError(folder_exists ? kErrFileNotFound : kErrPathNotFound);
  }
  if (error == ENOTDIR)
    return MakeRtError(kErrPathNotFound);
  if (error == EACCES || error == EPERM)
    return MakeRtError(kErrPermissionDenied);
  return MakeRtError(kErrDeviceIo);
}

// Closes the descriptor on each way out of the scope. Copying is disabled because a second
// destructor would close the same number again, which might by then belong to another file.
class FdCloser {
 public:
  explicit FdCloser(int fd) : fd_(fd) {}
  ~FdCloser() { close(fd_); }
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;

 private:
  int fd_;
};

}  // namespace

// Control goes from the headers to the resource area, through the directory to a data entry, and
// from there to the version bytes. The first failing step's error is returned unchanged.
Result<std::string> ReadVersionResource(const ImageSource& image) {
  const auto layout = ReadPeLayout(image);
  if (!layout.ok())
    return layout.error();
  auto area_span = MapRva(*layout, image.size(), layout->resource_rva);
  if (!area_span)
    return Bad("resource directory lies outside the file");
  // Limits directory reads to the size the data directory declares, even where the section has
  // more raw bytes.
  area_span->available = std::min<uint64_t>(area_span->available, layout->resource_size);
  const ResourceArea area(image, *area_span);

  const auto entry = FindVersionDataEntry(area);
  if (!entry.ok())
    return entry.error();
  const auto data_entry = area.Read(TargetOffset(*entry), kDataEntrySize);
  if (!data_entry)
    return Bad("damaged resource data entry");
  // Unlike the offsets inside the directory, the data entry holds an RVA, so it goes through the
  // section table again and may land in another section.
  const uint32_t data_rva = *LoadU32(*data_entry, 0);
  const uint32_t data_size = *LoadU32(*data_entry, 4);
  if (data_size < kMinVersionInfo)
    return Bad("damaged version resource: too short");
  const auto data = MapRva(*layout, image.size(), data_rva);
  // The data must lie wholly within the raw bytes of one section and within the file.
  if (!data || data->available < data_size)
    return Bad("version resource lies outside the file");

  // The root's own length word, not the data entry's size, sets how many bytes are returned.
  // Padding counted in data_size is thereby dropped, as ValidateVersionInfo demands a root that
  // ends exactly at the last byte.
  const auto length = U16At(image, data->offset);
  if (!length || *length > data_size)
    return Bad("damaged version resource: root length");
  auto info = ReadBytes(image, data->offset, *length);
  if (!info)
    return Bad("version resource lies outside the file");
  const auto root = ValidateVersionInfo(*info);
  if (!root.ok())
    return root.error();
  return *std::move(info);
}

Result<std::string> ReadVersionResource(std::string_view image) {
  // The temporary source lives until the call has returned, long enough for the reference the
  // resource area keeps.
  return ReadVersionResource(MemorySource(image));
}

Result<std::string> ReadVersionResourceFile(std::string_view drive_path) {
  const auto host = files::ResolveHostPath(drive_path);
  if (!host.ok())
    return host.error();
  // O_NONBLOCK keeps the open from waiting for a writer when the path names a FIFO, and O_NOCTTY
  // keeps a terminal from becoming the controlling one. Such files are turned away by the check on
  // the open descriptor below.
  const int fd = open(host->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0)
    return HostOpenError(errno, *host);
  // Created only once the descriptor is valid. It outlives the read in the last return statement,
  // so the file stays open while FileSource uses it.
  const FdCloser closer(fd);
  struct stat status {};
  if (fstat(fd, &status) != 0)
    return MakeRtError(kErrDeviceIo);
  // A folder can be opened read-only without an error, so it is refused here and not by open.
  if (!S_ISREG(status.st_mode))
    return MakeRtError(kErrPathFileAccess);
  return ReadVersionResource(FileSource(fd, static_cast<uint64_t>(status.st_size)));
}

}  // namespace nb::version
