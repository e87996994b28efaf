// MediaSession: reading the SDP text.
#include "RTSPClient/liveMedia/MediaSession.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/UdpSocket_linux.h"

namespace {

struct StaticPayload {
  unsigned char type;
  char const* name;
  unsigned frequency;
  unsigned channels;
};

// RFC 3551, with upper-case names and G.726 at 32 kbit/s for type 2.
const StaticPayload kStaticPayloads[] = {
    {0, "PCMU", 8000, 1},   {1, "1016", 8000, 1},   {2, "G726-32", 8000, 1}, {3, "GSM", 8000, 1},
    {4, "G723", 8000, 1},   {5, "DVI4", 8000, 1},   {6, "DVI4", 16000, 1},   {7, "LPC", 8000, 1},
    {8, "PCMA", 8000, 1},   {9, "G722", 8000, 1},   {10, "L16", 44100, 2},   {11, "L16", 44100, 1},
    {12, "QCELP", 8000, 1}, {14, "MPA", 90000, 1},  {15, "G728", 8000, 1},   {16, "DVI4", 11025, 1},
    {17, "DVI4", 22050, 1}, {18, "G729", 8000, 1},  {25, "CELB", 90000, 1},  {26, "JPEG", 90000, 1},
    {28, "NV", 90000, 1},   {31, "H261", 90000, 1}, {32, "MPV", 90000, 1},   {33, "MP2T", 90000, 1},
    {34, "H263", 90000, 1},
};

// Splits the SDP into lines ending in CR, LF or CR LF.
std::vector<std::string> SplitLines(char const* text) {
  std::vector<std::string> lines;
  std::string cur;
  for (char const* p = text; *p != '\0'; ++p) {
    if (*p == '\r' || *p == '\n') {
      lines.push_back(cur);
      cur.clear();
      if (*p == '\r' && p[1] == '\n') ++p;
    } else {
      cur += *p;
    }
  }
  if (!cur.empty()) lines.push_back(cur);
  return lines;
}

}  // namespace

Boolean lookupPayloadFormat(unsigned char rtpPayloadType, char const*& codecName, unsigned& frequency,
                            unsigned& numChannels) {
  for (const StaticPayload& p : kStaticPayloads) {
    if (p.type == rtpPayloadType) {
      codecName = p.name;
      frequency = p.frequency;
      numChannels = p.channels;
      return True;
    }
  }
  return False;
}

MediaSession* MediaSession::createNew(UsageEnvironment& env, char const* sdpDescription) {
  MediaSession* session = new MediaSession(env);
  if (!session->initializeWithSDP(sdpDescription)) {
    delete session;
    return nullptr;
  }
  return session;
}

Boolean MediaSession::lookupByName(UsageEnvironment& env, char const* mediumName, MediaSession*& resultSession) {
  resultSession = nullptr;
  Medium* medium;
  if (!Medium::lookupByName(env, mediumName, medium)) return False;
  if (!medium->isMediaSession()) {
    env.setResultMsg(mediumName, " is not a 'MediaSession' object");
    return False;
  }
  resultSession = static_cast<MediaSession*>(medium);
  return True;
}

MediaSession::MediaSession(UsageEnvironment& env)
    : Medium(env), fSourceFilterAddr(0), fMaxPlayEndTime(0), fScale(1.0f) {
  char host[101];
  if (!NetHostName(host, sizeof(host))) host[0] = '\0';
  fCNAME = host;
}

MediaSession::~MediaSession() {
  for (MediaSubsession* s : fSubsessions) delete s;
}

Boolean MediaSession::isMediaSession() const { return True; }

