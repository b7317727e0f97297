// WinHelpA: turns the call into a request record and hands it to the desktop's help viewer,
// starting the viewer when none runs (help.h).
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "platform/help/help.h"
#include "platform/help/request.h"
#include "platform/process/process.h"
#include "platform/win32/pump.h"

namespace {

using nb::help::Request;

constexpr std::chrono::seconds kViewerStartLimit{10};

// Started viewers, kept so that they are reaped once they end.
std::vector<nb::process::Process>& StartedViewers() {
  static std::vector<nb::process::Process> viewers;
  return viewers;
}

void ReapEndedViewers() {
  std::vector<nb::process::Process>& viewers = StartedViewers();
  std::erase_if(viewers, [](nb::process::Process& viewer) { return !viewer.IsRunning(); });
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

bool IsSupported(UINT command) {
  switch (command) {
    case HELP_CONTEXT:
    case HELP_QUIT:
    case HELP_CONTENTS:
    case HELP_HELPONHELP:
    case HELP_FINDER:
    case HELP_KEY:
    case HELP_PARTIALKEY:
      return true;
    default:
      return false;
  }
}

bool IsKeyCommand(UINT command) {
  return command == HELP_KEY || command == HELP_PARTIALKEY;
}

// The file name without a ">window" suffix.
std::string HelpFileName(LPCSTR help_file) {
  std::string name = help_file != nullptr ? help_file : "";
  if (const std::size_t window = name.find('>'); window != std::string::npos)
    name.erase(window);
  return name;
}

// The host path of a readable regular file of that drive path; empty when there is none.
std::string FindHelpFile(const std::string& name) {
  nb::Result<std::string> host = nb::files::ResolveHostPath(name);
  if (!host.ok())
    return {};
  struct stat info {};
  if (stat(host->c_str(), &info) != 0 || !S_ISREG(info.st_mode) || access(host->c_str(), R_OK) != 0)
    return {};
  return *host;
}

nb::Result<std::string> ViewerProgram() {
  if (const char* named = std::getenv("NB_HELP_VIEWER"); named != nullptr && named[0] == '/')
    return std::string(named);
  return nb::process::FindProgram("nbhelp");
}

BOOL StartViewer(nb::help::RequestId id) {
  nb::Result<std::string> program = ViewerProgram();
  if (!program.ok())
    return Fail(ERROR_FILE_NOT_FOUND);
  nb::process::ResolvedCommand command;
  command.host_path = *program;
  command.module_path = *program;
  command.argv = {"nbhelp", "--request", std::to_string(id.pid), std::to_string(id.sequence)};
  nb::Result<nb::process::Process> viewer = nb::process::StartResolved(command);
  if (!viewer.ok())
    return Fail(ERROR_FILE_NOT_FOUND);
  const nb::Status idle = nb::process::WaitUntilIdle(*viewer, kViewerStartLimit);
  StartedViewers().push_back(std::move(viewer).value());
  // A viewer that already ended handed the request on to another one, or showed its message.
  if (!idle.ok() && idle.code() != nb::process::kErrProcessEnded)
    return Fail(ERROR_TIMEOUT);
  return TRUE;
}

}  // namespace

extern "C" BOOL WINAPI WinHelpA(HWND hwnd, LPCSTR help_file, UINT command, UINT_PTR data) {
  if (!IsSupported(command))
    return Fail(ERROR_INVALID_PARAMETER);
  if (!nb::win32::Desktop().ok())
    return Fail(ERROR_NOT_CONNECTED);
  ReapEndedViewers();

  Request request;
  request.command = command;
  request.caller = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hwnd));
  if (command == HELP_CONTEXT)
    request.data = static_cast<uint32_t>(data);
  if (IsKeyCommand(command)) {
    request.key = data != 0 ? reinterpret_cast<const char*>(data) : "";
  }
  if (command != HELP_HELPONHELP)
    request.file = HelpFileName(help_file);
  const bool needs_file = command != HELP_HELPONHELP && command != HELP_QUIT;
  if (needs_file && request.file.empty())
    return Fail(ERROR_INVALID_PARAMETER);
  if (request.file.size() > 1024)
    return Fail(ERROR_INVALID_PARAMETER);
  if (!request.file.empty())
    request.host_path = FindHelpFile(request.file);
  // Names with control characters cannot be handed on; the viewer would refuse the record.
  if (!nb::help::DecodeRequest(nb::help::EncodeRequest(request)).ok())
    return Fail(ERROR_INVALID_PARAMETER);

  HWND viewer = FindWindowA(NB_HELP_VIEWER_CLASS, nullptr);
  if (command == HELP_QUIT && viewer == nullptr)
    return TRUE;
  nb::Result<nb::help::RequestId> id = nb::help::WriteRequest(request);
  if (!id.ok())
    return Fail(ERROR_ACCESS_DENIED);
  const bool posted = viewer != nullptr && PostMessageA(viewer, NB_WM_HELP_REQUEST, id->pid,
                                                        static_cast<LPARAM>(id->sequence));
  if (!posted && command == HELP_QUIT) {
    nb::help::DiscardRequest(*id);
    return TRUE;  // the viewer went meanwhile
  }
  if (!posted && !StartViewer(*id)) {
    nb::help::DiscardRequest(*id);
    return FALSE;
  }
  if (needs_file && request.host_path.empty())
    return Fail(ERROR_FILE_NOT_FOUND);
  return TRUE;
}
