// Writing resource-only PE images: DOS stub, PE headers, one ".rsrc" section, atomic file write.
#include "platform/version/pe_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <tuple>

#include "platform/version/le_bytes.h"

namespace nb::version {
namespace {

// Builds a resource-only PE image as one byte string, and can write bytes to disk in one step.
// BuildVersionLibrary wraps a single version resource in a plan and passes it to BuildPeImage.
// That builds the section first, because the headers need its size, then appends the DOS part,
// file header, optional header and section header in file order, and patches in the checksum last.
// The append helpers write at the end of the string, so their order is the layout.
// WriteHostFileAtomically stands apart and takes any bytes.
constexpr uint32_t kFileAlignment = 0x200;
constexpr uint32_t kSectionAlignment = 0x1000;
// The PE32+ headers end at 128 + 24 + 240 + 40 = 432 bytes, so they fit below 0x200, one unit of
// file alignment.
constexpr uint32_t kHeadersSize = kResourceSectionFileOffset;
constexpr uint32_t kDirectoryCount = 16;
constexpr uint32_t kResourceDirectoryIndex = 2;
constexpr uint32_t kHighBit = 0x80000000u;
constexpr uint32_t kChecksumField = 64;  // within the optional header, in both kinds

RtError Invalid(std::string_view what) {
  return RtError{kErrInvalidCall, std::string(what)};
}

// The 64-byte DOS header and a stub that prints a line and exits when run under DOS.
void AppendDosPart(std::string& out) {
  static constexpr unsigned char kStubCode[] = {
      0x0E,              // push cs
      0x1F,              // pop ds
      0xBA, 0x0E, 0x00,  // mov dx, message
      0xB4, 0x09,        // mov ah, 9 (print to $)
      0xCD, 0x21,        // int 21h
      0xB8, 0x01, 0x4C,  // mov ax, 4C01h (exit 1)
      0xCD, 0x21,        // int 21h
  };
  // The stub loads 0x0E into dx, the length of its own 14 bytes of code, so the message must
  // follow the code directly; changing the code's length means changing that operand. DOS prints
  // up to the $.
  static constexpr char kMessage[] = "This file holds resources only.\r\n$";
  const uint16_t header[32] = {
      0x5A4D,                 // "MZ"
      kPeHeaderOffset % 512,  // bytes in the last page
      1,                      // pages
      0,                      // relocations
      4,                      // header paragraphs
      0,
      0xFFFF,  // minimum and maximum extra paragraphs
      0,
      0xB8,  // SS, SP
      0,     // checksum
      0,
      0,     // IP, CS
      0x40,  // relocation table
      0,     // overlay
  };
  for (const uint16_t word : header)
    AppendU16(out, word);
  // Overwrites the last two words of the DOS header, which is where a loader looks for the offset
  // of the PE signature.
  StoreU32(out, 0x3C, kPeHeaderOffset);
  out.append(reinterpret_cast<const char*>(kStubCode), sizeof kStubCode);
  out.append(kMessage, sizeof kMessage - 1);
  // Header, code and message take 64 + 14 + 34 = 112 bytes, padded here to 128. A message longer
  // than 50 bytes would be cut off by this resize.
  out.resize(kPeHeaderOffset, '\0');
}

using ResourceKey = std::tuple<uint16_t, uint16_t, uint16_t>;  // type, ID, language

void AppendDirectoryHeader(std::string& out, std::size_t id_entries) {
  AppendU32(out, 0);  // characteristics
  AppendU32(out, 0);  // time stamp
  AppendU32(out, 0);  // major and minor version
  AppendU16(out, 0);  // named entries
  AppendU16(out, static_cast<uint16_t>(id_entries));
}

// The section content: directories first (breadth first), then data entries, then data.
Result<std::string> BuildResourceSection(const std::vector<ResourceItem>& items) {
  // Ordered maps put the entries of each directory in ascending ID order, which the PE format
  // requires, whatever order the plan lists them in. The leaves point into items and copy nothing.
  std::map<uint16_t, std::map<uint16_t, std::map<uint16_t, const std::string*>>> tree;
  for (const ResourceItem& item : items) {
    auto& slot = tree[item.type][item.id][item.language];
    // A new slot starts as a null pointer, so a non-null one means the key was already taken. An
    // empty data string still counts as taken, since its address is stored.
    if (slot != nullptr)
      return Invalid("two resources with the same type, ID and language");
    slot = &item.data;
  }
  std::size_t name_count = 0;
  for (const auto& [type, names] : tree)
    name_count += names.size();

  // Each directory takes 16 bytes plus 8 per entry, so every level's start follows from the counts
  // alone. One type with two IDs of one language each gives names at 24, languages at 24 + 16 + 16
  // = 56, data entries at 56 + 32 + 16 = 104 and data at 104 + 32 = 136.
  const uint32_t names_start = static_cast<uint32_t>(16 + 8 * tree.size());
  const uint32_t languages_start =
      static_cast<uint32_t>(names_start + 16 * tree.size() + 8 * name_count);
  uint32_t entries_start = languages_start + static_cast<uint32_t>(16 * name_count);
  for (const auto& [type, names] : tree) {
    for (const auto& [id, languages] : names)
      entries_start += static_cast<uint32_t>(8 * languages.size());
  }
  const uint32_t data_start = static_cast<uint32_t>(entries_start + 16 * items.size());

  std::string out;
  AppendDirectoryHeader(out, tree.size());
  uint32_t next_names = names_start;
  for (const auto& [type, names] : tree) {
    AppendU32(out, type);
    // The high bit marks the offset as leading to another directory. Offsets in directories count
    // from the start of the section. The running offset stays right only while these loops walk
    // the tree in the same order.
    AppendU32(out, kHighBit | next_names);
    next_names += static_cast<uint32_t>(16 + 8 * names.size());
  }
  uint32_t next_languages = languages_start;
  for (const auto& [type, names] : tree) {
    AppendDirectoryHeader(out, names.size());
    for (const auto& [id, languages] : names) {
      AppendU32(out, id);
      AppendU32(out, kHighBit | next_languages);
      next_languages += static_cast<uint32_t>(16 + 8 * languages.size());
    }
  }
  uint32_t next_entry = entries_start;
  std::vector<const std::string*> data_in_order;
  for (const auto& [type, names] : tree) {
    for (const auto& [id, languages] : names) {
      AppendDirectoryHeader(out, languages.size());
      for (const auto& [language, data] : languages) {
        AppendU32(out, language);
        // Without the high bit the offset leads to a data entry, which ends the descent.
        AppendU32(out, next_entry);
        next_entry += 16;
        data_in_order.push_back(data);
      }
    }
  }
  uint32_t next_data = data_start;
  for (const std::string* data : data_in_order) {
    AppendU32(out, kResourceSectionRva + next_data);  // an image RVA
    AppendU32(out, static_cast<uint32_t>(data->size()));
    AppendU32(out, 0);  // code page
    AppendU32(out, 0);  // reserved
    // Must advance just as PadTo does below. data_start is a multiple of 8, so both round alike:
    // 10 bytes at 88 end at 98, and the next item starts at 104.
    next_data = static_cast<uint32_t>(AlignUp(next_data + data->size(), 8));
  }
  for (const std::string* data : data_in_order) {
    out += *data;
    PadTo(out, 8);
  }
  return out;
}

void AppendFileHeader(std::string& out, PeKind kind) {
  const bool wide = kind == PeKind::kPe32Plus;
  AppendU32(out, 0x00004550);              // "PE\0\0"
  AppendU16(out, wide ? 0x8664 : 0x014C);  // machine
  AppendU16(out, 1);                       // sections
  AppendU32(out, 0);                       // time stamp: fixed, so output is repeatable
  AppendU32(out, 0);                       // symbol table
  AppendU32(out, 0);                       // symbols
  // Size of the optional header, 240 or 224 bytes. It must match what AppendOptionalHeader writes,
  // because the section header is looked for right after it.
  AppendU16(out, wide ? 112 + 8 * kDirectoryCount : 96 + 8 * kDirectoryCount);
  AppendU16(out, wide ? 0x2022 : 0x2102);  // executable image, library, 32-bit / large
}

void AppendOptionalHeader(std::string& out, PeKind kind, uint32_t section_size, uint32_t raw_size) {
  const bool wide = kind == PeKind::kPe32Plus;
  AppendU16(out, wide ? 0x20B : 0x10B);
  out.push_back('\x01');  // linker version 1.0
  out.push_back('\x00');
  AppendU32(out, 0);                    // size of code
  AppendU32(out, raw_size);             // size of initialised data
  AppendU32(out, 0);                    // size of uninitialised data
  AppendU32(out, 0);                    // entry point: none
  AppendU32(out, kResourceSectionRva);  // base of code
  // PE32+ has no base of data field and uses those 4 bytes for a wider image base. Both branches
  // add 8 bytes, so the fields that follow, the checksum at 64 among them, keep the same offsets.
  if (wide) {
    AppendU64(out, 0x180000000ull);
  } else {
    AppendU32(out, kResourceSectionRva);  // base of data
    AppendU32(out, 0x10000000u);
  }
  AppendU32(out, kSectionAlignment);
  AppendU32(out, kFileAlignment);
  AppendU16(out, wide ? 5 : 4);  // operating system version
  AppendU16(out, wide ? 2 : 0);
  AppendU32(out, 0);             // image version
  AppendU16(out, wide ? 5 : 4);  // subsystem version
  AppendU16(out, wide ? 2 : 0);
  AppendU32(out, 0);  // reserved
  // The image size in memory covers one page for the headers plus the section in whole pages: a
  // section of 0x1234 bytes gives 0x1000 + 0x2000 = 0x3000.
  AppendU32(out,
            static_cast<uint32_t>(kSectionAlignment +
                                  AlignUp(std::max<uint32_t>(section_size, 1), kSectionAlignment)));
  AppendU32(out, kHeadersSize);
  AppendU32(out, 0);  // checksum, filled in last
  AppendU16(out, 2);  // graphical subsystem
  AppendU16(out, 0);  // library characteristics
  // These four sizes are 8 bytes each in PE32+ and 4 in PE32, which accounts for the 112 against
  // 96 bytes before the directories.
  for (const uint64_t size : {0x100000ull, 0x1000ull, 0x100000ull, 0x1000ull}) {  // stack, heap
    if (wide) {
      AppendU64(out, size);
    } else {
      AppendU32(out, static_cast<uint32_t>(size));
    }
  }
  AppendU32(out, 0);  // loader flags
  AppendU32(out, kDirectoryCount);
  for (uint32_t i = 0; i < kDirectoryCount; ++i) {
    AppendU32(out, i == kResourceDirectoryIndex ? kResourceSectionRva : 0);
    AppendU32(out, i == kResourceDirectoryIndex ? section_size : 0);
  }
}

void AppendSectionHeader(std::string& out, uint32_t section_size, uint32_t raw_size) {
  out.append(".rsrc\0\0\0", 8);
  // The size in memory is the exact content length, while the size in the file is rounded up to
  // the file alignment.
  AppendU32(out, section_size);
  AppendU32(out, kResourceSectionRva);
  AppendU32(out, raw_size);
  AppendU32(out, kResourceSectionFileOffset);
  AppendU32(out, 0);  // relocations
  AppendU32(out, 0);  // line numbers
  AppendU16(out, 0);
  AppendU16(out, 0);
  AppendU32(out, 0x40000040u);  // initialised data, readable
}

// The image checksum: 16-bit one's-complement style sum of the file without the field, plus
// the file length.
uint32_t ImageChecksum(const std::string& image, std::size_t field) {
  // field must be even, or the skip below would never match the index. The sum takes little-endian
  // words, and an odd last byte counts as a word with a zero high byte.
  uint64_t sum = 0;
  for (std::size_t i = 0; i < image.size(); i += 2) {
    if (i == field || i == field + 2)
      continue;
    const auto low = static_cast<unsigned char>(image[i]);
    const auto high = i + 1 < image.size() ? static_cast<unsigned char>(image[i + 1]) : 0u;
    sum += low | (high << 8);
    // Folds the carry back into the low 16 bits, so 0xFFFF + 0x0002 = 0x10001 becomes 0x0002 and
    // the sum never exceeds 0xFFFF between words.
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint32_t>(sum + image.size());
}

// Reduces errno to four run-time errors. A code not listed, such as EIO, or EISDIR from renaming
// onto a folder, becomes the device error.
RtError HostWriteError(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return MakeRtError(kErrPathNotFound);
    case EACCES:
    case EPERM:
    case EROFS:
      return MakeRtError(kErrPermissionDenied);
    case ENOSPC:
    case EDQUOT:
      return MakeRtError(kErrDiskFull);
    default:
      return MakeRtError(kErrDeviceIo);
  }
}

}  // namespace

Result<std::string> BuildPeImage(const PeImagePlan& plan) {
  const auto section = BuildResourceSection(plan.resources);
  if (!section.ok())
    return section.error();
  const auto section_size = static_cast<uint32_t>(section->size());
  // A plan with no resources still has a 16-byte root directory, so at least 0x200 bytes of
  // section go into the file.
  const auto raw_size = static_cast<uint32_t>(AlignUp(section_size, kFileAlignment));

  std::string image;
  AppendDosPart(image);
  AppendFileHeader(image, plan.kind);
  const std::size_t optional_header = image.size();
  AppendOptionalHeader(image, plan.kind, section_size, raw_size);
  AppendSectionHeader(image, section_size, raw_size);
  image.resize(kResourceSectionFileOffset, '\0');
  image += *section;
  image.resize(kResourceSectionFileOffset + raw_size, '\0');
  // Has to come last, since the sum covers every other byte and the final length; any later change
  // to the image would make it stale.
  StoreU32(image, optional_header + kChecksumField,
           ImageChecksum(image, optional_header + kChecksumField));
  return image;
}

Result<std::string> BuildVersionLibrary(const VersionInfoPlan& plan, PeKind kind,
                                        uint16_t language) {
  auto info = BuildVersionInfo(plan);
  if (!info.ok())
    return info.error();
  PeImagePlan image;
  image.kind = kind;
  image.resources.push_back({16, 1, language, *std::move(info)});
  return BuildPeImage(image);
}

Status WriteHostFileAtomically(const std::string& host_path, std::string_view bytes) {
  // The temporary file goes in the target's own folder because a rename cannot cross file systems.
  // A bare name uses ".", and "/x" uses "/".
  const std::size_t slash = host_path.rfind('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : host_path.substr(0, slash);
  std::string temporary = folder + "/.nbversion-XXXXXX";
  // Replaces the X's in place, so temporary holds the real name for the later unlink and rename.
  const int fd = mkstemp(temporary.data());
  if (fd < 0)
    return HostWriteError(errno);
  // Takes the error as an argument, so errno is read before close and unlink can change it.
  const auto fail = [&](int error) {
    close(fd);
    unlink(temporary.c_str());
    return Status(HostWriteError(error));
  };
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR)
      continue;
    // A short write just moves the loop on. A write that returns 0 sets no errno and is reported
    // as a full disk, which also keeps the loop from spinning.
    if (n <= 0)
      return fail(n < 0 ? errno : ENOSPC);
    written += static_cast<std::size_t>(n);
  }
  // mkstemp creates the file readable by its owner only, hence the mode change. The fsync gets the
  // content to disk before the rename gives it the final name.
  if (fchmod(fd, 0644) != 0 || fsync(fd) != 0)
    return fail(errno);
  // Does not go through fail, which would close the descriptor a second time.
  if (close(fd) != 0) {
    const int error = errno;
    unlink(temporary.c_str());
    return HostWriteError(error);
  }
  // Replaces an existing target in one step; if it fails, the old file is still there unchanged.
  if (rename(temporary.c_str(), host_path.c_str()) != 0) {
    const int error = errno;
    unlink(temporary.c_str());
    return HostWriteError(error);
  }
  return Ok();
}

}  // namespace nb::version
