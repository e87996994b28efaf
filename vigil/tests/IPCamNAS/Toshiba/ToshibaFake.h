// The Toshiba personality of the kit's fake camera: the settings pages of
// "/api" in sections of "Name (value)" lines, the orders answered 200 and
// logged, the preset page, the status page with its title, and the stream
// CGI "/api/getstream.cgi", which sends JPEG pictures (fifth field 0) or
// WAV clips (fifth field 1) as the test set them, framed as the camera
// frames them, then holds the connection. Strict: only the cameras' own
// request texts are served.
#pragma once

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "support/camkit/FakeCamera.h"

namespace toshibatest {

using camkittest::FakeRequest;

// Plays a Toshiba camera: settings pages answered from stored texts, orders answered alike, and
// one stream path that sends pictures or sound clips. Tests frame their data with the helpers
// here, Clip for the sound and StreamPart for the multipart wrapping, and hand over the finished
// parts. Each stream connection copies the current parts and head when it starts, so a change
// reaches the next connection and not one already running. A mutex guards that shared state
// between the test and the connections.
const char kBoundary[] = "0123456789abcdef0123456789ABCDEF";

// The boundary is announced without the two dashes that StreamPart puts before it. Another
// boundary given here will not match those parts, which use kBoundary.
inline std::string StreamHead(const std::string& boundary = kBoundary) {
  return "HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=" + boundary + "\r\n\r\n";
}

// The length covers the data alone; the line break after it is not counted.
inline std::string StreamPart(const std::string& type, const std::string& data) {
  return std::string("--") + kBoundary + "\r\nContent-Type: " + type +
         "\r\nContent-Length: " + std::to_string(data.size()) + "\r\n\r\n" + data + "\r\n";
}

// A WAV clip: the camera's 58-byte header and samples.
inline std::string Clip(const std::string& samples, int rate = 8000, int channels = 1) {
  // Fields not written below stay zero, among them the length of the data chunk at offset 54.
  std::string h(58, '\0');
  // Writes the low byte first whatever the host's byte order: 8000, hex 1F40, becomes 40 1F 00 00.
  auto le32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) h[at + i] = static_cast<char>(v >> (8 * i));
  };
  auto le16 = [&](size_t at, uint32_t v) {
    h[at] = static_cast<char>(v);
    h[at + 1] = static_cast<char>(v >> 8);
  };
  memcpy(&h[0], "RIFF", 4);
  // A RIFF size leaves out its own first eight bytes: 320 bytes of samples give 58 + 320 - 8 =
  // 370.
  le32(4, static_cast<uint32_t>(58 + samples.size() - 8));
  memcpy(&h[8], "WAVE", 4);
  memcpy(&h[12], "fmt ", 4);
  le16(22, static_cast<uint32_t>(channels));
  le32(24, static_cast<uint32_t>(rate));
  // Sixteen bits per sample, so a mono clip should be given an even number of bytes.
  le16(34, 16);
  memcpy(&h[38], "fact", 4);
  le32(42, 4);
  memcpy(&h[50], "data", 4);
  return h + samples;
}

