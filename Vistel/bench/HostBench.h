// What the benchmarks that start a host as a person would share: an X
// server of the bench's own and the host's own HOME and XDG folders.
//
// Threads: the benchmark's main thread.
#pragma once

#include <string>

#include "BenchProcess.h"

// An X server of the bench's own, so no desktop's windows share it.
struct VirtualDisplay {
  CBenchProcess proc;
  std::string name;  // ":N"
  bool Start(const std::string& work);
  void Stop();
};

// The sandbox has no viewer account of its own: gives root one, "viewer"
// with the password "secret", on all nine channels.
bool AddViewerAccount(const std::string& root);

// Fresh HOME and XDG folders for the host called name under work, set in
// this process's environment for the next program it starts.
void UseFreshHostHome(const std::string& work, const std::string& name);
