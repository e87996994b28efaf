// MediaSubsession: sockets, sources and destinations.
#include <cstdio>
#include <cstring>

#include "RTSPClient/liveMedia/MediaSession.h"
#include "RTSPClient/liveMedia/PayloadSources.h"
#include "RTSPClient/liveMedia/RTCP.h"

namespace {

// How many port pairs initiate tries before it gives up.
constexpr int kMaxPortPairTries = 16;
// Total session bandwidth (kbit/s) on which the RTCP schedule is based.
constexpr unsigned kSessionBandwidth = 500;

// Codecs whose packets are frames as they come.
char const* const kSimpleCodecs[] = {"PCMU",    "GSM",     "PCMA",    "L16",     "MP1S",  "MP2P",       "L8",
                                     "G726-16", "G726-24", "G726-32", "G726-40", "SPEEX", "GT.METADATA"};

// Names are compared whole and with case, so "PCMU" is found in kSimpleCodecs but "pcmu" is not.
bool InList(const std::string& name, char const* const* list, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (name == list[i]) return true;
  }
  return false;
}

}  // namespace

// Nothing is opened here: sockets, sources and the RTCP instance stay null until initiate. The
// payload format starts at 0xFF, which no packet can match, since an RTP payload type has only
// seven bits.
MediaSubsession::MediaSubsession(MediaSession& parent)
    : sink(nullptr),
      miscPtr(nullptr),
      serverPortNum(0),
      rtpChannelId(0),
      rtcpChannelId(0),
      sessionTimeoutParameter(0),
      m_bRTSPOverHTTPWorkAround(False),
      fParent(parent),
      fClientPortNum(0),
      fRTPPayloadFormat(0xFF),
      fRTPTimestampFrequency(0),
      fNumChannels(1),
      fVideoWidth(0),
      fVideoHeight(0),
      fVideoFPS(0),
      fSourceFilterAddr(parent.sourceFilterAddr()),
      fPlayEndTime(0),
      fScale(1.0f),
      fRTPSocket(nullptr),
      fRTCPSocket(nullptr),
      fRTPSource(nullptr),
      fReadSource(nullptr),
      fRTCPInstance(nullptr) {}

MediaSubsession::~MediaSubsession() { deInitiate(); }

// The port can change only while there is no read source, as the sockets are bound by then. The
// number is a wish: createSockets rounds it down to even and stores the port it really got.
Boolean MediaSubsession::setClientPortNum(unsigned short portNum) {
  if (fReadSource != nullptr) {
    fParent.envir().setResultMsg("A read source has already been created");
    return False;
  }
  fClientPortNum = portNum;
  return True;
}

// Opens the socket pair, then the sources, then RTCP. A repeated call after success returns True
// and changes nothing. A failure past the codec check releases whatever was made and sets the port
// to 0, so a later call lets the system choose.
Boolean MediaSubsession::initiate(int useSpecialRTPoffset) {
  if (fReadSource != nullptr) return True;
  UsageEnvironment& env = fParent.envir();
  if (fCodecName.empty()) {
    env.setResultMsg("Codec is unspecified");
    return False;
  }
  // Sockets come first because the sources are built on fRTPSocket. If the second step fails the
  // sockets are already open, and deInitiate deletes them.
  if (!createSockets() || !createSourceObjects(useSpecialRTPoffset)) {
    deInitiate();
    fClientPortNum = 0;
    return False;
  }
  // Only the UDP branch of createSourceObjects can get here with a null source, because it returns
  // True without looking at what createNew gave.
  if (fReadSource == nullptr) {
    env.setResultMsg("Failed to create read source");
    deInitiate();
    fClientPortNum = 0;
    return False;
  }
  // Raw UDP leaves fRTPSource null and so runs without RTCP.
  if (fRTPSource != nullptr) {
    fRTCPInstance = RTCPInstance::createNew(env, fRTCPSocket, kSessionBandwidth,
                                            reinterpret_cast<unsigned char const*>(fParent.CNAME()), nullptr,
                                            fRTPSource, m_bRTSPOverHTTPWorkAround, False);
    if (fRTCPInstance == nullptr) {
      env.setResultMsg("Failed to create RTCP instance");
      deInitiate();
      fClientPortNum = 0;
      return False;
    }
  }
  return True;
}

