// Opening, reading and printing a document.
#include "apps/common/document.h"

#include "platform/print/print_document.h"

namespace nb::apps {

// Carries a document from a path to a print job. Open reads the whole file into memory and keeps
// the handle, so later steps use the text without touching the disk. PrintText needs just a name
// and a text: it lays out the pages first, then replays them into a job. FileNameOf supplies the
// name; "C:\a\b.txt" gives "b.txt", and a path ending in a separator gives an empty name.
std::string FileNameOf(std::string_view path) {
  const std::size_t cut = path.find_last_of("\\/:");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

Result<OpenDocument> OpenDocument::Open(std::string_view path) {
  Result<files::OpenFile> file =
      files::Open(path, files::Access::kRead, files::kShareRead, files::Disposition::kOpenExisting);
  if (!file)
    return file.error();
  OpenDocument document;
  document.path_ = std::string(path);
  document.name_ = FileNameOf(path);
  char chunk[65536];
  for (;;) {
    Result<std::size_t> got = file->Read(chunk, sizeof chunk);
    if (!got)
      return got.error();
    // A read of zero bytes is the end of the file; shorter reads than the buffer just continue the
    // loop.
    if (*got == 0)
      break;
    document.text_.append(chunk, *got);
  }
  // The handle moves into the result last, since the loop above still reads through it.
  document.file_ = std::move(*file);
  return document;
}

Result<uint32_t> PrintText(text::FontMetrics& metrics, std::string_view document_name,
                           std::string_view text, const PageLayout& layout) {
  // Layout comes before Start, so a layout error returns with no job begun.
  Result<std::vector<PrintedPage>> pages = LayOutText(metrics, text, layout);
  if (!pages)
    return pages.error();
  Result<print::PrintDocument> job = print::PrintDocument::Start("", document_name);
  if (!job)
    return job.error();
  for (std::size_t page = 0; page < pages->size(); ++page) {
    // The first page needs no NewPage: three pages make two calls.
    if (page > 0) {
      if (Status added = job->NewPage(); !added.ok()) {
        job->Kill();
        return added.error();
      }
    }
    for (const PrintedRow& row : (*pages)[page]) {
      print::TextRun run;
      run.x = row.x;
      run.y = row.y;
      run.font = layout.font;
      run.size = layout.points;
      run.text = row.text;
      if (Status added = job->AddText(std::move(run)); !added.ok()) {
        // A job that fails midway is killed, so its earlier pages are not left in an unfinished
        // job.
        job->Kill();
        return added.error();
      }
    }
  }
  Result<print::EndedDocument> ended = job->End();
  if (!ended)
    return ended.error();
  return ended->job_number;
}

}  // namespace nb::apps
