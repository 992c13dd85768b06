/* The smallest program there is, for the start-latency benchmark: no C library, it ends at once
   with exit code 0. What a loader run costs beyond running it is the loader's own. */
void _start(void) {
#if defined(__x86_64__)
  __asm__ volatile("mov $60, %eax\n\txor %edi, %edi\n\tsyscall");
#elif defined(__aarch64__)
  __asm__ volatile("mov x8, #93\n\tmov x0, #0\n\tsvc #0");
#else
#error "start_noop.c: no exit call written for this processor"
#endif
}
