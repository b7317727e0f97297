// The sample documents' contents.
#include "tools/nbworld/sample_documents.h"

#include <string_view>

#include "maker/vxformat/vx_document.h"
#include "tools/nbworld/host_files.h"

namespace nb::nbworld {
namespace {

// Two pages: the form feed starts the second.
std::string LetterText() {
  // The text uses CR LF line ends throughout. Five lines here and twenty from the loop make a
  // first page of 25 lines.
  std::string text =
      "Nimbrel Sample Letter\r\n\r\nDear reader,\r\n\r\n"
      "This letter is printed by the text application to show a document of two pages.\r\n";
  for (int line = 1; line <= 20; ++line)
    text += "Line " + std::to_string(line) + " of the first page.\r\n";
  text += "\fPage two of the letter.\r\n\r\nYours sincerely,\r\nThe demo\r\n";
  return text;
}

constexpr std::string_view kMemo =
    "Memo\r\n\r\nTo: everyone\r\nFrom: the word processor\r\n\r\n"
    "This memo is printed over DDE: [FilePrint(\"memo.wpd\")].\r\n";

constexpr std::string_view kForm =
    "Order Form\r\n\r\nName: ____________\r\nItem: ____________\r\nQuantity: ____\r\n";

constexpr std::string_view kLayout =
    "Layout Sample\r\n\r\nA page laid out by the layout application.\r\n";

// Page two sets the font again so that it does not depend on state left by page one. The shares on
// page one add up to the total on page two: 40 + 25 + 20 + 15 = 100. A page added here also needs
// %%Pages raised.
constexpr std::string_view kChart =
    "%!PS-Adobe-3.0\n"
    "%%Title: chart.ps\n"
    "%%Pages: 2\n"
    "%%EndComments\n"
    "/Courier findfont 12 scalefont setfont\n"
    "%%Page: 1 1\n"
    "72 720 moveto (Sales chart, page one) show\n"
    "72 700 moveto (North 40  South 25  East 20  West 15) show\n"
    "72 600 moveto 300 600 lineto stroke\n"
    "showpage\n"
    "%%Page: 2 2\n"
    "/Courier findfont 12 scalefont setfont\n"
    "72 720 moveto (Sales chart, page two) show\n"
    "72 700 moveto (Totals: 100) show\n"
    "showpage\n"
    "%%EOF\n";

constexpr std::string_view kReadme =
    "This folder holds the demo's sample documents, one of each kind.\n"
    "This file has no extension, so no application prints it.\n";

constexpr std::string_view kNotes = "Notes of a type that no application registers.\n";

// Builds the document in memory and lets vx::FormatDocument write it out, so this sample follows
// the format's own writer instead of a copied literal.
Result<std::string> ReadyDocument() {
  vx::Document document;
  document.creator = "nbworld";
  vx::Page page;
  page.runs.push_back({1440, 1440, "Courier New", 10.0, "A ready .vx document"});
  page.runs.push_back({1440, 1680, "Courier New", 10.0, "It needs no conversion."});
  document.pages.push_back(page);
  return vx::FormatDocument(document);
}

}  // namespace

// Runs as a step of InitSteps, hence the unused options parameter: the signature must match
// SetupStep::run.
Status InstallSampleDocuments(const std::string& world, const InitOptions&) {
  const std::string folder = world + "/" + kSamplesFolder;
  Status made = MakeFolders(folder, 0777);
  if (!made)
    return made;
  // Formatted before the first file is written, so a failure here leaves no partial set of
  // samples.
  Result<std::string> ready = ReadyDocument();
  if (!ready)
    return ready.error();
  // The table below holds only views, so the letter and the formatted document must stay in named
  // variables until the loop ends.
  const std::string letter = LetterText();
  const std::pair<const char*, std::string_view> samples[] = {
      {"letter.txt", letter}, {"memo.wpd", kMemo},  {"form.frm", kForm}, {"layout.qxd", kLayout},
      {"chart.ps", kChart},   {"ready.vx", *ready}, {"README", kReadme}, {"notes.xyz", kNotes},
  };
  for (const auto& [name, content] : samples) {
    // The first failure ends the step and leaves earlier samples in place. As drives.ini is
    // written by a later step, init can then be repeated without force, and it adds only the
    // samples still missing.
    Status written = WriteFileAtomically(folder + "/" + name, content, IfExists::kKeep);
    if (!written)
      return written;
  }
  return Ok();
}

}  // namespace nb::nbworld
