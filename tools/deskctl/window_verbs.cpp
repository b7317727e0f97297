// deskctl's window verbs: list the window tree, wait for a window, read a window's text, click a
// button, answer a message box.
#include <cstdio>
#include <functional>

#include "platform/base/ansi.h"
#include "platform/base/window_numbers.h"
#include "tools/deskctl/deskctl.h"

namespace deskctl {
namespace {

namespace desktop = nb::desktop;

using nb::wnd::kBmClick;
using nb::wnd::kWsMinimize;
using nb::wnd::kWsVisible;
// The verbs check their arguments before they contact the desktop, so bad usage gives kExitUsage
// even with no desktop running, and a window that is not there gives kExitNotFound. Listing and
// reading text walk the tree with WindowInfo and Children. Waiting, and clicking or answering by
// title, hand a search built on FindTopLevel to PollFor, together with the time limit. Every
// lookup is a separate request, so a window can vanish between two steps, and an empty answer is
// treated as a normal case.
constexpr int kMaxDepth = 100;
constexpr std::chrono::milliseconds kDefaultWait{10000};

void PrintTree(uint32_t hwnd, int depth) {
  const std::optional<desktop::WindowInfo> info = WindowInfo(hwnd);
  if (!info || depth > kMaxDepth)
    return;  // gone in the meantime
  // "0x", eight digits and the terminator take 11 of the 16 bytes.
  char style[16];
  std::snprintf(style, sizeof style, "0x%08X", info->style);
  // Two spaces per level: a grandchild of a top-level window (depth 2) starts after four.
  std::string line(static_cast<std::size_t>(depth) * 2, ' ');
  line += FormatHandle(hwnd) + " pid=" + std::to_string(info->pid) + " class=\"" +
          Escape(info->class_name, true) + "\" caption=\"" + Escape(info->caption, true) +
          "\" style=" + style + " visible=" + ((info->style & kWsVisible) != 0 ? "1" : "0") +
          " minimized=" + ((info->style & kWsMinimize) != 0 ? "1" : "0");
  // A nonzero parent marks a child window, where the identifier matters; the owner is printed for
  // top-level windows alone, and an unowned one gets neither field.
  if (info->parent != 0)
    line += " id=" + std::to_string(info->control_id);
  else if (info->owner != 0)
    line += " owner=" + FormatHandle(info->owner);
  std::printf("%s\n", line.c_str());
  // The parent's line is out before its children are asked for, so the output is in depth-first
  // order with parents first.
  for (uint32_t child : Children(hwnd))
    PrintTree(child, depth + 1);
}

// An empty result means that --timeout was given but unreadable and has been reported here, so
// callers just return kExitUsage. A missing option is no error and gives the fallback.
std::optional<std::chrono::milliseconds> TimeoutOf(const Args& args,
                                                   std::chrono::milliseconds fallback) {
  const std::optional<std::string> text = args.Option("--timeout");
  if (!text)
    return fallback;
  std::optional<std::chrono::milliseconds> timeout = ParseSeconds(*text);
  if (!timeout)
    Fail(kExitUsage, "--timeout needs a number of seconds, not " + *text);
  return timeout;
}

// The first top-level window (topmost first) matching the class and caption given, visible
// unless hidden ones are wanted, and accepted by `also`.
uint32_t FindTopLevel(const std::optional<std::string>& class_name,
                      const std::optional<std::string>& caption, bool hidden_too,
                      const std::function<bool(const desktop::WindowInfo&)>& also = {}) {
  desktop::Connection* connection = desktop::OpenProcessConnection();
  if (connection == nullptr)
    return 0;
  // The two flags say which criteria count, so that a criterion left out differs from a search for
  // an empty caption.
  desktop::FindWindowRequest request;
  request.match_class = class_name.has_value();
  request.class_name = class_name.value_or("");
  request.match_caption = caption.has_value();
  request.caption = caption.value_or("");
  // The request carries class and caption; visibility and `also` are tested here. A rejected
  // window becomes `after`, and the search resumes behind it: with two windows captioned "Setup",
  // the upper one hidden, the first reply is passed over and the second returned. A failed call
  // ends the search like no match.
  for (;;) {
    nb::Result<desktop::HandleReply> found = connection->Call(request);
    if (!found.ok() || found->hwnd == 0)
      return 0;
    const std::optional<desktop::WindowInfo> info = WindowInfo(found->hwnd);
    if (info && (hidden_too || (info->style & kWsVisible) != 0) && (!also || also(*info)))
      return found->hwnd;
    request.after = found->hwnd;
  }
}

// A button among the descendants of window: by caption (ButtonKey) or by identifier.
uint32_t FindButton(uint32_t window, const std::optional<std::string>& caption,
                    std::optional<uint32_t> id, int depth = 0) {
  if (depth > kMaxDepth)
    return 0;
  for (uint32_t child : Children(window)) {
    const std::optional<desktop::WindowInfo> info = WindowInfo(child);
    if (!info)
      continue;
    // Either criterion is enough; ClickIn's callers supply exactly one. Both captions go through
    // ButtonKey, so "&Yes" is found by "yes".
    if (nb::EqualsNoCase(info->class_name, "Button") &&
        ((caption && ButtonKey(info->caption) == ButtonKey(*caption)) ||
         (id && info->control_id == *id)))
      return child;
    // The child's own subtree is searched before its next sibling, so a button nested in the first
    // child wins over a later sibling.
    if (const uint32_t inner = FindButton(child, caption, id, depth + 1); inner != 0)
      return inner;
  }
  return 0;
}

// Prints the descendants but not hwnd itself, whose caption Text prints first. A child that has
// gone is skipped with its subtree.
void PrintTexts(uint32_t hwnd, int depth) {
  for (uint32_t child : Children(hwnd)) {
    if (const std::optional<desktop::WindowInfo> info = WindowInfo(child)) {
      std::printf("%s\n", Escape(info->caption, false).c_str());
      if (depth < kMaxDepth)
        PrintTexts(child, depth + 1);
    }
  }
}

// Clicks the button of the first matching window that has it, waiting up to limit.
int ClickIn(const std::optional<std::string>& class_name, const std::string& title,
            const std::optional<std::string>& caption, std::optional<uint32_t> id,
            std::chrono::milliseconds limit, const std::string& what) {
  // Kept outside the lambdas because FindTopLevel returns the window, while the poll needs the
  // button inside it.
  uint32_t button = 0;
  const nb::Result<uint32_t> found = PollFor(
      [&] {
        // The search is run for its side effect on `button`. A window with the right title but no
        // such button is rejected, so another window of the same title further down still gets its
        // turn.
        FindTopLevel(class_name, title, false, [&](const desktop::WindowInfo& window) {
          button = FindButton(window.hwnd, caption, id);
          return button != 0;
        });
        return button;
      },
      limit);
  // An error from PollFor is kept apart from a search that ended with no button, so that the
  // message names the real reason.
  if (!found.ok())
    return Fail(kExitNotFound, found.error().description);
  if (button == 0)
    return Fail(kExitNotFound, "no " + what);
  // The button was found by an earlier request and may be gone by now. Success means that the
  // click is posted, not that the program has acted on it.
  if (!Post(button, kBmClick, 0, 0))
    return Fail(kExitNotFound, "the button " + FormatHandle(button) + " went away");
  return kExitOk;
}

}  // namespace

int List(const Args& args) {
  if (Desktop() == nullptr)
    return kExitNotFound;
  // Parent 0 stands for the desktop, whose children are the top-level windows.
  for (uint32_t top : Children(0))
    PrintTree(top, 0);
  return kExitOk;
}

int Wait(const Args& args) {
  const std::optional<std::chrono::milliseconds> limit = TimeoutOf(args, kDefaultWait);
  if (!limit)
    return kExitUsage;
  if (Desktop() == nullptr)
    return kExitNotFound;
  // Either may be missing; with neither, the first visible top-level window ends the wait.
  const std::optional<std::string> class_name = args.Option("--class");
  const std::optional<std::string> title = args.Option("--title");
  const bool hidden_too = args.Flag("--hidden");
  const nb::Result<uint32_t> found =
      PollFor([&] { return FindTopLevel(class_name, title, hidden_too); }, *limit);
  if (!found.ok())
    return Fail(kExitNotFound, found.error().description);
  if (found.value() == 0)
    return Fail(kExitNotFound, "no such window appeared in time");
  std::printf("%s\n", FormatHandle(found.value()).c_str());
  return kExitOk;
}

int Text(const Args& args) {
  const std::optional<uint32_t> hwnd = ParseHandle(args.words[0]);
  if (!hwnd)
    return Fail(kExitUsage, "not a window handle: " + args.words[0]);
  if (Desktop() == nullptr)
    return kExitNotFound;
  const std::optional<desktop::WindowInfo> info = WindowInfo(*hwnd);
  if (!info)
    return Fail(kExitNotFound, "no window " + FormatHandle(*hwnd));
  std::printf("%s\n", Escape(info->caption, false).c_str());
  PrintTexts(*hwnd, 0);
  return kExitOk;
}

int Click(const Args& args) {
  const std::optional<std::string> title = args.Option("--title");
  const std::optional<std::string> caption = args.Option("--button");
  const std::optional<std::string> id_text = args.Option("--id");
  // Read before the two forms part, so a malformed --timeout is a usage error even with a handle,
  // where no waiting takes place. Zero makes the title form look once.
  const std::optional<std::chrono::milliseconds> limit =
      TimeoutOf(args, std::chrono::milliseconds(0));
  if (!limit)
    return kExitUsage;
  if (args.words.size() == 1) {
    if (title || caption || id_text)
      return Fail(kExitUsage, "click takes a handle or --title with --button or --id");
    const std::optional<uint32_t> hwnd = ParseHandle(args.words[0]);
    if (!hwnd)
      return Fail(kExitUsage, "not a window handle: " + args.words[0]);
    if (Desktop() == nullptr)
      return kExitNotFound;
    if (!WindowInfo(*hwnd) || !Post(*hwnd, kBmClick, 0, 0))
      return Fail(kExitNotFound, "no window " + FormatHandle(*hwnd));
    return kExitOk;
  }
  // The two has_value results are equal when both options or neither were given, so this demands
  // exactly one of --button and --id.
  if (!title || (caption.has_value() == id_text.has_value()))
    return Fail(kExitUsage, "click takes a handle or --title with --button or --id");
  std::optional<uint32_t> id;
  if (id_text) {
    // Identifiers are read by the handle parser and so accept the same notations.
    const std::optional<uint32_t> parsed = ParseHandle(*id_text);
    if (!parsed)
      return Fail(kExitUsage, "not a control identifier: " + *id_text);
    id = parsed;
  }
  if (Desktop() == nullptr)
    return kExitNotFound;
  return ClickIn(std::nullopt, *title, caption, id, *limit,
                 "window \"" + *title + "\" with that button");
}

int Answer(const Args& args) {
  const std::optional<std::chrono::milliseconds> limit =
      TimeoutOf(args, std::chrono::milliseconds(0));
  if (!limit)
    return kExitUsage;
  if (Desktop() == nullptr)
    return kExitNotFound;
  // The class keeps an ordinary window with the same title from being answered; the button is
  // sought by caption, with no identifier.
  return ClickIn(std::string("#32770"), args.words[0], args.words[1], std::nullopt, *limit,
                 "message box \"" + args.words[0] + "\" with a button \"" + args.words[1] + "\"");
}

}  // namespace deskctl
