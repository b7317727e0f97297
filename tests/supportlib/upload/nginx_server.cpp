// The upload tests' nginx: prefix, configuration, password file, start and stop.
#include "tests/supportlib/upload/nginx_server.h"

#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <openssl/sha.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "supportlib/windows/encodings.h"
#include "tests/platform/winsock/tcp_peer.h"

// POSIX leaves this declaration to the program. Launch passes it to posix_spawn, so nginx inherits
// the test's environment.
extern char** environ;

namespace nb::supportlib::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string Base64(const std::string& bytes) {
  // Base64 turns each started group of 3 bytes into 4 characters, so 5 bytes need 4 * ((5 + 2) /
  // 3) = 8, and one spare byte is added. The resize then cuts the string to the length the encoder
  // returns.
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  text.resize(
      EncodeBase64(text.data(), reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  return text;
}

// RFC 2307 salted SHA-1: "{SSHA}" and the Base64 of SHA1(password salt) followed by the salt.
std::string SaltedSha(const std::string& password, const std::string& salt) {
  // The salt is hashed after the password and stored in clear after the 20 digest bytes, where a
  // verifier finds it again. With the 7-byte salt used here, 27 bytes are encoded into 36
  // characters.
  std::string input = password + salt;
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(input.data()), input.size(), digest);
  return "{SSHA}" + Base64(std::string(reinterpret_cast<char*>(digest), sizeof digest) + salt);
}

bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return out.good();
}

// A file that cannot be opened reads as an empty string, so callers such as ReadDocument cannot
// tell a missing file from an empty one.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Full paths are needed because posix_spawn, unlike posix_spawnp, does not search PATH. An empty
// result means that no candidate is executable.
std::string NginxProgram() {
  for (const char* candidate : {"/usr/sbin/nginx", "/usr/local/sbin/nginx", "/usr/bin/nginx"}) {
    if (access(candidate, X_OK) == 0)
      return candidate;
  }
  return "";
}

// Only the TCP connection is tried and no request is sent, so the probe leaves no upload line in
// the access log that tests read.
bool Accepts(uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

}  // namespace

NginxServer::~NginxServer() {
  // nginx has to be gone before its prefix is removed, or it could still be writing there. The
  // error_code overload keeps a failed removal from throwing out of the destructor.
  Stop();
  if (!prefix_.empty()) {
    std::error_code ignored;
    fs::remove_all(prefix_, ignored);
  }
}

std::string NginxServer::GoodAuthorization() {
  return "Basic " + Base64(std::string(kUser) + ":" + kPassword);
}

std::string NginxServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

// The path is a URL path with its leading slash: "/up/a.vx" becomes <prefix>/www/up/a.vx.
std::string NginxServer::DocumentPath(const std::string& path) const {
  return prefix_ + "/www" + path;
}

std::string NginxServer::ReadDocument(const std::string& path) const {
  return ReadText(DocumentPath(path));
}

std::string NginxServer::AccessLog() const {
  return ReadText(prefix_ + "/logs/access.log");
}

bool NginxServer::Start() {
  if (NginxProgram().empty()) {
    error_ = "nginx is not installed (scripts/test.sh installs it)";
    return false;
  }
  // mkdtemp writes the chosen name over the X characters, so this must be a writable array and not
  // a pointer to a literal.
  char pattern[] = "/tmp/nb-nginx-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    error_ = "no scratch prefix";
    return false;
  }
  prefix_ = pattern;
  // A port found free can be taken by another test before nginx binds it: try a few.
  for (int attempt = 0; attempt < 5; ++attempt) {
    // The port is written into the configuration, so every attempt writes the files again before
    // launching. Stop after a failed attempt ends an nginx that started but never accepted; if it
    // has already ended, pid_ is -1 and Stop returns at once. After the last attempt error_ holds
    // the text of the latest failure.
    port_ = nb::testing::UnusedPort();
    if (WritePrefix() && Launch())
      return true;
    Stop();
  }
  return false;
}

