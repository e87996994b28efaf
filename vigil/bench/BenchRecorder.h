// What the benchmarks that run the whole recorder share: the GStreamer RTSP
// server playing the clip behind fake Vivotek cameras, a sandbox root that
// records every camera always, and the frames read back from its store.
//
// Threads: one owner thread per object.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "BenchProcess.h"

constexpr const char* kBenchCameraUser = "root";
constexpr const char* kBenchCameraPassword = "bench";

// The clip's RTSP server and count fake cameras (vivofake) in front of it.
struct CBenchCameras {
  CBenchProcess server, cameras;
  std::string url;         // the server's stream
  std::vector<int> ports;  // each camera's web port
  // Starts both (sourceDir: the checkout; logs in work); false, said on
  // standard error, when either did not. An empty clip serves the server's
  // own /h264 test stream (320x240, 25 a second) instead, the test camera
  // scripts/run.sh records. The server sends each picture as it has it
  // (the test camera, even); with nagle, with Nagle's wait left on, as a
  // stock GStreamer RTSP server sends (a picture's later slices may wait
  // for the viewer's delayed ACK).
  bool Start(const std::string& sourceDir, const std::string& vivofake, const std::string& clip, int count,
             const std::string& work, bool nagle = false);
  void Stop();
};

// A fresh sandbox root at root (the checkout's sandbox copied), whose
// camera.ini names the cameras on ports (protocol 1: RTSP over TCP, 2: over
// UDP), every one recording always; "" when it cannot be made.
std::string MakeBenchRoot(const std::string& sourceDir, const std::string& root, const std::vector<int>& ports,
                          int protocol);
// Video frames in the record files of each channel folder ("C00000" ...),
// a picture sent as several slices counted once.
std::map<int, int> RecordedFrames(const std::string& store);
// For each channel folder, how many of the clip's frames came before the
// first picture of its first record file: what the camera sent before the
// scheduler's first pass started recording the channel (a channel starts
// recording there, at a key picture), not a loss of the store. Found by the
// sizes of the pictures that follow (a key picture's differs by its
// parameter sets), so only for a clip of one slice a picture; a channel
// whose start is not found is left out.
std::map<int, int> FramesBeforeRecording(const std::string& store, const std::string& clip);
bool WriteText(const std::string& path, const std::string& text);
