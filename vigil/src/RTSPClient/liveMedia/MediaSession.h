// MediaSession: the media of one RTSP presentation, read from the SDP text
// of a DESCRIBE reply (RFC 4566), with one MediaSubsession per "m=" line in
// SDP order. A subsession, once initiated, owns its RTP and RTCP sockets
// (an even/odd port pair), the RTP source of its payload format and its RTCP
// instance; the RTSP client sets it up and points it at the camera.
//
// Threads: the stream thread only. The session owns its subsessions; made by
// createNew, released with Medium::close.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "RTSPClient/groupsock/Groupsock.h"
#include "RTSPClient/liveMedia/Medium.h"

class MediaSubsession;
class MediaSink;
class FramedSource;
class RTPSource;
class RTCPInstance;

class MediaSession : public Medium {
 public:
  // None when the SDP is invalid (the reason is in the result message).
  // Media sections beyond this many are skipped.
  static constexpr size_t kMaxSubsessions = 16;

  static MediaSession* createNew(UsageEnvironment& env, char const* sdpDescription);
  static Boolean lookupByName(UsageEnvironment& env, char const* mediumName, MediaSession*& resultSession);

  Boolean hasSubsessions() const { return !fSubsessions.empty(); }
  unsigned numSubsessions() const { return static_cast<unsigned>(fSubsessions.size()); }
  char const* sessionName() const { return fSessionName.c_str(); }
  char const* sessionDescription() const { return fSessionDescription.c_str(); }
  char const* connectionEndpointName() const { return fConnectionEndpointName.c_str(); }
  char const* CNAME() const { return fCNAME.c_str(); }
  char const* mediaSessionType() const { return fMediaSessionType.c_str(); }
  netAddressBits sourceFilterAddr() const { return fSourceFilterAddr; }
  double playEndTime() const { return fMaxPlayEndTime; }
  float& scale() { return fScale; }

  Boolean isMediaSession() const override;

 protected:
  explicit MediaSession(UsageEnvironment& env);
  ~MediaSession() override;
  Boolean initializeWithSDP(char const* sdpDescription);

 private:
  friend class MediaSubsessionIterator;
  friend class MediaSubsession;
  Boolean parseSessionLine(char const* line);

  std::vector<MediaSubsession*> fSubsessions;
  std::string fSessionName;
  std::string fSessionDescription;
  std::string fConnectionEndpointName;
  std::string fCNAME;
  std::string fMediaSessionType;
  netAddressBits fSourceFilterAddr;
  double fMaxPlayEndTime;
  float fScale;
};

class MediaSubsessionIterator {
 public:
  explicit MediaSubsessionIterator(MediaSession const& session) : fOurSession(session), fNext(0) {}
  MediaSubsession* next();
  void reset() { fNext = 0; }

 private:
  MediaSession const& fOurSession;
  size_t fNext;
};

class MediaSubsession {
 public:
  MediaSession& parentSession() { return fParent; }

  unsigned short clientPortNum() const { return fClientPortNum; }
  unsigned char rtpPayloadFormat() const { return fRTPPayloadFormat; }
  char const* savedSDPLines() const { return fSavedSDPLines.c_str(); }
  char const* mediumName() const { return fMediumName.c_str(); }
  char const* codecName() const { return fCodecName.c_str(); }
  char const* protocolName() const { return fProtocolName.c_str(); }
  char const* controlPath() const { return fControlPath.empty() ? nullptr : fControlPath.c_str(); }
  Boolean isSSM() const { return fSourceFilterAddr != 0 ? True : False; }
  unsigned short videoWidth() const { return fVideoWidth; }
  unsigned short videoHeight() const { return fVideoHeight; }
  unsigned videoFPS() const { return fVideoFPS; }
  unsigned numChannels() const { return fNumChannels; }
  unsigned rtpTimestampFrequency() const { return fRTPTimestampFrequency; }
  float& scale() { return fScale; }
  double playEndTime() const { return fPlayEndTime; }

  RTPSource* rtpSource() const { return fRTPSource; }
  RTCPInstance* rtcpInstance() const { return fRTCPInstance; }
  FramedSource* readSource() const { return fReadSource; }
  Groupsock* rtpSocket() const { return fRTPSocket; }
  Groupsock* rtcpSocket() const { return fRTCPSocket; }

