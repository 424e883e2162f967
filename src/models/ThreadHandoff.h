#pragma once

// Marks where data passes between threads through Qt's own queues (the thread
// pool, queued calls). Qt synchronises them with primitives that
// ThreadSanitizer cannot see, because Qt is not built with it; these calls
// tell it that everything written before handOff(token) is visible after
// takeOver(token). Outside ThreadSanitizer builds they compile to nothing.
#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
inline void handOff(const void* token)
{
    __tsan_release(const_cast<void*>(token));
}
inline void takeOver(const void* token)
{
    __tsan_acquire(const_cast<void*>(token));
}
#else
inline void handOff(const void*) {}
inline void takeOver(const void*) {}
#endif
