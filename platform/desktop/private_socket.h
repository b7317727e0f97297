// What keeps a desktop's socket private to its user, checked alike by desktopd before it listens
// and by a client before it says hello: the socket's folder is a folder (not a link) of the
// effective user that nobody else can enter (mode 0700), and the process at the other end of a
// connection runs as that user (SO_PEERCRED). A client that skipped these could be told by a
// server of another user which hook module to load.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/base/result.h"

namespace nb::desktop {

// The folder part of a socket path ("." for a bare name).
std::string SocketFolderOf(const std::string& socket_path);

// Ok when folder is a folder owned by the effective user with no access for group or others.
// Errors (75) say what is wrong in a sentence; a missing folder is ENOENT's text.
Status CheckPrivateFolder(const std::string& folder);

// Ok when the peer of the connected Unix socket fd runs as uid. Error 5 naming the peer's uid
// and pid otherwise, or when its credentials cannot be read.
Status CheckPeerUid(int fd, uid_t uid);

}  // namespace nb::desktop
