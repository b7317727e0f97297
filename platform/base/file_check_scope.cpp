// Check rounds of consistency scopes (file_check_scope.h).
#include "platform/base/file_check_scope.h"

#include <atomic>

namespace nb {
namespace {

// Counts the open scopes of each thread and gives the outermost one a round number that nested
// scopes share, back to 0 when the last one closes.
struct ThreadScopes {
  int depth = 0;
  uint64_t round = 0;
};

thread_local ThreadScopes scopes;

uint64_t NewRound() {
  static std::atomic<uint64_t> last{0};
  // Adding 1 keeps 0 free for "no scope".
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

FileCheckScope::FileCheckScope() {
  if (scopes.depth++ == 0)
    scopes.round = NewRound();
}

FileCheckScope::~FileCheckScope() {
  if (--scopes.depth == 0)
    scopes.round = 0;
}

uint64_t CurrentCheckRound() {
  return scopes.round;
}

void RenewFileChecks() {
  if (scopes.depth > 0)
    scopes.round = NewRound();
}

}  // namespace nb