// Looks for an even RTP port whose next port can be had for RTCP. The members are set only once
// both sockets fit, so a failed search leaves them as they were.
Boolean MediaSubsession::createSockets() {
  UsageEnvironment& env = fParent.envir();
  netAddressBits addr = connectionEndpointAddress();
  std::vector<Groupsock*> aside;  // refused sockets, held so the next try gets another port
  Boolean ok = False;
  for (int attempt = 0; attempt < kMaxPortPairTries && !ok; ++attempt) {
    // Clearing the low bit makes the wish even: 5001 asks for 5000. Later tries pass 0, which
    // leaves the choice to the system.
    Port wanted(attempt == 0 ? static_cast<uint16_t>(fClientPortNum & ~1u) : 0);
    Groupsock* rtp =
        isSSM() ? new Groupsock(env, addr, fSourceFilterAddr, wanted) : new Groupsock(env, addr, wanted, 255);
    if (rtp->socketNum() < 0) {
      delete rtp;
      env.setResultMsg("Failed to create RTP socket");
      break;
    }
    uint16_t port = rtp->port().num();
    // An odd port cannot lead a pair. 0xFFFE is refused although even, so the highest pair
    // accepted is 65532 and 65533.
    if (port == 0 || (port & 1) != 0 || port == 0xFFFE) {
      aside.push_back(rtp);
      continue;
    }
    // RTCP must sit right above RTP, as SETUP announces the pair.
    Port rtcpPort(static_cast<uint16_t>(port + 1));
    Groupsock* rtcp =
        isSSM() ? new Groupsock(env, addr, fSourceFilterAddr, rtcpPort) : new Groupsock(env, addr, rtcpPort, 255);
    if (rtcp->socketNum() < 0) {
      char text[64];
      snprintf(text, sizeof(text), "Failed to create RTCP socket (port %d)", port + 1);
      env.setResultMsg(text);
      delete rtcp;
      delete rtp;
      break;
    }
    if (rtcp->port().num() != port + 1) {
      aside.push_back(rtp);
      aside.push_back(rtcp);
      continue;
    }
    fRTPSocket = rtp;
    fRTCPSocket = rtcp;
    fClientPortNum = port;
    ok = True;
  }
  // Closed only after the loop: a port given back earlier could be handed out again by the next
  // try.
  for (Groupsock* g : aside) delete g;
  if (!ok) {
    if (fRTPSocket == nullptr && strlen(env.getResultMsg()) == 0) env.setResultMsg("Failed to create RTP socket");
    return False;
  }
  if (isSSM()) {
    // Reports of a source-specific member go to the source itself.
    fRTCPSocket->changeDestinationParameters(fSourceFilterAddr, Port(0), ~0, false);
  }
  return True;
}

