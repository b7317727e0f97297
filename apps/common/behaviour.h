// The per-world behaviour of the document applications, so that tests can stage every path of
// the converter: one section per application in the profile file nbapps.ini of the Windows
// directory (<world>/drive_c/windows/nbapps.ini), read afresh for every document.
//
//   [nbtextapp]            (also [nbwordapp], [nbquill], [nbqxd])
//   DialogTitle=Print      a message box with this title before printing (none when empty)
//   DialogText=...         its text (default "Print <document name>?")
//   DialogButtons=OKCancel OK, OKCancel (default) or YesNo; OK and Yes print, Cancel and No
//                          leave the document unprinted (a failure). The box takes Enter (the
//                          first button), Esc (Cancel), and the letters of &Yes and &No.
//   DialogAfterPrint=Done  a message box (OK) with this title right after the print job has
//                          gone out (none when empty): the printer's notices of the job come
//                          while it is up, and the program ends only once it is answered
//   DialogAfterPrintText=  its text (default "<document name> has been printed.")
//   PrintDelayMs=0         how long printing takes (0 to 600000), messages handled meanwhile
//   Fail=0                 1: the document is not printed (the program ends with status 1, the
//                          word processor refuses the command)
//   Hang=0                 1: once the document is read the program stops answering (no
//                          messages handled) until it is killed, at most an hour
//   StayOpen=0             1: the document stays open after printing (its window, and the file
//                          held open) until the program is told to close it; [nbquill]
//                          defaults to 1
//   ProgressDialog=0       [nbquill] 1: a "Quillset" dialog whose only button is Cancel is up
//                          while the document prints (PrintDelayMs); Cancel stops the print
//   SystemModal=1          [nbqxd] 0: no system-modal box while printing
// Numbers are read as GetPrivateProfileIntA reads them; values out of range are clamped.
#pragma once

#include <string>
#include <string_view>

namespace nb::apps {

inline constexpr const char* kBehaviourFile = "nbapps.ini";
inline constexpr int kMaxPrintDelayMs = 600000;

struct Behaviour {
  std::string dialog_title;
  std::string dialog_text;
  std::string dialog_buttons = "OKCancel";
  std::string after_print_title;
  std::string after_print_text;
  int print_delay_ms = 0;
  bool fail = false;
  bool hang = false;
  bool stay_open = false;
  bool progress_dialog = false;
  bool system_modal = true;
};

// The behaviour of one application (its section); defaults where the file says nothing.
// stay_open_default is the application's own default for StayOpen.
Behaviour ReadBehaviour(std::string_view application, bool stay_open_default = false);

// The box style for DialogButtons (OK, OKCancel, YesNo; anything else is OKCancel).
uint32_t DialogStyle(std::string_view buttons);

// Whether a box answer lets the document print (OK, Yes).
bool AnswerPrints(int answer);

// Stops answering for good (Hang): sleeps without handling messages, at most an hour.
[[noreturn]] void HangUntilKilled();

}  // namespace nb::apps
