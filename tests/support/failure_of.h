// The fault of the Exception that f raises, in the system's own words (loader/fault_text.h), or
// "no failure".
#pragma once

#include <functional>
#include <string>

#include "loader/fault_text.h"
#include "runtime/exceptions.h"

inline std::string FailureOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return std::string(FaultMessage(e.Fault()).view());
  }
  return "no failure";
}

// The fault itself; Kind is Internal and Reason -1 when f raised nothing.
inline TFault FaultOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Fault();
  }
  TFault none;
  none.Reason = -1;
  return none;
}
