#include "BenchClip.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "PictureNumber.h"

std::string BenchClipSpec::PathIn(const std::string& work) const {
  return work + "/rtsp_bench_" + size + "_" + std::to_string(fps) + "fps_" + bitrate + "_" + std::to_string(seconds) +
         "s" + (slices > 0 ? "_" + std::to_string(slices) + "slices" : "") + (numbered ? "_numbered" : "") + ".mp4";
}

bool MakeBenchClip(const BenchClipSpec& o, const std::string& clip) {
  if (std::ifstream(clip).good()) return true;
  std::printf("making %s (%s, %s, %d fps, %d s)...\n", clip.c_str(), o.size.c_str(), o.bitrate.c_str(), o.fps,
              o.seconds);
  std::fflush(stdout);
  std::string cmd = "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=" + o.size +
                    ":rate=" + std::to_string(o.fps) + " -vf \"noise=alls=12:allf=t" +
                    (o.numbered ? "," + PictureNumberFilters() : "") + "\" -t " + std::to_string(o.seconds) +
                    " -c:v libx264 -preset veryfast -b:v " + o.bitrate + " -maxrate " + o.bitrate + " -bufsize " +
                    o.bitrate + " -g " + std::to_string(2 * o.fps) + " -bf 0 -pix_fmt yuv420p " +
                    (o.slices > 0 ? "-x264-params slices=" + std::to_string(o.slices) + " " : "") + clip;
  return std::system(cmd.c_str()) == 0;
}

std::string RunOutput(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

int ClipVideoFrames(const std::string& path) {
  return std::atoi(RunOutput("ffprobe -v error -count_packets -select_streams v:0 -show_entries "
                             "stream=nb_read_packets -of csv=p=0 " +
                             path)
                       .c_str());
}

double ClipBitRate(const std::string& path) {
  return std::atof(
      RunOutput("ffprobe -v error -select_streams v:0 -show_entries format=bit_rate -of csv=p=0 " + path).c_str());
}

int LastFfmpegFrameCount(const std::string& logFile) {
  std::ifstream in(logFile);
  std::stringstream text;
  text << in.rdbuf();
  std::string s = text.str();
  std::regex re("frame= *([0-9]+)");
  int frames = -1;
  for (std::sregex_iterator it(s.begin(), s.end(), re), end; it != end; ++it) frames = std::stoi((*it)[1]);
  return frames;
}

bool RtspBenchOptions::Take(const std::string& k, const std::string& v) {
  if (k == "--streams") streams = std::stoi(v);
  else if (k == "--warmup") warmup = std::stoi(v);
  else if (k == "--window") window = std::stoi(v);
  else if (k == "--fps") fps = std::stoi(v);
  else if (k == "--bitrate") bitrate = v;
  else if (k == "--size") size = v;
  else if (k == "--clip") clip = v;
  else if (k == "--work") work = v;
  else if (k == "--transports") {
    transports.clear();
    std::stringstream list(v);
    for (std::string t; std::getline(list, t, ',');) transports.push_back(t);
  } else {
    return false;
  }
  return true;
}

bool RtspBenchOptions::PrepareClip() {
  BenchClipSpec spec;
  spec.size = size;
  spec.bitrate = bitrate;
  spec.fps = fps;
  spec.seconds = ClipSeconds();
  if (clip.empty()) clip = spec.PathIn(work);
  if (!MakeBenchClip(spec, clip)) {
    std::fprintf(stderr, "cannot make the clip (ffmpeg with libx264 needed)\n");
    return false;
  }
  return true;
}
