// deskctl's verbs on what windows show and hold: the tree of windows with their contents, and
// acting on controls in their owner's process as a person would (set text, select an item, check
// a box, choose a menu item), so that the program's events fire.
//
// A WINDOW is a handle, or --title T (the visible top-level window captioned T) with --id ID
// for the control of that identifier among its descendants.
#include <cstdio>
#include <functional>

#include "platform/base/ansi.h"
#include "platform/base/window_numbers.h"
#include "platform/desktop/content_client.h"
#include "tools/deskctl/deskctl.h"

namespace deskctl {
namespace {

namespace desktop = nb::desktop;
namespace wnd = nb::wnd;

// Bounds the recursion in FindById and PrintTree. Each level asks the desktop anew, so the tree
// can change during a walk.
constexpr int kMaxDepth = 100;

// The window a verb names and the words left for the verb, or the exit status on failure.
struct Named {
  uint32_t hwnd = 0;
  std::vector<std::string> rest;
  // Test this before using hwnd, which can already be set when a later check fails.
  int status = kExitOk;
};

// Searches depth first: a child is tested, then everything below it, then its next sibling. If the
// first child holds a control 5 and the second child is itself a control 5, the inner one is
// found. The starting window is not tested.
uint32_t FindById(uint32_t window, uint32_t id, int depth = 0) {
  if (depth > kMaxDepth)
    return 0;
  for (uint32_t child : Children(window)) {
    if (const std::optional<desktop::WindowInfo> info = WindowInfo(child);
        info && info->control_id == id)
      return child;
    if (const uint32_t inner = FindById(child, id, depth + 1); inner != 0)
      return inner;
  }
  return 0;
}

// The first visible top-level window captioned title (0: none).
uint32_t FindTitled(const std::string& title) {
  // The caption has to match exactly, case included. Top-level windows come topmost first, so
  // among equal captions the uppermost visible one wins.
  for (uint32_t top : Children(0)) {
    const std::optional<desktop::WindowInfo> info = WindowInfo(top);
    if (info && info->caption == title && (info->style & wnd::kWsVisible) != 0)
      return top;
  }
  return 0;
}

// words_after: how many words the verb takes after the window, at least and at most.
Named NameWindow(const Args& args, std::size_t least, std::size_t most) {
  // Mistakes in the command line are found before the desktop is asked for, so they give the usage
  // status even where there is no desktop. The existence of the window is checked last.
  Named named;
  const std::optional<std::string> title = args.Option("--title");
  const std::optional<std::string> id_text = args.Option("--id");
  std::size_t first = 0;
  if (!title) {
    if (id_text) {
      named.status = Fail(kExitUsage, "--id goes with --title");
      return named;
    }
    if (args.words.empty()) {
      named.status = Fail(kExitUsage, "which window? (a handle, or --title T [--id ID])");
      return named;
    }
    const std::optional<uint32_t> hwnd = ParseHandle(args.words[0]);
    if (!hwnd) {
      named.status = Fail(kExitUsage, "not a window handle: " + args.words[0]);
      return named;
    }
    named.hwnd = *hwnd;
    first = 1;
  }
  // Without --title the first word was the handle: "0x2A hello" leaves "hello". With --title every
  // word belongs to the verb.
  named.rest.assign(args.words.begin() + static_cast<std::ptrdiff_t>(first), args.words.end());
  if (named.rest.size() < least || named.rest.size() > most) {
    named.status = Fail(kExitUsage, "wrong number of arguments");
    return named;
  }
  std::optional<uint32_t> id;
  if (id_text) {
    // Identifiers are read by the rules for handles, so decimal and 0x-hex both work and 0 is
    // refused.
    id = ParseHandle(*id_text);
    if (!id) {
      named.status = Fail(kExitUsage, "not a control identifier: " + *id_text);
      return named;
    }
  }
  // Desktop prints its own message, so only the status is set. Without this check the silent
  // lookups below would find nothing, and a missing desktop would be reported as a missing window.
  if (Desktop() == nullptr) {
    named.status = kExitNotFound;
    return named;
  }
  if (title) {
    named.hwnd = FindTitled(*title);
    if (named.hwnd == 0) {
      named.status = Fail(kExitNotFound, "no visible window \"" + *title + "\"");
      return named;
    }
    if (id) {
      named.hwnd = FindById(named.hwnd, *id);
      if (named.hwnd == 0) {
        named.status =
            Fail(kExitNotFound, "no control " + *id_text + " in window \"" + *title + "\"");
        return named;
      }
    }
  }
  // Covers both ways of naming: a handle that was never valid, and a window that closed since it
  // was found.
  if (!WindowInfo(named.hwnd))
    named.status = Fail(kExitNotFound, "no window " + FormatHandle(named.hwnd));
  return named;
}

// The failure of a call about hwnd: the desktop went away, or the window did.
int Lost(uint32_t hwnd) {
  if (desktop::OpenProcessConnection() == nullptr)
    return Fail(kExitNotFound, "the desktop went away");
  return Fail(kExitNotFound, "the window " + FormatHandle(hwnd) + " went away");
}

// A control that a person could act on: visible and enabled.
std::optional<desktop::WindowInfo> Actionable(uint32_t hwnd, int& status) {
  // Looks at the style of this window alone, not at its parents. The status is written only on
  // failure, and the info is returned so that callers can go on to test the class.
  std::optional<desktop::WindowInfo> info = WindowInfo(hwnd);
  if (!info) {
    status = Lost(hwnd);
    return std::nullopt;
  }
  if ((info->style & wnd::kWsVisible) == 0) {
    status = Fail(kExitNotFound, "the window " + FormatHandle(hwnd) + " is hidden");
    return std::nullopt;
  }
  if ((info->style & wnd::kWsDisabled) != 0) {
    status = Fail(kExitNotFound, "the window " + FormatHandle(hwnd) + " is disabled");
    return std::nullopt;
  }
  return info;
}

// Nullopt means that the call failed. A window that merely has nothing to show gives a reply with
// has_content false, and callers treat the two differently.
std::optional<desktop::ContentReply> ContentOf(uint32_t hwnd) {
  nb::Result<desktop::ContentReply> content = desktop::ReadContent(hwnd);
  if (!content.ok())
    return std::nullopt;
  return std::move(content.value());
}

bool AllDigits(std::string_view text) {
  // At most nine digits means at most 999999999, which fits an unsigned long on every platform, so
  // the std::stoul in Select cannot throw.
  if (text.empty() || text.size() > 9)
    return false;
  for (char c : text) {
    if (c < '0' || c > '9')
      return false;
  }
  return true;
}

std::string Quoted(std::string_view text) {
  return "\"" + Escape(text, true) + "\"";
}

void PrintTree(uint32_t hwnd, int depth) {
  const std::optional<desktop::WindowInfo> info = WindowInfo(hwnd);
  if (!info || depth > kMaxDepth)
    return;  // gone in the meantime
  // Two spaces a level. Item and drawing lines get two more, which puts them in the same column as
  // the child windows printed after them.
  const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
  std::string line =
      indent + FormatHandle(hwnd) + " " + info->class_name + " " + Quoted(info->caption);
  if (info->parent != 0)
    line += " id=" + std::to_string(info->control_id);
  line += (info->style & wnd::kWsVisible) != 0 ? " visible" : " hidden";
  line += (info->style & wnd::kWsDisabled) != 0 ? " disabled" : " enabled";
  if ((info->style & wnd::kWsMinimize) != 0)
    line += " minimized";
  // The checked and separator bits share the style word with ordinary window styles, so they are
  // read as menu states only for the menu class.
  if (nb::EqualsNoCase(info->class_name, "#32768")) {
    if ((info->style & wnd::kMfChecked) != 0)
      line += " checked";
    if ((info->style & wnd::kMfSeparator) != 0)
      line += " separator";
  }
  line += " rect=" + std::to_string(info->rect.x) + "," + std::to_string(info->rect.y) + "," +
          std::to_string(info->rect.width) + "x" + std::to_string(info->rect.height);
  const std::optional<desktop::ContentReply> content = ContentOf(hwnd);
  // Held back until the window's own line is out, because that line still gains its counts from
  // the same content.
  std::vector<std::string> below;
  if (content && content->has_content) {
    const desktop::WindowContent& shown = content->content;
    switch (shown.kind) {
      case desktop::kContentList:
        line += " items=" + std::to_string(shown.items.size()) +
                " selected=" + std::to_string(shown.selected);
        for (std::size_t i = 0; i < shown.items.size(); ++i) {
          // A selected value that matches no index simply marks no item.
          below.push_back(indent + "  item " + std::to_string(i) + " " + Quoted(shown.items[i]) +
                          (static_cast<int32_t>(i) == shown.selected ? " selected" : ""));
        }
        break;
      case desktop::kContentCheck:
        line += " value=" + std::to_string(shown.value);
        break;
      case desktop::kContentDrawing:
        line += " drawing=" + std::to_string(shown.drawing.size());
        for (const std::string& step : shown.drawing)
          below.push_back(indent + "  draw " + Quoted(step));
        break;
      default:
        break;
    }
    if (shown.truncated)
      line += " truncated";
  }
  std::printf("%s\n", line.c_str());
  for (const std::string& item : below)
    std::printf("%s\n", item.c_str());
  for (uint32_t child : Children(hwnd))
    PrintTree(child, depth + 1);
}

// The child of parent of class "#32768" whose caption is `caption` as buttons compare (0: none).
uint32_t MenuChild(uint32_t parent, const std::string& caption) {
  for (uint32_t child : Children(parent)) {
    const std::optional<desktop::WindowInfo> info = WindowInfo(child);
    if (info && nb::EqualsNoCase(info->class_name, "#32768") &&
        ButtonKey(info->caption) == ButtonKey(caption))
      return child;
  }
  return 0;
}

std::string Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ')
    text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ')
    text.remove_suffix(1);
  return std::string(text);
}

}  // namespace

