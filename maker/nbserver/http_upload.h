// Delivering a document to an http(s) URL: one PUT of the file with libcurl, the Authorization
// header value as given (never logged or put in an error text), no redirects followed, at most
// kConnectTimeout to connect and kUploadTimeout in all. Success is a 2xx answer; anything else
// is an error naming the status or the transfer's failure.
#pragma once

#include <chrono>
#include <string>

#include "platform/base/result.h"

namespace nb::maker {

inline constexpr auto kConnectTimeout = std::chrono::seconds(10);
inline constexpr auto kUploadTimeout = std::chrono::seconds(60);

// Once per process, before any upload.
Status StartUploads();

// Error 5 for an Authorization value holding a line break (it would add headers of its own);
// 57 for a failed transfer or an answer other than 2xx.
Status UploadFile(const std::string& host_path, const std::string& url,
                  const std::string& authorization);

}  // namespace nb::maker
