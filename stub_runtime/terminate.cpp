// The stub's terminate handler, in place of the C++ runtime's default one. That one names the
// exception that nothing caught, through the runtime's demangler: about 47 KB in every stub.
// Here an exception that nothing caught, or one that leaves a function that may not throw, is
// a fault of the stub itself (the main sequence catches every exception of the system), and the
// stub ends as the default handler ends it, by abort, without the text.
#include <cstdlib>
#include <exception>

namespace {
[[noreturn]] void EndByAbort() noexcept { std::abort(); }
}  // namespace

// The handler std::terminate calls until std::set_terminate names another; defining it here
// keeps the runtime's own definition, and the demangler behind it, out of the link.
namespace __cxxabiv1 {
std::terminate_handler __terminate_handler = EndByAbort;
}
