// Writing and strictly reading the spool-file format of print jobs (see job.h).
#include <optional>

#include "platform/base/record_text.h"
#include "platform/print/job.h"

namespace nb::print {
namespace {

using record::AppendEscaped;
using record::LineReader;
using record::ParseInteger;

// A text field of at most kMaxJobTextLength bytes.
std::optional<std::string> Unescape(std::string_view field) {
  return record::Unescape(field, kMaxJobTextLength);
}

// The fields of a line (no record of a job has more than eight).
std::vector<std::string_view> Fields(std::string_view line) {
  return record::Fields(line, 8);
}

RtError Invalid(std::string what) {
  return RtError{kErrInvalidCall, "print job not written: " + what};
}

bool InTwips(int32_t value) {
  return value >= -kMaxTwips && value <= kMaxTwips;
}

bool ValidName(std::string_view name) {
  return !name.empty() && name.size() <= kMaxJobTextLength;
}

std::optional<RtError> CheckJob(const PrintJob& job) {
  if (job.number == 0)
    return Invalid("no job number");
  if (!ValidName(job.printer) || !ValidName(job.driver))
    return Invalid("printer or driver name empty or too long");
  if (job.document.size() > kMaxJobTextLength)
    return Invalid("document name too long");
  if (job.pages.size() > kMaxJobPages)
    return Invalid("too many pages");
  for (const JobPage& page : job.pages) {
    if (page.runs.size() > kMaxPageRecords || page.lines.size() > kMaxPageRecords)
      return Invalid("too many runs or lines on a page");
    for (const TextRun& run : page.runs) {
      if (!InTwips(run.x) || !InTwips(run.y))
        return Invalid("text position out of range");
      if (!ValidName(run.font) || run.text.size() > kMaxJobTextLength)
        return Invalid("font name empty or too long, or text too long");
      if (!(run.size > 0.0 && run.size <= kMaxFontSize))
        return Invalid("font size out of range");
    }
    for (const PageLine& line : page.lines) {
      if (!InTwips(line.x1) || !InTwips(line.y1) || !InTwips(line.x2) || !InTwips(line.y2))
        return Invalid("line position out of range");
    }
  }
  return std::nullopt;
}

std::optional<int32_t> ParseTwips(std::string_view field) {
  const auto value = ParseInteger<int32_t>(field);
  if (!value || !InTwips(*value))
    return std::nullopt;
  return value;
}

class JobParser : record::RecordParser {
 public:
  explicit JobParser(std::string_view text) : RecordParser(text, "print job") {}

  Result<PrintJob> Parse() {
    if (!ParseHeader())
      return Damaged();
    if (!ParsePages())
      return Damaged();
    const auto end = lines_.Next();
    if (!end || *end != "EndJob")
      return Fail(end ? "EndJob expected" : "cut short before EndJob");
    if (!lines_.AtEnd())
      return Fail("bytes after EndJob");
    return std::move(job_);
  }

 private:
  Result<PrintJob> Fail(std::string reason) {
    Refuse(std::move(reason));
    return Damaged();
  }

  bool ParseName(std::string_view keyword, bool may_be_empty, std::string& out) {
    const auto fields = Record(keyword, 1);
    if (!fields)
      return false;
    auto text = Unescape((*fields)[0]);
    if (!text || text->size() > kMaxJobTextLength || (text->empty() && !may_be_empty))
      return Refuse("bad " + std::string(keyword) + " name");
    out = std::move(*text);
    return true;
  }

  bool ParseHeader() {
    const auto magic = lines_.Next();
    if (!magic)
      return Refuse("cut short before the header");
    const std::vector<std::string_view> fields = Fields(*magic);
    if (fields.size() != 2 || fields[0] != "NBJOB")
      return Refuse("not a print job");
    if (fields[1] != std::to_string(kJobFormatVersion))
      return Refuse("format version " + std::string(fields[1].substr(0, 16)) + " unknown");
    const auto number = Record("Job", 1);
    if (!number)
      return false;
    const auto value = ParseInteger<uint32_t>((*number)[0]);
    if (!value || *value == 0)
      return Refuse("bad job number");
    job_.number = *value;
    return ParseName("Printer", false, job_.printer) && ParseName("Driver", false, job_.driver) &&
           ParseName("Document", true, job_.document);
  }

