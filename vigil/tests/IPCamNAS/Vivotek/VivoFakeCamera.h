// The Vivotek personality of the kit's fake camera, set up from a model row
// of the family table: sysinfo.cgi reports the row's model id;
// getparam.cgi answers name='value' lines for the asked names the store
// knows (unknown names are left out, as the cameras do); setparam.cgi, by
// GET or POST, applies name=value pairs to the store; configfile.cgi lists
// the store's tags ("<flip>", "[AUDIO]", ...) one per line. Aimed at an
// RTSP server, it reports the server's port and mount and relays the
// server's HTTP tunnel, as the cameras do on their web port.
//
// Thread-safe as CFakeCamera.
#pragma once

#include <string>

#include "support/camkit/FakeCamera.h"

namespace vivotest {

constexpr const char* kUser = "root";
constexpr const char* kPassword = "pa ss";

class CVivoFakeCamera : public camkittest::CFakeCamera {
 public:
  // modelId: what sysinfo.cgi reports as "Model" (empty: no sysinfo page).
  explicit CVivoFakeCamera(const std::string& modelId = "", bool requireAuth = true);
  // Joins the connection threads while this personality still stands: a
  // request in flight must not meet a half-destroyed camera.
  ~CVivoFakeCamera() override { Stop(); }

  // The camera's RTSP side is the server at 127.0.0.1:port: sysinfo.cgi
  // reports modelId and "RTSPPort=<port>", the access names of streams 0..3
  // are accessName, and tunnel connections (x-rtsp-tunnelled) on the web
  // port are relayed to the server.
  void UseRtspServer(const std::string& modelId, int port, const std::string& accessName);

  // The name=value pairs of a setparam request (query of a GET, body of a
  // POST), in order.
  static std::string Orders(const camkittest::FakeRequest& r);
  // The targets of every logged request, one per line, with " POST" after
  // POST bodies' text ("path?body POST").
  std::string Wire() const;
};

}  // namespace vivotest
