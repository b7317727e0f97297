// nbpscvrt: the Maker's PostScript converter, installed in its ViewerDir and started with a
// PostScript file's drive path. It reaches the Maker the way every document does: each page's
// text (read with Ghostscript, ghostscript_pages.h) is printed as text runs to the Maker's
// printer "Nimbrel Maker", so that the Maker's server takes the job, names the output after
// nbmaker.ini's OutputFile, writes the .vx, appends the log record and posts the notices. A file
// it cannot convert (Ghostscript fails on it, runs into the time limit or the output bound, or
// the printer refuses the job) is reported to the server with "[ConvertFailed(name)]"
// (maker/nbserver/maker_commands.h), which fails that job the same way: log record, [JobStart]
// and [JobFail].
//
// The program passes the path without quotes, so a path with blanks arrives as several
// arguments: they are joined again with one blank each. Limits come from nbmaker.ini
// [Converter]: TimeLimit (milliseconds, default 60000, 100..600000), MaxTextBytes (default
// 4194304, 1024..67108864) and MaxPages (default 1000, 1..10000).
//
// Exit status: 0 converted; 1 not converted, the server told; 2 no file named; 3 not converted
// and the server could not be told (the reason is on standard error).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "maker/nbpscvrt/ghostscript_pages.h"
#include "maker/nbpscvrt/page_runs.h"
#include "maker/nbserver/maker_commands.h"
#include "platform/dde/dde.h"
#include "platform/files/files.h"
#include "platform/print/print_document.h"
#include "platform/profile/profile.h"

namespace {

constexpr std::string_view kMakerPrinter = "Nimbrel Maker";
constexpr int kExitConverted = 0;
constexpr int kExitFailureReported = 1;
constexpr int kExitUsage = 2;
constexpr int kExitFailureUnreported = 3;

std::size_t ConverterSetting(const char* key, int32_t fallback, int32_t lowest, int32_t highest) {
  const auto value =
      static_cast<int32_t>(GetPrivateProfileIntA("Converter", key, fallback, "nbmaker.ini"));
  return static_cast<std::size_t>(std::clamp(value, lowest, highest));
}

nb::maker::GhostscriptLimits ConfiguredLimits() {
  nb::maker::GhostscriptLimits limits;
  limits.time_limit = std::chrono::milliseconds(ConverterSetting("TimeLimit", 60000, 100, 600000));
  limits.max_text_bytes = ConverterSetting("MaxTextBytes", 4 << 20, 1024, 64 << 20);
  limits.max_pages =
      ConverterSetting("MaxPages", 1000, 1, static_cast<int32_t>(nb::print::kMaxJobPages));
  return limits;
}

// The file name part of a drive path.
std::string FileNameOf(std::string_view path) {
  const std::size_t separator = path.find_last_of("\\/:");
  return std::string(separator == std::string_view::npos ? path : path.substr(separator + 1));
}

nb::Status PrintPages(const std::string& document, const std::vector<std::string>& pages) {
  nb::Result<nb::print::PrintDocument> started =
      nb::print::PrintDocument::Start(kMakerPrinter, document);
  if (!started.ok()) {
    return started.error();
  }
  nb::print::PrintDocument& job = started.value();
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (i > 0) {
      if (nb::Status next = job.NewPage(); !next.ok()) {
        job.Kill();
        return next;
      }
    }
    nb::Result<std::vector<nb::print::TextRun>> runs =
        nb::maker::PageRuns(nb::maker::ToSingleByte(pages[i]));
    if (!runs.ok()) {
      job.Kill();
      return runs.error();
    }
    for (nb::print::TextRun& run : runs.value()) {
      if (nb::Status added = job.AddText(std::move(run)); !added.ok()) {
        job.Kill();
        return added;
      }
    }
  }
  nb::Result<nb::print::EndedDocument> ended = job.End();
  return ended.ok() ? nb::Ok() : nb::Status(ended.error());
}

nb::Status Convert(const std::string& path, const std::string& document) {
  nb::Result<std::string> host = nb::files::ResolveHostPath(path);
  if (!host.ok()) {
    return host.error();
  }
  std::error_code error;
  if (!std::filesystem::is_regular_file(host.value(), error)) {
    return nb::RtError{53, "no such file"};
  }
  nb::Result<std::vector<std::string>> pages =
      nb::maker::ReadPageTexts(host.value(), ConfiguredLimits());
  if (!pages.ok()) {
    return pages.error();
  }
  return PrintPages(document, pages.value());
}

nb::Status ReportFailure(const std::string& document) {
  nb::Result<std::unique_ptr<nb::dde::Conversation>> conversation =
      nb::dde::Conversation::Initiate(nb::maker::kServiceName, nb::maker::kStatusTopic);
  if (!conversation.ok()) {
    return conversation.error();
  }
  nb::Status sent = conversation.value()->Execute(nb::maker::ConvertFailedCommand(document),
                                                  nb::maker::kCommandTimeoutTenths);
  (void)conversation.value()->Terminate();
  return sent;
}

}  // namespace

int main(int argc, char** argv) {
  std::string path;
  for (int i = 1; i < argc; ++i) {
    path += (i > 1 ? " " : "") + std::string(argv[i]);
  }
  if (path.empty()) {
    std::fprintf(stderr, "nbpscvrt: name a PostScript file to convert\n");
    return kExitUsage;
  }
  const std::string document = FileNameOf(path);
  const nb::Status converted = Convert(path, document);
  if (converted.ok()) {
    return kExitConverted;
  }
  std::fprintf(stderr, "nbpscvrt: %s not converted: %s\n", path.c_str(),
               converted.error().description.c_str());
  const nb::Status reported = ReportFailure(document);
  if (!reported.ok()) {
    std::fprintf(stderr, "nbpscvrt: the Maker's server could not be told: %s\n",
                 reported.error().description.c_str());
    return kExitFailureUnreported;
  }
  return kExitFailureReported;
}
