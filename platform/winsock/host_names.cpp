// Host names and addresses through the host's resolver (files, then DNS, as the host is set up),
// and the old run time's dotted-address text.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

#include "platform/winsock/host_side.h"
#include "platform/winsock/winsock.h"

namespace nb::winsock {
namespace {

// Translates between host names and IPv4 addresses, which stay in network order throughout. Both
// look-ups need an open start-up, ask the host's resolver, and pass its failures through
// FailLookUp into the thread's last error. They write to the caller's answer only once the
// resolver has succeeded or the loopback fallback applies. ParseDottedAddress needs no start-up
// and leaves the last error alone.
constexpr size_t kMaxNameLength = 255;

// Returns false in every case, so a look-up can return its result directly. Codes without a case,
// such as EAI_FAIL, become WSANO_RECOVERY.
bool FailLookUp(int resolver_error) {
  int code = WSANO_RECOVERY;
  switch (resolver_error) {
    case EAI_NONAME:
      code = WSAHOST_NOT_FOUND;
      break;
    case EAI_AGAIN:
      code = WSATRY_AGAIN;
      break;
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
#endif
      code = WSANO_DATA;
      break;
    case EAI_MEMORY:
      code = WSAENOBUFS;
      break;
    default:
      break;
  }
  SetLastError(code);
  return false;
}

bool IsLoopback(uint32_t address) {
  return (ntohl(address) >> 24) == 127;
}

}  // namespace

bool ParseDottedAddress(const char* text, uint32_t* address) {
  in_addr parsed{};
  if (text == nullptr || inet_aton(text, &parsed) == 0)
    return false;
  *address = parsed.s_addr;
  return true;
}

bool LookUpName(const char* name, HostAnswer* answer) {
  if (!RequireStarted())
    return false;
  if (name == nullptr) {
    SetLastError(WSAEFAULT);
    return false;
  }
  if (*name == '\0' || std::strlen(name) > kMaxNameLength)
    return FailLookUp(EAI_NONAME);
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Fixing one socket type keeps the resolver from listing each address once per type.
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_CANONNAME;
  addrinfo* found = nullptr;
  int error = getaddrinfo(name, nullptr, &hints, &found);
  if (error != 0)
    return FailLookUp(error);
  answer->name = found->ai_canonname != nullptr ? found->ai_canonname : name;
  answer->addresses.clear();
  for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_family != AF_INET || entry->ai_addrlen < sizeof(sockaddr_in))
      continue;
    sockaddr_in ipv4{};
    std::memcpy(&ipv4, entry->ai_addr, sizeof ipv4);
    uint32_t address = ipv4.sin_addr.s_addr;
    if (std::find(answer->addresses.begin(), answer->addresses.end(), address) ==
        answer->addresses.end())
      answer->addresses.push_back(address);
  }
  // The name and addresses have been copied into answer by now, so nothing points into the freed
  // list.
  freeaddrinfo(found);
  if (answer->addresses.empty()) {
    SetLastError(WSANO_DATA);
    return false;
  }
  return true;
}

bool LookUpAddress(uint32_t address, HostAnswer* answer) {
  if (!RequireStarted())
    return false;
  sockaddr_in ipv4{};
  ipv4.sin_family = AF_INET;
  ipv4.sin_addr.s_addr = address;
  char name[NI_MAXHOST] = {};
  int error = getnameinfo(reinterpret_cast<const sockaddr*>(&ipv4), sizeof ipv4, name, sizeof name,
                          nullptr, 0, NI_NAMEREQD);
  // NI_NAMEREQD turns a missing name into an error instead of numeric text; for a loopback address
  // any such error yields "localhost".
  if (error != 0 && !IsLoopback(address))
    return FailLookUp(error);
  answer->name = error == 0 ? name : "localhost";
  answer->addresses.assign(1, address);
  return true;
}

}  // namespace nb::winsock
