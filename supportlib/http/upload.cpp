// SendVXViaHTTP: the upload export. A local file goes to an http:// URL ending in ".vx" with one
// PUT request; the socket library is loaded for it and released again by the transfer.
#include <cstdint>

#include "supportlib/exports.h"
#include "supportlib/http/file_stream.h"
#include "supportlib/http/http_stream.h"
#include "supportlib/http/transfer.h"

namespace {

constexpr int32_t kAnswerSize = 1024;

}  // namespace

extern "C" NB_EXPORT int32_t SendVXViaHTTP(const char* url, const char* file,
                                           const char* authorization) {
  nb::supportlib::HttpStream destination;
  nb::supportlib::FileStream source;
  destination.SetName(url, 0);
  source.SetName(file, 0);
  if (!destination.Open(nb::supportlib::kModeRead) || !source.Open(nb::supportlib::kModeRead))
    return 0;
  char answer[kAnswerSize];
  int32_t answer_count = 0;
  // Destroying the streams afterwards closes the file and frees the connection record.
  return nb::supportlib::Transfer(destination.connection(), destination.host(), destination.path(),
                                  authorization != nullptr ? authorization : "", answer,
                                  kAnswerSize, &answer_count, &source, destination.range_mode());
}
