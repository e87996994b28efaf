// What the end-to-end tests of the viewing clients share: the live media
// packets read back from a relayed connection's bytes, a host
// started with its error output kept in a file, and the lines of a host's
// channel, and a camera's link that the test can cut without closing it.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "formats/PacketType.h"
#include "support/HostProcess.h"
#include "support/LoopbackRelay.h"

namespace e2etest {

// A live stream as the relay saw it: the stream named in its SETUP and the
// media packets that followed the answer, each with its status tag byte
// cleared (as the recorder's rig keeps them). Empty stream: not a SETUP of
// live video. For a 2.0 stream each packet also has its record's sequence
// number and type (the pool numbers every packet of the camera; 1.0
// carries neither).
struct LiveStream {
  std::string stream;
  std::vector<std::string> packets;
  std::vector<uint32_t> seqs;
  std::vector<uint16_t> types;
};

inline LiveStream ReadLiveStream(const clienttest::Conversation& c) {
  LiveStream s;
  const size_t at = c.sent.find("SETUP ");
  if (at != 0) return s;
  const size_t end = c.sent.find("\r\n");
  const std::string line = c.sent.substr(0, end);
  const size_t hash = line.find("live#");
  if (hash == std::string::npos) return s;
  const size_t space = line.find(' ', hash);
  s.stream = line.substr(hash + 5, space - hash - 5);
  const bool v2 = line.find("QVSP/2.0") != std::string::npos;
  const std::string& r = c.received;
  size_t pos = 0;
  for (;;) {
    // Answers come as text; media as length-prefixed packets.
    if (r.compare(pos, 5, "QVSP/") == 0) {
      const size_t head = r.find("\r\n\r\n", pos);
      if (head == std::string::npos) break;
      size_t body = 0;
      const size_t cl = r.find("Content-Length:", pos);
      if (cl != std::string::npos && cl < head) body = static_cast<size_t>(atol(r.c_str() + cl + 15));
      pos = head + 4 + body;
      continue;
    }
    if (pos + 4 > r.size()) break;
    uint32_t prefix = 0;
    memcpy(&prefix, r.data() + pos, 4);
    size_t length = prefix, skip = 4;
    if (v2) {
      if (prefix != 28 || pos + 32 > r.size()) break;
      uint32_t n = 0;
      memcpy(&n, r.data() + pos + 8, 4);
      length = n;
      skip = 32;
    }
    if (pos + skip + length > r.size()) break;
    if (v2) {
      uint32_t seq = 0;
      uint16_t type = 0;
      memcpy(&type, r.data() + pos + 22, 2);
      memcpy(&seq, r.data() + pos + 24, 4);
      s.seqs.push_back(seq);
      s.types.push_back(type);
    }
    std::string packet = r.substr(pos + skip, length);
    if (packet.size() >= 2) packet[1] = 0;
    s.packets.push_back(std::move(packet));
    pos += skip + length;
  }
  return s;
}

// How many of the live packets are their recorded ones (status tags
// cleared on both sides), lined up where the run is longest (a looping
// camera records equal packets more than once): the stream's first packets
// may be its header,
// which the store does not keep, so up to two of them are passed over (and
// counted) before the first recorded one. 0: none is recorded.
//
// A viewer that falls behind is moved on to a newer key frame by the
// recorder, so a 2.0 stream may leave packets out: its packets are lined up
// by their sequence numbers (the camera's packets numbered as the store
// keeps them, one after the other), each equal byte for byte to the
// recorded one of its number; a header packet the camera sent again is
// passed over. A 1.0 stream has no numbers: its packets must follow one
// another. skipped: how many packets the stream left out.
inline size_t MatchedRun(const LiveStream& s, std::vector<std::string> recorded, size_t* skipped = nullptr) {
  const std::vector<std::string>& live = s.packets;
  const bool numbered = s.seqs.size() == live.size();
  if (skipped) *skipped = 0;
  for (std::string& p : recorded)
    if (p.size() >= 2) p[1] = 0;
  for (size_t first = 0; first < live.size() && first < 3; ++first) {
    // The cameras loop a clip, so a packet may be recorded more than once:
    // every place it was recorded is tried, and the longest run counts.
    size_t best = 0, bestSkipped = 0;
    bool found = false;
    for (auto it = std::find(recorded.begin(), recorded.end(), live[first]); it != recorded.end();
         it = std::find(it + 1, recorded.end(), live[first])) {
      found = true;
      const size_t base = static_cast<size_t>(it - recorded.begin());
      size_t i = first + 1, at = base + 1, packets = 1;
      uint32_t last = numbered ? s.seqs[first] : 0;
      for (; i < live.size(); ++i) {
        if (numbered) {
          if (s.types[i] == kPACKET_TYPE_HEADER) continue;
          // The numbers only grow within a stream.
          if (s.seqs[i] <= last) break;
          at = base + (s.seqs[i] - s.seqs[first]);
        }
        if (at >= recorded.size() || live[i] != recorded[at]) break;
        ++at;
        ++packets;
        if (numbered) last = s.seqs[i];
      }
      if (i > best) {
        best = i;
        bestSkipped = numbered ? last - s.seqs[first] + 1 - packets : 0;
      }
    }
    if (!found) continue;
    if (skipped) *skipped = bestSkipped;
    return best;
  }
  return 0;
}

// A photograph of a display's whole screen, taken with ImageMagick's
// import: kept as a PNG file at path for whoever looks at the run, and its
// pixels as RGB rows. Empty (width 0) when it could not be taken.
struct Photo {
  int width = 0, height = 0;
  std::string rgb;
  // Pixels of pure white (the status words' colour) inside the rectangle.
  long WhiteIn(int x0, int y0, int x1, int y1) const {
    long n = 0;
    for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(width, x1); ++x) {
        const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
        if (rgb.compare(at, 3, "\xff\xff\xff") == 0) ++n;
      }
    return n;
  }
};

