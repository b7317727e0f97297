// Output names, the .vx document, notices and log records of a print job.
#include "maker/nbserver/job_document.h"

#include <cstdio>

#include "maker/nbserver/maker_settings.h"

namespace nb::maker {
namespace {

bool IsNameByte(unsigned char byte) {
  if (byte < 0x20 || byte == 0x7f)
    return false;
  for (char bad : std::string_view("\\/:*?\"<>|,"))
    if (byte == static_cast<unsigned char>(bad))
      return false;
  return true;
}

bool IsUnreserved(unsigned char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
         (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

std::string PercentEncoded(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (IsUnreserved(byte)) {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

void AddLogLine(std::string& record, std::string_view label, std::string_view value) {
  std::string line(label);
  line.resize(16, ' ');
  record += line;
  record += value;
  record += "\r\n";
}

}  // namespace

std::string_view NoticeTag(NoticeKind kind) {
  switch (kind) {
    case NoticeKind::kStart:
      return "[JobStart]";
    case NoticeKind::kPass:
      return "[JobPass]";
    case NoticeKind::kFail:
      return "[JobFail]";
    case NoticeKind::kAbort:
      return "[JobAbort]";
  }
  return "[JobFail]";
}

std::string DerivedFileName(std::string_view document) {
  const std::size_t slash = document.find_last_of("\\/");
  if (slash != std::string_view::npos)
    document.remove_prefix(slash + 1);
  const std::size_t dot = document.rfind('.');
  if (dot != std::string_view::npos && dot > 0)
    document = document.substr(0, dot);
  std::string name(document.substr(0, kMaxDerivedNameLength));
  for (char& c : name)
    if (!IsNameByte(static_cast<unsigned char>(c)))
      c = '_';
  while (!name.empty() && (name.back() == ' ' || name.back() == '.'))
    name.pop_back();
  if (name.empty())
    name = "untitled";
  return name + ".vx";
}

std::string OutputName(std::string_view output_file, std::string_view output_dir,
                       std::string_view document) {
  if (!output_file.empty())
    return std::string(output_file);
  if (output_dir.empty())
    return {};
  const std::string name = DerivedFileName(document);
  std::string output(output_dir);
  if (IsHttpUrl(output_dir)) {
    if (output.back() != '/')
      output += '/';
    return output + PercentEncoded(name);
  }
  if (output.back() != '\\' && output.back() != '/')
    output += '\\';
  return output + name;
}

std::string OutputFileName(std::string_view output) {
  const std::size_t slash = output.find_last_of("\\/");
  return std::string(slash == std::string_view::npos ? output : output.substr(slash + 1));
}

nb::vx::Document JobAsDocument(const nb::print::PrintJob& job, uint16_t security,
                               std::string_view password_token) {
  nb::vx::Document document;
  document.creator = kCreator;
  document.security = security;
  document.password_token = std::string(password_token);
  document.pages.reserve(job.pages.size());
  for (const nb::print::JobPage& job_page : job.pages) {
    nb::vx::Page page;
    page.runs.reserve(job_page.runs.size());
    for (const nb::print::TextRun& run : job_page.runs)
      page.runs.push_back({run.x, run.y, run.font, run.size, run.text});
    page.lines.reserve(job_page.lines.size());
    for (const nb::print::PageLine& line : job_page.lines)
      page.lines.push_back({line.x1, line.y1, line.x2, line.y2});
    document.pages.push_back(std::move(page));
  }
  return document;
}

std::string NoticeLine(NoticeKind kind, std::string_view output, std::string_view document,
                       std::size_t pages, uint32_t job_number) {
  std::string field(document);
  for (char& c : field) {
    if (c == ',')
      c = ';';
    else if (c == '\r' || c == '\n')
      c = ' ';
  }
  std::string line(NoticeTag(kind));
  line += ' ';
  line += output;
  line += ',' + field + ',' + std::to_string(pages) + ',' + std::to_string(job_number);
  return line;
}

std::string LogRecord(const std::tm& when, std::string_view output_file_name,
                      std::string_view warning, bool success) {
  char date[32];
  char time[32];
  std::snprintf(date, sizeof date, "%d/%d/%d", when.tm_mon + 1, when.tm_mday, when.tm_year + 1900);
  const int hour12 = when.tm_hour % 12 == 0 ? 12 : when.tm_hour % 12;
  std::snprintf(time, sizeof time, "%d:%02d %s", hour12, when.tm_min,
                when.tm_hour < 12 ? "AM" : "PM");
  std::string record;
  AddLogLine(record, "Date", date);
  AddLogLine(record, "Time", time);
  AddLogLine(record, "Application", kCreator);
  AddLogLine(record, "Output file", output_file_name);
  if (!warning.empty())
    AddLogLine(record, "Warning", warning);
  AddLogLine(record, "Status", success ? "success" : "failed");
  record += "\r\n";
  return record;
}

}  // namespace nb::maker
