// nbtextapp: the plain text application. "nbtextapp /p FILE" prints FILE on the default
// printer and ends (registered as the print verb "nbtextapp.exe /p "%1"");
// "nbtextapp FILE" shows it until its window is closed. Its form is titled
// "<file name> - NbText"; its behaviour is the [nbtextapp] section of nbapps.ini
// (apps/common/behaviour.h). Exit status: 0 printed (or shown), 1 not printed, 2 bad usage or
// no desktop.
#include <string>
#include <vector>

#include "apps/common/arguments.h"
#include "apps/common/print_steps.h"

using namespace nb;
using namespace nb::apps;

namespace {

constexpr const char* kProgram = "nbtextapp";
constexpr std::size_t kShownCharacters = 2000;

}  // namespace

int main(int argc, char** argv) {
  const std::optional<DocumentArguments> arguments =
      ParseDocumentArguments(std::vector<std::string>(argv + 1, argv + argc));
  if (!arguments) {
    Report(kProgram, "usage: nbtextapp [/p] FILE");
    return 2;
  }
  forms::Application app("NbText");
  if (Status started = app.Start(); !started.ok()) {
    Report(kProgram, started.error().description);
    return 2;
  }
  (void)app.WatchEndOfSession().ok();
  forms::Form window(app, "frmText");
  forms::Label* shown = window.Add<forms::Label>("lblText");
  StartSignal start(window);
  (void)window.Move(0, 0, 9000, 6000).ok();
  (void)shown->Move(120, 120, 8600, 5400).ok();
  (void)window.SetCaption(FileNameOf(arguments->file) + " - NbText").ok();
  if (!window.Show().ok() || !start.Wait(app))
    return 0;

  Result<OpenDocument> document = OpenDocument::Open(arguments->file);
  if (!document) {
    Report(kProgram, "cannot open " + arguments->file + ": " + document.error().description);
    return 1;
  }
  (void)shown->SetCaption(document->text().substr(0, kShownCharacters)).ok();
  if (!arguments->print) {
    app.Run();
    return 0;
  }
  const Behaviour behaviour = ReadBehaviour(kProgram);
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
