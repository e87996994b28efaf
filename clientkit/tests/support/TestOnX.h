// Runs one test of this test program again in a child process on a
// virtual X server's display (Qt's xcb platform, which a window that puts
// its own pictures needs), waits for it at most two minutes and tells how
// it ended. The child sees `childMark` set in its environment: the test
// does its work there and only the parent's run reports.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/VirtualDisplay.h"

namespace clienttest {

// "" when the child's test passed, else why not.
inline std::string RunTestOnX(const CVirtualDisplay& display, const char* childMark, const std::string& test) {
  const pid_t child = ::fork();
  if (child < 0) return "no child process";
  if (child == 0) {
    ::setenv(childMark, "1", 1);
    ::setenv("DISPLAY", display.Display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    // The X platform's keymap library reads a name with strndup within its
    // length but past a missing terminator: no finding of the test's.
    const char* asan = std::getenv("ASAN_OPTIONS");
    ::setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":strict_string_checks=0").c_str(), 1);
    const std::string filter = "--gtest_filter=" + test;
    ::execl("/proc/self/exe", "test-on-x", filter.c_str(), nullptr);
    ::_exit(127);
  }
  // Bounded: a child that hangs is killed and fails the test.
  int status = 0;
  pid_t done = 0;
  for (int i = 0; i < 1200 && (done = ::waitpid(child, &status, WNOHANG)) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (done == 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return "the window's child did not end in 120 s";
  }
  if (!WIFEXITED(status)) {
    return "the child was ended by signal " + std::to_string(WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  }
  if (WEXITSTATUS(status) != 0) return "the child's failures are above";
  return "";
}

}  // namespace clienttest
