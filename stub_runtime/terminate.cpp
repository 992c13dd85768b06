// The stub's terminate handler, in place of the C++ runtime's default one. That one names the
// exception that nothing caught, through the runtime's demangler: about 47 KB in every stub.
// Here an exception that nothing caught, or one that leaves a function that may not throw, is
// a fault of the stub itself (the main sequence catches every exception of the system), and the
// stub ends as the default handler ends it, by abort, without the text.
#include <cstdlib>
#include <exception>

// The runtime's default handler under its own name: std::terminate calls it until
// std::set_terminate names another, and set_terminate(nullptr) names it again. Defined here,
// the runtime's own definition, and the demangler behind it, stay out of the link.
namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx
