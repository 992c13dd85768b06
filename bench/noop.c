/* The setup program the benchmark's distribution files carry in front of their corpus: it
   ends at once, so that a loader run measures the loader. */
int main(void) { return 0; }