class CToshibaFakeCamera : public camkittest::CFakeCamera {
 public:
  CToshibaFakeCamera() {
    RequireBasic("admin", "secret");
    Set("basic", "[Camera-General]\r\nResolution (5)\r\nCompressionRatio (3)\r\n");
    Set("rate", "[Camera-FrameRate]\r\nRate (2)\r\n");
    Set("sound", "[Camera-Sound]\r\n<Output>\r\nMode (1)\r\n<Input>\r\nMode (2)\r\n");
    Answer("/api/wbgetcambasic.cgi",
           [this](const FakeRequest&) { return camkittest::HttpAnswer(200, "OK", Get("basic")); });
    Answer("/api/wbgetcamframerate.cgi",
           [this](const FakeRequest&) { return camkittest::HttpAnswer(200, "OK", Get("rate")); });
    Answer("/api/wbgetcamsound.cgi",
           [this](const FakeRequest&) { return camkittest::HttpAnswer(200, "OK", Get("sound")); });
    // No preset text is set in this constructor, so a test that reads presets has to set its own.
    Answer("/api/wbgetptpreset.cgi",
           [this](const FakeRequest&) { return camkittest::HttpAnswer(200, "OK", Get("presets")); });
    // An order does not alter the settings pages: a later read gives the same text until the test
    // sets another. What was ordered is found in the log.
    for (const char* path :
         {"/api/wbsetcambasic.cgi", "/api/wbsetcamframerate.cgi", "/api/wbsetcamsound.cgi", "/api/wbpantiltapi.cgi",
          "/api/wbsetzoom.cgi", "/api/wbsetfocus.cgi", "/api/directmoveapi.cgi", "/api/wbpresetapi.cgi"}) {
      Answer(path, camkittest::HttpAnswer(200, "OK", "OK"));
    }
    // A request text that the driver newly sends needs its own line in this list.
    Strict();
    Expect("GET /api/getstream.cgi?#&#&&&5&0&0&0&9000");
    Expect("GET /api/getstream.cgi?#&#&&&1&1000&1&0&9000");
    Expect("GET /api/wbgetcamsound.cgi");
    Expect("GET /api/wbgetcamframerate.cgi");
    Expect("GET /api/wbgetcambasic.cgi");
    Expect("GET /api/getstream.cgi?#&#&&&0&33&1&0&9000");
    Expect("GET /api/wbsetzoom.cgi?type=Set&Zoom=Wide");
    Expect("GET /api/wbsetzoom.cgi?type=Set&Zoom=Tele");
    Expect("GET /api/wbsetfocus.cgi?type=Set&Focus=Near");
    Expect("GET /api/wbsetfocus.cgi?type=Set&Focus=Far");
    Expect("GET /api/wbsetfocus.cgi?type=Set&Focus=Auto");
    Expect("GET /api/wbsetcamsound.cgi?type=Input&Mode=#");
    Expect("GET /api/wbsetcamframerate.cgi?type=Set&Rate=*");
    Expect("GET /api/wbsetcambasic.cgi?type=Set&Resolution=*&CompressionRatio=*");
    Expect("GET /api/wbpresetapi.cgi?cont_4=#&presetname_#=&savesysvar");
    Expect("GET /api/wbpresetapi.cgi?cont_4=#&presetname_#=*&savesysvar");
    Expect("GET /api/wbpresetapi.cgi?cont_4=#");
    Expect("GET /api/wbpantiltapi.cgi?cont_2=8");
    Expect("GET /api/wbpantiltapi.cgi?cont_2=4");
    Expect("GET /api/wbpantiltapi.cgi?cont_2=2");
    Expect("GET /api/wbpantiltapi.cgi?cont_2=16");
    Expect("GET /api/wbpantiltapi.cgi?cont_2=1");
    Expect("GET /api/wbgetptpreset.cgi");
    Expect("GET /api/directmoveapi.cgi?cont_3=#&ok=dummy.htm");
    Expect("GET /admin/cgi-bin/view_S_a.thtml");
    Stream("/api/getstream.cgi", [this](const FakeRequest& r, camkittest::CFakeConn& conn) {
      // The third and fourth fields are empty, so three "&" stand before the fifth. "1&1&&&1&1000"
      // is sound, while "&33&1&" in a picture request does not match.
      const bool audio = r.query.find("&&&1&") != std::string::npos;
      std::vector<std::string> parts;
      std::string head;
      {
        // The lock is held for the copying only. Kept during the sends and the long pause, it
        // would block a test that calls Pictures or Clips meanwhile.
        std::lock_guard<std::mutex> lock(m_mutex);
        parts = audio ? m_clips : m_pictures;
        head = m_head;
      }
      if (!conn.Send(head)) return;
      for (const std::string& p : parts) {
        // Parts go out exactly as given, so a test can also send badly framed ones. A failed pause
        // or send ends the connection's work.
        if (!conn.Pause(20) || !conn.Send(p)) return;
      }
      conn.Pause(60000);
    });
  }
  // The stream handler uses this object's members, so serving is stopped here, before they are
  // destroyed.
  ~CToshibaFakeCamera() override { Stop(); }

  void Pictures(std::vector<std::string> parts) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pictures = parts;
  }
  void Clips(std::vector<std::string> parts) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_clips = parts;
  }
  // Replaces the whole response head, status line included.
  void Head(const std::string& head) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_head = head;
  }
  std::vector<std::string> Targets(const std::string& path) const {
    std::vector<std::string> out;
    for (const FakeRequest& r : LogOf(path)) out.push_back(r.target);
    return out;
  }

 private:
  std::mutex m_mutex;
  std::vector<std::string> m_pictures, m_clips;
  // Has a working default, so a test calls Head only to change it.
  std::string m_head = StreamHead();
};

}  // namespace toshibatest
