// Reading and writing .vx documents on drive paths (see vx_document.h).
#include "maker/vxformat/vx_document.h"
#include "platform/files/files.h"

namespace nb::vx {

Status WriteDocumentFile(std::string_view drive_path, const Document& document) {
  Result<std::string> text = FormatDocument(document);
  if (!text)
    return text.error();
  return nb::files::WriteFileAtomically(drive_path, *text);
}

Result<Document> ReadDocumentFile(std::string_view drive_path) {
  // Sharing reading only: a document another process is still writing is not read by halves.
  Result<nb::files::OpenFile> file =
      nb::files::Open(drive_path, nb::files::Access::kRead, nb::files::kShareRead,
                      nb::files::Disposition::kOpenExisting);
  if (!file)
    return file.error();
  const Result<uint64_t> size = file->Size();
  if (!size)
    return size.error();
  if (*size > kMaxDocumentBytes)
    return RtError{kErrDeviceIo, "damaged .vx document: larger than the limit (line 0)"};
  // At most the size taken at the open: a file that changed since is read no further, and what
  // was read is judged as it is.
  std::string text(static_cast<std::size_t>(*size), '\0');
  std::size_t filled = 0;
  while (filled < text.size()) {
    const Result<std::size_t> got = file->Read(text.data() + filled, text.size() - filled);
    if (!got)
      return got.error();
    if (*got == 0)
      break;
    filled += *got;
  }
  text.resize(filled);
  return ParseDocument(text);
}

}  // namespace nb::vx
