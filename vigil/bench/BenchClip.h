// The H.264 clip the RTSP benchmarks serve, and what ffmpeg tells of it and
// of its own runs.
#pragma once

#include <string>
#include <vector>

struct BenchClipSpec {
  std::string size = "1920x1080";
  std::string bitrate = "8M";
  int fps = 30;
  int seconds = 60;
  // Slices a picture; 0 leaves it to the encoder (one at this size).
  int slices = 0;
  // Each picture's number drawn into it (PictureNumber.h); 1920x1080 only.
  bool numbered = false;
  // The file name in folder work that tells the clip's make.
  std::string PathIn(const std::string& work) const;
};

// Makes the clip at path with ffmpeg (noise over a test pattern, no
// B-frames, a key frame every two seconds) unless it exists.
bool MakeBenchClip(const BenchClipSpec& spec, const std::string& path);
// Video frames of a file and its bit rate in bit/s, as ffprobe reads them.
int ClipVideoFrames(const std::string& path);
double ClipBitRate(const std::string& path);
// The standard output of a shell command line.
std::string RunOutput(const std::string& command);
// The last "frame=" count of an ffmpeg log; -1 when none.
int LastFfmpegFrameCount(const std::string& logFile);

// The options both RTSP benchmarks take: --streams N --warmup S --window S
// --fps N --bitrate 8M --size WxH --transports udp,tcp --clip FILE --work DIR.
struct RtspBenchOptions {
  int streams = 9;
  int warmup = 15;
  int window = 60;
  int fps = 30;
  std::vector<std::string> transports{"udp", "tcp"};
  std::string bitrate = "8M";
  std::string size = "1920x1080";
  std::string clip;
  std::string work = ".";
  int ClipSeconds() const { return warmup + window + 10; }
  // Takes one "--name value" pair; false for a name it does not know.
  bool Take(const std::string& name, const std::string& value);
  // Makes the clip (named after its make in the work folder unless --clip
  // named one); false when that failed.
  bool PrepareClip();
};
