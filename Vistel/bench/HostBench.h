// What the benchmarks that start a host as a person would share: an X
// server of the bench's own and the host's own HOME and XDG folders.
//
// Threads: the benchmark's main thread.
#pragma once

#include <string>
#include <vector>

#include "BenchProcess.h"

// An X server of the bench's own, so no desktop's windows share it.
struct VirtualDisplay {
  CBenchProcess proc;
  std::string name;  // ":N"
  // screen: WxHxD.
  bool Start(const std::string& work, const std::string& screen = "1920x1080x24");
  void Stop();
};

// The sandbox has no viewer account of its own: gives root one, "viewer"
// with the password "secret", on all nine channels.
bool AddViewerAccount(const std::string& root);

// Fresh HOME and XDG folders for the host called name under work, set in
// this process's environment for the next program it starts.
void UseFreshHostHome(const std::string& work, const std::string& name);

// "WxH" into *width and *height; false unless both are 16 or more.
bool ParseSize(const std::string& text, int* width, int* height);
// The --size vistel-host is given for a 1x1 view whose picture is
// width x height: the pane is the picture and its two-pixel frame all
// round, and the control comes out two rows shorter than it is made.
std::string VistelSizeFor(int width, int height);
// The Xvfb screen (WxHxD) with room for such a host's page around a picture
// of width x height, 1920x1080 at least.
std::string ScreenFor(int width, int height);

// What the screen of display shows of a host: the size of its window
// named name (xwininfo), 0 x 0 when there is none.
void WindowSize(const std::string& display, const std::string& name, int* width, int* height);
// The area inside the selected pane's frame (two pixels of RGB(50, 128,
// 50)) on a photograph of the whole screen (ImageMagick's import, kept at
// path), 0 x 0 when no frame is on it.
void FramedPictureSize(const std::string& display, const std::string& path, int* width, int* height);

void SleepSeconds(double s);

// Lines of file that hold every one of the needles, counted.
int LinesWith(const std::string& path, const std::string& a, const std::string& b = "");
// Waits up to seconds for count such lines.
bool WaitLines(const std::string& path, int count, const std::string& a, const std::string& b, int seconds);

// A host on its JSON-lines channel: requests on its input, replies and
// events to a file (a pipe left unread would stall it).
struct Host {
  explicit Host(const std::string& n) : name(n) {}
  std::string name, out;
  CBenchProcess proc;
  int nextId = 1;

  // prefix goes before the program (a taskset pinning it, for one).
  bool Start(const std::string& program, const std::vector<std::string>& args, const std::string& work,
             const std::vector<std::string>& prefix = {});
  // Sends a request (the fields after "id") and waits for its reply.
  bool Call(const std::string& fields, int seconds = 30);
  void Stop();
};

// A sandbox root (the checkout's at sourceDir) that records the cameras on cameraPorts, its live and
// playback servers on loopback ports of their own, the "viewer" account,
// and the environment the daemon and the hosts find it by (VIGIL_ROOT,
// queue keys from keyBase).
struct HostBenchRoot {
  std::string root, store;
  int livePort = 0, playPort = 0;
  bool Make(const std::string& sourceDir, const std::vector<int>& cameraPorts, const std::string& dir, int maxConn,
            int keyBase);
  // The daemon at path in the store's disk folder, its output in
  // work/daemon_<tag>.log and .err.
  bool StartDaemon(CBenchProcess& d, const std::string& path, const std::string& work, const std::string& tag) const;
};
void StopDaemon(CBenchProcess& d);

// The largest record file of a channel ("C00000"... folders), "" when none.
std::string LargestRecordFile(const std::string& store, int channel);