  // Creates the sockets, the sources and the RTCP instance once.
  // useSpecialRTPoffset -1: a codec without a source of its own is refused.
  Boolean initiate(int useSpecialRTPoffset = -1);
  void deInitiate();
  // Refused once a read source exists.
  Boolean setClientPortNum(unsigned short portNum);

  // The subsession's own "c=" address (or the one a SETUP reply named),
  // else the session's.
  char const* connectionEndpointName() const;
  void setConnectionEndpointName(char const* name) { fConnectionEndpointName = name ? name : ""; }
  // That address as a dotted quad; 0 when it is not one.
  netAddressBits connectionEndpointAddress() const;

  // Points the sockets at the camera: packets go to the "c=" address only
  // for a multicast session, else to defaultDestAddress, and only packets
  // from defaultDestAddress are taken. With bVivo7KV2MultiCastWorkAround a
  // multicast RTP socket keeps its own port.
  void setDestinations(netAddressBits defaultDestAddress, bool bVivo7KV2MultiCastWorkAround);

  void setRTSPOverHTTPWorkAround(Boolean on) { m_bRTSPOverHTTPWorkAround = on; }

  // fmtp values (names in lower case); null when absent.
  char const* attrVal_str(char const* name) const;
  unsigned attrVal_unsigned(char const* name) const;
  Boolean attrVal_bool(char const* name) const { return attrVal_unsigned(name) != 0 ? True : False; }
  char const* fmtp_config() const { return attrVal_str("config"); }
  char const* fmtp_mode() const { return attrVal_str("mode"); }
  // Kept in its letter case; "" when present but empty.
  char const* fmtp_spropparametersets() const { return attrVal_str("sprop-parameter-sets"); }
  char const* fmtp_profilelevelid() const { return attrVal_str("profile-level-id"); }
  unsigned fmtp_sizelength() const { return attrVal_unsigned("sizelength"); }
  unsigned fmtp_indexlength() const { return attrVal_unsigned("indexlength"); }
  unsigned fmtp_indexdeltalength() const { return attrVal_unsigned("indexdeltalength"); }
  Boolean fmtp_octetalign() const { return attrVal_bool("octet-align"); }
  unsigned fmtp_interleaving() const { return attrVal_unsigned("interleaving"); }
  Boolean fmtp_robustsorting() const { return attrVal_bool("robust-sorting"); }
  Boolean fmtp_crc() const { return attrVal_bool("crc"); }

  // Set by the RTSP client and the stream source.
  MediaSink* sink;
  void* miscPtr;
  unsigned short serverPortNum;
  unsigned char rtpChannelId;
  unsigned char rtcpChannelId;
  std::string sessionId;
  unsigned sessionTimeoutParameter;
  Boolean m_bRTSPOverHTTPWorkAround;

 private:
  friend class MediaSession;
  explicit MediaSubsession(MediaSession& parent);
  ~MediaSubsession();
  MediaSubsession(const MediaSubsession&) = delete;
  MediaSubsession& operator=(const MediaSubsession&) = delete;

  void parseLine(char const* line);
  void parseFmtp(char const* line);
  Boolean finishParsing();
  Boolean createSockets();
  Boolean createSourceObjects(int useSpecialRTPoffset);

  MediaSession& fParent;
  std::string fSavedSDPLines;
  std::string fMediumName;
  std::string fCodecName;
  std::string fProtocolName;
  std::string fControlPath;
  std::string fConnectionEndpointName;
  unsigned short fClientPortNum;
  unsigned char fRTPPayloadFormat;
  unsigned fRTPTimestampFrequency;
  unsigned fNumChannels;
  unsigned short fVideoWidth;
  unsigned short fVideoHeight;
  unsigned fVideoFPS;
  netAddressBits fSourceFilterAddr;
  double fPlayEndTime;
  float fScale;
  std::map<std::string, std::string> fAttributes;
  Groupsock* fRTPSocket;
  Groupsock* fRTCPSocket;
  RTPSource* fRTPSource;
  FramedSource* fReadSource;
  RTCPInstance* fRTCPInstance;
};

// The codec name, frequency and channel count of a static RTP payload type;
// False when the type has none.
Boolean lookupPayloadFormat(unsigned char rtpPayloadType, char const*& codecName, unsigned& frequency,
                            unsigned& numChannels);