int Tree(const Args& args) {
  // With neither a window nor a title, every top-level window is printed with what lies below it,
  // hidden ones included.
  if (args.words.empty() && !args.Option("--title")) {
    if (args.Option("--id"))
      return Fail(kExitUsage, "--id goes with --title");
    if (Desktop() == nullptr)
      return kExitNotFound;
    for (uint32_t top : Children(0))
      PrintTree(top, 0);
    return kExitOk;
  }
  const Named named = NameWindow(args, 0, 0);
  if (named.status != kExitOk)
    return named.status;
  PrintTree(named.hwnd, 0);
  return kExitOk;
}

int SetText(const Args& args) {
  const Named named = NameWindow(args, 1, 1);
  if (named.status != kExitOk)
    return named.status;
  int status = kExitOk;
  if (!Actionable(named.hwnd, status))
    return status;
  // Measured in bytes, not characters: an accented letter in UTF-8 counts as two or more. Checked
  // before posting, so text that is too long changes nothing.
  if (named.rest[0].size() > desktop::kMaxPostedText)
    return Fail(kExitUsage,
                "the text is longer than " + std::to_string(desktop::kMaxPostedText) + " bytes");
  if (!desktop::PostText(named.hwnd, named.rest[0]).ok())
    return Lost(named.hwnd);
  return kExitOk;
}

