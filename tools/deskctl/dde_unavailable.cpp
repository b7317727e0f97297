// deskctl's DDE verbs where the platform has no DDE layer: they say so.
#include "tools/deskctl/deskctl.h"

namespace deskctl {

int Dde(const Args& args) {
  return Fail(kExitNotFound, "this build has no DDE");
}

int Serve(const Args& args) {
  return Fail(kExitNotFound, "this build has no DDE");
}

}  // namespace deskctl
