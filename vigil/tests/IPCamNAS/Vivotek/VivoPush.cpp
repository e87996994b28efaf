#include "IPCamNAS/Vivotek/VivoPush.h"

namespace vivotest {

std::string CPushScript::Delimiter() const {
  std::string token = m_options.boundary;
  return token.compare(0, 2, "--") == 0 ? token : "--" + token;
}

void CPushScript::Serve(const camkittest::FakeRequest&, camkittest::CFakeConn& conn) {
  std::string head = "HTTP/1.0 200 OK\r\n";
  if (m_options.serverPush) head += "Server: HTTP ServerPush\r\n";
  head += "Content-Type: multipart/x-mixed-replace;boundary=" + m_options.boundary + "\r\n\r\n";
  if (!conn.Send(head)) return;
  for (size_t i = 0; i < m_pictures.size(); ++i) {
    if (i > 0 && m_options.gapMs > 0 && !conn.Pause(m_options.gapMs)) return;
    while (m_options.gated && m_released.load() <= static_cast<int>(i)) {
      if (!conn.Pause(2)) return;
    }
    std::string part = Delimiter() + "\r\nContent-Type: image/jpeg\r\n";
    if (static_cast<int>(i) != m_options.lengthless) {
      part += "Content-Length: " + std::to_string(m_pictures[i].size()) + "\r\n";
    }
    part += "\r\n" + m_pictures[i] + m_options.separator;
    if (!conn.Send(part)) return;
  }
  conn.Pause(m_options.holdMs);
}

}  // namespace vivotest
