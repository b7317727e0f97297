// dde_peer: a DDE server or client process for the multi-process tests, driven over its standard
// input and reporting on its standard output, one line per event.
//
//   dde_peer serve SERVICE TOPIC [TOPIC...]
//     Registers the service ("ready PID", or "error CODE" and exit 1). Each input line
//     "ITEM VALUE" posts a new value of ITEM on the first topic ("posted ITEM LINKS"). Lines
//     starting with "!" are commands: "!disconnect CONV", "!topic NAME", "!untopic NAME",
//     "!answer TRANSACTION 0|1", "!unregister". Prints "connect CONV TOPIC PID",
//     "disconnect CONV" and "execute CONV TOPIC COMMAND" for every execute, which it
//     acknowledges, refuses when the command starts with "refuse", and leaves unanswered when
//     it starts with "hang" (printing "held TRANSACTION"); and "poke CONV TOPIC ITEM VALUE" for
//     every poke, answered by the same rules on its value.
//   dde_peer client SERVICE TOPIC ITEM
//     Initiates and advises on ITEM ("ready PID CONV", or "error CODE" and exit 1); prints
//     "value ITEM VALUE" for each value and "closed" when the server ends the conversation.
//     Input "exec TENTHS COMMAND" executes, "poke TENTHS ITEM VALUE" pokes ("result CODE").
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/dde/dde.h"
#include "platform/dde/serve_loop.h"

namespace {

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

std::string Code(int code) {
  return std::to_string(code);
}

// The word after a command and the rest of the line.
std::pair<std::string, std::string> FirstWord(std::string_view line) {
  const std::size_t blank = line.find(' ');
  if (blank == std::string_view::npos)
    return {std::string(line), ""};
  return {std::string(line.substr(0, blank)), std::string(line.substr(blank + 1))};
}

// Refused when the text starts with "refuse", held for "!answer" when it starts with "hang".
nb::dde::ExecuteAnswer AnswerTo(const std::string& text, uint32_t transaction) {
  if (text.rfind("refuse", 0) == 0)
    return nb::dde::ExecuteAnswer::kRefuse;
  if (text.rfind("hang", 0) == 0) {
    Say("held " + std::to_string(transaction));
    return nb::dde::ExecuteAnswer::kLater;
  }
  return nb::dde::ExecuteAnswer::kAcknowledge;
}

int Serve(const std::string& name, const std::vector<std::string>& topics) {
  nb::dde::Service::Handlers handlers;
  handlers.on_connect = [](const nb::dde::ConnectInfo& info) {
    Say("connect " + std::to_string(info.conversation) + " " + info.topic + " " +
        std::to_string(info.client_pid));
  };
  handlers.on_disconnect = [](uint32_t conversation) {
    Say("disconnect " + std::to_string(conversation));
  };
  handlers.on_execute = [](const nb::dde::ExecuteCall& call) {
    Say("execute " + std::to_string(call.conversation) + " " + call.topic + " " + call.command);
    return AnswerTo(call.command, call.transaction);
  };
  handlers.on_poke = [](const nb::dde::PokeCall& call) {
    Say("poke " + std::to_string(call.conversation) + " " + call.topic + " " + call.item + " " +
        call.value);
    return AnswerTo(call.value, call.transaction);
  };
  nb::Result<std::unique_ptr<nb::dde::Service>> registered =
      nb::dde::Service::Register(name, topics, handlers);
  if (!registered.ok()) {
    Say("error " + Code(registered.code()));
    return 1;
  }
  nb::dde::Service& service = *registered.value();
  Say("ready " + std::to_string(getpid()));
  const auto report = [](const nb::Status& status, const std::string& done) {
    Say(status.ok() ? done : "error " + Code(status.code()));
  };
  nb::Status served = nb::dde::ServeLines(0, [&](std::string_view line) {
    if (line.empty())
      return true;
    if (line[0] == '!') {
      const auto [command, rest] = FirstWord(line.substr(1));
      if (command == "disconnect")
        report(service.Disconnect(static_cast<uint32_t>(std::stoul(rest))), "disconnected " + rest);
      else if (command == "topic")
        report(service.AddTopic(rest), "added " + rest);
      else if (command == "untopic")
        report(service.RemoveTopic(rest), "removed " + rest);
      else if (command == "answer") {
        const auto [transaction, accepted] = FirstWord(rest);
        report(service.Answer(static_cast<uint32_t>(std::stoul(transaction)), accepted == "1"),
               "answered " + transaction);
      } else if (command == "unregister")
        report(service.Unregister(), "unregistered");
      else
        Say("unknown " + command);
      return true;
    }
    const auto item_value = nb::dde::SplitItemValue(line);
    if (!item_value)
      return true;
    nb::Result<uint32_t> posted = service.Post(topics[0], item_value->first, item_value->second);
    Say(posted.ok() ? "posted " + item_value->first + " " + std::to_string(posted.value())
                    : "error " + Code(posted.code()));
    return true;
  });
  return served.ok() ? 0 : 1;
}

int Client(const std::string& service, const std::string& topic, const std::string& item) {
  nb::Result<std::unique_ptr<nb::dde::Conversation>> opened =
      nb::dde::Conversation::Initiate(service, topic);
  if (!opened.ok()) {
    Say("error " + Code(opened.code()));
    return 1;
  }
  nb::dde::Conversation& conversation = *opened.value();
  conversation.SetClosedHandler([] { Say("closed"); });
  nb::Result<std::optional<std::string>> advised =
      conversation.Advise(item, [](const std::string& name, const std::string& value) {
        Say("value " + name + " " + value);
      });
  if (!advised.ok()) {
    Say("error " + Code(advised.code()));
    return 1;
  }
  Say("ready " + std::to_string(getpid()) + " " + std::to_string(conversation.id()));
  nb::Status served = nb::dde::ServeLines(0, [&](std::string_view line) {
    const auto [command, rest] = FirstWord(line);
    if (command == "exec") {
      const auto [tenths, text] = FirstWord(rest);
      Say("result " + Code(conversation.Execute(text, std::atoi(tenths.c_str())).code()));
    } else if (command == "poke") {
      const auto [tenths, item_value] = FirstWord(rest);
      const auto [poked, value] = FirstWord(item_value);
      Say("result " + Code(conversation.Poke(poked, value, std::atoi(tenths.c_str())).code()));
    }
    return true;
  });
  return served.ok() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() >= 3 && args[0] == "serve")
    return Serve(args[1], std::vector<std::string>(args.begin() + 2, args.end()));
  if (args.size() == 4 && args[0] == "client")
    return Client(args[1], args[2], args[3]);
  std::fprintf(stderr, "usage: dde_peer serve SERVICE TOPIC... | client SERVICE TOPIC ITEM\n");
  return 2;
}
