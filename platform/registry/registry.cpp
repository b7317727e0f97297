// The registry calls of registry.h over the store file, and the table of open handles.
#include "platform/registry/registry.h"

#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/registry/key_tree.h"
#include "platform/registry/store_file.h"

namespace {

using nb::Result;
using nb::RtError;
using nb::registry::Key;
using KeyPath = std::vector<std::string>;

// The value of HKEY_CLASSES_ROOT. It is never stored in the table, so Find, Add and RegCloseKey
// each treat it separately.
constexpr uintptr_t kRootHandle = 0x80000000u;

// Open handles: opaque numbers that name a key path; never reused within a process.
class HandleTable {
 public:
  HKEY Add(KeyPath path) {
    std::lock_guard guard(mutex_);
    // The counter only moves forward, so a closed number does not come back. The first handle
    // given out is 0x10010.
    next_ += 16;
    // Skips the root's number; a key stored under it could never be reached, since Find answers
    // that number with the empty path.
    if (next_ == kRootHandle)
      next_ += 16;
    handles_.emplace(next_, std::move(path));
    return reinterpret_cast<HKEY>(next_);
  }

  std::optional<KeyPath> Find(HKEY key) {
    const auto id = reinterpret_cast<uintptr_t>(key);
    if (id == kRootHandle)
      return KeyPath{};
    std::lock_guard guard(mutex_);
    const auto it = handles_.find(id);
    if (it == handles_.end())
      return std::nullopt;
    // Returns a copy, because another thread may close the handle as soon as the lock is released.
    return it->second;
  }

  bool Remove(HKEY key) {
    std::lock_guard guard(mutex_);
    // False for a number that is not in the table, such as NULL or a handle closed before.
    return handles_.erase(reinterpret_cast<uintptr_t>(key)) == 1;
  }

 private:
  std::mutex mutex_;
  uintptr_t next_ = 0x10000;
  std::unordered_map<uintptr_t, KeyPath> handles_;
};

HandleTable& Handles() {
  static HandleTable table;
  return table;
}

// A call's key: the handle's path and the sub-key's path below it.
struct Target {
  // The two parts stay separate so that a call can tell a handle whose own key has gone from a
  // sub-key that does not exist.
  KeyPath base;
  KeyPath sub;
  KeyPath Full() const {
    KeyPath full = base;
    full.insert(full.end(), sub.begin(), sub.end());
    return full;
  }
};

Result<Target> Resolve(HKEY key, const char* sub_key) {
  std::optional<KeyPath> base = Handles().Find(key);
  if (!base)
    return RtError{ERROR_INVALID_HANDLE, "invalid handle"};
  // A null sub-key is treated like "", which splits into no names and so means the handle's own
  // key.
  Result<KeyPath> sub = nb::registry::SplitKeyPath(sub_key == nullptr ? "" : sub_key);
  if (!sub)
    return sub.error();
  return Target{std::move(*base), std::move(*sub)};
}

// Checks the names of a key about to be created.
nb::Status CheckNewPath(const Target& target) {
  if (target.base.size() + target.sub.size() > nb::registry::kMaxDepth) {
    return RtError{ERROR_INVALID_PARAMETER, "key deeper than 512 levels"};
  }
  // Only the new names need checking: those in base come from a handle, which is added only after
  // its key was found or created.
  for (const std::string& name : target.sub) {
    nb::Status valid = nb::registry::CheckKeyName(name);
    if (!valid)
      return valid;
  }
  return nb::Ok();
}

// The key a call reads; ERROR_KEY_DELETED when the handle's own key has gone.
Result<const Key*> FindTarget(const Key& root, const Target& target) {
  const Key* base = nb::registry::FindPath(root, target.base);
  if (base == nullptr)
    return RtError{ERROR_KEY_DELETED, "key deleted"};
  const Key* key = nb::registry::FindPath(*base, target.sub);
  if (key == nullptr)
    return RtError{ERROR_FILE_NOT_FOUND, "no such key"};
  return key;
}

// Null means that the handle's key has gone; each editing call turns that into ERROR_KEY_DELETED.
Key* FindBaseForEdit(Key& root, const Target& target) {
  return nb::registry::FindPath(root, target.base);
}

int32_t Code(int code) {
  return static_cast<int32_t>(code);
}

// Copies text with its NUL when it fits in size bytes; otherwise leaves "" (room permitting).
bool CopyOut(const std::string& text, char* out, std::size_t size) {
  // The NUL counts, so "abc" needs 4 bytes. With a size of 3 the buffer gets "" and the result is
  // false; with 0 it is not touched.
  if (text.size() + 1 > size) {
    if (size > 0)
      out[0] = '\0';
    return false;
  }
  std::memcpy(out, text.c_str(), text.size() + 1);
  return true;
}

}  // namespace

