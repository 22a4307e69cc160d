/*
 * Gives clang's lock attributes short names that all pass through one switch macro, so that a
 * single condition turns the whole set on or off.
 */
#pragma once

// Lock rules that clang's thread-safety analysis checks (-Wthread-safety); empty for other compilers.
#if defined(__clang__)
#define BRV_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define BRV_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) BRV_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY BRV_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) BRV_THREAD_ANNOTATION(guarded_by(x))
// Covers the data a pointer refers to, whereas GUARDED_BY covers the variable itself.
#define PT_GUARDED_BY(x) BRV_THREAD_ANNOTATION(pt_guarded_by(x))
#define ACQUIRED_BEFORE(...) BRV_THREAD_ANNOTATION(acquired_before(__VA_ARGS__))
#define ACQUIRED_AFTER(...) BRV_THREAD_ANNOTATION(acquired_after(__VA_ARGS__))
// The caller must hold the lock before the call and still holds it afterwards; EXCLUDES demands
// that it is not held.
#define REQUIRES(...) BRV_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define ACQUIRE(...) BRV_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) BRV_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
// The first argument is the return value that means the lock was taken.
#define TRY_ACQUIRE(...) BRV_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define EXCLUDES(...) BRV_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ASSERT_CAPABILITY(x) BRV_THREAD_ANNOTATION(assert_capability(x))
#define RETURN_CAPABILITY(x) BRV_THREAD_ANNOTATION(lock_returned(x))
#define NO_THREAD_SAFETY_ANALYSIS BRV_THREAD_ANNOTATION(no_thread_safety_analysis)
