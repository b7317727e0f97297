// The scan of an HTTP response's header block as it arrives in received chunks: lines end at a
// line feed, the block ends at the second line feed in a row (carriage returns between them do
// not count), the first line with a space gives the status (the number after the space and any
// white space) and the status text (the line from that number on), and a line containing
// "Content-Length" (case counts) gives the announced body length (one character after the name
// and any white space skipped, then the number).
//
// The header text holds 384 bytes: a line is kept up to 383 characters and the rest of it is
// dropped, so a long line or a long block never overruns it and the status line, being the
// first, is always read whole or cut at its end. The status text is kept apart from the line.
// A block longer than kMaxBlock in all is reported as too long, so that a server sending header
// lines without end cannot keep a transfer going for ever.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nb::supportlib {

class ResponseHeader {
 public:
  static constexpr size_t kTextSize = 384;
  static constexpr size_t kMaxBlock = 65536;

  // in_body: the connection was kept from an earlier read and is in its body already.
  explicit ResponseHeader(bool in_body) : newlines_(in_body ? 2 : 0) {}

  // Scans bytes from the start of data until the block ends, a status is taken, or data ends;
  // returns the bytes consumed. Call again with the rest while !ended().
  size_t Scan(const char* data, size_t size);

  bool ended() const { return newlines_ >= 2; }
  // True once after Scan took the status (from the line just consumed).
  bool TakeNewStatus();
  // Whether a status has been read, and which (-1 before).
  bool status_read() const { return status_read_; }
  int32_t status() const { return status_; }
  bool status_ok() const { return status_ >= 200 && status_ <= 299; }
  // The status line from the code on (cut to 383 characters).
  const char* status_text() const { return status_text_; }
  // The body length announced by a Content-Length line, -1 when none.
  int32_t content_length() const { return content_length_; }
  // Whether any byte of a header has been scanned.
  bool received_any() const { return scanned_ > 0; }
  bool too_long() const { return scanned_ > kMaxBlock; }

 private:
  void EndLine();
  void Append(char c);

  int newlines_;
  char text_[kTextSize] = {};
  size_t length_ = 0;
  char status_text_[kTextSize] = {};
  int32_t status_ = -1;
  bool status_read_ = false;
  bool new_status_ = false;
  int32_t content_length_ = -1;
  bool content_length_read_ = false;
  size_t scanned_ = 0;
};

// The number at the start of text as the C run time's atoi reads it (white space, a sign,
// digits), held to 32 bits.
int32_t LeadingInteger(const char* text);

}  // namespace nb::supportlib
