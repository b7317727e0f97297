// The header block scan of HTTP responses.
#include "supportlib/http/response_header.h"

#include <climits>
#include <cstring>

namespace nb::supportlib {
namespace {

bool IsWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

int32_t LeadingInteger(const char* text) {
  while (IsWhiteSpace(*text))
    ++text;
  bool negative = false;
  if (*text == '+' || *text == '-')
    negative = *text++ == '-';
  int64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
    // Capping after every digit keeps value far below the 64-bit limit however many digits follow.
    // The cap is one above INT32_MAX so that "-2147483648" comes out exact; a positive
    // "2147483648" is lowered to 2147483647 at the end.
    if (value > int64_t{INT32_MAX} + 1)
      value = int64_t{INT32_MAX} + 1;
  }
  if (negative)
    value = -value;
  return static_cast<int32_t>(value > INT32_MAX ? INT32_MAX : value);
}

size_t ResponseHeader::Scan(const char* data, size_t size) {
  size_t at = 0;
  while (at < size && newlines_ < 2) {
    char c = data[at++];
    ++scanned_;
    if (c == '\n') {
      // The line feed that ends the block has no EndLine call: at most carriage returns were
      // gathered since the previous one.
      if (++newlines_ == 2)
        break;
      EndLine();
      // Stops right after the status line, so the caller can act on the status before passing in
      // the rest from data + at.
      if (new_status_)
        break;
    } else {
      // In "\r\n\r\n" the count goes 1, stays 1 at the carriage return, then reaches 2.
      if (c != '\r')
        newlines_ = 0;
      Append(c);
    }
  }
  return at;
}

bool ResponseHeader::TakeNewStatus() {
  bool taken = new_status_;
  new_status_ = false;
  return taken;
}

void ResponseHeader::Append(char c) {
  // The last byte is left for the NUL that EndLine writes.
  if (length_ < kTextSize - 1)
    text_[length_++] = c;
}

void ResponseHeader::EndLine() {
  if (length_ > 0 && text_[length_ - 1] == '\r')
    --length_;
  text_[length_] = '\0';
  // A NUL inside the line ends it for the text searches, as it ended the old header text.
  if (!status_read_) {
    // "HTTP/1.0 200 OK" gives status 200 and status text "200 OK". A line without a space leaves
    // the status to a later line.
    if (const char* space = std::strchr(text_, ' ')) {
      const char* code = space + 1;
      while (IsWhiteSpace(*code))
        ++code;
      status_ = LeadingInteger(code);
      status_read_ = true;
      // Fits without a check, since code points into text_ and both arrays have the same size.
      std::strcpy(status_text_, code);
      new_status_ = true;
    }
  }
  if (!content_length_read_) {
    if (const char* name = std::strstr(text_, "Content-Length")) {
      const char* value = name + std::strlen("Content-Length");
      // Steps over the colon, but not past the terminator when the name ends the line.
      if (*value != '\0')
        ++value;
      content_length_ = LeadingInteger(value);
      content_length_read_ = true;
    }
  }
  length_ = 0;
  text_[0] = '\0';
}

}  // namespace nb::supportlib