bool NginxServer::WritePrefix() {
  // Only a master started as root can switch its worker to another user. Otherwise the user line
  // stays empty, the worker runs as the test's own user, and no ownership has to change.
  const bool as_root = geteuid() == 0;
  for (const char* folder :
       {"conf", "logs", "temp", "temp/body", "temp/proxy", "temp/fastcgi", "temp/uwsgi",
        "temp/scgi", "www", "www/up", "www/up/sub", "www/secure", "www/missing"})
    fs::create_directories(prefix_ + "/" + folder);
  std::string user_line;
  if (as_root) {
    // The worker runs as nobody: it may enter the prefix and write only where uploads go.
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) {
      error_ = "no user nobody";
      return false;
    }
    const group* group_entry = getgrgid(nobody->pw_gid);
    user_line =
        "user nobody " + std::string(group_entry ? group_entry->gr_name : "nogroup") + ";\n";
    // mkdtemp creates the folder with mode 0700, which would keep the worker, running as nobody,
    // from reaching anything below it.
    chmod(prefix_.c_str(), 0755);
    for (const char* folder : {"temp", "temp/body", "temp/proxy", "temp/fastcgi", "temp/uwsgi",
                               "temp/scgi", "www/up", "www/up/sub", "www/secure"}) {
      if (chown((prefix_ + "/" + folder).c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
        error_ = std::string("cannot give ") + folder + " to nobody";
        return false;
      }
    }
  }
  if (!WriteText(prefix_ + "/conf/htpasswd",
                 std::string(kUser) + ":" + SaltedSha(kPassword, "nb-salt") + "\n")) {
    error_ = "cannot write htpasswd";
    return false;
  }
  const std::string& p = prefix_;
  // $folder is captured by the location that includes this text: "/up/sub/a.vx" gives "/up/sub/".
  // A PUT into a folder that does not exist is therefore answered with 409. Both upload locations
  // share these lines, so /secure/ differs only in asking for a password.
  std::string put_location =
      "      if (!-d $document_root$folder) { return 409; }\n"
      "      dav_methods PUT;\n"
      "      dav_access user:rw group:r all:r;\n";
  // "daemon off" keeps the master as the direct child of the test, which the waitpid and kill
  // calls on pid_ depend on. Logs, pid file and temporary folders all lie in the prefix, so
  // servers of parallel tests do not meet. A body size of 0 switches off nginx's limit on uploads.
  // The location patterns need a file name after the last slash, so a URL ending in "/" matches
  // neither upload location.
  std::string config =
      user_line +
      "daemon off;\n"
      "worker_processes 1;\n"
      "error_log " +
      p +
      "/logs/error.log info;\n"
      "pid " +
      p +
      "/logs/nginx.pid;\n"
      "lock_file " +
      p +
      "/logs/nginx.lock;\n"
      "events { worker_connections 64; }\n"
      "http {\n"
      "  log_format upload '$request_method $uri $status \"$http_authorization\"';\n"
      "  access_log " +
      p +
      "/logs/access.log upload;\n"
      "  client_body_temp_path " +
      p +
      "/temp/body;\n"
      "  proxy_temp_path " +
      p +
      "/temp/proxy;\n"
      "  fastcgi_temp_path " +
      p +
      "/temp/fastcgi;\n"
      "  uwsgi_temp_path " +
      p +
      "/temp/uwsgi;\n"
      "  scgi_temp_path " +
      p +
      "/temp/scgi;\n"
      "  client_max_body_size 0;\n"
      "  default_type application/octet-stream;\n"
      "  server {\n"
      "    listen 127.0.0.1:" +
      std::to_string(port_) +
      ";\n"
      "    root " +
      p +
      "/www;\n"
      "    location /missing/ { return 404; }\n"
      "    location ~ ^(?<folder>/up/(?:.*/)?)[^/]+$ {\n" +
      put_location +
      "    }\n"
      "    location ~ ^(?<folder>/secure/(?:.*/)?)[^/]+$ {\n"
      "      auth_basic \"Uploads\";\n"
      "      auth_basic_user_file " +
      p + "/conf/htpasswd;\n" + put_location +
      "    }\n"
      "  }\n"
      "}\n";
  if (!WriteText(p + "/conf/nginx.conf", config)) {
    error_ = "cannot write nginx.conf";
    return false;
  }
  return true;
}

bool NginxServer::Launch() {
  std::string program = NginxProgram();
  std::string conf = prefix_ + "/conf/nginx.conf";
  std::string startup_log = prefix_ + "/logs/startup.log";
  std::vector<std::string> args = {
      program, "-p", prefix_ + "/", "-c", conf, "-e", prefix_ + "/logs/error.log"};
  // The pointers refer to the strings in args, so args must stay unchanged and alive until the
  // spawn. The null pointer added at the end marks the end of the list.
  std::vector<char*> argv;
  for (std::string& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Standard output and standard error open the log separately and so have separate offsets;
  // O_APPEND keeps them from writing over each other. It also keeps the output of earlier
  // attempts.
  posix_spawn_file_actions_addopen(&actions, 1, startup_log.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, startup_log.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                   0644);
  int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself and may leave pid_ unspecified on failure. Setting
  // it to -1 makes a later Stop do nothing.
  if (spawned != 0) {
    pid_ = -1;
    error_ = "cannot start nginx";
    return false;
  }
  Clock::time_point deadline = Clock::now() + std::chrono::seconds(15);
  while (Clock::now() < deadline) {
    if (Accepts(port_))
      return true;
    int status = 0;
    // WNOHANG lets the loop go on polling while nginx runs. Once the child has been reaped here
    // its number can be reused, so pid_ is cleared before anything could signal it. Both logs go
    // into the error text, as a failure may be reported in either.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      error_ = "nginx ended: " + ReadText(startup_log) + ReadText(prefix_ + "/logs/error.log");
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The child is still running at this point and pid_ still names it; Start's call to Stop ends
  // it.
  error_ = "nginx did not accept connections in time";
  return false;
}

// Calling this again, or without a successful launch, does nothing, so both Start and the
// destructor can call it freely. The child is always reaped before pid_ is cleared, which leaves
// no zombie behind.
void NginxServer::Stop() {
  if (pid_ <= 0)
    return;
  kill(pid_, SIGTERM);  // fast shutdown: the master ends its worker, then itself
  Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
  int status = 0;
  while (Clock::now() < deadline) {
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // After ten seconds without an exit the master is killed outright. SIGKILL cannot be caught or
  // ignored, so the wait that follows can block without a deadline of its own.
  kill(pid_, SIGKILL);
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

}  // namespace nb::supportlib::testing
