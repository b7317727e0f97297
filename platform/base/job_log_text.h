// The text of the job log nbmaker.log, which the Maker and the converter both append to: one
// field a line, the label left-aligned in 16 columns and the value right after it, CR LF after
// every line, an empty line after every record. Dates and times are in the desktop's short
// formats, which this platform fixes to its one locale: M/d/yyyy and h:mm AM/PM.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace nb::joblog {

inline constexpr std::size_t kLabelWidth = 16;

// "7/4/1998", "12/25/2003".
std::string ShortDate(const std::tm& when);
// "8:05 PM", "12:00 AM" for midnight, "12:30 PM" for half past noon.
std::string ShortTime(const std::tm& when);

// One line: label padded to kLabelWidth, value, CR LF.
std::string LogLine(std::string_view label, std::string_view value);

struct LogRecordFields {
  std::string_view application;
  std::string_view output_file;  // the document's file name
  std::string_view warning;      // empty: the record has no Warning line
  std::string_view status;       // "success", "failed" or "skipped"
};

// Date, Time, Application, Output file, [Warning,] Status and the empty line.
std::string LogRecord(const std::tm& when, const LogRecordFields& fields);

}  // namespace nb::joblog
