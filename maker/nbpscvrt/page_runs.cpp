// Page text to print-job runs.
#include "maker/nbpscvrt/page_runs.h"

#include <cstdint>

namespace nb::maker {
namespace {

// The length of the UTF-8 sequence a lead byte starts, 0 for a byte that starts none.
int SequenceLength(unsigned char lead) {
  if (lead < 0x80) {
    return 1;
  }
  if (lead >= 0xc2 && lead <= 0xdf) {
    return 2;
  }
  if (lead >= 0xe0 && lead <= 0xef) {
    return 3;
  }
  if (lead >= 0xf0 && lead <= 0xf4) {
    return 4;
  }
  return 0;
}

void AppendCodePoint(uint32_t code_point, std::string& out) {
  if (code_point == '\t') {
    out += ' ';
  } else if (code_point == '\n' || (code_point >= 0x20 && code_point != 0x7f &&
                                    (code_point < 0x80 || code_point >= 0xa0))) {
    out += code_point < 0x100 ? static_cast<char>(code_point) : '?';
  }
}

std::string_view TrimBlanks(std::string_view line) {
  const std::size_t first = line.find_first_not_of(" \r");
  if (first == std::string_view::npos) {
    return {};
  }
  return line.substr(first, line.find_last_not_of(" \r") - first + 1);
}

}  // namespace

std::string ToSingleByte(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const int length = SequenceLength(lead);
    bool valid = length > 0 && i + static_cast<std::size_t>(length) <= utf8.size();
    uint32_t code_point = length == 1 ? lead : static_cast<uint32_t>(lead & (0x7f >> length));
    for (int k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
      valid = (next & 0xc0) == 0x80;
      code_point = (code_point << 6) | (next & 0x3f);
    }
    if (!valid) {
      out += '?';
      ++i;
      continue;
    }
    AppendCodePoint(code_point, out);
    i += static_cast<std::size_t>(length);
  }
  return out;
}

Result<std::vector<print::TextRun>> PageRuns(std::string_view text) {
  std::vector<print::TextRun> runs;
  int64_t row = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    std::string_view line = TrimBlanks(text.substr(start, end - start));
    start = end + 1;
    if (!line.empty()) {
      if (runs.size() == print::kMaxPageRecords) {
        return RtError{5, "a page holds more lines than a print job page can"};
      }
      const int64_t y = kTopMarginTwips + row * kRowTwips;
      if (y > print::kMaxTwips) {
        return RtError{5, "a page holds more lines than a print job page can"};
      }
      print::TextRun run;
      run.x = kLeftMarginTwips;
      run.y = static_cast<int32_t>(y);
      run.font = std::string(kRunFont);
      run.size = kRunFontSize;
      run.text = std::string(line.substr(0, print::kMaxJobTextLength));
      runs.push_back(std::move(run));
    }
    ++row;
  }
  return runs;
}

}  // namespace nb::maker
