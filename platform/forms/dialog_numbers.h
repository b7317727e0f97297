// The common dialog's numbers as the old platform gives them: the Flags bits of the file and
// print dialogs (one table, so the program, the dialog and the tests name the same values) and
// the dialog's own run-time errors.
#pragma once

#include <cstdint>

namespace nb::forms::dlg {

// File dialog Flags (the old "OFN_" bits).
enum OpenFlag : uint32_t {
  kOfnReadOnly = 0x1,
  kOfnOverwritePrompt = 0x2,
  kOfnHideReadOnly = 0x4,
  kOfnNoChangeDir = 0x8,
  kOfnShowHelp = 0x10,
  kOfnNoValidate = 0x100,
  kOfnAllowMultiSelect = 0x200,
  kOfnExtensionDifferent = 0x400,
  kOfnPathMustExist = 0x800,
  kOfnFileMustExist = 0x1000,  // implies kOfnPathMustExist
  kOfnCreatePrompt = 0x2000,   // implies the two above
  kOfnShareAware = 0x4000,
  kOfnNoReadOnlyReturn = 0x8000,
  kOfnNoLongNames = 0x40000,
  kOfnExplorer = 0x80000,  // the newer dialog; this runtime shows the old one only
  kOfnLongNames = 0x200000,
};

// Print dialog Flags (the old "PD_" bits).
enum PrintFlag : uint32_t {
  kPdAllPages = 0x0,
  kPdSelection = 0x1,
  kPdPageNums = 0x2,
  kPdNoSelection = 0x4,
  kPdNoPageNums = 0x8,
  kPdCollate = 0x10,
  kPdPrintToFile = 0x20,
  kPdPrintSetup = 0x40,
  kPdNoWarning = 0x80,
  kPdReturnDc = 0x100,
  kPdReturnIc = 0x200,
  kPdShowHelp = 0x800,
  kPdUseDevModeCopies = 0x40000,
  kPdDisablePrintToFile = 0x80000,
  kPdHidePrintToFile = 0x100000,
};

// Run-time errors of the dialogs: Cancel (kErrCancelSelected, 32755, only when CancelError is
// True) and ShowPrinter with no printer installed (kErrNoPrinter, 28661), in rt_error.h.

// Copies the print dialog accepts.
inline constexpr int64_t kMinCopies = 1;
inline constexpr int64_t kMaxCopies = 9999;

}  // namespace nb::forms::dlg
