// nbserver: the Maker's server, installed as nbserver.exe in the system directory. It takes no
// arguments and shows no window of its own; a second one finds the first running and ends.
#include <cstdio>

#include "maker/nbserver/maker_server.h"

int main() {
  nb::Status ran = nb::maker::RunMakerServer();
  if (!ran) {
    std::fprintf(stderr, "nbserver: %s\n", ran.error().description.c_str());
    return ran.error().code == nb::kErrPermissionDenied ? nb::maker::kServerExitOk
                                                        : nb::maker::kServerExitFailed;
  }
  return nb::maker::kServerExitOk;
}
