// nbpostrl: the converter program. Puts the program's pieces together on the forms runtime —
// the main window, the conversion engine with its validation and Maker link, start-up and
// shutdown — loads the main window (its Load event is the start-up) and runs the message loop
// until the window has unloaded. SIGTERM ends the session: the settings are saved as on a
// normal close.
//
// Exit status: 0 after a normal end (also when another copy was running); 2 when there is no
// desktop to run on or the window cannot be made.
#include <cstdio>
#include <string>
#include <string_view>

#include "app/config/settings.h"
#include "app/config/text_helpers.h"
#include "app/engine/command_line.h"
#include "app/engine/document_launch.h"
#include "app/engine/document_steps.h"
#include "app/engine/maker_options.h"
#include "app/engine/program_document_steps.h"
#include "app/engine/run_validation.h"
#include "app/engine/startup.h"
#include "app/engine/state_machine.h"
#include "app/ui/convert_file_dialog.h"
#include "app/ui/main_form.h"
#include "app/ui/password_form.h"
#include "platform/forms/forms.h"
#include "platform/world/world.h"

using namespace nb;

namespace {

constexpr std::string_view kHelpFileName = "\\nbostrel.hlp";

// The command line as one text, as the program receives it: the words joined by blanks, a word
// with a blank in it quoted so that it stays one word.
std::string CommandLineText(int argc, char** argv) {
  std::string text;
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (!text.empty())
      text += ' ';
    if (word.find(' ') != std::string_view::npos && word.find('"') == std::string_view::npos)
      text.append("\"").append(word).append("\"");
    else
      text += word;
  }
  return text;
}

void Report(std::string_view what) {
  std::fprintf(stderr, "nbpostrl: %.*s\n", static_cast<int>(what.size()), what.data());
}

}  // namespace

int main(int argc, char** argv) {
  engine::SetProgramPath(argc > 0 ? argv[0] : "");
  forms::Application app(std::string(config::kProgramTitle));
  if (Status started = app.Start(); !started.ok()) {
    Report("no desktop to run on: " + started.error().description);
    return 2;
  }
  if (Status watched = app.WatchEndOfSession(); !watched.ok())
    Report("the end of the session cannot be watched: " + watched.error().description);

  const std::string program_directory = engine::ProgramDirectory();
  Result<std::unique_ptr<ui::MainForm>> made =
      ui::MainForm::Create(app, program_directory + std::string(kHelpFileName));
  if (!made) {
    Report("the main window cannot be made: " + made.error().description);
    return 2;
  }
  ui::MainForm& window = **made;

  config::SettingsRecord& settings = config::ProgramSettings();
  engine::CommandLine& command_line = engine::ProgramCommandLine();
  engine::MakerOptionControl& maker_options = engine::ProgramMakerOptions();
  ui::PasswordPrompt password_prompt(app);
  engine::RunValidation validation(window, password_prompt, command_line, maker_options);
  ui::CommonConvertFileDialog convert_file_dialog(window.openDialog());
  engine::TextBoxDdeLink dde_text(window.ddeText());
  std::unique_ptr<engine::DocumentSteps> steps = engine::MakeProgramDocumentSteps(
      settings, window, command_line, convert_file_dialog, dde_text);
  engine::Engine engine(settings, window, *steps, validation, maker_options, command_line);
  engine::Startup startup(settings, window, engine, maker_options, command_line);
  if (!program_directory.empty()) {
    if (Result<std::string> host = world::DriveToHostLexical(program_directory))
      startup.SetInstanceLockPath(*host + "/" + std::string(engine::kInstanceLockName));
  }

  const std::string command_line_text = CommandLineText(argc, argv);
  bool refused = false;
  ui::MainFormActions actions;
  actions.load = [&] { refused = !startup.OnLoad(command_line_text); };
  actions.query_unload = [&](int& cancel, int reason) { startup.OnQueryUnload(cancel, reason); };
  actions.unload = [&] { startup.OnUnload(); };
  actions.start = [&] { engine.StartCommand(); };
  actions.stop = [&] { engine.StopRun(); };
  actions.convert = [&] { engine.ConvertCommand(); };
  actions.exit = [&] { startup.ExitCommand(); };
  actions.maker_options = [&] { (void)maker_options.ShowMakerOptions(); };
  actions.timer = [&] { engine.OnTimerTick(); };
  actions.dde_status_change = [&] { engine.OnDdeStatusChange(); };
  window.SetActions(std::move(actions));

  if (Status loaded = window.form().Load(); !loaded.ok()) {
    Report("the main window cannot be loaded: " + loaded.error().description);
    return 2;
  }
  if (refused) {
    // Another copy runs: end at once, without the close steps (nothing is saved).
    window.SetActions({});
    return 0;
  }
  if (window.form().loaded())
    app.Run();
  window.SetActions({});
  return 0;
}
