// The document type table: how the documents of one extension are printed (the shell's print
// verb below HKEY_CLASSES_ROOT, overridden by the extension's section of nbostrel.ini) and which
// dialogs their application raises, with the keystrokes that dismiss them.
//
// Section format, [.ext] of nbostrel.ini (key names ignore case):
//   Skip=n            non-zero: documents of the type are not converted
//   PostScript=n      non-zero: printed with the Maker in PostScript mode
//   CommandLine=...   replaces the registry's print command when not empty
//   DDECommand=...    replaces the registry's DDE print string when not empty
//   DDEExecCommand=.. replaces the registry's DDE execute string when not empty
//   <Name>=title,keystrokes[,Wait]   any other key: one dialog entry
// A title or keystrokes may be enclosed in double or single quotes, the quote doubled inside, so
// that it can hold commas.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nb::config {

// How one extension is printed. 16-bit flags hold -1 for true and 0 for false.
struct DocTypeRecord {
  std::string AppName;         // default value of the class key ("PostScript" for PS passes)
  int16_t Skip = 0;            // non-zero: documents of this type are not converted
  int16_t WaitForDialog = 0;   // some dialog entry of the type has its Wait flag
  int16_t PostScript = 0;      // non-zero: print with the Maker in PostScript mode
  std::string PrintCommand;    // print command line; "%1" is the document's full path
  std::string LaunchedModule;  // module of the application the print command started last
  std::string DDEPrint;        // DDE command that prints one document; "%1" as above
  std::string DDEExec;         // DDE command for the last document when the app was started
  std::string DDEApplication;  // DDE service name
  std::string DDETopic;        // DDE topic
  int16_t Launched = 0;        // the program started the application during this group
  int16_t HooksInstalled = 0;  // InstallHooks reported hooks for the group's extension
};

// One dialog to dismiss.
struct DialogEntry {
  std::string Name;   // the section key under which the dialog is stored
  std::string Title;  // the window title searched for
  std::string Keys;   // keystrokes (send-keys notation) that dismiss it
  int16_t Wait = 0;   // -1: the document waits until this dialog has been dismissed
};

// Fills record and dialogs for an extension (without its dot) whose class the job list recorded.
// AppName and Launched are always set. Returns false early, leaving the rest of the record and
// the dialogs as they were, when the registry now gives the extension another class or the type
// is skipped (Skip then holds the section's value). Otherwise reads the print verb, applies the
// section and returns whether the type has at least one dialog entry.
// The look-up reads one view of drives.ini, nbostrel.ini and the registry (a consistency scope,
// platform/base/file_check_scope.h): each file is checked once, so all values come from the
// same moment even while another process writes, and a change made before the call began is
// seen.
[[nodiscard]] bool LookUpDocType(std::string_view extension, std::string_view app_class,
                                 DocTypeRecord& record, std::vector<DialogEntry>& dialogs);

// Applies the section (".ext") to record and reads its dialog entries, in file order, into
// dialogs. Returns whether at least one entry was read. A section without keys leaves dialogs
// untouched; one whose keys give no entry leaves dialogs empty. Key names beyond the first
// 65,400 characters of the list are not read (a bound against hostile files).
[[nodiscard]] bool ReadDocTypeSection(std::string_view section, DocTypeRecord& record,
                                      std::vector<DialogEntry>& dialogs);

// The default value of a key below HKEY_CLASSES_ROOT.
struct ClassKeyResult {
  bool found = false;
  std::string value;  // empty when not found
};
// Read into a 128-byte buffer and cut at the first NUL; a missing key, a value that does not fit
// (128 characters or more) or any other failure gives not found.
[[nodiscard]] ClassKeyResult ClassKeyValue(std::string_view key);

// Parses "title,keystrokes[,wait]" into entry's Title, Keys and Wait (Name is left alone).
// False, with entry untouched, for an unterminated quote or text other than the comma after a
// closing quote.
[[nodiscard]] bool ParseDialogEntry(std::string_view value, DialogEntry& entry);

// One field split off the front of a text.
struct SplitResult {
  bool ok = false;
  std::string field;  // the field, unquoted
  std::string rest;   // what follows the delimiter, without leading spaces
};
// Trims spaces from text; a field starting with " or ' runs to the matching closing quote (the
// quote doubled inside stands for one quote), otherwise up to the first delimiter, keeping spaces
// written before it. After the field only spaces, or the delimiter and more text, may follow.
[[nodiscard]] SplitResult SplitField(std::string_view text, std::string_view delimiter);

}  // namespace nb::config
