/*
 * Cuts a name to 15 characters and a terminator first, because pthread_setname_np refuses a longer
 * one instead of shortening it.
 */
#include "base/ThreadName_linux.h"

#include <pthread.h>

#include <cstring>

namespace {

void Name(pthread_t thread, const char* name) {
  char cut[16];
  strncpy(cut, name, sizeof(cut) - 1);
  cut[sizeof(cut) - 1] = '\0';
  pthread_setname_np(thread, cut);
}

}  // namespace

void QvNameThisThread(const char* name) { Name(pthread_self(), name); }

void QvNameThread(std::thread& thread, const char* name) { Name(thread.native_handle(), name); }
