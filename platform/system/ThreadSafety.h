#pragma once
// Lock rules the compiler checks: which lock guards a member, which a function needs,
// which it takes or gives back, and in which order two locks are taken. Clang checks
// them (-Wthread-safety, and -Wthread-safety-beta for the order); other compilers see
// nothing.

#if defined(__clang__)
#define QUILL_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define QUILL_THREAD_ANNOTATION(x)
#endif

// A type whose objects are locks.
#define CAPABILITY(name) QUILL_THREAD_ANNOTATION(capability(name))
// A guard that holds a lock from its construction to its destruction.
#define SCOPED_CAPABILITY QUILL_THREAD_ANNOTATION(scoped_lockable)

#define GUARDED_BY(lock) QUILL_THREAD_ANNOTATION(guarded_by(lock))
#define PT_GUARDED_BY(lock) QUILL_THREAD_ANNOTATION(pt_guarded_by(lock))
#define ACQUIRED_BEFORE(...) QUILL_THREAD_ANNOTATION(acquired_before(__VA_ARGS__))
#define ACQUIRED_AFTER(...) QUILL_THREAD_ANNOTATION(acquired_after(__VA_ARGS__))

#define REQUIRES(...) QUILL_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define ACQUIRE(...) QUILL_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) QUILL_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) QUILL_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define EXCLUDES(...) QUILL_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define RETURN_CAPABILITY(lock) QUILL_THREAD_ANNOTATION(lock_returned(lock))

// Only where the analysis cannot follow a sound pattern; say why beside it.
#define NO_THREAD_SAFETY_ANALYSIS QUILL_THREAD_ANNOTATION(no_thread_safety_analysis)
