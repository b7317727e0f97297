// The toolkit's open documents: handles (positive, not reused while the process lives, unless
// two thousand million have been given out) to parsed documents, and the page texts each has
// handed out, which it owns until it is closed or a text is given back.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>

#include "maker/vxformat/vx_document.h"

namespace nb::vxtk {

class DocumentTable {
 public:
  // The one table of the process.
  static DocumentTable& Instance();

  // A handle for the document at a drive path; 0 when it cannot be read.
  int32_t Open(std::string_view drive_path);
  // Pages of the document; 0 for an unknown handle.
  int32_t PageCount(int32_t handle);
  // The text of page (from 1), NUL-terminated, owned by the document: false for an unknown
  // handle or page.
  bool PageText(int32_t handle, int32_t page, const char** text, int32_t* length);
  bool Close(int32_t handle);
  // Frees a handed-out text; false when no open document handed it out.
  bool Free(const void* text);

 private:
  struct PageTextBuffer {
    std::unique_ptr<char[]> bytes;  // length bytes and a NUL
    int32_t length = 0;
  };
  struct OpenDocument {
    nb::vx::Document document;
    std::map<int32_t, PageTextBuffer> texts;  // by page number
  };

  int32_t NextHandle();

  std::mutex mutex_;
  int32_t last_handle_ = 0;
  std::map<int32_t, OpenDocument> documents_;
};

}  // namespace nb::vxtk
