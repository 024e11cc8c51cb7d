#include "shared/memory_reserve.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "shared/platform.h"
#include "shared/runtime_errors.h"

namespace tally {
namespace {

// In static storage, set and cleared only by the program's one thread that allocates.
void* g_reserve = nullptr;

void give_reserve_back() {
  std::free(g_reserve);
  g_reserve = nullptr;
}

// The new handler: the reserve goes back to the allocator, so that the exception about to be
// thrown, and whatever the end does after it, find memory.
void on_failed_allocation() {
  give_reserve_back();
  std::set_new_handler(nullptr);
  throw std::bad_alloc();
}

// Appends `text` to the line in `buffer`, as far as it fits.
void append(char* buffer, std::size_t size, std::size_t& length, std::string_view text) {
  const std::size_t count = text.size() < size - length ? text.size() : size - length;
  std::memcpy(buffer + length, text.data(), count);
  length += count;
}

}  // namespace

bool keep_memory_reserve() {
  // From the C allocator: the library's non-throwing operator new throws and catches inside,
  // and that exception finds no memory either.
  if (g_reserve == nullptr) g_reserve = std::malloc(kMemoryReserveBytes);
  if (g_reserve == nullptr) return false;
  std::set_new_handler(on_failed_allocation);
  return true;
}

void release_memory_reserve() {
  std::set_new_handler(nullptr);
  give_reserve_back();
}

int out_of_memory_end(std::string_view module, bool with_report) {
  char text[160];
  std::size_t length = 0;
  const std::string_view message = error_message(error::out_of_memory);
  if (with_report) {
    // A location of this place, as every raising place has its own.
    const ErrorLocation where = location_of(__FILE__, __LINE__);
    char address[10];
    std::snprintf(address, sizeof address, "%04X:%04X", static_cast<unsigned>(where.segment),
                  static_cast<unsigned>(where.offset));
    append(text, sizeof text, length, message);
    append(text, sizeof text, length, " in module ");
    append(text, sizeof text, length, module);
    append(text, sizeof text, length, " at address ");
    append(text, sizeof text, length, address);
    append(text, sizeof text, length, "\n");
  }
  const std::size_t name_start = length;
  append(text, sizeof text, length, module);
  for (std::size_t i = name_start; i < length; ++i) {
    if (text[i] >= 'A' && text[i] <= 'Z') text[i] = static_cast<char>(text[i] - 'A' + 'a');
  }
  append(text, sizeof text, length, ": ");
  append(text, sizeof text, length, message);
  append(text, sizeof text, length, "\n");
  write_standard_error(std::string_view(text, length));
  return error::out_of_memory;
}

}  // namespace tally