// The selected pane inside its frame (two pixels of RGB(50, 128, 50)) on
// a photograph, as x0, y0, x1, y1; false when no frame is on it.
inline bool SelectedPane(const Photo& photo, int box[4]) {
  int x0 = photo.width, y0 = photo.height, x1 = -1, y1 = -1;
  for (int y = 0; y < photo.height; ++y)
    for (int x = 0; x < photo.width; ++x) {
      const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(photo.width) + static_cast<size_t>(x)) * 3;
      if (photo.rgb.compare(at, 3, "\x32\x80\x32") != 0) continue;
      x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
  if (x1 - x0 < 16 || y1 - y0 < 16) return false;
  box[0] = x0 + 2, box[1] = y0 + 2, box[2] = x1 - 1, box[3] = y1 - 1;
  return true;
}

// A path ending in ".ppm" is written and read as it stands, several times
// quicker than a PNG's compression and the conversion back: for tests that
// photograph a few times a second on a loaded machine.
inline Photo Photograph(const std::string& display, const std::string& path) {
  Photo photo;
  const bool raw = path.size() > 4 && path.compare(path.size() - 4, 4, ".ppm") == 0;
  // 8 bits a sample, as the reader below takes them (ImageMagick writes 16).
  const std::string shot =
      "import -display " + display + " -window root " + (raw ? "-depth 8 " : "") + "'" + path + "' 2>/dev/null";
  if (system(shot.c_str()) != 0) return photo;
  FILE* p = raw ? fopen(path.c_str(), "rb") : popen(("convert '" + path + "' ppm:- 2>/dev/null").c_str(), "r");
  if (p == nullptr) return photo;
  std::string ppm;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) ppm.append(buf, n);
  if (raw) fclose(p);
  else pclose(p);
  int w = 0, h = 0, max = 0, used = 0;
  if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &w, &h, &max, &used) != 3 || max != 255) return photo;
  const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 3;
  if (ppm.size() < static_cast<size_t>(used) + 1 + bytes) return photo;
  photo.width = w;
  photo.height = h;
  photo.rgb = ppm.substr(static_cast<size_t>(used) + 1, bytes);
  return photo;
}

