/*
 * Sets up a recorder run and measures what it stored. The ports that Start collects from the fake
 * cameras go to MakeBenchRoot, which writes them into the camera.ini of a copied sandbox. Once the
 * recorder has written its store, the two counting functions walk it, each taking the channel
 * number from the folder two levels above a .dat file. Adding FramesBeforeRecording to
 * RecordedFrames accounts for the clip's frames from its start, so a late start is not taken for
 * loss.
 */
#include "BenchRecorder.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "BenchClip.h"

#include "core/IPCamConstLite.h"
#include "formats/RecordFileReader.h"

namespace fs = std::filesystem;

// The server must report READY before the cameras start, because they are given its port and mount
// as their source. Expects ports to be empty on entry, as it only appends.
bool CBenchCameras::Start(const std::string& sourceDir, const std::string& vivofake, const std::string& clip, int count,
                          const std::string& work, bool nagle) {
  const int port = FreeLoopbackPort();
  const std::string script = sourceDir + "/vigil/tests/RTSPClient/tools/rtsp_test_server.py";
  const std::string mount = clip.empty() ? "/h264" : "/file";
  std::vector<std::string> args{"/usr/bin/python3", script, "--port",    std::to_string(port),
                                "--mounts",         mount,  "--timeout", "60"};
  if (!clip.empty()) args.insert(args.end(), {"--file", clip});
  if (nagle) args.push_back("--nagle");
  // Standard input stays open because Stop ends the server by closing it.
  if (!server.Start(args, true, "", work + "/bench_rtsp_server.log") || !server.ReadLineStartingWith("READY", 15000)) {
    std::fprintf(stderr, "the GStreamer RTSP server did not start (python3-gi, gir1.2-gst-rtsp-server-1.0)\n");
    return false;
  }
  url = "rtsp://127.0.0.1:" + std::to_string(port) + mount;
  // The cameras take the mount without its slash: "/file" becomes "file".
  if (cameras.Start({vivofake, "--rtsp-port", std::to_string(port), "--access", mount.substr(1), "--count",
                     std::to_string(count), "--user", kBenchCameraUser, "--password", kBenchCameraPassword},
                    false, "", work + "/bench_cameras.log")) {
    std::string line;
    // One line comes per camera: "READY 8081" gives 8081, the digits starting at offset 6. Each
    // line has its own 10 s, so many cameras may take longer in total; the first one that fails to
    // come ends the loop.
    while (static_cast<int>(ports.size()) < count && cameras.ReadLineStartingWith("READY ", 10000, &line)) {
      ports.push_back(std::atoi(line.c_str() + 6));
    }
  }
  if (static_cast<int>(ports.size()) < count) {
    std::fprintf(stderr, "the fake cameras did not start\n");
    return false;
  }
  return true;
}

// The cameras go first, since the server is their source. They end on SIGTERM, the server on the
// end of its input, and each gets up to 5 s.
void CBenchCameras::Stop() {
  cameras.Signal(SIGTERM);
  cameras.Wait(5000);
  server.CloseInput();
  server.Wait(5000);
}

// Replaces what the file held. A path that cannot be opened gives false, because the stream's fail
// state outlasts the write.
bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