Boolean MediaSession::initializeWithSDP(char const* sdpDescription) {
  if (sdpDescription == nullptr) return False;
  std::vector<std::string> lines = SplitLines(sdpDescription);
  for (const std::string& line : lines) {
    if (line.empty()) continue;
    if (line.size() < 2 || line[0] < 'a' || line[0] > 'z' || line[1] != '=') {
      envir().setResultMsg("Invalid SDP line: ", line.c_str());
      return False;
    }
  }
  MediaSubsession* current = nullptr;
  Boolean skipping = False;  // inside the section of a bad "m=" line
  for (const std::string& line : lines) {
    if (line.empty()) continue;
    if (line[0] == 'm') {
      if (current != nullptr && !current->finishParsing()) return False;
      current = nullptr;
      if (fSubsessions.size() >= kMaxSubsessions) {
        // A camera has a few streams; the rest of a longer list is not read.
        skipping = True;
        continue;
      }
      std::vector<char> medium(line.size() + 1), proto(line.size() + 1);
      unsigned short port = 0;
      unsigned payload = 0;
      MediaSubsession* sub = new MediaSubsession(*this);
      if ((sscanf(line.c_str(), "m=%s %hu RTP/AVP %u", medium.data(), &port, &payload) == 3 ||
           sscanf(line.c_str(), "m=%s %hu/%*u RTP/AVP %u", medium.data(), &port, &payload) == 3) &&
          payload <= 127) {
        sub->fProtocolName = "RTP";
      } else if (sscanf(line.c_str(), "m=%s %hu UDP %u", medium.data(), &port, &payload) == 3 ||
                 sscanf(line.c_str(), "m=%s %hu udp %u", medium.data(), &port, &payload) == 3 ||
                 sscanf(line.c_str(), "m=%s %hu RAW/RAW/UDP %u", medium.data(), &port, &payload) == 3) {
        sub->fProtocolName = "UDP";
      } else {
        envir().setResultMsg("Bad SDP \"m=\" line: ", line.c_str());
        delete sub;
        skipping = True;
        continue;
      }
      skipping = False;
      sub->fMediumName = medium.data();
      sub->fClientPortNum = port;
      sub->serverPortNum = port;
      sub->fRTPPayloadFormat = static_cast<unsigned char>(payload);
      sub->fSavedSDPLines = line + "\r\n";
      fSubsessions.push_back(sub);
      current = sub;
      continue;
    }
    if (skipping) continue;
    if (current != nullptr) {
      current->fSavedSDPLines += line + "\r\n";
      current->parseLine(line.c_str());
    } else if (!parseSessionLine(line.c_str())) {
      return False;
    }
  }
  if (current != nullptr && !current->finishParsing()) return False;
  return True;
}

Boolean MediaSession::parseSessionLine(char const* line) {
  size_t n = strlen(line) + 1;
  std::vector<char> buf(n);
  float playEnd = 0;
  if (strncmp(line, "s=", 2) == 0) {
    fSessionName = line + 2;
  } else if (strncmp(line, "i=", 2) == 0) {
    fSessionDescription = line + 2;
  } else if (sscanf(line, "c=IN IP4 %[^/ ]", buf.data()) == 1) {
    fConnectionEndpointName = buf.data();
  } else if (sscanf(line, "a=range: npt = %*g - %g", &playEnd) == 1) {
    if (playEnd > fMaxPlayEndTime) fMaxPlayEndTime = playEnd;
  } else if (sscanf(line, "a=type: %[^ ]", buf.data()) == 1) {
    fMediaSessionType = buf.data();
  } else if (sscanf(line, "a=source-filter: incl IN IP4 %*s %s", buf.data()) == 1) {
    NetParseIPv4(buf.data(), &fSourceFilterAddr);
  }
  return True;
}

MediaSubsession* MediaSubsessionIterator::next() {
  if (fNext >= fOurSession.fSubsessions.size()) return nullptr;
  return fOurSession.fSubsessions[fNext++];
}

void MediaSubsession::parseLine(char const* line) {
  size_t n = strlen(line) + 1;
  std::vector<char> buf(n);
  unsigned fmt = 0, freq = 0, chans = 0;
  int w = 0, h = 0;
  float fps = 0, playEnd = 0;
  if (sscanf(line, "c=IN IP4 %[^/ ]", buf.data()) == 1) {
    fConnectionEndpointName = buf.data();
  } else if (strncmp(line, "a=rtpmap:", 9) == 0) {
    int got = sscanf(line, "a=rtpmap: %u %[^/]/%u/%u", &fmt, buf.data(), &freq, &chans);
    if (got >= 2 && fmt == fRTPPayloadFormat) {
      fCodecName = buf.data();
      for (char& c : fCodecName) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
      if (got >= 3) fRTPTimestampFrequency = freq;
      fNumChannels = got >= 4 ? chans : 1;
    }
  } else if (sscanf(line, "a=control: %s", buf.data()) == 1) {
    fControlPath = buf.data();
  } else if (sscanf(line, "a=range: npt = %*g - %g", &playEnd) == 1) {
    fPlayEndTime = playEnd;
    if (playEnd > fParent.fMaxPlayEndTime) fParent.fMaxPlayEndTime = playEnd;
  } else if (strncmp(line, "a=fmtp:", 7) == 0) {
    parseFmtp(line);
  } else if (sscanf(line, "a=source-filter: incl IN IP4 %*s %s", buf.data()) == 1) {
    NetParseIPv4(buf.data(), &fSourceFilterAddr);
  } else if (sscanf(line, "a=x-dimensions:%d,%d", &w, &h) == 2) {
    if (w > 0 && w < 65536 && h > 0 && h < 65536) {
      fVideoWidth = static_cast<unsigned short>(w);
      fVideoHeight = static_cast<unsigned short>(h);
    }
  } else if (sscanf(line, "a=framerate: %f", &fps) == 1 || sscanf(line, "a=x-framerate: %f", &fps) == 1) {
    if (fps > 0 && fps < 1000) fVideoFPS = static_cast<unsigned>(fps);
  }
}