// Picks the RTP source by codec name and sets fReadSource, the object that is read from. That is
// the RTP source itself unless a branch puts a filter in readSource; deInitiate tells the two
// cases apart by comparing the pointers.
Boolean MediaSubsession::createSourceObjects(int useSpecialRTPoffset) {
  UsageEnvironment& env = fParent.envir();
  unsigned char pf = fRTPPayloadFormat;
  unsigned freq = fRTPTimestampFrequency;
  char mime[128];
  // Medium "audio" and codec "PCMU" give "audio/PCMU"; a longer result is cut to 127 characters.
  snprintf(mime, sizeof(mime), "%s/%s", fMediumName.c_str(), fCodecName.c_str());
  if (fProtocolName == "UDP") {
    fReadSource = BasicUDPSource::createNew(env, fRTPSocket);
    return True;
  }
  const std::string& c = fCodecName;
  // Formats whose RTP source feeds a filter: the filter is the read source.
  FramedSource* readSource = nullptr;
  if (c == "QCELP") {
    QCELPAudioRTPSource* qcelp = QCELPAudioRTPSource::createNew(env, fRTPSocket, pf, freq);
    fRTPSource = qcelp;
    readSource = QCELPAudioRTPSource::createDeinterleaver(env, qcelp);
  } else if (c == "AMR" || c == "AMR-WB") {
    AMRAudioRTPSource* amr =
        AMRAudioRTPSource::createNew(env, fRTPSocket, pf, c == "AMR-WB", fNumChannels, fmtp_octetalign(),
                                     fmtp_interleaving(), fmtp_robustsorting(), fmtp_crc());
    fRTPSource = amr;
    // Without interleaving readSource stays null, and the RTP source is read directly.
    if (amr->isInterleaved()) readSource = AMRAudioRTPSource::createDeinterleaver(env, amr);
  } else if (c == "MPA-ROBUST") {
    fRTPSource = MP3ADURTPSource::createNew(env, fRTPSocket, pf, freq);
    // Two filters in a row: data goes from the RTP source through the deinterleaver to
    // MP3FromADUSource, and only the last is kept as the read source.
    readSource = MP3FromADUSource::createNew(env, MP3ADUDeinterleaver::createNew(env, fRTPSource, False), True);
  } else if (c == "X-MP3-DRAFT-00") {
    // One ADU to a packet, without descriptors.
    fRTPSource = SimpleRTPSource::createNew(env, fRTPSocket, pf, freq, "audio/MPA-ROBUST", 0, False);
    readSource = MP3FromADUSource::createNew(env, fRTPSource, False);
  } else if (c == "X-QT" || c == "X-QUICKTIME") {
    fRTPSource = QuickTimeGenericRTPSource::createNew(env, fRTPSocket, pf, freq, mime);
  } else if (c == "MPA") {
    fRTPSource = MPEG1or2AudioRTPSource::createNew(env, fRTPSocket, pf, freq);
  } else if (c == "MP4A-LATM") {
    fRTPSource = MPEG4LATMAudioRTPSource::createNew(env, fRTPSocket, pf, freq);
  } else if (c == "AC3") {
    fRTPSource = AC3AudioRTPSource::createNew(env, fRTPSocket, pf, freq);
  } else if (c == "MP4V-ES") {
    fRTPSource = MPEG4ESVideoRTPSource::createNew(env, fRTPSocket, pf, freq);
  } else if (c == "MPEG4-GENERIC") {
    fRTPSource = MPEG4GenericRTPSource::createNew(env, fRTPSocket, pf, freq, fMediumName.c_str(), fmtp_mode(),
                                                  fmtp_sizelength(), fmtp_indexlength(), fmtp_indexdeltalength());
  } else if (c == "MPV") {
    fRTPSource = MPEG1or2VideoRTPSource::createNew(env, fRTPSocket, pf, freq);
  } else if (c == "MP2T") {
    // Transport-stream packets are passed on as they come, 188 bytes each.
    fRTPSource = SimpleRTPSource::createNew(env, fRTPSocket, pf, freq, "video/MP2T", 0, False);
  } else if (c == "H261") {
    fRTPSource = H261VideoRTPSource::createNew(env, fRTPSocket, pf, freq);
  } else if (c == "H263-1998" || c == "H263-2000") {
    fRTPSource = H263plusVideoRTPSource::createNew(env, fRTPSocket, pf, freq);
  } else if (c == "H264") {
    fRTPSource = H264VideoRTPSource::createNew(env, fRTPSocket, pf, freq);
  } else if (c == "JPEG") {
    fRTPSource = JPEGVideoRTPSource::createNew(env, fRTPSocket, pf, freq, fVideoWidth, fVideoHeight);
  } else if (InList(c, kSimpleCodecs, sizeof(kSimpleCodecs) / sizeof(kSimpleCodecs[0]))) {
    fRTPSource = SimpleRTPSource::createNew(env, fRTPSocket, pf, freq, mime, 0, False);
  } else if (useSpecialRTPoffset >= 0) {
    // A codec not named above is accepted only when the caller gives an offset of 0 or more; -1
    // leads to the error below. The named codecs ignore the offset.
    fRTPSource =
        SimpleRTPSource::createNew(env, fRTPSocket, pf, freq, mime, static_cast<unsigned>(useSpecialRTPoffset), True);
  } else {
    env.setResultMsg("RTP payload format unknown or not supported");
    return False;
  }
  if (fRTPSource == nullptr) return False;  // the source left its reason
  fReadSource = readSource != nullptr ? readSource : fRTPSource;
  return True;
}

// Also serves a half-finished initiate: null pointers are passed over, and clearing them lets a
// second call find nothing to release. RTCP goes first since it was given the RTP source and the
// RTCP socket; the sockets go last because the sources were built on them.
void MediaSubsession::deInitiate() {
  Medium::close(fRTCPInstance);
  fRTCPInstance = nullptr;
  // With no filter both pointers name one object, which must be deleted only once.
  if (fReadSource != fRTPSource) Medium::close(fReadSource);
  Medium::close(fRTPSource);
  fReadSource = nullptr;
  fRTPSource = nullptr;
  delete fRTPSocket;
  delete fRTCPSocket;
  fRTPSocket = nullptr;
  fRTCPSocket = nullptr;
}

void MediaSubsession::setDestinations(netAddressBits defaultDestAddress, bool bVivo7KV2MultiCastWorkAround) {
  netAddressBits destAddr = connectionEndpointAddress();
  // Only a multicast session reports to its group; otherwise the camera
  // gets the reports, whatever address its SDP names.
  if (!IsMulticastAddress(destAddr)) destAddr = defaultDestAddress;
  if (fRTPSocket != nullptr) {
    fRTPSocket->changeDestinationParameters(destAddr, Port(serverPortNum), ~0, bVivo7KV2MultiCastWorkAround);
    fRTPSocket->setAcceptedSource(defaultDestAddress);
  }
  if (fRTCPSocket != nullptr) {
    // For a source-specific member createSockets has already aimed the reports at the source, so
    // that destination is kept.
    if (!isSSM()) {
      // RTCP is taken to sit one above RTP on the server too: 6970 gives 6971. An unset port stays
      // 0 instead of becoming 1.
      Port rtcpPort(serverPortNum != 0 ? static_cast<uint16_t>(serverPortNum + 1) : 0);
      fRTCPSocket->changeDestinationParameters(destAddr, rtcpPort, ~0, false);
    }
    fRTCPSocket->setAcceptedSource(defaultDestAddress);
  }
}
