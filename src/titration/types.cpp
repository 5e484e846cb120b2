/*
 * Reports an out-of-range index on stderr, then aborts the process.
 */
#include "titration/types.h"

#include <cstdio>
#include <cstdlib>

namespace kx {

[[noreturn]] void IndexFault(long index, long lo, long hi) {
  std::fprintf(stderr, "index %ld outside %ld..%ld\n", index, lo, hi);
  std::abort();
}

}  // namespace kx
