// The message of the Exception that f raises, or "no failure".
#pragma once

#include <functional>
#include <string>

#include "runtime/exceptions.h"

inline std::string FailureOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return std::string(e.Message().view());
  }
  return "no failure";
}
