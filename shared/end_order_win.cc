#include "shared/end_order_win.h"

#include <windows.h>

namespace tally {
namespace {

static_assert(sizeof(SRWLOCK) == sizeof(void*), "an SRW lock is one pointer");

SRWLOCK* lock_of(void*& storage) {
  return reinterpret_cast<SRWLOCK*>(&storage);
}

constinit EndOrder g_order;

}  // namespace

EndOrder::Step::Step(EndOrder& order) : order_(order) {
  AcquireSRWLockShared(lock_of(order_.lock_));
}

EndOrder::Step::~Step() {
  ReleaseSRWLockShared(lock_of(order_.lock_));
}

void EndOrder::stop() {
  AcquireSRWLockExclusive(lock_of(lock_));
}

EndOrder& end_order() {
  return g_order;
}

}  // namespace tally
