// Lock rules written on the data and the functions, checked by clang's
// thread-safety analysis (-Wthread-safety, an error in our build). With any
// other compiler every macro is empty, so a GCC build compiles the same code
// unchecked.
//
// A lock type is a CAPABILITY, a holder that takes one for its lifetime a
// SCOPED_CAPABILITY. A field says which lock guards it (GUARDED_BY; the
// object a pointer points at, PT_GUARDED_BY); a function what it needs held
// (REQUIRES), what it must not hold because it takes it itself (EXCLUDES),
// what it leaves held or let go (ACQUIRE, RELEASE, TRY_ACQUIRE). A lock
// many may hold at once for reading (CSharedMutex) has the _SHARED forms:
// a reader REQUIRES_SHARED it, a writer REQUIRES it alone. A field
// written by one thread alone and read by that thread without the lock
// carries no annotation: its header says so, and the reads of other threads
// take the lock.
#pragma once

#if defined(__clang__)
#define VIGIL_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define VIGIL_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(name) VIGIL_THREAD_ANNOTATION(capability(name))
#define SCOPED_CAPABILITY VIGIL_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(lock) VIGIL_THREAD_ANNOTATION(guarded_by(lock))
#define PT_GUARDED_BY(lock) VIGIL_THREAD_ANNOTATION(pt_guarded_by(lock))
#define ACQUIRED_BEFORE(...) VIGIL_THREAD_ANNOTATION(acquired_before(__VA_ARGS__))
#define ACQUIRED_AFTER(...) VIGIL_THREAD_ANNOTATION(acquired_after(__VA_ARGS__))
#define REQUIRES(...) VIGIL_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) VIGIL_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) VIGIL_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) VIGIL_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) VIGIL_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define REQUIRES_SHARED(...) VIGIL_THREAD_ANNOTATION(requires_shared_capability(__VA_ARGS__))
#define ACQUIRE_SHARED(...) VIGIL_THREAD_ANNOTATION(acquire_shared_capability(__VA_ARGS__))
#define RELEASE_SHARED(...) VIGIL_THREAD_ANNOTATION(release_shared_capability(__VA_ARGS__))
#define ASSERT_CAPABILITY(lock) VIGIL_THREAD_ANNOTATION(assert_capability(lock))
#define RETURN_CAPABILITY(lock) VIGIL_THREAD_ANNOTATION(lock_returned(lock))
// For the few functions whose locking the analysis cannot follow (a lock
// taken in one call and let go in another); the comment beside says why.
#define NO_THREAD_SAFETY_ANALYSIS VIGIL_THREAD_ANNOTATION(no_thread_safety_analysis)
