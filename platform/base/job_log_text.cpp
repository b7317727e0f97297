// Lines and records of the job log.
#include "platform/base/job_log_text.h"

#include <cstdio>

namespace nb::joblog {

// Builds the text of one log record in memory and leaves the writing to its caller. LogRecord
// formats the date and time first, then passes each label and value through LogLine.
std::string ShortDate(const std::tm& when) {
  char text[48];
  std::snprintf(text, sizeof text, "%d/%d/%d", when.tm_mon + 1, when.tm_mday, when.tm_year + 1900);
  return text;
}

std::string ShortTime(const std::tm& when) {
  char text[48];
  // Hours 0 and 12 both leave remainder 0 and show as 12; hour 13 shows as 1.
  const int hour12 = when.tm_hour % 12 == 0 ? 12 : when.tm_hour % 12;
  std::snprintf(text, sizeof text, "%d:%02d %s", hour12, when.tm_min,
                when.tm_hour < 12 ? "AM" : "PM");
  return text;
}

std::string LogLine(std::string_view label, std::string_view value) {
  std::string line(label);
  // A label of 16 or more characters is kept whole, so its value follows without a blank.
  if (line.size() < kLabelWidth)
    line.resize(kLabelWidth, ' ');
  line += value;
  line += "\r\n";
  return line;
}

std::string LogRecord(const std::tm& when, const LogRecordFields& fields) {
  std::string record;
  record += LogLine("Date", ShortDate(when));
  record += LogLine("Time", ShortTime(when));
  record += LogLine("Application", fields.application);
  record += LogLine("Output file", fields.output_file);
  if (!fields.warning.empty())
    record += LogLine("Warning", fields.warning);
  record += LogLine("Status", fields.status);
  record += "\r\n";
  return record;
}

}  // namespace nb::joblog
