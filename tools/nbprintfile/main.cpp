// nbprintfile: the print processor of the file printer (platform/print/file_printer.h).
//
//   nbprintfile JOBFILE
//
// Reads the spool job strictly and writes its text into <world>/printed/ (NB_WORLD).
// Exit status: 0 written (the spool then removes the job), 1 failed (the spool keeps the job
// aside), 2 usage error.
#include <cstdio>

#include "platform/print/file_printer.h"
#include "platform/print/spool.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: nbprintfile JOBFILE\n", stderr);
    return 2;
  }
  const nb::Result<nb::print::PrintJob> job = nb::print::ReadJobFile(argv[1]);
  if (!job) {
    std::fprintf(stderr, "nbprintfile: %s: %s\n", argv[1], job.error().description.c_str());
    return 1;
  }
  const nb::Result<std::string> printed = nb::print::PrintJobToFile(*job);
  if (!printed) {
    std::fprintf(stderr, "nbprintfile: job %u: %s\n", job->number,
                 printed.error().description.c_str());
    return 1;
  }
  return 0;
}
