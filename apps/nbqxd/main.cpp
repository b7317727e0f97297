// nbqxd: the layout application for ".qxd" and ".sam" documents. "nbqxd /p FILE" prints FILE
// on the default printer and ends; while printing it raises a system-modal message box (style
// MB_SYSTEMMODAL, owned by its hidden "ThunderRTMain" window, titled "Layout"):
//   - ".sam": "... Print it with its links as they are?" OK (1) prints, Cancel (2) does not;
//   - any other: "... Update the modified pictures before printing?" Yes (6) and No (7) both
//     print.
// So the button that lets printing go on is 1 (OK) for ".sam" and 7 (No) or 6 for ".qxd", the
// buttons the converter's dialog filter clicks for those extensions. SystemModal=0 in its
// section leaves the box out. Behaviour: [nbqxd] of nbapps.ini (apps/common/behaviour.h).
// Exit status: 0 printed, 1 not printed, 2 bad usage or no desktop.
#include <string>
#include <vector>

#include "apps/common/arguments.h"
#include "apps/common/print_steps.h"
#include "platform/base/ansi.h"
#include "platform/base/window_numbers.h"

using namespace nb;
using namespace nb::apps;

namespace {

constexpr const char* kProgram = "nbqxd";

bool IsSamDocument(const std::string& name) {
  return name.size() >= 4 && EqualsNoCase(std::string_view(name).substr(name.size() - 4), ".sam");
}

// The system-modal box of printing; true when printing goes on.
bool AskWhilePrinting(forms::Application& app, const std::string& name) {
  if (IsSamDocument(name)) {
    const int answer = app.MsgBox(name +
                                      " has links to other files. Print it with its links as "
                                      "they are?",
                                  wnd::kMbOkCancel | wnd::kMbSystemModal, "Layout");
    return answer == wnd::kIdOk;
  }
  (void)app.MsgBox(
      "Some pictures in " + name + " were modified. Update the modified pictures before printing?",
      wnd::kMbYesNo | wnd::kMbSystemModal, "Layout");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<DocumentArguments> arguments =
      ParseDocumentArguments(std::vector<std::string>(argv + 1, argv + argc));
  if (!arguments || !arguments->print) {
    Report(kProgram, "usage: nbqxd /p FILE");
    return 2;
  }
  forms::Application app("Layout");
  if (Status started = app.Start(); !started.ok()) {
    Report(kProgram, started.error().description);
    return 2;
  }
  (void)app.WatchEndOfSession().ok();
  forms::Form window(app, "frmLayout");
  StartSignal start(window);
  (void)window.SetCaption("Layout - " + FileNameOf(arguments->file)).ok();
  (void)window.Move(0, 0, 9000, 6000).ok();
  if (!window.Show().ok() || !start.Wait(app))
    return 0;

  Result<OpenDocument> document = OpenDocument::Open(arguments->file);
  if (!document) {
    Report(kProgram, "cannot open " + arguments->file + ": " + document.error().description);
    return 1;
  }
  const Behaviour behaviour = ReadBehaviour(kProgram);
  if (behaviour.system_modal && !behaviour.hang && !AskWhilePrinting(app, document->name())) {
    Report(kProgram, "printing " + document->name() + " was cancelled");
    return 1;
  }
  Result<uint32_t> job = PrintAsConfigured(app, behaviour, *document);
  if (!job) {
    Report(kProgram, job.error().description);
    return 1;
  }
  Report(kProgram, "printed " + document->path() + " as job " + std::to_string(*job));
  if (behaviour.stay_open)
    app.Run();
  return 0;
}
