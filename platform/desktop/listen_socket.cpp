// The desktop's listening socket: a private folder, one server per socket (a lock beside it), and
// a stale socket of a dead server replaced.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/desktop/private_socket.h"
#include "platform/desktop/server.h"

namespace nb::desktop::server {
namespace {

RtError Refusal(std::string text) {
  return RtError{kErrPathFileAccess, std::move(text)};
}

// The folder exists (made now, mode 0700, when missing), is ours and nobody else can enter it.
Status MakePrivateFolder(const std::string& folder) {
  struct stat info {};
  if (lstat(folder.c_str(), &info) != 0 && errno == ENOENT && mkdir(folder.c_str(), 0700) != 0 &&
      errno != EEXIST)
    return Refusal("cannot create " + folder + ": " + std::strerror(errno));
  return CheckPrivateFolder(folder);
}

std::string ReadPid(int fd) {
  char text[32] = {};
  const ssize_t n = pread(fd, text, sizeof text - 1, 0);
  if (n <= 0)
    return "?";
  std::string pid(text, static_cast<std::size_t>(n));
  while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' '))
    pid.pop_back();
  return pid.empty() ? "?" : pid;
}

}  // namespace

Result<ListenSocket> OpenListenSocket(const std::string& socket_path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socket_path.empty() || socket_path.size() >= sizeof address.sun_path)
    return Refusal("socket path empty or too long: " + socket_path);
  std::memcpy(address.sun_path, socket_path.data(), socket_path.size());
  if (Status folder = MakePrivateFolder(SocketFolderOf(socket_path)); !folder.ok())
    return folder.error();

  ListenSocket listen_socket;
  listen_socket.path = socket_path;
  const std::string lock_path = socket_path + ".lock";
  listen_socket.lock_fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (listen_socket.lock_fd < 0)
    return Refusal("cannot open " + lock_path + ": " + std::strerror(errno));
  if (flock(listen_socket.lock_fd, LOCK_EX | LOCK_NB) != 0) {
    const std::string holder = ReadPid(listen_socket.lock_fd);
    close(listen_socket.lock_fd);
    return Refusal("another desktopd (pid " + holder + ") is already serving " + socket_path);
  }
  // We hold the lock, so a socket file left here belongs to a server that is gone.
  struct stat info {};
  if (lstat(socket_path.c_str(), &info) == 0) {
    if (!S_ISSOCK(info.st_mode)) {
      close(listen_socket.lock_fd);
      return Refusal(socket_path + " exists and is not a socket");
    }
    unlink(socket_path.c_str());
  }
  listen_socket.fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listen_socket.fd < 0 ||
      bind(listen_socket.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      chmod(socket_path.c_str(), 0600) != 0 || listen(listen_socket.fd, 128) != 0) {
    const std::string why = std::strerror(errno);
    if (listen_socket.fd >= 0)
      close(listen_socket.fd);
    close(listen_socket.lock_fd);
    return Refusal("cannot listen on " + socket_path + ": " + why);
  }
  const std::string pid = std::to_string(getpid()) + "\n";
  if (ftruncate(listen_socket.lock_fd, 0) != 0 ||
      pwrite(listen_socket.lock_fd, pid.data(), pid.size(), 0) < 0) {
    // The pid is for the refusal message only; serving goes on without it.
  }
  return listen_socket;
}

}  // namespace nb::desktop::server
