// The helpers through which the C++ library's headers raise their exceptions, in place of the
// library's own. Those build a std::logic_error with its message in a std::string, which brings
// the library's strings into the stub (44 KB on Windows, and on musl a C++ library the stub does
// not link). The stub catches no exception of the library but std::bad_alloc: the allocation
// failures are raised as before, and the others, which only a fault of the stub itself can
// raise and which nothing catches, end the stub through std::terminate, as they did uncaught.
#include <bits/functexcept.h>

#include <exception>
#include <new>

namespace std {

void __throw_bad_alloc() { throw bad_alloc(); }
void __throw_bad_array_new_length() { throw bad_array_new_length(); }

void __throw_length_error(const char*) { terminate(); }
void __throw_logic_error(const char*) { terminate(); }
void __throw_out_of_range(const char*) { terminate(); }
void __throw_out_of_range_fmt(const char*, ...) { terminate(); }
void __throw_invalid_argument(const char*) { terminate(); }

}  // namespace std
