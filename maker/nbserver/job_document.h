// What the Maker makes of one print job: the output's name, the .vx document, the JobNotify
// lines and the job-log record. No I/O here.
//
// - Output name: OutputFile when it is set (used as given); otherwise the job's document name
//   without folder and extension, bytes that cannot stand in a file name (\ / : * ? " < > |
//   "," and control bytes) made "_", cut to 64 bytes ("untitled" when empty), with ".vx", in
//   OutputDir ("\" between for a drive path, "/" for a URL, the name's bytes outside A-Z a-z
//   0-9 - . _ ~ percent-encoded there).
// - Pages: one .vx page per job page, 8.5 by 11 inches (the job carries no page size); each
//   run and line kept in order with its position, font and size (bold has no place in a .vx).
// - Header: the creator "Nimbrel Maker", the Security bits and the password token as given.
// - Notices: "<tag> <output>,<document>,<pages>,<job number>", the document name with "," and
//   line breaks made ";" and " " so the line keeps its four fields.
// - Log record: the lines "Date", "Time", "Application" ("Nimbrel Maker"), "Output file" (the
//   output's file name), "Warning" (only when there is one) and "Status" ("success" or
//   "failed"), each label padded to 16 columns, CR LF after each, an empty line after the record.
//   Date and time in the short forms M/d/yyyy and h:mm AM/PM.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "maker/vxformat/vx_document.h"
#include "platform/print/job.h"

namespace nb::maker {

inline constexpr const char* kCreator = "Nimbrel Maker";
inline constexpr std::size_t kMaxDerivedNameLength = 64;

enum class NoticeKind { kStart, kPass, kFail, kAbort };

// "[JobStart]", "[JobPass]", "[JobFail]", "[JobAbort]".
std::string_view NoticeTag(NoticeKind kind);

// The file name (with ".vx") derived from a print job's document name.
std::string DerivedFileName(std::string_view document);

// The output: OutputFile, else the derived name in output_dir. Empty when neither gives one.
std::string OutputName(std::string_view output_file, std::string_view output_dir,
                       std::string_view document);

// The file-name part of an output (after the last "\" or "/").
std::string OutputFileName(std::string_view output);

nb::vx::Document JobAsDocument(const nb::print::PrintJob& job, uint16_t security,
                               std::string_view password_token);

std::string NoticeLine(NoticeKind kind, std::string_view output, std::string_view document,
                       std::size_t pages, uint32_t job_number);

// warning empty: the record has no Warning line.
std::string LogRecord(const std::tm& when, std::string_view output_file_name,
                      std::string_view warning, bool success);

}  // namespace nb::maker
