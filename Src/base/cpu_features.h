// What the processor offers beyond the x86-64 baseline (SSE2), asked of the
// processor itself (cpuid, and xgetbv for the system's saving of the wide
// registers), so that the answer is the same whatever system runs the code.
#pragma once

// Passes for AVX2 are built with a target attribute and chosen at run time:
// GCC and Clang on x86-64, on every system (mingw-w64 too).
#if defined(__GNUC__) && defined(__x86_64__)
#define MV_X86_AVX2_DISPATCH 1
#endif

namespace mv {

// Whether the processor runs AVX2 and the system keeps its registers.
bool ProcessorHasAvx2();

// Whether the AVX2 passes are used: where built and the processor has it,
// unless narrowed to SSE2 (tests narrow it to compare the two).
bool Avx2InUse();
void NarrowVectorPassesToSse2(bool narrow);

}  // namespace mv
