// Small documents shared by the .vx format tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "maker/vxformat/vx_document.h"

namespace nb::vx::testing {

// Builds runs, pages and documents from just the values a test cares about, moving the strings and
// vectors in, and supplies a sample text that such a document can be compared with. RunAt takes
// the text ahead of font and size, unlike the field order of TextRun, so that both can be left
// out.
inline TextRun RunAt(int32_t x, int32_t y, std::string text, std::string font = "Arial",
                     double size = 10) {
  return TextRun{x, y, std::move(font), size, std::move(text)};
}

// Width and height stay at the defaults of Page.
inline Page PageOf(std::vector<TextRun> runs, std::vector<PageLine> lines = {}) {
  Page page;
  page.runs = std::move(runs);
  page.lines = std::move(lines);
  return page;
}

// Creator, security and password token equal those in kSampleText; change them in both places or
// the comparison with the sample fails.
inline Document DocumentOf(std::vector<Page> pages) {
  Document document;
  document.creator = "Nimbrel Maker 2.1";
  document.security = 0x0014;
  document.password_token = "AbCdEfGhIjKl";
  document.pages = std::move(pages);
  return document;
}

// A two-page document whose text holds every kind of record.
inline const char* const kSampleText =
    "VX 1\n"
    "Creator Nimbrel\\x20Maker\\x202.1\n"
    "Security 0x0014\n"
    "Password AbCdEfGhIjKl\n"
    "Pages 2\n"
    "Page 1 12240 15840\n"
    "T 720 1440 Arial 12 Hello\\x20world\n"
    "T 3000 1440 Arial 12 again\n"
    "L 0 0 100 100\n"
    "EndPage\n"
    "Page 2 15840 12240\n"
    "T 720 720 Courier\\x20New 8.25 \n"
    "EndPage\n"
    "EndDocument\n";

}  // namespace nb::vx::testing
