// The Windows test programs end only once every thread of theirs has started.
//
// GoogleTest's thread-local values on Windows start a watcher thread for the main thread at
// their first use (the first SCOPED_TRACE of a run, say). 32-bit wine 8 sometimes dies with a
// segmentation fault in its own code when the process ends while such a thread is still in
// wine's start-up of a thread: about one test process in a hundred under load, after the test
// had passed. The core shows the main thread in NtTerminateProcess and the new thread in
// wine's thread start-up (close(), then the signal that ends it, whose handler cannot find its
// thread's data). A thread that has reached its attach notification is past that start-up.
//
// So this test environment makes the watcher start at the beginning of the run and waits until
// every other thread of the process has been attached, then waits for that again at the end.
// The tests and the programs are unchanged, and a test that fails still fails.

#include <windows.h>
// after windows.h, whose types it uses
#include <tlhelp32.h>

#include <gtest/gtest.h>

namespace {

volatile LONG g_attached_threads = 0;

// Runs in each new thread, once the system has started it, before its own code.
void NTAPI on_thread_event(PVOID, DWORD reason, PVOID) {
  if (reason == DLL_THREAD_ATTACH) InterlockedIncrement(&g_attached_threads);
}

// The threads of this process besides the calling one; -1 when they cannot be counted.
int other_threads() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  const DWORD process = GetCurrentProcessId();
  const DWORD self = GetCurrentThreadId();
  int count = 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == process && entry.th32ThreadID != self) ++count;
  }
  CloseHandle(snapshot);
  return count;
}

// Waits, for a minute at most, until every other thread has been attached.
void wait_for_started_threads() {
  for (int waited_ms = 0; waited_ms < 60000; ++waited_ms) {
    const int others = other_threads();
    if (others < 0) return;
    if (InterlockedCompareExchange(&g_attached_threads, 0, 0) >= others) return;
    Sleep(1);
  }
  ADD_FAILURE() << "a thread of the test program did not start within a minute";
}

class StartedThreads : public ::testing::Environment {
 public:
  void SetUp() override {
    { SCOPED_TRACE("starts GoogleTest's watcher thread now"); }
    wait_for_started_threads();
  }
  void TearDown() override { wait_for_started_threads(); }
};

const ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new StartedThreads);

}  // namespace

// The TLS callbacks of the program (mingw-w64 collects them from the .CRT$XL* sections).
extern "C" {
__attribute__((section(".CRT$XLY"), used)) const PIMAGE_TLS_CALLBACK tally_on_thread_event =
    on_thread_event;
}
