// deskctl's DDE verbs: the services of the desktop with their topics, a DDE server played
// from standard input and one execute sent to a service (for tests and scripts).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/dde/dde.h"
#include "platform/dde/serve_loop.h"
#include "tools/deskctl/deskctl.h"

namespace deskctl {

int Dde(const Args& args) {
  nb::Result<std::vector<nb::dde::ServiceInfo>> services = nb::dde::ListServices();
  if (!services.ok())
    return Fail(kExitNotFound, services.error().description);
  // Names and topics are escaped so that each takes exactly one line. Topics are indented by two
  // spaces, which sets them apart from the service lines.
  for (const nb::dde::ServiceInfo& service : services.value()) {
    std::printf("%s pid=%u\n", Escape(service.name, false).c_str(), service.owner_pid);
    for (const std::string& topic : service.topics)
      std::printf("  %s\n", Escape(topic, false).c_str());
  }
  return kExitOk;
}

// Reads three words, the service, the topic and the command, without counting them, so the caller
// must have made sure they are there.
int Execute(const Args& args) {
  // Without --timeout the limit stays 0 and the service is asked just once.
  std::chrono::milliseconds limit{0};
  if (const std::optional<std::string> timeout = args.Option("--timeout")) {
    const std::optional<std::chrono::milliseconds> parsed = ParseSeconds(*timeout);
    if (!parsed)
      return Fail(kExitUsage, "--timeout wants seconds, such as 10 or 0.5");
    limit = *parsed;
  }
  // A service that is starting may not be registered yet: ask again until the time is up.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  nb::Result<std::unique_ptr<nb::dde::Conversation>> conversation =
      nb::dde::Conversation::Initiate(args.words[0], args.words[1]);
  // Any failure is retried, whatever its cause. With a limit of 0.1 seconds and quick answers, the
  // tries come at about 0, 50 and 100 ms. The limit covers only finding the service, not the
  // execute that follows.
  while (!conversation.ok() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    conversation = nb::dde::Conversation::Initiate(args.words[0], args.words[1]);
  }
  if (!conversation.ok())
    return Fail(kExitNotFound, conversation.error().description);
  const nb::Status done = (*conversation)->Execute(args.words[2]);
  if (!done.ok())
    return Fail(kExitNotFound, "the execute was not acknowledged: " + done.error().description);
  return kExitOk;
}

int Serve(const Args& args) {
  // As in Execute, the words are used uncounted: the service name and the topic must be present.
  const std::string& name = args.words[0];
  const std::string& topic = args.words[1];
  nb::dde::Service::Handlers handlers;
  handlers.on_execute = [](const nb::dde::ExecuteCall& call) {
    std::printf("%s\n", Escape(call.command, false).c_str());
    // Standard output to a pipe is buffered in blocks, so without the flush a script reading it
    // would not see a call when it happens.
    std::fflush(stdout);
    return nb::dde::ExecuteAnswer::kAcknowledge;
  };
  handlers.on_poke = [](const nb::dde::PokeCall& call) {
    std::printf("poke %s %s\n", Escape(call.item, false).c_str(),
                Escape(call.value, false).c_str());
    std::fflush(stdout);
    return nb::dde::ExecuteAnswer::kAcknowledge;
  };
  nb::Result<std::unique_ptr<nb::dde::Service>> service =
      nb::dde::Service::Register(name, {topic}, std::move(handlers));
  if (!service.ok())
    return Fail(kExitNotFound,
                "cannot serve " + name + "|" + topic + ": " + service.error().description);
  // Printed only once registration has succeeded, so a script can wait for this line before it
  // contacts the service. On standard error it stays apart from the calls printed above.
  std::fprintf(stderr, "deskctl: serving %s|%s\n", name.c_str(), topic.c_str());
  // Captures by reference are enough because service and topic are locals of this function and the
  // lambda is handed to a call made within it.
  nb::Status served = nb::dde::ServeLines(STDIN_FILENO, [&](std::string_view line) {
    const std::optional<std::pair<std::string, std::string>> item_value =
        nb::dde::SplitItemValue(line);
    if (!item_value)
      return true;  // a blank line
    nb::Result<uint32_t> posted =
        service.value()->Post(topic, item_value->first, item_value->second);
    if (!posted.ok())
      Fail(kExitNotFound, "cannot post " + item_value->first + ": " + posted.error().description);
    return true;
  });
  if (!served.ok())
    return Fail(kExitNotFound, served.error().description);
  return kExitOk;
}

}  // namespace deskctl
