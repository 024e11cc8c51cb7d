// The order between the program's thread and an end by a console event, which runs on a thread
// of its own: the end waits for the step in progress, and no step begins after it. Each test
// has an order of its own, so the process's file layer is not stopped.

#include "shared/end_order_win.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>

namespace tally {
namespace {

struct Shared {
  EndOrder order;
  std::atomic<int> step_done{0};
  std::atomic<int> done_when_stopped{-1};
  std::atomic<int> later_step_began{0};
};

DWORD WINAPI end_the_process(void* context) {
  auto& shared = *static_cast<Shared*>(context);
  shared.order.stop();
  shared.done_when_stopped = shared.step_done.load();
  return 0;
}

DWORD WINAPI take_a_step(void* context) {
  auto& shared = *static_cast<Shared*>(context);
  const EndOrder::Step step(shared.order);
  shared.later_step_began = 1;
  return 0;
}

TEST(EndOrder, AnEndWaitsForTheStepInProgressAndNoStepBeginsAfterIt) {
  static Shared shared;
  HANDLE ender = nullptr;
  {
    const EndOrder::Step step(shared.order);
    ender = CreateThread(nullptr, 0, end_the_process, &shared, 0, nullptr);
    ASSERT_NE(ender, nullptr);
    // Time for the ender to reach stop while the step is still in progress.
    Sleep(50);
    shared.step_done = 1;
  }
  WaitForSingleObject(ender, INFINITE);
  CloseHandle(ender);
  EXPECT_EQ(shared.done_when_stopped.load(), 1);

  // A step after the end waits for good (the process would have ended by now).
  HANDLE later = CreateThread(nullptr, 0, take_a_step, &shared, 0, nullptr);
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(WaitForSingleObject(later, 100), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(shared.later_step_began.load(), 0);
  CloseHandle(later);
}

}  // namespace
}  // namespace tally
