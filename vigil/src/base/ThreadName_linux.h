// Thread names, as profiles, "top -H" and the tests that count a thread's
// wake-ups see them (/proc/<pid>/task/<tid>/comm).
//
// Thread-safe: no state.
#pragma once

#include <thread>

// Names the calling thread; name is cut to the kernel's 15 characters.
void QvNameThisThread(const char* name);
// Names a started thread from outside it, before it runs far enough to be
// looked for.
void QvNameThread(std::thread& thread, const char* name);
