#include "IPCamNAS/Vivotek/VivoFakeCamera.h"

#include <sstream>
#include <string>
#include <vector>

using camkittest::FakeRequest;
using camkittest::HttpAnswer;

namespace vivotest {

namespace {

std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> out;
  std::stringstream in(text);
  std::string piece;
  while (std::getline(in, piece, sep)) out.push_back(piece);
  return out;
}

// The cameras' parameter names, in both dialects.
const std::vector<std::string>& ParamNames() {
  static const std::vector<std::string> names = {
      "{Image_brightness|Image_contrast|Image_saturation|Image_hue|Video_size|Video_quality|Video_maxframe}{|_#}",
      "cVideo_{maxframe|quality|size}_#",
      "Video_{bitrate|codectype|quant|resolution}",
      "Audio_{aacbitrate|amrbitrate|transfermode|type}",
      "Network_AccessName",
      "audio_{bitrate|transfermode}",
      "audioin_c#_mute",
      "audioin_c#_s0_{aac4_bitrate|codectype|g711_mode|gamr_bitrate}",
      "camctrl_c#_{autospeed|cameraid|panspeed|tiltspeed|zoomspeed|isptz}",
      "camctrl_c#_preset_i#_name",
      "capability_{joystick|videoin_resolution}",
      "image_c#_{brightness|contrast|hue|saturation}",
      "network_{http|rtsp}_s#_accessname",
      "network_sip_port",
      "roi_c#_s#_size",
      "status_videomode_c#",
      "video_{actualmodulation|codectype|modulation}",
      "videoin_c#_options",
      "videoin_{c#_|}cmosfreq",
      "videoin_c#_s#_{codectype|resolution|field2frame}",
      "videoin_c#_s#_{mjpeg|mpeg4|h264}_{bitrate|maxframe|quant|ratecontrolmode}"};
  return names;
}

// A setparam order: name=value items of the cameras' names ("nosync" too);
// a leading "&" leaves an empty one.
bool KnownOrders(const std::string& text) {
  std::vector<std::string> items = {"", "nosync=*"};
  for (const std::string& name : ParamNames()) items.push_back(name + "=*");
  return camkittest::EachPieceMatches(text, '&', items);
}

}  // namespace

std::string CVivoFakeCamera::Orders(const FakeRequest& r) {
  std::string text = r.method == "POST" ? r.body : r.query;
  return text;
}

