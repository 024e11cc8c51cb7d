#pragma once
/// The run-time error a piece of code raises, as a number tests can compare, or whole.

#include <functional>
#include <optional>

#include "shared/runtime_errors.h"

namespace tally::testing {

/// The number of the run-time error `body` raises, or 0 when it raises none.
inline int error_of(const std::function<void()>& body) {
  try {
    body();
  } catch (const RuntimeError& e) {
    return e.number();
  }
  return 0;
}

/// The run-time error `body` raises, number and cause, or none.
inline std::optional<RuntimeError> failure_of(const std::function<void()>& body) {
  try {
    body();
  } catch (const RuntimeError& e) {
    return e;
  }
  return std::nullopt;
}

}  // namespace tally::testing
