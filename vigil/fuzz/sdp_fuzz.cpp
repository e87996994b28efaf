// The SDP of a DESCRIBE reply as the client reads it: session and media
// lines, rtpmap and fmtp, and every value the stream source then asks of a
// subsession, the H.264 parameter sets included.
#include <string>

#include "FuzzSupport.h"
#include "RTSPClient/RTSPSourceImp.h"
#include "RTSPClient/liveMedia/MediaSession.h"
#include "StreamFuzz.h"

namespace {

volatile size_t g_sink;

void Use(const char* text) {
  if (text != nullptr) g_sink = g_sink + std::string(text).size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 100000) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  vigilfuzz::CStreamLoop loop;
  MediaSession* session = MediaSession::createNew(loop.env(), text.c_str());
  if (session == nullptr) return 0;
  Use(session->sessionName());
  Use(session->connectionEndpointName());
  // Any double an SDP range names; only compared, never cast.
  if (session->playEndTime() > 0) g_sink = g_sink + 1;
  MediaSubsessionIterator it(*session);
  while (MediaSubsession* sub = it.next()) {
    Use(sub->mediumName());
    Use(sub->codecName());
    Use(sub->controlPath());
    Use(sub->connectionEndpointName());
    Use(sub->savedSDPLines());
    g_sink = g_sink + sub->connectionEndpointAddress() + sub->videoWidth() + sub->videoHeight() + sub->videoFPS() +
             sub->numChannels() + sub->rtpTimestampFrequency();
    Use(sub->fmtp_config());
    Use(sub->fmtp_mode());
    Use(sub->fmtp_profilelevelid());
    g_sink = g_sink + sub->fmtp_sizelength() + sub->fmtp_indexlength() + sub->fmtp_indexdeltalength() +
             sub->fmtp_octetalign() + sub->fmtp_interleaving() + sub->fmtp_robustsorting() + sub->fmtp_crc();
    unsigned n = 0;
    unsigned char* params = parseH264ConfigStr(sub->fmtp_spropparametersets(), n);
    delete[] params;
  }
  Medium::close(session);
  return 0;
}
