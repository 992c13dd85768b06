// The C++ runtime of the system (built against glibc) reads this flag before it updates a
// reference count or a guard without atomic instructions. musl has no such flag; 0 says "not
// known to be single-threaded", which is always true, so the runtime always takes its atomic
// paths: correct whatever the program does, at no cost the stub can measure.
extern "C" {
char __libc_single_threaded = 0;
}
