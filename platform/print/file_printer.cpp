// The file printer's processor side: a job as text in <world>/printed/ (file_printer.h).
#include "platform/print/file_printer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/print/spooler_config.h"
#include "platform/world/world.h"

namespace nb::print {
namespace {

// Saves a print job as a text file in the world's printed folder, and registers the driver and
// printer entries for it. PrintJobToFile ensures the folder, derives the file name and text from
// the job, and writes under a temporary name that is then renamed, so the final name does not show
// a half-written file. System call failures become run-time errors through WriteError.
constexpr std::size_t kMaxNamePart = 64;

RtError WriteError(int error_number) {
  return MakeRtError(error_number == ENOSPC || error_number == EDQUOT || error_number == EFBIG
                         ? kErrDiskFull
                         : kErrPathFileAccess);
}

Status WriteAtomically(const std::string& folder, const std::string& name,
                       const std::string& text) {
  const std::string temp = folder + "/." + name + ".tmp-" + std::to_string(getpid());
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0)
    return WriteError(errno);
  int error = 0;
  std::size_t done = 0;
  // write may take only part of the text, so done advances until everything is out. An interrupted
  // call is retried; a write of zero bytes is treated as a full disk, which keeps the loop from
  // spinning.
  while (done < text.size() && error == 0) {
    const ssize_t put = write(fd, text.data() + done, text.size() - done);
    if (put > 0)
      done += static_cast<std::size_t>(put);
    else if (put == 0 || errno != EINTR)
      error = put == 0 ? ENOSPC : errno;
  }
  // Flushed before the rename, so that the final name is not given to data that has yet to reach
  // the disk.
  if (error == 0 && fsync(fd) != 0)
    error = errno;
  if (close(fd) != 0 && error == 0)
    error = errno;
  if (error == 0 && rename(temp.c_str(), (folder + "/" + name).c_str()) != 0)
    error = errno;
  if (error != 0) {
    unlink(temp.c_str());
    return WriteError(error);
  }
  return Ok();
}

}  // namespace

std::string JobAsText(const PrintJob& job) {
  std::string text;
  // The separator goes between pages only: a page with runs a and b, then one with c, gives
  // "a\nb\n\f\nc\n".
  for (std::size_t page = 0; page < job.pages.size(); ++page) {
    if (page > 0)
      text += "\f\n";
    for (const TextRun& run : job.pages[page].runs) {
      text += run.text;
      text += '\n';
    }
  }
  return text;
}

std::string PrintedFileName(const PrintJob& job) {
  std::string name = job.document.substr(0, kMaxNamePart);
  // Works on bytes, so a two-byte UTF-8 letter becomes two underscores. Replacing "/" keeps the
  // name inside the folder: job 12 titled "a/b" becomes "12-a_b.txt".
  for (char& c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7e || c == '/' || c == '\\' || c == ':')
      c = '_';
  }
  if (name.empty())
    name = "untitled";
  return std::to_string(job.number) + "-" + name + ".txt";
}

Result<std::string> PrintedFolder() {
  Result<std::string> root = nb::world::WorldRoot();
  if (!root)
    return root.error();
  const std::string folder = *root + "/printed";
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return WriteError(errno);
  return folder;
}

Result<std::string> PrintJobToFile(const PrintJob& job) {
  Result<std::string> folder = PrintedFolder();
  if (!folder)
    return folder;
  const std::string name = PrintedFileName(job);
  Status written = WriteAtomically(*folder, name, JobAsText(job));
  if (!written)
    return written.error();
  return *folder + "/" + name;
}

Status InstallFilePrinter(const std::string& program) {
  DriverEntry driver;
  driver.name = kFilePrinterDriver;
  driver.driver_path = nb::world::SystemDirectory() + "\\nbfile.drv";
  driver.processor = program;
  // The driver goes in first because the printer entry refers to it by name.
  Status added = AddDriver(driver);
  if (!added)
    return added;
  PrinterEntry printer;
  printer.name = kFilePrinterName;
  printer.driver = kFilePrinterDriver;
  printer.port = kFilePrinterPort;
  printer.comment = "Writes each job as text into the world's printed folder";
  return AddPrinter(printer);
}

}  // namespace nb::print