CVivoFakeCamera::CVivoFakeCamera(const std::string& modelId, bool requireAuth) {
  Strict();
  ExpectWhen([](const FakeRequest& r) {
    if (r.path == "/cgi-bin/admin/getparam.cgi") {
      return r.method == "GET" && camkittest::EachPieceMatches(r.query, '&', ParamNames());
    }
    return r.path == "/cgi-bin/admin/setparam.cgi" && (r.method == "GET" || r.method == "POST") &&
           KnownOrders(Orders(r));
  });
  Expect("GET /cgi-bin/{sysinfo.cgi|admin/configfile.cgi|dido/getdi.cgi|dido/getdo.cgi|getdi.cgi|getdo.cgi|video.vam}");
  Expect("GET /main.html");
  Expect("GET /cgi-bin/{control|downstream}.cgi", {"Accept: application/x-vvtk-tunnelled"});
  Expect("POST /cgi-bin/{control|downstream}.cgi", {"Content-Type: application/x-vvtk-tunnelled"});
  Expect("POST /{cgi-bin|setup}/video.cgi");
  const std::string kMove =
      "{move=up|move=down|move=left|move=right|move=upleft|move=upright|move=downleft|"
      "move=downright|move=home|move=stop|zoom=tele|zoom=wide|zoom=stop|focus=near|focus=far|"
      "focus=auto}";
  Expect("GET /cgi-bin/camctrl.cgi?" + kMove);
  Expect("GET /cgi-bin/camctrl.cgi?x=#&y=#");
  Expect("GET /cgi-bin/control.cgi?{|cam=#&}" + kMove);
  Expect("GET /cgi-bin/viewer/camctrl.cgi?channel=#&{|camid=#&}" + kMove);
  Expect("GET /cgi-bin/viewer/camctrl.cgi?channel=#&{zooming=tele|zooming=wide|zoom=stop}&zs=#");
  Expect("GET /cgi-bin/viewer/camctrl.cgi?video=#&vx=#&vy=#&vs=#");
  Expect("GET /cgi-bin/viewer/camctrl.cgi?video=#&{|camid=#&}x=#&y=#&resolution=#x#&videosize=320x240&stretch=1");
  Expect("GET /cgi-bin/{admin/preset.cgi|operator/preset.cgi}?{|cam=#&|channel=#&}{addpos|delpos}=*");
  Expect("POST /cgi-bin/{admin|operator}/preset.cgi");
  Expect("GET /cgi-bin/{recall.cgi|viewer/recall.cgi}?{|cam=#&|channel=#&}recall=*");
  Expect("GET /cgi-bin/setdo.cgi?do{|#}=*");
  Expect("{GET|POST} /cgi-bin/dido/setdo.cgi{|?do#=#}");
  Expect("GET /cgi-bin/video.jpg?{cam=#&quality=#&size=#|size=#&quality=#}");
  Expect("GET /cgi-bin/viewer/video.jpg?channel=#&quality=1");
  // The stream's path is the access name the camera reports, empty too.
  Expect("GET /*?cam=#&camera=#&size=*&quality=#", {"Cookie: streamsource=#"});
  if (requireAuth) RequireBasic(kUser, kPassword);
  if (!modelId.empty()) {
    Answer("/cgi-bin/sysinfo.cgi",
           HttpAnswer(200, "OK", "Release=0200a\r\nModel=" + modelId + "\r\nSerial=0002D1000001\r\n"));
  }
  Answer("/cgi-bin/admin/getparam.cgi", [this](const FakeRequest& r) {
    std::string body;
    for (const std::string& name : Split(r.query, '&')) {
      if (!name.empty() && Has(name)) body += name + "='" + Get(name) + "'\r\n";
    }
    return HttpAnswer(200, "OK", body);
  });
  Answer("/cgi-bin/admin/setparam.cgi", [this](const FakeRequest& r) {
    std::string body;
    for (const std::string& pair : Split(Orders(r), '&')) {
      size_t eq = pair.find('=');
      if (eq == std::string::npos || eq == 0) continue;
      Set(pair.substr(0, eq), pair.substr(eq + 1));
      body += pair.substr(0, eq) + "='" + pair.substr(eq + 1) + "'\r\n";
    }
    return HttpAnswer(200, "OK", body);
  });
  Answer("/cgi-bin/admin/configfile.cgi", [this](const FakeRequest&) {
    std::string body;
    for (const char* tag : {"[AUDIO]", "<mute>", "<flip>", "<mirror>", "<vertical flip>", "<default size>",
                            "<video size>", "<video quality>", "<frame rate>"}) {
      if (Has(tag)) body += std::string(tag) + Get(tag) + "\r\n";
    }
    return HttpAnswer(200, "OK", body);
  });
}

void CVivoFakeCamera::UseRtspServer(const std::string& modelId, int port, const std::string& accessName) {
  Answer("/cgi-bin/sysinfo.cgi",
         HttpAnswer(200, "OK", "Model=" + modelId + "\r\nRTSPPort=" + std::to_string(port) + "\r\n"));
  for (int s = 0; s < 4; ++s) Set("network_rtsp_s" + std::to_string(s) + "_accessname", accessName);
  RelayTunnels(port);
}

std::string CVivoFakeCamera::Wire() const {
  std::string out;
  for (const FakeRequest& r : Log()) {
    out += r.method == "POST" ? r.path + "?" + r.body + " POST" : r.target;
    out += "\n";
  }
  return out;
}

}  // namespace vivotest