int Select(const Args& args) {
  const Named named = NameWindow(args, 1, 1);
  if (named.status != kExitOk)
    return named.status;
  // Actionable sets this when it fails; it has already printed the message by then.
  int status = kExitOk;
  const std::optional<desktop::WindowInfo> info = Actionable(named.hwnd, status);
  if (!info)
    return status;
  const bool combo = nb::EqualsNoCase(info->class_name, "ComboBox");
  const std::optional<desktop::ContentReply> content = ContentOf(named.hwnd);
  if (!content)
    return Lost(named.hwnd);
  if ((!combo && !nb::EqualsNoCase(info->class_name, "ListBox")) || !content->has_content ||
      content->content.kind != desktop::kContentList)
    return Fail(kExitNotFound, "the window " + FormatHandle(named.hwnd) + " is not a list");
  const std::vector<std::string>& items = content->content.items;
  const std::string& wanted = named.rest[0];
  std::optional<std::size_t> index;
  // A number is tried as a position first, counting from 0. With the items "10" and "2", "1"
  // selects "2"; "2" is past the end and falls through to the text search, which finds that same
  // item. With --text only the text counts.
  if (!args.Flag("--text") && AllDigits(wanted)) {
    const auto number = static_cast<std::size_t>(std::stoul(wanted));
    if (number < items.size())
      index = number;
  }
  // Testing index in the loop condition skips the pass if an item is already chosen and otherwise
  // stops at the first match. Exact matches go before those ignoring case, so "abc" picks the
  // second of "ABC" and "abc".
  for (std::size_t i = 0; !index && i < items.size(); ++i) {
    if (items[i] == wanted)
      index = i;
  }
  for (std::size_t i = 0; !index && i < items.size(); ++i) {
    if (nb::EqualsNoCase(items[i], wanted))
      index = i;
  }
  if (!index)
    return Fail(kExitNotFound, "no item " + Quoted(wanted) + " in " + FormatHandle(named.hwnd));
  // Combo boxes and list boxes take different messages for the same act, hence the class test
  // above.
  if (!Post(named.hwnd, combo ? wnd::kCbSetCurSel : wnd::kLbSetCurSel, *index, 0))
    return Lost(named.hwnd);
  return kExitOk;
}