// Where a test's photographs go: VIGIL_TEST_PHOTOS when set, else dir.
inline std::string PhotoFolder(const std::string& dir) {
  const char* set = getenv("VIGIL_TEST_PHOTOS");
  return set != nullptr && *set != 0 ? std::string(set) : dir;
}

// A host program on a root of its own (VIGIL_ROOT; the XDG folders are
// the test's at the start), its error output (where its message boxes go
// without windows) kept in a file. env: more "NAME=value" for it alone.
class CLoggedHost : public clienttest::CHostProcess {
 public:
  CLoggedHost(const char* program, std::string root)
      : clienttest::CHostProcess("/bin/sh"), m_program(program), m_root(std::move(root)) {}
  bool StartLogged(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    std::vector<std::string> all = {
        "-c", "r=$1; shift; mkdir -p \"$r\" || exit 127; exec env \"VIGIL_ROOT=$r\" \"$@\" 2>>\"$r/host.err\"", "sh",
        m_root};
    all.insert(all.end(), env.begin(), env.end());
    all.push_back(m_program);
    all.insert(all.end(), args.begin(), args.end());
    return Start(all);
  }
  // What it wrote to its error output so far.
  std::string Errors() const {
    std::string text;
    if (FILE* f = fopen((m_root + "/host.err").c_str(), "rb")) {
      char buf[4096];
      size_t n;
      while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
      fclose(f);
    }
    return text;
  }

 private:
  std::string m_program, m_root;
};

// A camera's network in front of its stream server: every connection is
// relayed while the link is up; cut, the bytes both ways are dropped and
// the sockets stay open, so the far side hears nothing, as from a camera
// whose cable was pulled. A connection that lived through a cut is closed
// once the link is back (its peer's state is gone by then).
class CCuttableLink {
 public:
  explicit CCuttableLink(int target) : m_target(target) {
    m_listen = nettest::ListenLoopback(16, &m_port);
    m_accept = std::thread([this] { AcceptLoop(); });
  }
  ~CCuttableLink() {
    m_stop = true;
    m_accept.join();
    for (std::thread& t : m_pumps) t.join();
    close(m_listen);
  }
  CCuttableLink(const CCuttableLink&) = delete;
  CCuttableLink& operator=(const CCuttableLink&) = delete;

  int Port() const { return m_port; }
  void Cut(bool cut) { m_cut = cut; }

 private:
  void AcceptLoop() {
    while (!m_stop) {
      pollfd p{m_listen, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      const int in = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
      if (in < 0) continue;
      const int out = nettest::ConnectLoopback(m_target);
      if (out < 0) {
        close(in);
        continue;
      }
      m_pumps.emplace_back([this, in, out] { Pump(in, out); });
    }
  }
  void Pump(int a, int b) {
    char buf[16384];
    bool wasCut = false;
    while (!m_stop) {
      const bool cut = m_cut.load();
      if (wasCut && !cut) break;
      wasCut = wasCut || cut;
      pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
      if (poll(p, 2, 20) <= 0) continue;
      bool ended = false;
      for (int i = 0; i < 2 && !ended; ++i) {
        if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t n = read(p[i].fd, buf, sizeof buf);
        if (n <= 0) {
          ended = true;
          break;
        }
        if (cut) continue;
        const int to = i == 0 ? b : a;
        for (ssize_t done = 0; done < n && !ended;) {
          const ssize_t w = send(to, buf + done, static_cast<size_t>(n - done), MSG_NOSIGNAL);
          ended = w <= 0;
          if (w > 0) done += w;
        }
      }
      if (ended) break;
    }
    close(a);
    close(b);
  }

  int m_target;
  int m_listen = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false}, m_cut{false};
  std::thread m_accept;
  std::vector<std::thread> m_pumps;  // the accept thread's alone until it ends
};

inline std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

inline bool Seen(const std::vector<std::string>& lines, const std::string& want) {
  return std::find(lines.begin(), lines.end(), want) != lines.end();
}

}  // namespace e2etest
