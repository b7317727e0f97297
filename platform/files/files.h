// Files on drive paths with the old platform's semantics: case-insensitive name lookup,
// attributes (read-only enforced by the stand-in itself, so that it holds for root too),
// renames, copies, deletes, directories, listings in name order, and opens with share modes
// that hold across processes. Every failure carries the run-time error number and text:
// 53 file not found, 58 file already exists, 76 path not found, 70 permission denied,
// 75 path/file access error, 74 rename across drives, 61 disk full, 57 device I/O error.
//
// Other failures of the host: 52 for texts that are no drive path (and names with a NUL byte),
// 68 for a drive letter without a mapping, 75 for refusals (no permission, busy, read-only file
// system, not empty, invalid move), 61 for ENOSPC/EDQUOT/EFBIG, 67 for too many open files,
// 57 for EIO and anything unknown (resolve.cpp, ErrnoError).
//
// Sharing. Every open takes open-file-description locks that record its access and share mode
// (platform/files/share_lock.h), so the rules hold between processes and also between two opens
// in one process, as on the old platform (share mode 0 blocks even the process that holds it).
// Files held open by programs outside the platform are found in /proc.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"

namespace nb::files {

// File attribute bits, as the old platform numbers them.
enum Attribute : uint32_t {
  kAttrReadOnly = 0x01,
  kAttrHidden = 0x02,
  kAttrSystem = 0x04,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,
  kAttrNormal = 0x80,
};

// Names. A name that comes into being here (a new file or folder, the target of a rename) must
// be one the old platform could hold: one with * ? " < > | or a control character, or one of
// nothing but dots and blanks, fails with 52 (CheckNewName). Trailing dots and blanks of the
// last component are dropped, as the old platform dropped them ("other.txt." is
// "other.txt"), except that a name a host program made with a trailing dot is still found by
// its literal name when the shortened one does not exist. Operations that take one name never
// read it as a pattern: "a*b.txt" names the file of that name and no other. Names that host
// programs made with any of these characters are listed and handled by their literal names.
Status CheckNewName(std::string_view name);

// The host path of a drive path; each component that does not exist exactly is looked up
// case-insensitively in its folder; components that do not exist at all are kept as written.
Result<std::string> ResolveHostPath(std::string_view drive_path);

// GetAttr: the attribute bits (kAttrNormal alone for a plain file). 53 when the last component
// is missing, 76 when a folder on the way is missing.
Result<uint32_t> GetAttributes(std::string_view path);

// SetAttr: only read-only matters on this platform; kAttrNormal (or 0) clears it. Read-only
// takes every write permission away; clearing it gives the owner write permission back.
Status SetAttributes(std::string_view path, uint32_t attributes);

// Name from As to: 58 when to exists, 53 when from is missing, 74 across drives,
// 75 when another process holds from open for writing, 76 for a missing folder of to.
// The drive letters are compared first (74 before any lookup). A read-only file may be renamed.
// A platform open for writing in this process blocks the rename too. Renaming a name onto
// itself with other case changes the case; onto itself exactly does nothing. Within one drive
// letter whose folders lie on two host file systems a file is copied and deleted.
Status Rename(std::string_view from, std::string_view to);

// FileCopy: overwrites to unless it is read-only (75); the copy keeps from's read-only bit.
// Written to a temporary name in to's folder, flushed to disk and renamed into place; the copy
// keeps from's times. 53 when from is missing, 76 when to's folder is missing, 61 when the
// disk is full, 75 when from is a directory. The source is read sharing only reading, as the
// old platform did: 70 while another process (or another open here) writes to it, so that a
// file still being written is not copied by halves; 70 too when an open of to denies writing.
// A copy onto the same file (names that differ in case) succeeds and changes nothing.
Status Copy(std::string_view from, std::string_view to);

// Kill: 53 when missing, 75 when read-only, a directory, or held open for writing by another
// process (or by another platform open in this one). Opens for reading do not block it.
Status Delete(std::string_view path);

// MkDir / RmDir: 75 when the directory exists (MkDir) or is not empty (RmDir), 76 on the way.
// RmDir: 76 when the directory is missing, 75 for a file, a drive root or a read-only
// directory.
Status MakeDirectory(std::string_view path);
Status RemoveDirectory(std::string_view path);

struct DirEntry {
  std::string name;  // as stored
  uint32_t attributes = kAttrNormal;
};

// The entries of a folder in name order (byte order of the names folded to lower case),
// without hidden and system entries; "*" and "?" wildcards in pattern match without regard
// to case ("*.*" matches every name; "name.*" and "name." also match "name" without an
// extension). ListFiles lists regular files, ListDirectories folders (symbolic links are
// followed). 76 when the folder is missing.
Result<std::vector<DirEntry>> ListFiles(std::string_view folder, std::string_view pattern = "*.*");
// The names ListFiles gives, in its order, without reading each file's attributes (quicker on
// a large folder).
Result<std::vector<std::string>> ListFileNames(std::string_view folder,
                                               std::string_view pattern = "*.*");
Result<std::vector<DirEntry>> ListDirectories(std::string_view folder);

enum class Access { kRead, kWrite, kReadWrite };
// Share modes as the old platform's bits: FILE_SHARE_READ 1, FILE_SHARE_WRITE 2.
enum Share : uint32_t { kShareNone = 0, kShareRead = 1, kShareWrite = 2, kShareReadWrite = 3 };
enum class Disposition {
  kOpenExisting,  // 53 when missing
  kCreateAlways,  // created or emptied
  kOpenAlways,    // created when missing
  kCreateNew,     // 58 when it exists
};

// An open file. Move-only; closing releases its share lock.
class OpenFile {
 public:
  OpenFile() = default;
  ~OpenFile();
  OpenFile(OpenFile&& other) noexcept;
  OpenFile& operator=(OpenFile&& other) noexcept;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  // On a closed OpenFile every call fails with 52 (bad file name or number).
  // Bytes read (0 at the end); 57 on an I/O error.
  Result<std::size_t> Read(void* buffer, std::size_t size);
  // Writes everything or fails: 61 disk full, 57 other I/O errors.
  Status Write(const void* data, std::size_t size);
  Result<uint64_t> Seek(uint64_t offset);
  Result<uint64_t> Size() const;
  void Close();

 private:
  friend Result<OpenFile> Open(std::string_view, Access, uint32_t, Disposition);
  explicit OpenFile(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Opens path with an access and share mode. The open fails (70, the runtime's answer to a
// sharing violation) when its access is not allowed by the share mode of an open held by
// another process, or when its own share mode denies an access another process holds;
// kShareNone fails while any other process has the file open (opens made outside the
// platform, seen through /proc, count with the access they were opened with and share
// everything; /proc is read only when the share mode denies something). Other opens in this
// process are checked too. Opening a read-only file for writing, or kCreateAlways on it, fails
// with 75; so does opening a directory. kCreateAlways empties the file only after the share
// check passed. A write-only open of a file that may not be read goes unmarked.
Result<OpenFile> Open(std::string_view path, Access access, uint32_t share,
                      Disposition disposition);

// Writes data to path through a temporary file in the same folder, flushed to disk, and a
// rename, so that a reader never sees half a file (opens of the old file keep the old content).
// 75 when path is read-only or a directory, 76 when its folder is missing.
Status WriteFileAtomically(std::string_view path, std::string_view data);

// The whole content of a file (53 / 76 as GetAttributes).
Result<std::string> ReadWholeFile(std::string_view path);

}  // namespace nb::files
