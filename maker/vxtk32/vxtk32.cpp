// The five entry points of libvxtk32.so over the document table (see vxtk32.h).
#include "maker/vxtk32/vxtk32.h"

#include "maker/vxtk32/document_table.h"

// Each entry point turns its C arguments into one call on the shared document table and the answer
// into an int32_t, with 0 for failure. No state is kept here, so a handle from vxdCreateDocument
// serves the other calls until vxdDestroyDocument removes it. Symbols marked with this macro are
// visible to a program that looks them up by name.
#define NB_VXTK_ENTRY __attribute__((visibility("default")))

using nb::vxtk::DocumentTable;

extern "C" {

NB_VXTK_ENTRY int32_t vxdCreateDocument(const char* path, int32_t open_mode, int32_t reserved1,
                                        int32_t reserved2) {
  // Must come before Open, whose string_view parameter cannot be built from a null pointer.
  if (path == nullptr)
    return 0;
  return DocumentTable::Instance().Open(path);
}

NB_VXTK_ENTRY int32_t vxdGetPageCount(int32_t document) {
  return DocumentTable::Instance().PageCount(document);
}

NB_VXTK_ENTRY int32_t vxdGetPageText(int32_t document, int32_t page, char** text, int32_t* length,
                                     int32_t flags) {
  if (text != nullptr)
    *text = nullptr;
  if (length != nullptr)
    *length = 0;
  if (text == nullptr || length == nullptr || flags != 0)
    return 0;
  const char* page_text = nullptr;
  int32_t page_length = 0;
  if (!DocumentTable::Instance().PageText(document, page, &page_text, &page_length))
    return 0;
  // The caller's declaration takes the text as writable memory of the toolkit's.
  *text = const_cast<char*>(page_text);
  *length = page_length;
  return 1;
}

NB_VXTK_ENTRY int32_t vxdDestroyDocument(int32_t document) {
  return DocumentTable::Instance().Close(document) ? 1 : 0;
}

NB_VXTK_ENTRY int32_t vxFreeMem(void* memory) {
  return DocumentTable::Instance().Free(memory) ? 1 : 0;
}

}  // extern "C"
