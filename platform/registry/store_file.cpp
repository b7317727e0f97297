// Reading, caching and atomically rewriting the store file.
#include "platform/registry/store_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "platform/base/file_check_scope.h"
#include "platform/base/file_stamp.h"
#include "platform/registry/store_text.h"
#include "platform/world/world.h"

namespace nb::registry {
namespace {

constexpr std::string_view kStoreName = "classes.reg";
constexpr std::string_view kLockName = ".classes.reg.lock";

RtError SystemError(int code, std::string_view what, const std::string& path, int err) {
  return RtError{code, std::string(what) + " " + path + ": " + std::strerror(err)};
}

// The store as read: kept and served again while the file has the same stamp (or is still
// missing) and that stamp was settled when it was read (platform/base/file_stamp.h).
struct LoadedStore {
  bool exists = false;
  FileStamp stamp;
  bool settled = false;             // the stamp identifies this content for good
  bool writable = true;             // owner write permission
  std::shared_ptr<const Key> tree;  // set when the file parsed
  std::optional<RtError> error;     // set when it did not
};

struct Cache {
  std::mutex mutex;
  std::string path;
  std::optional<LoadedStore> loaded;
};

Cache& TheCache() {
  static Cache cache;
  return cache;
}

std::string ParentFolder(const std::string& path) {
  return path.substr(0, path.rfind('/'));
}

bool IsMissing(int err) {
  return err == ENOENT || err == ENOTDIR;
}

// Reads and parses the file as it is now; clock_before is the coarse clock read before the
// file was looked at.
LoadedStore LoadFile(const std::string& path, const timespec& clock_before) {
  LoadedStore out;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (IsMissing(errno)) {
      out.tree = std::make_shared<const Key>();
      out.settled = true;  // a missing file needs no settling: its creation always shows
    } else {
      out.error = SystemError(ERROR_ACCESS_DENIED, "cannot read", path, errno);
    }
    return out;
  }
  struct stat st {};
  std::string text;
  bool read_ok = fstat(fd, &st) == 0;
  if (read_ok) {
    out.exists = true;
    out.stamp = StampOf(st);
    out.settled = IsSettled(st, clock_before);
    out.writable = (st.st_mode & S_IWUSR) != 0;
    char buffer[65536];
    while (true) {
      const ssize_t got = read(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR)
        continue;
      if (got <= 0) {
        read_ok = got == 0;
        break;
      }
      text.append(buffer, static_cast<std::size_t>(got));
    }
  }
  const int err = errno;
  close(fd);
  if (!read_ok) {
    out.settled = false;
    out.error = SystemError(ERROR_ACCESS_DENIED, "cannot read", path, err);
    return out;
  }
  Result<Key> parsed = ParseStoreText(text);
  if (parsed) {
    out.tree = std::make_shared<const Key>(std::move(*parsed));
  } else {
    out.error = RtError{ERROR_BADDB, path + ": " + parsed.error().description};
  }
  return out;
}

// Whether the kept store still is the file's content: one stat.
bool StillCurrent(const LoadedStore& kept, const std::string& path) {
  if (!kept.settled)
    return false;
  struct stat st {};
  if (stat(path.c_str(), &st) == 0)
    return kept.exists && StampOf(st) == kept.stamp;
  return IsMissing(errno) && !kept.exists;
}

// The store as it is now, from the cache when the file has not changed. Cache mutex held.
const LoadedStore& CurrentStore(Cache& cache, const std::string& path) {
  const timespec before = CoarseNow();  // before the file is looked at
  if (cache.loaded && cache.path == path && StillCurrent(*cache.loaded, path))
    return *cache.loaded;
  cache.path = path;
  cache.loaded = LoadFile(path, before);
  return *cache.loaded;
}

// An exclusive lock on the lock file beside the store, released on destruction.
class WriterLock {
 public:
  WriterLock() = default;
  WriterLock(const WriterLock&) = delete;
  WriterLock& operator=(const WriterLock&) = delete;
  ~WriterLock() {
    if (fd_ >= 0)
      close(fd_);  // closing releases the lock
  }

  Status Acquire(const std::string& folder) {
    const std::string path = folder + "/" + std::string(kLockName);
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0)
      return SystemError(ERROR_ACCESS_DENIED, "cannot open", path, errno);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLockWaitMs);
    while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK && errno != EINTR) {
        return SystemError(ERROR_ACCESS_DENIED, "cannot lock", path, errno);
      }
      if (std::chrono::steady_clock::now() >= deadline) {
        return RtError{ERROR_ACCESS_DENIED, "the registry store stays locked by another writer"};
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return Ok();
  }

 private:
  int fd_ = -1;
};

