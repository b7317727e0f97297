// Output names, the .vx document, notices and log records of a print job.
#include "maker/nbserver/job_document.h"

#include "maker/nbserver/maker_settings.h"
#include "platform/base/job_log_text.h"
#include "platform/base/percent_encoding.h"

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
    return output + nb::PercentEncodeName(name);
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
  return nb::joblog::LogRecord(when, {.application = kCreator,
                                      .output_file = output_file_name,
                                      .warning = warning,
                                      .status = success ? "success" : "failed"});
}

}  // namespace nb::maker
