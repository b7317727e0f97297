// Standard texts of the run-time error numbers.
#include "platform/base/rt_error.h"

#include <array>
#include <utility>

namespace nb {
namespace {

// Turns a run-time error number into its standard text. The table pairs numbers with string
// literals, RtErrorText searches it, and MakeRtError packs number and text into an RtError. Code
// that has something more exact to say can fill an RtError itself, as RecordParser::Damaged does
// with number 57.
struct ErrorText {
  int code;
  std::string_view text;
};

// The array takes its size from the list, so a new entry needs no other change. The search does
// not rely on the ascending order, but if a number stood here twice, only the first text would be
// found.
constexpr std::array kTexts = {
    ErrorText{3, "Return without GoSub"},
    ErrorText{5, "Invalid procedure call or argument"},
    ErrorText{6, "Overflow"},
    ErrorText{7, "Out of memory"},
    ErrorText{9, "Subscript out of range"},
    ErrorText{10, "This array is fixed or temporarily locked"},
    ErrorText{11, "Division by zero"},
    ErrorText{13, "Type mismatch"},
    ErrorText{14, "Out of string space"},
    ErrorText{20, "Resume without error"},
    ErrorText{28, "Out of stack space"},
    ErrorText{48, "Error in loading DLL"},
    ErrorText{52, "Bad file name or number"},
    ErrorText{53, "File not found"},
    ErrorText{54, "Bad file mode"},
    ErrorText{55, "File already open"},
    ErrorText{57, "Device I/O error"},
    ErrorText{58, "File already exists"},
    ErrorText{59, "Bad record length"},
    ErrorText{61, "Disk full"},
    ErrorText{62, "Input past end of file"},
    ErrorText{63, "Bad record number"},
    ErrorText{67, "Too many files"},
    ErrorText{68, "Device unavailable"},
    ErrorText{70, "Permission denied"},
    ErrorText{71, "Disk not ready"},
    ErrorText{74, "Can't rename with different drive"},
    ErrorText{75, "Path/File access error"},
    ErrorText{76, "Path not found"},
    ErrorText{91, "Object variable or With block variable not set"},
    ErrorText{94, "Invalid use of Null"},
    ErrorText{280, "DDE channel not fully closed; awaiting response from foreign application"},
    ErrorText{281, "No more DDE channels"},
    ErrorText{282, "No foreign application responded to a DDE initiate"},
    ErrorText{283, "Multiple applications responded to a DDE initiate"},
    ErrorText{284, "DDE channel locked"},
    ErrorText{285, "Foreign application won't perform DDE method or operation"},
    ErrorText{286, "Timeout while waiting for DDE response"},
    ErrorText{287, "User pressed Escape key during DDE operation"},
    ErrorText{288, "Destination is busy"},
    ErrorText{289, "Data not provided in DDE operation"},
    ErrorText{290, "Data in wrong format"},
    ErrorText{291, "Foreign application quit"},
    ErrorText{321, "Invalid file format"},
    ErrorText{364, "Object was unloaded"},
    ErrorText{380, "Invalid property value"},
    ErrorText{381, "Invalid property array index"},
    ErrorText{382, "Property is read-only at run time"},
    ErrorText{383, "Property is read-only"},
    ErrorText{400, "Form already displayed; can't show modally"},
    ErrorText{438, "Object doesn't support this property or method"},
    ErrorText{453, "Specified DLL function not found"},
    ErrorText{482, "Printer error"},
    ErrorText{28661, "No printer is installed"},
    ErrorText{32755, "Cancel was selected"},
};

}  // namespace

// Goes through the table from the start and gives a text for any number, 0 included, so a result
// does not prove that the number is a known one. The view refers to a string literal and stays
// valid for the whole run.
std::string_view RtErrorText(int code) {
  for (const ErrorText& entry : kTexts) {
    if (entry.code == code) {
      return entry.text;
    }
  }
  // Numbers without an entry end here, for example 1000.
  return "Application-defined or object-defined error";
}

// Copies the text into the error's own string and keeps the number even when it has no entry: 53
// gives "File not found", 1000 gives the general text with code 1000.
RtError MakeRtError(int code) {
  return RtError{code, std::string(RtErrorText(code))};
}

}  // namespace nb
