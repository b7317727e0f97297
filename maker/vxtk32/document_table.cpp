// The toolkit's open documents (see document_table.h).
#include "maker/vxtk32/document_table.h"

#include <cstring>
#include <limits>

namespace nb::vxtk {

// Parsed documents sit in one map by handle, and each entry keeps the page texts built for it so
// far. Open adds an entry, PageText fills its texts on demand, and Free or Close gives memory
// back. One mutex guards the map, the texts and the handle counter. A text pointer is used after
// the lock is released, so it dangles once its text is freed or its document closed.
DocumentTable& DocumentTable::Instance() {
  static DocumentTable table;
  return table;
}

// Needs mutex_ held. After 2147483647 the count restarts at 1, so 0 stays free to mean failure,
// and the loop steps over handles still open.
int32_t DocumentTable::NextHandle() {
  do {
    last_handle_ = last_handle_ == std::numeric_limits<int32_t>::max() ? 1 : last_handle_ + 1;
  } while (documents_.count(last_handle_) != 0);
  return last_handle_;
}

int32_t DocumentTable::Open(std::string_view drive_path) {
  // Read outside the lock: a large document does not hold up the other callers.
  Result<nb::vx::Document> document = nb::vx::ReadDocumentFile(drive_path);
  if (!document)
    return 0;
  std::lock_guard lock(mutex_);
  const int32_t handle = NextHandle();
  documents_[handle].document = *std::move(document);
  return handle;
}

int32_t DocumentTable::PageCount(int32_t handle) {
  std::lock_guard lock(mutex_);
  const auto found = documents_.find(handle);
  if (found == documents_.end())
    return 0;
  // At most kMaxPages, so it fits.
  return static_cast<int32_t>(found->second.document.pages.size());
}

bool DocumentTable::PageText(int32_t handle, int32_t page, const char** text, int32_t* length) {
  std::lock_guard lock(mutex_);
  const auto found = documents_.find(handle);
  if (found == documents_.end())
    return false;
  OpenDocument& open = found->second;
  if (page < 1 || static_cast<std::size_t>(page) > open.document.pages.size())
    return false;
  // Map nodes stay put when other pages are added, so pointers handed out earlier remain valid.
  auto [slot, made] = open.texts.try_emplace(page);
  if (made) {
    const std::string page_text =
        nb::vx::PageText(open.document.pages[static_cast<std::size_t>(page) - 1]);
    if (page_text.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
      // Without this the empty slot would remain, and the next request would return a null text as
      // a success.
      open.texts.erase(slot);
      return false;
    }
    slot->second.bytes = std::make_unique<char[]>(page_text.size() + 1);
    std::memcpy(slot->second.bytes.get(), page_text.data(), page_text.size());
    slot->second.bytes[page_text.size()] = '\0';
    slot->second.length = static_cast<int32_t>(page_text.size());
  }
  *text = slot->second.bytes.get();
  *length = slot->second.length;
  return true;
}

bool DocumentTable::Close(int32_t handle) {
  std::lock_guard lock(mutex_);
  return documents_.erase(handle) != 0;
}

bool DocumentTable::Free(const void* text) {
  if (text == nullptr)
    return false;
  std::lock_guard lock(mutex_);
  for (auto& [handle, open] : documents_) {
    for (auto it = open.texts.begin(); it != open.texts.end(); ++it) {
      // Only addresses are compared; the caller's pointer is never dereferenced.
      if (it->second.bytes.get() == text) {
        open.texts.erase(it);
        return true;
      }
    }
  }
  return false;
}

}  // namespace nb::vxtk
