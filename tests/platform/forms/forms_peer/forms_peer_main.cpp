// A program on the forms runtime for tests of the end of the session: a main form that, from
// its timer, shows a second form modally ("forms_peer box": a message box instead); "ready" once
// the modal form or the box is up. Each QueryUnload and Unload prints a line; so do the return
// of the modal form or box and the end of Run, with its exit code.
#include <cstdio>
#include <string_view>

#include "platform/forms/application.h"
#include "platform/forms/controls.h"
#include "platform/forms/form.h"
#include "platform/forms/message_box.h"

using namespace nb::forms;

namespace {

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void Report(Form& form) {
  form.on_query_unload = [&form](int& cancel, int reason) {
    Say("queryunload " + form.name() + " " + std::to_string(reason));
    cancel = 1;
  };
  form.on_unload = [&form](int&) { Say("unload " + form.name()); };
}

}  // namespace

int main(int argc, char** argv) {
  const bool box = argc > 1 && std::string_view(argv[1]) == "box";
  Application app("Forms Peer");
  if (!app.Start().ok() || !app.WatchEndOfSession().ok()) {
    Say("no desktop");
    return 2;
  }
  Form main_form(app, "MainForm");
  Form dialog(app, "DialogForm");
  Report(main_form);
  Report(dialog);
  Timer* start = main_form.Add<Timer>("tmrStart");
  Timer* beat = dialog.Add<Timer>("tmrBeat");
  if (!start->SetInterval(10).ok() || !beat->SetInterval(10).ok())
    return 2;
  start->on_timer = [&] {
    (void)start->SetEnabled(false).ok();
    if (box) {
      (void)beat->SetEnabled(false).ok();
      // The box's own loop runs until it is answered or the session ends.
      Say("ready");
      const int answer = app.MsgBox("Waiting for an answer", kMbOkCancel, "Forms Peer");
      Say("box returned " + std::to_string(answer));
      return;
    }
    const nb::Status shown = dialog.Show(true);
    Say(std::string("modal returned ") + (shown.ok() ? "ok" : "error"));
  };
  bool said_ready = false;
  beat->on_timer = [&] {
    if (!said_ready) {
      said_ready = true;
      Say("ready");
    }
  };
  if (!main_form.Show().ok())
    return 2;
  const int code = app.Run();
  Say("ended " + std::to_string(code));
  return code;
}
