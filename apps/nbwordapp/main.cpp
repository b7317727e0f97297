// nbwordapp: the DDE word processor. It offers the DDE service "NbWord" with the topic
// "System" and carries out the execute commands of word_commands.h there; it stays running for
// any number of documents until [FileExit()], its window is closed or the session ends.
// "nbwordapp /dde" (the registered print command that starts it) and "nbwordapp" only start
// it; "nbwordapp /p FILE" prints FILE as [FilePrint("FILE")][FileExit()] would.
// An execute is acknowledged once it parses and the documents it opens or prints exist, and
// is carried out after the answer, in order with the executes before it; it is refused when
// it does not parse, names a missing document, or prints while Fail is set. Its window "NbWord"
// shows the active document's name. Behaviour: [nbwordapp] of nbapps.ini
// (apps/common/behaviour.h). Exit status: 0, or 1 when a document of the command line was not
// printed, 2 bad usage, no desktop or the service name taken.
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "apps/common/print_steps.h"
#include "apps/nbwordapp/word_commands.h"
#include "platform/base/ansi.h"
#include "platform/dde/dde.h"
#include "platform/files/files.h"

using namespace nb;
using namespace nb::apps;
using namespace nb::apps::word;

namespace {

constexpr const char* kProgram = "nbwordapp";
constexpr const char* kService = "NbWord";
constexpr const char* kTopic = "System";

class WordProcessor {
 public:
  WordProcessor(forms::Application& app, forms::Form& window) : app_(app), window_(window) {}

  // The execute handler's check; the commands are queued when they are accepted.
  dde::ExecuteAnswer Accept(const std::string& text) {
    std::optional<std::vector<WordCommand>> commands = ParseWordCommands(text);
    if (!commands) {
      Report(kProgram, "refused: " + text);
      return dde::ExecuteAnswer::kRefuse;
    }
    const Behaviour behaviour = ReadBehaviour(kProgram);
    for (const WordCommand& command : *commands) {
      if (command.verb == Verb::kPrint && behaviour.fail) {
        Report(kProgram, "refused (Fail): " + text);
        return dde::ExecuteAnswer::kRefuse;
      }
      if ((command.verb == Verb::kOpen || command.verb == Verb::kPrint) && !command.file.empty() &&
          !files::GetAttributes(command.file).ok()) {
        Report(kProgram, "refused, no such document: " + command.file);
        return dde::ExecuteAnswer::kRefuse;
      }
    }
    for (WordCommand& command : *commands)
      queue_.push_back(std::move(command));
    // The loop looks at the queue after a message; a DDE event alone need not count as one.
    if (window_.hwnd() != nullptr)
      PostMessageA(window_.hwnd(), WM_NULL, 0, 0);
    return dde::ExecuteAnswer::kAcknowledge;
  }

  bool has_work() const { return !queue_.empty(); }
  bool exit_chosen() const { return exit_chosen_; }
  int failures() const { return failures_; }

  // Carries out the queued commands, in order, until the queue is empty or an exit came.
  void RunQueued() {
    while (!queue_.empty() && !exit_chosen_) {
      const WordCommand command = queue_.front();
      queue_.pop_front();
      Carry(command);
    }
  }

  void Queue(WordCommand command) { queue_.push_back(std::move(command)); }

 private:
  void Carry(const WordCommand& command) {
    switch (command.verb) {
      case Verb::kExit:
        exit_chosen_ = true;
        return;
      case Verb::kOpen:
        if (Find(command.file) == nullptr)
          (void)Open(command.file);
        return;
      case Verb::kClose:
        Close(command.file);
        return;
      case Verb::kPrint:
        Print(command.file);
        return;
    }
  }

  OpenDocument* Find(const std::string& file) {
    if (file.empty())
      return open_.empty() ? nullptr : open_.back().get();
    for (const auto& document : open_) {
      if (EqualsNoCase(document->path(), file))
        return document.get();
    }
    return nullptr;
  }

  OpenDocument* Open(const std::string& file) {
    Result<OpenDocument> document = OpenDocument::Open(file);
    if (!document) {
      Report(kProgram, "cannot open " + file + ": " + document.error().description);
      ++failures_;
      return nullptr;
    }
    open_.push_back(std::make_unique<OpenDocument>(std::move(*document)));
    ShowActive();
    return open_.back().get();
  }

  void Close(const std::string& file) {
    OpenDocument* document = Find(file);
    for (auto at = open_.begin(); at != open_.end(); ++at) {
      if (at->get() == document) {
        open_.erase(at);
        break;
      }
    }
    ShowActive();
  }

  void Print(const std::string& file) {
    OpenDocument* document = Find(file);
    if (document == nullptr && !file.empty())
      document = Open(file);
    if (document == nullptr)
      return;
    const Behaviour behaviour = ReadBehaviour(kProgram);
    Result<uint32_t> job = PrintAsConfigured(app_, behaviour, *document);
    if (job)
      Report(kProgram, "printed " + document->path() + " as job " + std::to_string(*job));
    else {
      Report(kProgram, job.error().description);
      ++failures_;
    }
    if (!behaviour.stay_open)
      Close(document->path());
  }

  void ShowActive() {
    const std::string caption =
        open_.empty() ? std::string("NbWord") : open_.back()->name() + " - NbWord";
    (void)window_.SetCaption(caption).ok();
  }

  forms::Application& app_;
  forms::Form& window_;
  std::deque<WordCommand> queue_;
  std::vector<std::unique_ptr<OpenDocument>> open_;
  bool exit_chosen_ = false;
  int failures_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  std::string print_file;
  if (args.size() >= 2 && (EqualsNoCase(args[0], "/p") || EqualsNoCase(args[0], "-p"))) {
    for (std::size_t i = 1; i < args.size(); ++i)
      print_file += (i > 1 ? " " : "") + args[i];
  } else if (!args.empty() && !(args.size() == 1 && EqualsNoCase(args[0], "/dde"))) {
    Report(kProgram, "usage: nbwordapp [/dde | /p FILE]");
    return 2;
  }
  forms::Application app("NbWord");
  if (Status started = app.Start(); !started.ok()) {
    Report(kProgram, started.error().description);
    return 2;
  }
  (void)app.WatchEndOfSession().ok();
  forms::Form window(app, "frmWord");
  (void)window.SetCaption("NbWord").ok();
  (void)window.Move(0, 0, 9000, 6000).ok();
  WordProcessor word(app, window);
  dde::Service::Handlers handlers;
  handlers.on_execute = [&word](const dde::ExecuteCall& call) { return word.Accept(call.command); };
  Result<std::unique_ptr<dde::Service>> service =
      dde::Service::Register(kService, {kTopic}, std::move(handlers));
  if (!service) {
    Report(kProgram, "cannot offer " + std::string(kService) + ": " + service.error().description);
    return 2;
  }
  if (!window.Show().ok())
    return 2;
  if (!print_file.empty()) {
    word.Queue(WordCommand{Verb::kPrint, print_file});
    word.Queue(WordCommand{Verb::kExit, {}});
  }
  while (!word.exit_chosen() && window.loaded() && !app.session_ended()) {
    if (word.has_work()) {
      word.RunQueued();
      continue;
    }
    if (!app.RunUntil([&] { return word.has_work() || !window.loaded(); }))
      break;
  }
  (void)(*service)->Unregister().ok();
  (void)window.Unload().ok();
  return print_file.empty() || word.failures() == 0 ? 0 : 1;
}
