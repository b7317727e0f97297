// The plain file printer: its processor writes each job as text into <world>/printed/.
//
// The world installs it as printer "File Printer" on driver "nbfile" (port "FILE:"), whose
// Processor is the program nbprintfile (tools/nbprintfile), which calls PrintJobToFile.
// The text of a job: per page, the text of each run on its own line, in the order the runs
// were printed; a line holding only a form feed ("\f") separates one page from the next.
// Lines drawn on a page leave no text. The file is <n>-<document>.txt, n the job number and
// the document name with "/", "\", ":", control bytes and bytes above 0x7e made "_", cut to
// 64 bytes ("untitled" when empty); written through a temporary name and renamed into place.
// The printed folder is made mode 0700.
#pragma once

#include <string>

#include "platform/base/result.h"
#include "platform/print/job.h"

namespace nb::print {

inline constexpr const char* kFilePrinterName = "File Printer";
inline constexpr const char* kFilePrinterDriver = "nbfile";
inline constexpr const char* kFilePrinterPort = "FILE:";
inline constexpr const char* kFilePrinterProgram = "nbprintfile";

// The job's text as the file printer writes it.
std::string JobAsText(const PrintJob& job);

// The file name the file printer gives the job ("42-report.txt").
std::string PrintedFileName(const PrintJob& job);

// <world>/printed, made when missing.
Result<std::string> PrintedFolder();

// Writes the job into the printed folder; returns the file's host path.
Result<std::string> PrintJobToFile(const PrintJob& job);

// Installs the file printer's driver (with program as its Processor, a drive path) and the
// printer in the spooler's configuration of the current world.
Status InstallFilePrinter(const std::string& program);

}  // namespace nb::print
