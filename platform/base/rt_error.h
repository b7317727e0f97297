// Run-time errors as the program sees them: the old runtime's error numbers and standard texts
// (53 "File not found", 76 "Path not found", ...), which the unexpected-error box shows.
#pragma once

#include <string>
#include <string_view>

namespace nb {

// Run-time error numbers the platform reports, each defined here once (28661, no printer for the
// print dialog, is this runtime's own choice).
enum RtCode : int {
  kErrInvalidCall = 5,
  kErrOverflow = 6,
  kErrOutOfMemory = 7,
  kErrSubscript = 9,
  kErrTypeMismatch = 13,
  kErrDllLoad = 48,
  kErrBadFileName = 52,
  kErrFileNotFound = 53,
  kErrBadFileMode = 54,
  kErrFileAlreadyOpen = 55,
  kErrDeviceIo = 57,
  kErrFileExists = 58,
  kErrDiskFull = 61,
  kErrInputPastEnd = 62,
  kErrTooManyFiles = 67,
  kErrDeviceUnavailable = 68,
  kErrPermissionDenied = 70,
  kErrDiskNotReady = 71,
  kErrRenameAcrossDrives = 74,
  kErrPathFileAccess = 75,
  kErrPathNotFound = 76,
  kErrDdeNoPartner = 282,
  kErrDdeRefused = 285,
  kErrDdeTimeout = 286,
  kErrDdeEscape = 287,
  kErrDdePartnerQuit = 291,
  kErrInvalidFileFormat = 321,
  kErrObjectUnloaded = 364,
  kErrInvalidPropertyValue = 380,
  kErrInvalidArrayIndex = 381,
  kErrReadOnlyAtRunTime = 382,
  kErrPropertyReadOnly = 383,
  kErrAlreadyShown = 400,
  kErrNoSuchProperty = 438,
  kErrDllEntryNotFound = 453,
  kErrPrinterError = 482,
  kErrNoPrinter = 28661,
  kErrCancelSelected = 32755,
};

struct RtError {
  int code = 0;
  std::string description;

  bool operator==(const RtError&) const = default;
};

// The standard text of a run-time error number; "Application-defined or object-defined error"
// for numbers the runtime gives no text.
std::string_view RtErrorText(int code);

// An error with its standard text.
RtError MakeRtError(int code);

}  // namespace nb
