// The PUT of a finished document with libcurl.
#include "maker/nbserver/http_upload.h"

#include <curl/curl.h>

#include <cstdio>
#include <memory>

namespace nb::maker {
namespace {

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

Status StartUploads() {
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
    return RtError{kErrOutOfMemory, "the upload library did not start"};
  return Ok();
}

Status UploadFile(const std::string& host_path, const std::string& url,
                  const std::string& authorization) {
  if (authorization.find_first_of("\r\n") != std::string::npos)
    return RtError{kErrInvalidCall, "the Authorization value holds a line break"};
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(host_path.c_str(), "rb"));
  if (!file || std::fseek(file.get(), 0, SEEK_END) != 0)
    return RtError{kErrFileNotFound, "cannot read the document to upload"};
  const long size = std::ftell(file.get());
  std::rewind(file.get());
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl || size < 0)
    return RtError{kErrOutOfMemory, "cannot start the upload"};
  std::unique_ptr<curl_slist, HeaderListDeleter> headers;
  if (!authorization.empty()) {
    const std::string header = "Authorization: " + authorization;
    headers.reset(curl_slist_append(nullptr, header.c_str()));
    if (!headers)
      return RtError{kErrOutOfMemory, "cannot start the upload"};
  }
  CURL* handle = curl.get();
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(handle, CURLOPT_READDATA, file.get());
  curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(std::chrono::milliseconds(kConnectTimeout).count()));
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS,
                   static_cast<long>(std::chrono::milliseconds(kUploadTimeout).count()));
  if (headers)
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  const CURLcode done = curl_easy_perform(handle);
  if (done != CURLE_OK)
    return RtError{kErrDeviceIo, std::string("upload failed: ") + curl_easy_strerror(done)};
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299)
    return RtError{kErrDeviceIo, "upload refused with HTTP status " + std::to_string(status)};
  return Ok();
}

}  // namespace nb::maker
