// Internal to platform/files: the open with share modes on an already resolved path, as a raw
// descriptor (the copy uses it for its source; Open wraps it in an OpenFile).
#pragma once

#include <cstdint>

#include "platform/base/result.h"
#include "platform/files/files.h"
#include "platform/files/resolve.h"

namespace nb::files::internal {

// The descriptor of the open file (the caller closes it); the errors are those of Open.
Result<int> OpenResolved(const ResolvedPath& path, Access access, uint32_t share,
                         Disposition disposition);

}  // namespace nb::files::internal