Status WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t put = write(fd, text.data(), text.size());
    if (put < 0 && errno == EINTR)
      continue;
    if (put <= 0)
      return RtError{ERROR_ACCESS_DENIED, std::strerror(errno)};
    text.remove_prefix(static_cast<std::size_t>(put));
  }
  return Ok();
}

// Writes text to a fresh hidden file beside path and renames it over path.
Status ReplaceFile(const std::string& path, std::string_view text) {
  static std::atomic<unsigned> counter{0};
  const std::string temp = ParentFolder(path) + "/." + std::string(kStoreName) + "." +
                           std::to_string(getpid()) + "." + std::to_string(counter++) + ".tmp";
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0)
    return SystemError(ERROR_ACCESS_DENIED, "cannot write", temp, errno);
  Status written = WriteAll(fd, text);
  if (written && fsync(fd) != 0)
    written = RtError{ERROR_ACCESS_DENIED, std::strerror(errno)};
  if (close(fd) != 0 && written)
    written = RtError{ERROR_ACCESS_DENIED, std::strerror(errno)};
  if (written && rename(temp.c_str(), path.c_str()) != 0) {
    written = RtError{ERROR_ACCESS_DENIED, std::strerror(errno)};
  }
  if (!written) {
    unlink(temp.c_str());
    return RtError{ERROR_ACCESS_DENIED,
                   "cannot write " + path + ": " + written.error().description};
  }
  return Ok();
}

}  // namespace

Result<std::string> StoreHostPath() {
  Result<std::string> folder = world::WindowsDirectoryHost();
  if (!folder) {
    return RtError{ERROR_FILE_NOT_FOUND,
                   "no world for the registry: " + folder.error().description};
  }
  return *folder + "/" + std::string(kStoreName);
}

Result<std::shared_ptr<const Key>> ReadStore() {
  Result<std::string> path = StoreHostPath();
  if (!path)
    return path.error();
  // Within a consistency scope, what this thread found first in the scope's round.
  struct ScopeView {
    uint64_t round = 0;
    std::string path;
    std::optional<Result<std::shared_ptr<const Key>>> store;
  };
  thread_local ScopeView seen;
  const uint64_t round = CurrentCheckRound();
  if (round != 0 && seen.round == round && seen.path == *path && seen.store)
    return *seen.store;
  Result<std::shared_ptr<const Key>> out = [&]() -> Result<std::shared_ptr<const Key>> {
    Cache& cache = TheCache();
    std::lock_guard guard(cache.mutex);
    const LoadedStore& store = CurrentStore(cache, *path);
    if (store.error)
      return *store.error;
    return store.tree;
  }();
  if (round != 0)
    seen = ScopeView{round, *path, out};
  return out;
}

Status UpdateStore(const std::function<Result<bool>(Key&)>& edit) {
  Result<std::string> path = StoreHostPath();
  if (!path)
    return path.error();
  Cache& cache = TheCache();
  std::lock_guard guard(cache.mutex);
  WriterLock lock;
  Status locked = lock.Acquire(ParentFolder(*path));
  if (!locked)
    return locked;
  // Under the lock, read afresh: the file may have changed since the last look.
  cache.path = *path;
  cache.loaded = LoadFile(*path, CoarseNow());
  const LoadedStore& before = *cache.loaded;
  if (before.error)
    return *before.error;
  Key tree = *before.tree;
  Result<bool> changed = edit(tree);
  if (!changed)
    return changed.error();
  if (!*changed)
    return Ok();
  if (!before.writable)
    return RtError{ERROR_ACCESS_DENIED, *path + " is read-only"};
  // Whatever happens, what was kept is forgotten: the next read looks at the file afresh, also
  // within a consistency scope.
  cache.loaded.reset();
  RenewFileChecks();
  return ReplaceFile(*path, SerializeStoreText(tree));
}

Result<std::vector<ImportWarning>> ImportIntoStore(std::string_view text) {
  std::vector<ImportWarning> warnings;
  Status done = UpdateStore([&](Key& tree) -> Result<bool> {
    Result<ImportOutcome> outcome = ImportRegText(text, tree);
    if (!outcome)
      return outcome.error();
    warnings = std::move(outcome->warnings);
    const bool changed = !(outcome->root == tree);
    tree = std::move(outcome->root);
    return changed;
  });
  if (!done)
    return done.error();
  return warnings;
}

}  // namespace nb::registry