int Check(const Args& args) {
  const Named named = NameWindow(args, 0, 1);
  if (named.status != kExitOk)
    return named.status;
  // Without a state the control is checked. In the button message 0 clears, 1 checks and 2 is the
  // indeterminate state.
  uint64_t state = 1;
  if (!named.rest.empty()) {
    if (named.rest[0] != "0" && named.rest[0] != "1" && named.rest[0] != "2")
      return Fail(kExitUsage, "the state is 0, 1 or 2, not " + named.rest[0]);
    // The whole word was compared above, so "12" never gets here and the one character gives 0, 1
    // or 2.
    state = static_cast<uint64_t>(named.rest[0][0] - '0');
  }
  int status = kExitOk;
  const std::optional<desktop::WindowInfo> info = Actionable(named.hwnd, status);
  if (!info)
    return status;
  const std::optional<desktop::ContentReply> content = ContentOf(named.hwnd);
  if (!content)
    return Lost(named.hwnd);
  // Push buttons can have the class Button too; the kind of content is what tells check boxes and
  // option buttons from them.
  if (!nb::EqualsNoCase(info->class_name, "Button") || !content->has_content ||
      content->content.kind != desktop::kContentCheck)
    return Fail(kExitNotFound,
                "the window " + FormatHandle(named.hwnd) + " is not a check box or option button");
  if (!Post(named.hwnd, wnd::kBmSetCheck, state, 0))
    return Lost(named.hwnd);
  return kExitOk;
}

int Menu(const Args& args) {
  const Named named = NameWindow(args, 1, 1);
  if (named.status != kExitOk)
    return named.status;
  // Moves down one menu level per step, while named.hwnd stays the window that finally receives
  // the command. The items on the way are only looked up, and nothing is posted to them.
  uint32_t at = named.hwnd;
  std::string walked;
  const std::string& path = named.rest[0];
  std::size_t start = 0;
  for (;;) {
    // For "File>Save As" the first step ends at 4 and the next starts at 5; no further ">" is
    // found, so the end becomes the length, 12. For "File>" the second step starts at the length
    // and is empty, which is refused below.
    const std::size_t end = std::min(path.find('>', start), path.size());
    const std::string part = Trimmed(std::string_view(path).substr(start, end - start));
    // Grows with the path, so that a message names the steps up to the one that failed.
    walked += (walked.empty() ? "" : ">") + part;
    if (part.empty())
      return Fail(kExitUsage, "an empty step in the menu path " + Quoted(path));
    at = MenuChild(at, part);
    if (at == 0)
      return Fail(kExitNotFound,
                  "no menu item " + Quoted(walked) + " in " + FormatHandle(named.hwnd));
    const std::optional<desktop::WindowInfo> item = WindowInfo(at);
    if (!item)
      return Lost(at);
    // Tested at every step, not just the last: an item below a disabled or hidden menu could not
    // be reached by a person either.
    if ((item->style & wnd::kWsDisabled) != 0)
      return Fail(kExitNotFound, "the menu item " + Quoted(walked) + " is disabled");
    if ((item->style & wnd::kWsVisible) == 0)
      return Fail(kExitNotFound, "the menu item " + Quoted(walked) + " is hidden");
    if (end == path.size()) {
      // Only the last step is chosen, so only there does a separator matter.
      if ((item->style & wnd::kMfSeparator) != 0)
        return Fail(kExitNotFound, "the menu item " + Quoted(walked) + " is a separator");
      // As a menu's choice: notification 0 and the item's identifier, lParam 0.
      if (!Post(named.hwnd, wnd::kWmCommand, item->control_id, 0))
        return Lost(named.hwnd);
      return kExitOk;
    }
    start = end + 1;
  }
}

}  // namespace deskctl
