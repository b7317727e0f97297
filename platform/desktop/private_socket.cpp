// The private-socket checks of the desktop: the socket's folder, and the user at the other end.
#include "platform/desktop/private_socket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace nb::desktop {

std::string SocketFolderOf(const std::string& socket_path) {
  // The last slash ends the folder: "/a/b.sock" has it at index 2, so substr(0, 2) gives "/a".
  const std::size_t slash = socket_path.rfind('/');
  if (slash == std::string::npos)
    return ".";
  // For "/b.sock" the general case would return an empty string, so the root is named here.
  if (slash == 0)
    return "/";
  return socket_path.substr(0, slash);
}

Status CheckPrivateFolder(const std::string& folder) {
  struct stat info {};
  // lstat does not follow a link in the last part of the path, so a link to a good folder is still
  // refused by the S_ISDIR test.
  if (lstat(folder.c_str(), &info) != 0)
    return RtError{75, "cannot look at " + folder + ": " + std::strerror(errno)};
  if (!S_ISDIR(info.st_mode))
    return RtError{75, folder + " is not a folder"};
  if (info.st_uid != geteuid())
    return RtError{75,
                   folder + " belongs to another user (uid " + std::to_string(info.st_uid) + ")"};
  // Only the group and other bits count: 0750 & 077 leaves 050 and is refused, while 0700 leaves
  // 0.
  if ((info.st_mode & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    return RtError{75, "the socket folder " + folder + " can be entered by others (mode " + mode +
                           "); it must be mode 0700"};
  }
  return Ok();
}

Status CheckPeerUid(int fd, uid_t uid) {
  // The kernel recorded these credentials when the connection was made; the peer does not send
  // them itself.
  ucred peer{};
  socklen_t length = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0)
    return RtError{5, std::string("cannot read the peer's credentials: ") + std::strerror(errno)};
  if (peer.uid != uid)
    return RtError{5, "the peer runs as uid " + std::to_string(peer.uid) + " (pid " +
                          std::to_string(peer.pid) + "), not as uid " + std::to_string(uid)};
  return Ok();
}

}  // namespace nb::desktop
