// MV_CLONES_AVX2: a function built twice, for AVX2 and for the baseline, the
// variant chosen when the library loads. The choice runs in an ifunc
// resolver, before ThreadSanitizer's runtime is up, and crashes it: under
// that sanitizer only the baseline is built.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define MV_CLONES_AVX2
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define MV_CLONES_AVX2
#endif
#endif

#ifndef MV_CLONES_AVX2
#define MV_CLONES_AVX2 __attribute__((target_clones("avx2", "default")))
#endif
