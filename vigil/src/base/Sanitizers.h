#pragma once

// VIGIL_TSAN(): 1 in a ThreadSanitizer build, with either compiler (GCC
// defines __SANITIZE_THREAD__; clang 14 answers only __has_feature). A
// function-like macro, so a file that forgets this header fails to compile
// instead of reading 0.
#if defined(__SANITIZE_THREAD__)
#define VIGIL_TSAN() 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VIGIL_TSAN() 1
#endif
#endif
#ifndef VIGIL_TSAN
#define VIGIL_TSAN() 0
#endif