  bool ParsePages() {
    const auto pages = Record("Pages", 1);
    if (!pages)
      return false;
    const auto count = ParseInteger<std::size_t>((*pages)[0]);
    if (!count || *count > kMaxJobPages)
      return Refuse("page count missing or above the limit");
    job_.pages.reserve(*count);
    for (std::size_t i = 0; i < *count; ++i) {
      if (!ParsePage())
        return false;
    }
    return true;
  }

  bool ParsePage() {
    const auto header = Record("Page", 2);
    if (!header)
      return false;
    const auto runs = ParseInteger<std::size_t>((*header)[0]);
    const auto lines = ParseInteger<std::size_t>((*header)[1]);
    if (!runs || !lines || *runs > kMaxPageRecords || *lines > kMaxPageRecords)
      return Refuse("run or line count missing or above the limit");
    JobPage& page = job_.pages.emplace_back();
    for (std::size_t i = 0; i < *runs; ++i) {
      if (!ParseRun(page.runs.emplace_back()))
        return false;
    }
    for (std::size_t i = 0; i < *lines; ++i) {
      if (!ParseLine(page.lines.emplace_back()))
        return false;
    }
    return Record("EndPage", 0).has_value();
  }

  bool ParseRun(TextRun& run) {
    const auto fields = Record("T", 6);
    if (!fields)
      return false;
    const auto& f = *fields;
    const auto x = ParseTwips(f[0]);
    const auto y = ParseTwips(f[1]);
    if (!x || !y)
      return Refuse("bad text position");
    const std::optional<double> size = record::ParseShortest(f[2]);
    if (!size || !(*size > 0.0) || *size > kMaxFontSize)
      return Refuse("bad font size");
    if (f[3] != "0" && f[3] != "1")
      return Refuse("bad bold flag");
    auto font = Unescape(f[4]);
    auto text = Unescape(f[5]);
    if (!font || font->empty() || font->size() > kMaxJobTextLength)
      return Refuse("bad font name");
    if (!text || text->size() > kMaxJobTextLength)
      return Refuse("bad text");
    run = TextRun{*x, *y, std::move(*font), *size, f[3] == "1", std::move(*text)};
    return true;
  }

  bool ParseLine(PageLine& line) {
    const auto fields = Record("L", 4);
    if (!fields)
      return false;
    const auto x1 = ParseTwips((*fields)[0]);
    const auto y1 = ParseTwips((*fields)[1]);
    const auto x2 = ParseTwips((*fields)[2]);
    const auto y2 = ParseTwips((*fields)[3]);
    if (!x1 || !y1 || !x2 || !y2)
      return Refuse("bad line position");
    line = PageLine{*x1, *y1, *x2, *y2};
    return true;
  }

  PrintJob job_;
};

}  // namespace

Result<std::string> FormatJob(const PrintJob& job) {
  if (auto invalid = CheckJob(job))
    return std::move(*invalid);
  std::string out = "NBJOB " + std::to_string(kJobFormatVersion) + "\n";
  out += "Job " + std::to_string(job.number) + "\n";
  for (const auto& [keyword, name] : {std::pair{"Printer ", &job.printer},
                                      {"Driver ", &job.driver},
                                      {"Document ", &job.document}}) {
    out += keyword;
    AppendEscaped(out, *name);
    out += '\n';
  }
  out += "Pages " + std::to_string(job.pages.size()) + "\n";
  for (const JobPage& page : job.pages) {
    out +=
        "Page " + std::to_string(page.runs.size()) + " " + std::to_string(page.lines.size()) + "\n";
    for (const TextRun& run : page.runs) {
      out += "T " + std::to_string(run.x) + " " + std::to_string(run.y) + " " +
             record::ShortestText(run.size) + (run.bold ? " 1 " : " 0 ");
      AppendEscaped(out, run.font);
      out += ' ';
      AppendEscaped(out, run.text);
      out += '\n';
    }
    for (const PageLine& line : page.lines) {
      out += "L " + std::to_string(line.x1) + " " + std::to_string(line.y1) + " " +
             std::to_string(line.x2) + " " + std::to_string(line.y2) + "\n";
    }
    out += "EndPage\n";
  }
  out += "EndJob\n";
  if (out.size() > kMaxJobFileBytes)
    return Invalid("job larger than a spool file may be");
  return out;
}

Result<PrintJob> ParseJob(std::string_view text) {
  if (text.size() > kMaxJobFileBytes)
    return RtError{kErrDeviceIo, "damaged print job: file larger than the limit"};
  return JobParser(text).Parse();
}

}  // namespace nb::print
