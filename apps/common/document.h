// A document of the applications: a text file named by a drive path, held open while the
// application has it (reading shared, writing denied, so the converter sees it in use), and
// printed on the default printer (win.ini [windows] device) in the pages of page_layout.h,
// under its file name (the print job's document name is the name without its folder, which
// is what the Maker names its output after).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "apps/common/page_layout.h"
#include "platform/base/result.h"
#include "platform/files/files.h"
#include "platform/text/font_metrics.h"

namespace nb::apps {

class OpenDocument {
 public:
  // Opens and reads the document; the platform's file errors (53, 76, 70 while another
  // program writes it, ...).
  static Result<OpenDocument> Open(std::string_view path);

  const std::string& path() const { return path_; }
  // The file name without its folder ("report 1.txt").
  const std::string& name() const { return name_; }
  const std::string& text() const { return text_; }
  bool is_open() const { return file_.is_open(); }
  // Lets the file go.
  void Close() { file_.Close(); }

 private:
  OpenDocument() = default;
  std::string path_;
  std::string name_;
  std::string text_;
  files::OpenFile file_;
};

// The file name part of a drive path (after the last "\" or "/" or a drive's ":").
std::string FileNameOf(std::string_view path);

// Prints the text as pages under the document name: the job's number.
Result<uint32_t> PrintText(text::FontMetrics& metrics, std::string_view document_name,
                           std::string_view text, const PageLayout& layout = {});

}  // namespace nb::apps
