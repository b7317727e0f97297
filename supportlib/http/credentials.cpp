// The credentials cache, the realm of a 401 answer and FindCredentials.
#include "supportlib/http/credentials.h"

#include <cstring>
#include <memory>
#include <new>

#include "supportlib/http/http_stream.h"
#include "supportlib/windows/encodings.h"

namespace nb::supportlib {
namespace {

// Turns a 401 answer into Basic credentials. FindCredentials takes the realm from the answer with
// RealmOf, joins host, port and realm into a key and looks it up. On a miss, or when told to ask
// again, the prompt supplies a user and password, which Base64 encodes and Store keeps for the
// next lookup. Cache and prompt are process-wide, and the cache pointer stays null until the first
// store, so each function that reads it handles null.
constexpr int kCacheSize = 8;

struct CredentialsPair {
  std::unique_ptr<char[]> key;
  std::unique_ptr<char[]> credentials;
};

struct CredentialsCache {
  CredentialsPair pairs[kCacheSize];
  int count = 0;
};

constinit CredentialsCache* g_cache = nullptr;  // allocated on the first store
constinit CredentialsPrompt g_prompt = nullptr;

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

bool IsLineEnd(char c) {
  return c == '\r' || c == '\n';
}

std::unique_ptr<char[]> CopyText(const std::string& text) {
  std::unique_ptr<char[]> copy(new (std::nothrow) char[text.size() + 1]);
  if (copy)
    std::memcpy(copy.get(), text.c_str(), text.size() + 1);
  return copy;
}

// The pointer leads into the cache itself, so it is usable only until FreeCredentialsCache runs.
CredentialsPair* Find(const std::string& key) {
  if (g_cache == nullptr)
    return nullptr;
  for (int i = 0; i < g_cache->count; ++i) {
    if (std::strcmp(g_cache->pairs[i].key.get(), key.c_str()) == 0)
      return &g_cache->pairs[i];
  }
  return nullptr;
}

// Replaces found's credentials or adds a pair while fewer than 8 exist; a full cache keeps none.
void Store(CredentialsPair* found, const std::string& key, const std::string& credentials) {
  if (found != nullptr) {
    // When the copy cannot be allocated, the old credentials stay in place.
    if (std::unique_ptr<char[]> copy = CopyText(credentials))
      found->credentials = std::move(copy);
    return;
  }
  if (g_cache == nullptr)
    g_cache = new (std::nothrow) CredentialsCache;
  if (g_cache == nullptr || g_cache->count >= kCacheSize)
    return;
  CredentialsPair pair{CopyText(key), CopyText(credentials)};
  // The count grows only once both copies exist, so each pair below count has two strings that can
  // be read without a null check.
  if (pair.key && pair.credentials)
    g_cache->pairs[g_cache->count++] = std::move(pair);
}

std::string Base64(const std::string& text) {
  // Four characters per started group of three bytes, plus one spare: 5 bytes give 4 * 2 + 1 = 9.
  // The resize below cuts this to the encoder's length.
  std::string encoded(4 * ((text.size() + 2) / 3) + 1, '\0');
  size_t length =
      EncodeBase64(encoded.data(), reinterpret_cast<const uint8_t*>(text.data()), text.size());
  encoded.resize(length);
  return encoded;
}

}  // namespace

std::optional<std::string> RealmOf(std::string_view text) {
  constexpr std::string_view kName = "WWW-Authenticate";
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = start;
    while (end < text.size() && !IsLineEnd(text[end]))
      ++end;
    // A CR LF pair yields an empty line between its two characters, which matches nothing.
    std::string_view line = text.substr(start, end - start);
    if (line.substr(0, kName.size()) == kName) {
      size_t at = kName.size() + 1;  // the character after the name (its colon)
      while (at < line.size() && IsBlank(line[at]))
        ++at;
      size_t open = at < line.size() ? line.find('"', at) : std::string_view::npos;
      if (open == std::string_view::npos)
        return std::nullopt;
      size_t close = line.find('"', open + 1);
      if (close == std::string_view::npos || close == open + 1)
        return std::nullopt;
      // In WWW-Authenticate: Basic realm="Area" the quotes are at 30 and 35, so 35 - 30 - 1 = 4
      // characters are taken.
      return std::string(line.substr(open + 1, close - open - 1));
    }
    if (end >= text.size())
      break;
    start = end + 1;
  }
  return std::nullopt;
}

std::optional<std::string> FindCredentials(const HttpStream& stream, std::string_view text,
                                           bool ask_again) {
  std::optional<std::string> realm = RealmOf(text);
  if (!realm)
    return std::nullopt;
  std::string key = std::string(stream.host() != nullptr ? stream.host() : "") +
                    std::to_string(stream.port()) + *realm;
  CredentialsPair* found = Find(key);
  if (found != nullptr && !ask_again)
    return std::string(found->credentials.get());
  std::string user;
  std::string password;
  if (g_prompt == nullptr || !g_prompt(realm->c_str(), &user, &password)) {
    // A refused prompt falls back on the cached pair, even when ask_again was set.
    if (found == nullptr)
      return std::nullopt;
    return std::string(found->credentials.get());
  }
  std::string credentials = Base64(user + ":" + password);
  Store(found, key, credentials);
  return credentials;
}

void SetCredentialsPromptForTesting(CredentialsPrompt prompt) {
  g_prompt = prompt;
}

void FreeCredentialsCache() {
  delete g_cache;
  g_cache = nullptr;
}

int CachedCredentialsCount() {
  return g_cache != nullptr ? g_cache->count : 0;
}

}  // namespace nb::supportlib