void MediaSubsession::parseFmtp(char const* line) {
  // Names and values are read in lower case, except the parameter sets,
  // whose base-64 text must keep its letter case.
  std::string lower(line);
  for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  size_t pos = 7;
  while (pos < lower.size() && lower[pos] == ' ') ++pos;
  size_t digits = pos;
  while (pos < lower.size() && isdigit(static_cast<unsigned char>(lower[pos]))) ++pos;
  if (pos > digits) {
    unsigned fmt = static_cast<unsigned>(strtoul(lower.substr(digits, pos - digits).c_str(), nullptr, 10));
    if (fmt != fRTPPayloadFormat) return;
  }
  std::string rest = lower.substr(pos);
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = rest.find(';', start);
    if (end == std::string::npos) end = rest.size();
    std::string item = rest.substr(start, end - start);
    size_t b = item.find_first_not_of(" \t");
    size_t e = item.find_last_not_of(" \t");
    if (b != std::string::npos) {
      item = item.substr(b, e - b + 1);
      size_t eq = item.find('=');
      std::string name = item.substr(0, eq);
      std::string value = eq == std::string::npos ? "" : item.substr(eq + 1);
      size_t ne = name.find_last_not_of(" \t");
      name = ne == std::string::npos ? "" : name.substr(0, ne + 1);
      size_t vb = value.find_first_not_of(" \t");
      value = vb == std::string::npos ? "" : value.substr(vb);
      if (!name.empty() && name != "sprop-parameter-sets") fAttributes[name] = value;
    }
    start = end + 1;
  }
  char const* sprop = strstr(line, "sprop-parameter-sets=");
  if (sprop != nullptr) {
    sprop += strlen("sprop-parameter-sets=");
    size_t len = strcspn(sprop, "; \t");
    fAttributes["sprop-parameter-sets"] = std::string(sprop, len);
  }
}

Boolean MediaSubsession::finishParsing() {
  if (fCodecName.empty()) {
    char const* name = nullptr;
    unsigned freq = 0, chans = 1;
    if (!lookupPayloadFormat(fRTPPayloadFormat, name, freq, chans)) {
      char num[16];
      snprintf(num, sizeof(num), "%d", fRTPPayloadFormat);
      fParent.envir().setResultMsg("Unknown codec name for RTP payload type ", num);
      return False;
    }
    fCodecName = name;
    if (fRTPTimestampFrequency == 0) fRTPTimestampFrequency = freq;
    fNumChannels = chans;
  }
  if (fRTPTimestampFrequency == 0) {
    // No clock rate given: the usual one of the medium.
    if (fCodecName == "L16") {
      fRTPTimestampFrequency = 44100;
    } else if (fMediumName == "audio" && fCodecName != "MPA" && fCodecName != "MPA-ROBUST" &&
               fCodecName != "X-MP3-DRAFT-00") {
      fRTPTimestampFrequency = 8000;
    } else {
      fRTPTimestampFrequency = 90000;
    }
  }
  return True;
}

char const* MediaSubsession::attrVal_str(char const* name) const {
  auto it = fAttributes.find(name);
  return it == fAttributes.end() ? nullptr : it->second.c_str();
}

unsigned MediaSubsession::attrVal_unsigned(char const* name) const {
  char const* v = attrVal_str(name);
  return v == nullptr ? 0 : static_cast<unsigned>(strtoul(v, nullptr, 10));
}

char const* MediaSubsession::connectionEndpointName() const {
  return fConnectionEndpointName.empty() ? fParent.connectionEndpointName() : fConnectionEndpointName.c_str();
}

netAddressBits MediaSubsession::connectionEndpointAddress() const {
  netAddressBits addr = 0;
  return NetParseIPv4(connectionEndpointName(), &addr) ? addr : 0;
}
