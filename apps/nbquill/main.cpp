// nbquill: the MDI application for ".frm" documents. "nbquill /p FILE" opens FILE in a
// document window of its frame ("QuillFamily5.0MdiFrame", titled "Quill") and prints it on the
// default printer; "nbquill FILE" only opens it. The document stays open after printing (the
// window in the "MDIClient" area, and the file held open) until File > Close (Alt+F C) closes
// it; the program runs until File > Exit (Alt+F X), the frame is closed or the session ends,
// and cannot be told over DDE to close anything. With DialogTitle=Quillset in its section the
// box before printing is a "Quillset" dialog; ProgressDialog=1 keeps a "Quillset" dialog with
// only a Cancel button up while printing takes its time. Behaviour: [nbquill] of nbapps.ini
// (apps/common/behaviour.h; StayOpen defaults to 1 here). Exit status: 0 after Exit, 1 when
// the document could not be opened or printed (the program ends then), 2 bad usage or no
// desktop.
#include <optional>
#include <string>
#include <vector>

#include "apps/common/arguments.h"
#include "apps/common/print_steps.h"
#include "apps/nbquill/quill_windows.h"

using namespace nb;
using namespace nb::apps;
using namespace nb::apps::quill;

namespace {

constexpr const char* kProgram = "nbquill";

forms::Menu* AddMenu(forms::Form& form, const char* name, const char* caption,
                     forms::Menu* parent) {
  forms::Menu* menu = form.Add<forms::Menu>(name, parent);
  if (menu != nullptr)
    (void)menu->SetCaption(caption).ok();
  return menu;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<DocumentArguments> arguments =
      ParseDocumentArguments(std::vector<std::string>(argv + 1, argv + argc));
  if (!arguments) {
    Report(kProgram, "usage: nbquill [/p] FILE");
    return 2;
  }
  forms::Application app("Quill");
  if (Status started = app.Start(); !started.ok()) {
    Report(kProgram, started.error().description);
    return 2;
  }
  (void)app.WatchEndOfSession().ok();
  FrameForm frame(app, "frmFrame");
  forms::Menu* file_menu = AddMenu(frame, "mnuFile", "&File", nullptr);
  forms::Menu* close_item = AddMenu(frame, "mnuFileClose", "&Close", file_menu);
  forms::Menu* exit_item = AddMenu(frame, "mnuFileExit", "E&xit", file_menu);
  ClientArea* area = frame.Add<ClientArea>("mdiClient");
  StartSignal start(frame);
  if (file_menu == nullptr || close_item == nullptr || exit_item == nullptr || area == nullptr) {
    Report(kProgram, "cannot build the frame");
    return 2;
  }
  (void)frame.SetCaption("Quill").ok();
  (void)frame.Move(0, 0, 12000, 9000).ok();
  (void)area->Move(0, 0, 11800, 8400).ok();
  Documents documents(*area);
  bool exit_chosen = false;
  close_item->on_click = [&] { documents.CloseActive(); };
  exit_item->on_click = [&] { exit_chosen = true; };
  if (!frame.Show().ok() || !start.Wait(app))
    return 0;

  Result<OpenDocument> document = OpenDocument::Open(arguments->file);
  if (!document) {
    Report(kProgram, "cannot open " + arguments->file + ": " + document.error().description);
    return 1;
  }
  const std::string name = document->name();
  Result<const OpenDocument*> opened = documents.Add(std::move(*document));
  if (!opened) {
    Report(kProgram, opened.error().description);
    return 1;
  }
  (void)frame.SetCaption("Quill - " + name).ok();
  if (arguments->print) {
    const Behaviour behaviour = ReadBehaviour(kProgram, true);
    std::optional<ProgressDialog> progress;
    if (behaviour.progress_dialog)
      progress.emplace(frame.hwnd(), name);
    Result<uint32_t> job = PrintAsConfigured(app, behaviour, **opened,
                                             [&] { return progress && progress->cancelled(); });
    progress.reset();
    if (!job) {
      Report(kProgram, job.error().description);
      return 1;
    }
    Report(kProgram, "printed " + arguments->file + " as job " + std::to_string(*job));
    if (!behaviour.stay_open)
      documents.CloseActive();
  }
  app.RunUntil([&] { return exit_chosen || !frame.loaded(); });
  documents.CloseAll();
  (void)frame.Unload().ok();
  return 0;
}
