// deskctl: automation of the desktop for people and scripts. It lists windows, waits for them,
// reads their text, clicks buttons, answers message boxes, types keys, holds keys down, shows
// and plays DDE services, shows windows with their contents and acts on controls. Usage: deskctl
// VERB [ARGS]; the desktop is the one NB_DESKTOP (else <NB_WORLD>/desktop/socket) names.
//
// Verbs, as scripts may rely on them:
//   list                      the window tree: top-level windows topmost first, each followed by
//                             its children in creation order, two spaces of indent per level:
//                               HANDLE pid=PID class="CLASS" caption="CAPTION" style=0xSTYLE
//                               visible=0|1 minimized=0|1 [id=ID | owner=HANDLE]
//                             (one line; id= for child windows, owner= for owned top-level ones)
//   wait [--class C] [--title T] [--timeout S] [--hidden]
//                             prints the handle of the first top-level window whose class is C
//                             (ignoring case) and whose caption is exactly T, once one is
//                             visible (--hidden: hidden ones count too); S seconds, default 10
//   text HWND                 the window's caption, then each descendant's (depth first, in
//                             child order), one per line
//   click HWND                clicks a button (BM_CLICK posted to it)
//   click --title T (--button CAPTION | --id ID) [--timeout S]
//                             clicks that button of the visible top-level window captioned T
//   answer TITLE BUTTON [--timeout S]
//                             clicks the button BUTTON of the visible message box (class
//                             "#32770") captioned TITLE
//   keys TEXT [--no-wait]     types send-keys TEXT into the window that has the focus at each
//                             key's delivery; returns once every key is handled (--no-wait: once
//                             queued); status 1 when a key was given up because the window's
//                             process did not answer in time (error 1460)
//   keydown KEY / keyup KEY   holds KEY down for GetAsyncKeyState until keyup: the hold belongs
//                             to the desktop, not to this process; no key message is sent. keyup
//                             lets KEY go whoever has it down (a hold of a process, or a key-down
//                             typed by a sender). KEY is a send-keys name (ESC, F5, ...), SHIFT,
//                             CTRL, ALT, SPACE or one character
//   dde                       the DDE services: "SERVICE pid=PID" then "  TOPIC" lines
//   execute SERVICE TOPIC COMMAND [--timeout S]
//                             sends COMMAND to the service on the topic and waits for its
//                             answer; asks for the conversation again until S seconds (default
//                             none) have passed while the service is not there
//   serve SERVICE TOPIC       plays a DDE server until standard input ends: each input line
//                             "ITEM VALUE" posts VALUE as ITEM's new value; each execute
//                             received is printed as its COMMAND line, each poke as
//                             "poke ITEM VALUE", and acknowledged
//   tree [WINDOW]             the window tree (of WINDOW, else every top-level window) with
//                             contents, two spaces of indent per level:
//                               HANDLE CLASS "CAPTION" [id=ID] visible|hidden enabled|disabled
//                               [minimized] [checked] [separator] rect=X,Y,WxH
//                               [items=N selected=I | value=V | drawing=N] [truncated]
//                             (checked, separator: menu items; items: lists, each then on a line
//                             "  item I "TEXT" [selected]"; value: check boxes and option
//                             buttons; drawing: picture boxes, each step on a line
//                             "  draw "STEP"")
//   settext WINDOW TEXT       sets the text of a text box or combo box in its program, as if
//                             typed (its Change fires)
//   select WINDOW ITEM [--text]
//                             selects the item of a list or combo box by index (digits, within
//                             the list) or else by text (exact, then ignoring case; --text: by
//                             text only); its Click fires
//   check WINDOW [0|1|2]      sets a check box's or option button's state (default 1); Click
//   menu WINDOW PATH          chooses the menu item PATH ("File>Start", captions compared as
//                             buttons) of the form WINDOW: each menu on the way opens (its Click
//                             fires), then the item's Click
// WINDOW is a handle, or --title T (the visible top-level window captioned T) with --id ID (its
// control of that identifier). The acting verbs return once the action is posted; a hidden or
// disabled control, a window that is not a list or check box, an item not there: status 1.
// Handles are printed as 0x and eight upper-case hex digits (0x0001002A) and read in that form
// or in decimal. Captions and class names are compared as the desktop does (class ignoring
// case, caption exactly); button captions ignoring case and "&" ("&Yes" is "yes"; "&&" is "&").
// Text is printed with control characters escaped (\n \r \t \xNN); inside the quotes of list
// also \" and \\. Click and answer look once unless given --timeout.
// Exit status: 0 success, 1 not found, timed out or no desktop, 2 bad usage. A verb that waits
// (wait, click and answer with --timeout, keys) ends at once with "the desktop went away" and
// status 1 when the desktop stops meanwhile.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/deskctl/deskctl.h"