extern "C" int32_t RegOpenKeyA(HKEY key, const char* sub_key, HKEY* result) {
  if (result == nullptr)
    return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  Result<Target> target = Resolve(key, sub_key);
  if (!target)
    return Code(target.error().code);
  Result<std::shared_ptr<const Key>> store = nb::registry::ReadStore();
  if (!store)
    return Code(store.error().code);
  // The pointer found leads into the tree that store holds, so store must outlive it. The new
  // handle records the path instead of this pointer and is looked up again on each call.
  Result<const Key*> found = FindTarget(**store, *target);
  if (!found)
    return Code(found.error().code);
  *result = Handles().Add(target->Full());
  return ERROR_SUCCESS;
}

extern "C" int32_t RegCreateKeyA(HKEY key, const char* sub_key, HKEY* result) {
  if (result == nullptr)
    return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  Result<Target> target = Resolve(key, sub_key);
  if (!target)
    return Code(target.error().code);
  // Names and depth are checked before UpdateStore is called, because CreatePath itself checks
  // neither.
  if (nb::Status valid = CheckNewPath(*target); !valid)
    return Code(valid.code());
  nb::Status done = nb::registry::UpdateStore([&](Key& root) -> Result<bool> {
    // The base is looked up inside the edit, in the tree that is about to be changed, so a key
    // deleted since the handle was opened is noticed here and not created again.
    Key* base = FindBaseForEdit(root, *target);
    if (base == nullptr)
      return RtError{ERROR_KEY_DELETED, "key deleted"};
    // The result tells whether the tree changed. An empty sub-key path finds the base itself, so
    // nothing is created and the call just gives another handle.
    const bool exists = nb::registry::FindPath(*base, target->sub) != nullptr;
    if (!exists)
      (void)nb::registry::CreatePath(*base, target->sub);
    return !exists;
  });
  if (!done)
    return Code(done.code());
  *result = Handles().Add(target->Full());
  return ERROR_SUCCESS;
}

extern "C" int32_t RegSetValueA(HKEY key, const char* sub_key, uint32_t type, const char* data,
                                uint32_t size) {
  Result<Target> target = Resolve(key, sub_key);
  if (!target)
    return Code(target.error().code);
  if (type != REG_SZ || data == nullptr)
    return ERROR_INVALID_PARAMETER;
  // With data "abc" and its NUL, a size of 0 or 10 gives "abc" and a size of 2 gives "ab". When
  // size is 0 the data must end in a NUL, since nothing else bounds strlen.
  const std::string value(data, size == 0 ? std::strlen(data) : strnlen(data, size));
  if (nb::Status valid = nb::registry::CheckValue(value); !valid)
    return Code(valid.code());
  if (nb::Status valid = CheckNewPath(*target); !valid)
    return Code(valid.code());
  nb::Status done = nb::registry::UpdateStore([&](Key& root) -> Result<bool> {
    Key* base = FindBaseForEdit(root, *target);
    if (base == nullptr)
      return RtError{ERROR_KEY_DELETED, "key deleted"};
    Key* existing = nb::registry::FindPath(*base, target->sub);
    // An equal value counts as no change. A missing key is still created, even for an empty value.
    if (existing != nullptr && existing->value == value)
      return false;
    nb::registry::CreatePath(*base, target->sub).value = value;
    return true;
  });
  return Code(done.code());
}

