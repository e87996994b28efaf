#include "IPCamNAS/Samsung5/Samsung5Fake.h"

namespace samsung5test {
namespace {

std::string Submenu(const std::string& query) {
  const size_t at = query.find("msubmenu=");
  if (at == std::string::npos) return "";
  const size_t end = query.find('&', at);
  return query.substr(at + 9, end == std::string::npos ? std::string::npos : end - at - 9);
}

}  // namespace

CSamsung5FakeCamera::CSamsung5FakeCamera() {
  RequireDigest("admin", "secret", "auth", false);
  auto page = [this](const camkittest::FakeRequest& r) {
    CMutexLock lock(m_pageMutex);
    const auto it = m_pages.find(Submenu(r.query));
    if (it == m_pages.end()) return camkittest::HttpAnswer(404, "Not Found", "");
    return camkittest::HttpAnswer(200, "OK", it->second);
  };
  Answer("/cgi-bin/about.cgi", page);
  Answer("/cgi-bin/basic.cgi", page);
  Answer("/cgi-bin/ptz.cgi", camkittest::HttpAnswer(200, "OK", "OK\r\n"));
  Stream("/cgi-bin/control.cgi", [this](const camkittest::FakeRequest& r, camkittest::CFakeConn& conn) {
    const std::string submenu = Submenu(r.query);
    if (r.query.find("action=monitor") == std::string::npos) {
      conn.Send(camkittest::HttpAnswer(200, "OK", "OK\r\n"));
      return;
    }
    std::vector<std::string> blocks;
    int gap = 20;
    {
      CMutexLock lock(m_pageMutex);
      ++m_monitors[submenu];
      blocks = m_reports[submenu];
      gap = m_gapMs;
    }
    if (!conn.Send("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n")) return;
    for (size_t i = 0; !blocks.empty(); ++i) {
      if (!conn.Send(blocks[std::min(i, blocks.size() - 1)])) return;
      if (!conn.Pause(gap)) return;
    }
    while (conn.Pause(100)) {
    }
  });
  Strict();
  Expect("GET /cgi-bin/ptz.cgi?savepresetno=#");
  Expect("GET /cgi-bin/ptz.cgi?movepresetno=#");
  Expect("GET /cgi-bin/ptz.cgi?move=absmove&pan=18000&tilt=9000");
  Expect("GET /cgi-bin/ptz.cgi?focus=stop");
  Expect("GET /cgi-bin/ptz.cgi?deletepresetno=#");
  Expect("GET /cgi-bin/control.cgi?msubmenu=output&action=#:L");
  Expect("GET /cgi-bin/control.cgi?msubmenu=output&action=#:H");
  Expect("GET /cgi-bin/control.cgi?msubmenu=output&action=#:{/|\\}");
  Expect("GET /cgi-bin/control.cgi?msubmenu=motion&action=monitor");
  Expect("GET /cgi-bin/control.cgi?msubmenu=input&action=monitor");
  Expect("GET /cgi-bin/control.cgi?msubmenu=analysis&action=monitor");
  Expect("GET /cgi-bin/basic.cgi?msubmenu=video&action=view2");
  Expect("GET /cgi-bin/basic.cgi?msubmenu=video&action=apply&profile_no=3&m4_resolution=*&m4_frate=*&mpeg4_bitrate=*");
  Expect("GET /cgi-bin/basic.cgi?msubmenu=video&action=apply&profile_no=3&m4_resolution=*&m4_frate=*&m4_compression=*");
  Expect("GET /cgi-bin/basic.cgi?msubmenu=video&action=apply&profile_no=3&m4_resolution=*&m4_frate=*&m4_bitrate=*");
  Expect("GET /cgi-bin/basic.cgi?msubmenu=video&action=apply&profile_no=2&h4_resolution=*&h4_frate=*&h4_compression=*");
  Expect("GET /cgi-bin/basic.cgi?msubmenu=video&action=apply&profile_no=2&h4_resolution=*&h4_frate=*&h4_bitrate=*");
  Expect("GET /cgi-bin/basic.cgi?msubmenu=video&action=apply&profile_no=2&h4_resolution=*&h4_frate=*&h264_bitrate=*");
  Expect("GET /cgi-bin/basic.cgi?msubmenu=video&action=apply&profile_no=1&mp_resolution=*&mp_frate=*&mp_compression=*");
  Expect("GET /cgi-bin/basic.cgi?msubmenu=ip&action=view");
  Expect("GET /cgi-bin/about.cgi?msubmenu=capability&action=view");
  Expect("GET /cgi-bin/ptz.cgi?mode=ptz&move={up|rightup|right|rightdown|down|leftdown|left|leftup|stop}&speed=5");
  Expect("GET /cgi-bin/ptz.cgi?zoom={in|out|stop}");
  Expect("GET /cgi-bin/ptz.cgi?focus={near|far}");
}

void CSamsung5FakeCamera::Page(const std::string& submenu, const std::string& text) {
  CMutexLock lock(m_pageMutex);
  m_pages[submenu] = text;
}

void CSamsung5FakeCamera::Reports(const std::string& submenu, std::vector<std::string> blocks, int gapMs) {
  CMutexLock lock(m_pageMutex);
  m_reports[submenu] = std::move(blocks);
  m_gapMs = gapMs;
}

int CSamsung5FakeCamera::MonitorConnections(const std::string& submenu) const {
  CMutexLock lock(m_pageMutex);
  const auto it = m_monitors.find(submenu);
  return it == m_monitors.end() ? 0 : it->second;
}

}  // namespace samsung5test