namespace {

struct Verb {
  const char* name;
  int (*run)(const deskctl::Args&);
  std::size_t min_words;
  std::size_t max_words;
  std::vector<std::string> value_options;
  std::vector<std::string> flag_options;
};

const char* const kUsage =
    "usage: deskctl list\n"
    "       deskctl wait [--class C] [--title T] [--timeout S] [--hidden]\n"
    "       deskctl text HWND\n"
    "       deskctl click HWND | click --title T (--button CAPTION | --id ID) [--timeout S]\n"
    "       deskctl answer TITLE BUTTON [--timeout S]\n"
    "       deskctl keys TEXT [--no-wait]\n"
    "       deskctl keydown KEY | keyup KEY\n"
    "       deskctl dde\n"
    "       deskctl execute SERVICE TOPIC COMMAND [--timeout S]\n"
    "       deskctl serve SERVICE TOPIC\n"
    "       deskctl tree [WINDOW]\n"
    "       deskctl settext WINDOW TEXT\n"
    "       deskctl select WINDOW ITEM [--text]\n"
    "       deskctl check WINDOW [0|1|2]\n"
    "       deskctl menu WINDOW PATH\n"
    "   WINDOW: HANDLE | --title T [--id ID]\n";

const std::vector<Verb>& Verbs() {
  static const std::vector<Verb> verbs = {
      {"list", deskctl::List, 0, 0, {}, {}},
      {"wait", deskctl::Wait, 0, 0, {"--class", "--title", "--timeout"}, {"--hidden"}},
      {"text", deskctl::Text, 1, 1, {}, {}},
      {"click", deskctl::Click, 0, 1, {"--title", "--button", "--id", "--timeout"}, {}},
      {"answer", deskctl::Answer, 2, 2, {"--timeout"}, {}},
      {"keys", deskctl::Keys, 1, 1, {}, {"--no-wait"}},
      {"keydown", deskctl::KeyDown, 1, 1, {}, {}},
      {"keyup", deskctl::KeyUp, 1, 1, {}, {}},
      {"dde", deskctl::Dde, 0, 0, {}, {}},
      {"execute", deskctl::Execute, 3, 3, {"--timeout"}, {}},
      {"serve", deskctl::Serve, 2, 2, {}, {}},
      {"tree", deskctl::Tree, 0, 1, {"--title", "--id"}, {}},
      {"settext", deskctl::SetText, 1, 2, {"--title", "--id"}, {}},
      {"select", deskctl::Select, 1, 2, {"--title", "--id"}, {"--text"}},
      {"check", deskctl::Check, 0, 2, {"--title", "--id"}, {}},
      {"menu", deskctl::Menu, 1, 2, {"--title", "--id"}, {}},
  };
  return verbs;
}

int Usage() {
  std::fputs(kUsage, stderr);
  return deskctl::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2)
    return Usage();
  const std::string name = argv[1];
  if (name == "--help" || name == "-h" || name == "help") {
    std::fputs(kUsage, stdout);
    return deskctl::kExitOk;
  }
  for (const Verb& verb : Verbs()) {
    if (name != verb.name)
      continue;
    std::optional<deskctl::Args> args =
        deskctl::ParseArgs(argc, argv, 2, verb.value_options, verb.flag_options);
    if (!args)
      return Usage();
    if (args->words.size() < verb.min_words || args->words.size() > verb.max_words) {
      deskctl::Fail(deskctl::kExitUsage, std::string("wrong number of arguments for ") + verb.name);
      return Usage();
    }
    const int status = verb.run(*args);
    std::fflush(stdout);
    return status;
  }
  deskctl::Fail(deskctl::kExitUsage, "unknown verb " + name);
  return Usage();
}
