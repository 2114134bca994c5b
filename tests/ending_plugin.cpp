// A user function that ends the process in ufusr, built once per way of ending:
// exit(0), a store through a null pointer, or abort().
#include <cstdlib>

extern "C" {

void ufusr(char *, int *, int)
{
#if defined(ENDS_BY_EXIT)
    std::exit(0);
#elif defined(ENDS_BY_NULL_STORE)
    // Both volatile: the compiler can neither see the null (and put a trap of
    // its own in place of the store) nor drop the store as unused.
    volatile int *volatile nowhere = nullptr;
    *nowhere = 1;
#elif defined(ENDS_BY_ABORT)
    std::abort();
#else
#error "say how the plug-in ends"
#endif
}

int ufusr_ask_unload(void) { return 1; }

}  // extern "C"