extern "C" int32_t RegQueryValueA(HKEY key, const char* sub_key, char* value, int32_t* size) {
  Result<Target> target = Resolve(key, sub_key);
  if (!target)
    return Code(target.error().code);
  if (value != nullptr && size == nullptr)
    return ERROR_INVALID_PARAMETER;
  Result<std::shared_ptr<const Key>> store = nb::registry::ReadStore();
  if (!store)
    return Code(store.error().code);
  Result<const Key*> found = FindTarget(**store, *target);
  if (!found)
    return Code(found.error().code);
  const std::string& text = (*found)->value;
  // Here value is null as well, so the call only tells whether the key exists.
  if (size == nullptr)
    return ERROR_SUCCESS;
  // The capacity must be read before *size is overwritten with the size needed. A negative one
  // counts as 0, as the cast would turn it into a huge number. For the value "txtfile" and *size =
  // 4, the caller gets *size = 8, an empty text and ERROR_MORE_DATA.
  const std::size_t room = *size < 0 ? 0 : static_cast<std::size_t>(*size);
  *size = static_cast<int32_t>(text.size() + 1);
  if (value == nullptr)
    return ERROR_SUCCESS;
  return CopyOut(text, value, room) ? ERROR_SUCCESS : ERROR_MORE_DATA;
}

extern "C" int32_t RegEnumKeyA(HKEY key, uint32_t index, char* name, uint32_t name_size) {
  // With no sub-key, the target is the handle's own key, and its direct children are listed.
  Result<Target> target = Resolve(key, nullptr);
  if (!target)
    return Code(target.error().code);
  if (name == nullptr)
    return ERROR_INVALID_PARAMETER;
  Result<std::shared_ptr<const Key>> store = nb::registry::ReadStore();
  if (!store)
    return Code(store.error().code);
  Result<const Key*> found = FindTarget(**store, *target);
  if (!found)
    return Code(found.error().code);
  const std::vector<Key>& subkeys = (*found)->subkeys;
  // The index applies to the tree as read by this call. When a key is deleted between two calls,
  // the later ones move down by one, so a caller that counts upwards while deleting skips keys.
  if (index >= subkeys.size())
    return ERROR_NO_MORE_ITEMS;
  return CopyOut(subkeys[index].name, name, name_size) ? ERROR_SUCCESS : ERROR_MORE_DATA;
}

extern "C" int32_t RegDeleteKeyA(HKEY key, const char* sub_key) {
  Result<Target> target = Resolve(key, sub_key);
  if (!target)
    return Code(target.error().code);
  // An empty path would mean the handle's own key, which cannot be deleted this way; DeletePath
  // would refuse it too.
  if (target->sub.empty())
    return ERROR_ACCESS_DENIED;
  nb::Status done = nb::registry::UpdateStore([&](Key& root) -> Result<bool> {
    Key* base = FindBaseForEdit(root, *target);
    if (base == nullptr)
      return RtError{ERROR_KEY_DELETED, "key deleted"};
    const Key* victim = nb::registry::FindPath(*base, target->sub);
    if (victim == nullptr)
      return RtError{ERROR_FILE_NOT_FOUND, "no such key"};
    // DeletePath removes everything below a key, so this test is what limits the call to keys
    // without sub-keys. After it, the deletion finds the same key again and returns true,
    // reporting a change.
    if (!victim->subkeys.empty())
      return RtError{ERROR_ACCESS_DENIED, "key has sub-keys"};
    return nb::registry::DeletePath(*base, target->sub);
  });
  return Code(done.code());
}

extern "C" int32_t RegCloseKey(HKEY key) {
  // The root is not in the table, so without this test Remove would report it as an invalid
  // handle.
  if (reinterpret_cast<uintptr_t>(key) == kRootHandle)
    return ERROR_SUCCESS;
  return Handles().Remove(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