// Deletes whatever is at root first, so root must be a directory that may be lost.
std::string MakeBenchRoot(const std::string& sourceDir, const std::string& root, const std::vector<int>& ports,
                          int protocol) {
  std::error_code ec;
  fs::remove_all(root, ec);
  // Symbolic links are copied as links, not as the files they point to. The copy sets ec anew, so
  // an error from the removal does not count by itself.
  fs::copy(sourceDir + "/sandbox", root, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
  if (ec) return "";
  std::string ini;
  for (size_t i = 0; i < ports.size(); ++i) {
    char section[32];
    // Sections count from 1 with two digits, so ports[0] becomes [Camera01]; the keys in
    // recordingmode.ini below have no padding (Camera1).
    std::snprintf(section, sizeof(section), "[Camera%02d]\n", static_cast<int>(i + 1));
    ini += std::string(section) + "CameraName=Bench " + std::to_string(i + 1) +
           "\nHostIP=127.0.0.1\nPort=" + std::to_string(ports[i]) + "\nUserName=" + kBenchCameraUser +
           "\nPassword=" + kBenchCameraPassword +
           "\nChannel=1\nBrand=4\nManufacturer=4\nModelName=IP8161\nProtocol=" + std::to_string(protocol) + "\n";
  }
  WriteText(root + "/etc/nvr/camera.ini", ini);
  std::string mode = "[RecordingMode]\nMode=Always\n";
  for (size_t i = 0; i < ports.size(); ++i) mode += "Camera" + std::to_string(i + 1) + "=1\n";
  WriteText(root + "/etc/nvr/recordingmode.ini", mode);
  return root;
}

// A store that cannot be opened gives an empty map, and a file that cannot be scanned is passed
// over.
std::map<int, int> RecordedFrames(const std::string& store) {
  std::map<int, int> frames;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(store, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec) || it->path().extension() != ".dat") continue;
    // For C00003/<folder>/<name>.dat this is "C00003", which the atoi below turns into channel 3.
    const std::string channel = it->path().parent_path().parent_path().filename().string();
    if (channel.size() != 6 || channel[0] != 'C') continue;
    RecordFileScan scan;
    if (!ScanRecordFile(it->path().c_str(), scan)) continue;
    // A picture sent as several slices is one frame of the clip.
    std::unique_ptr<FILE, int (*)(FILE*)> file(
        memcmp(scan.header, "H264", 4) == 0 ? fopen(it->path().c_str(), "rb") : nullptr, fclose);
    // Slices are only looked for in H264 files, which are opened a second time to read the
    // packets' bytes. With a null file every video packet counts as a frame.
    int n = 0;
    for (const RecordPacketInfo& p : scan.packets) {
      if (p.type == kPACKET_TYPE_HEADER || !IsVideoPacketType(p.type)) continue;
      if (!file || !IsLaterSlicePacket(file.get(), p.pos, p.headerSize)) ++n;
    }
    // Adds up over all files of the channel; a scanned file without video still gives the channel
    // an entry.
    frames[std::atoi(channel.c_str() + 1)] += n;
  }
  return frames;
}

// Slides the sizes of the first recorded pictures along the clip's list of packet sizes; the index
// where they fit is the number of frames missed.
std::map<int, int> FramesBeforeRecording(const std::string& store, const std::string& clip) {
  std::vector<long> sizes;
  std::vector<bool> keys;
  std::istringstream lines(
      RunOutput("ffprobe -v error -select_streams v:0 -show_entries packet=size,flags -of csv=p=0 '" + clip + "'"));
  for (std::string line; std::getline(lines, line);) {
    // A line such as "5120,K__" gives size 5120 and a key picture. Both vectors grow together, so
    // one index serves both.
    const size_t comma = line.find(',');
    if (comma == std::string::npos) continue;
    sizes.push_back(std::atol(line.c_str()));
    keys.push_back(line.find('K', comma) != std::string::npos);
  }
  // Each channel's first file: the names sort by their start.
  std::map<int, std::string> first;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(store, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec) || it->path().extension() != ".dat") continue;
    const std::string channel = it->path().parent_path().parent_path().filename().string();
    if (channel.size() != 6 || channel[0] != 'C') continue;
    const int ch = std::atoi(channel.c_str() + 1);
    const std::string path = it->path().string();
    auto at = first.find(ch);
    // Compares file names alone, leaving out the folder, so the names must sort by time across
    // folders.
    if (at == first.end() || it->path().filename().string() < fs::path(at->second).filename().string()) {
      first[ch] = path;
    }
  }
  std::map<int, int> before;
  for (const auto& entry : first) {
    RecordFileScan scan;
    if (!ScanRecordFile(entry.second.c_str(), scan)) continue;
    std::vector<long> recorded;
    for (const RecordPacketInfo& p : scan.packets) {
      if (p.type != kPACKET_TYPE_HEADER && IsVideoPacketType(p.type)) recorded.push_back(static_cast<long>(p.size));
      // Thirty pictures are enough to find the place without comparing the whole file.
      if (recorded.size() == 30) break;
    }
    // The bound keeps sizes[k + i] inside the clip for every recorded picture.
    for (size_t k = 0; k + recorded.size() <= sizes.size(); ++k) {
      if (!keys[k]) continue;  // a record file begins at a key picture
      int compared = 0;
      bool same = true;
      // Starts at 1 because the first picture is a key picture, whose size may differ from the
      // clip's; later key pictures are skipped for the same reason.
      for (size_t i = 1; i < recorded.size() && same; ++i) {
        if (keys[k + i]) continue;
        same = sizes[k + i] == recorded[i];
        ++compared;
      }
      // At least five equal sizes are needed, so a very short file cannot match by chance and its
      // channel is left out. A match at k = 50 means that frames 0 to 49 came before the
      // recording; the earliest match wins.
      if (same && compared >= 5) {
        before[entry.first] = static_cast<int>(k);
        break;
      }
    }
  }
  return before;
}
