// The RTSP client's reading of a camera's replies over a whole session:
// OPTIONS, DESCRIBE (with the 401 retry), SETUP of each subsession
// interleaved, PLAY, GET_PARAMETER and TEARDOWN, reading one byte stream
// from the "camera": reply heads, bodies, interleaved "$" packets and
// requests of the camera's, as they come. Then the background reading takes
// whatever follows the PLAY reply.
//
// Input: a flags byte, then the camera's bytes. "@1" .. "@9" stand for the
// CSeq of the first .. ninth request (the client numbers requests for the
// whole process, so a stored input could not know them).
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "RTSPClient/liveMedia/MediaSession.h"
#include "RTSPClient/liveMedia/RTSPClient.h"
#include "StreamFuzz.h"

namespace {

std::string WithCSeqs(const std::string& text, unsigned first) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '@' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
      out += std::to_string(first + static_cast<unsigned>(text[i + 1] - '1'));
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool HasNoCase(const std::string& text, const char* word) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return lower.find(word) != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 100000) return 0;
  vigilfuzz::CAssertLogBudget budget(size, 1000);
  vigilfuzz::CFuzzInput in(data, size);
  const uint8_t flags = in.Byte();
  std::string camera = in.Rest();
  // A redirection would make the client open a connection of its own to
  // wherever the input points; only loopback may ever be reached.
  if (HasNoCase(camera, "location")) return 0;
  camera = WithCSeqs(camera, RTSPClient::lastCSeq() + 1);

  vigilfuzz::CStreamLoop loop;
  RTSPClient* client = RTSPClient::createNew(loop.env(), 0, "vigil", 0);
  client->setNotUsingCarriageReturn((flags & 1) != 0);
  client->setNotUsingInterleaved((flags & 2) != 0);
  client->setPanasonicOptionsWorkAround((flags & 4) != 0);
  client->connection().openInMemory(reinterpret_cast<const unsigned char*>(camera.data()), camera.size());

  const char* url = "rtsp://127.0.0.1:554/live.sdp";
  if (flags & 8) delete[] client->sendOptionsCmd(url, "admin", "secret");
  char* sdp = (flags & 16) ? client->describeWithPassword(url, "admin", "secret") : client->describeURL(url);
  MediaSession* session = sdp ? MediaSession::createNew(loop.env(), sdp) : nullptr;
  delete[] sdp;
  if (session != nullptr) {
    MediaSubsessionIterator it(*session);
    for (int n = 0; n < 4; ++n) {
      MediaSubsession* sub = it.next();
      if (sub == nullptr) break;
      client->setupMediaSubsession(*sub, False, True);
    }
    if (flags & 32) {
      char* value = nullptr;
      client->getMediaSessionParameter(*session, (flags & 64) ? "position" : "", value);
      delete[] value;
    }
    if (client->playMediaSession(*session)) loop.Advance(1);
    client->teardownMediaSession(*session);
  }
  Medium::close(session);
  Medium::close(client);
  return 0;
}
