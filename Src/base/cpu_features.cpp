#include "cpu_features.h"

#if MV_X86_AVX2_DISPATCH
#include <cpuid.h>
#endif

namespace mv {
namespace {

bool narrowed = false;

#if MV_X86_AVX2_DISPATCH
bool AskProcessor() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  // AVX, and XSAVE enabled by the system (OSXSAVE), so that xgetbv may be asked.
  if (!(c & (1u << 28)) || !(c & (1u << 27))) return false;
  unsigned low = 0, high = 0;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  // The system saves the SSE and AVX registers.
  if ((low & 6u) != 6u) return false;
  if (__get_cpuid_max(0, nullptr) < 7) return false;
  __cpuid_count(7, 0, a, b, c, d);
  return (b & (1u << 5)) != 0;
}
#endif

}  // namespace

bool ProcessorHasAvx2() {
#if MV_X86_AVX2_DISPATCH
  static const bool has = AskProcessor();
  return has;
#else
  return false;
#endif
}

bool Avx2InUse() { return !narrowed && ProcessorHasAvx2(); }

void NarrowVectorPassesToSse2(bool narrow) { narrowed = narrow; }

}  // namespace mv
