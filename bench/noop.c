/* The setup program of the benchmark's distribution files and of its start-latency test, in
   front of their content: it ends at once, so that a run measures what starts it. Where it can,
   it is a few hundred bytes with no C library at all (BENCH_NOOP_BARE), so that extracting it
   costs next to nothing; otherwise an ordinary program. */
#if defined(BENCH_NOOP_BARE) && defined(__x86_64__)
void _start(void) { __asm__ volatile("mov $60, %eax\n\txor %edi, %edi\n\tsyscall"); }
#elif defined(BENCH_NOOP_BARE) && defined(__aarch64__)
void _start(void) { __asm__ volatile("mov x0, #0\n\tmov x8, #93\n\tsvc #0"); }
#else
int main(void) { return 0; }
#endif
