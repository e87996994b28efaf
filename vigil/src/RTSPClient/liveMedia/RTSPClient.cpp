#include "RTSPClient/liveMedia/RTSPClient.h"

#include <strings.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "RTSPClient/liveMedia/MediaSession.h"
#include "RTSPClient/liveMedia/RTCP.h"
#include "RTSPClient/liveMedia/RTPSource.h"
#include "RTSPClient/liveMedia/RTSPCommon.h"
#include "RTSPClient/liveMedia/RTSPHttpTunnel.h"

namespace {

std::atomic<unsigned> g_defaultWaitMs{5000};

// A reply may be preceded by requests of the server and late replies to
// earlier requests; more than this many before it end the wait.
constexpr int kMaxSkippedMessages = 8;

std::string format(char const* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(char const* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list copy;
  va_copy(copy, args);
  int n = vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) vsnprintf(&out[0], out.size() + 1, fmt, args);
  va_end(args);
  return out;
}

Boolean startsWith(char const* text, char const* prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

}  // namespace

std::atomic<unsigned> RTSPClient::fCSeq{0};

void RTSPClient::setDefaultWaitMs(unsigned ms) { g_defaultWaitMs = ms; }
unsigned RTSPClient::defaultWaitMs() { return g_defaultWaitMs.load(); }

RTSPClient* RTSPClient::createNew(UsageEnvironment& env, int verbosityLevel, char const* applicationName,
                                  portNumBits tunnelOverHTTPPortNum) {
  return new RTSPClient(env, verbosityLevel, applicationName, tunnelOverHTTPPortNum);
}

Boolean RTSPClient::lookupByName(UsageEnvironment& env, char const* instanceName, RTSPClient*& resultClient) {
  resultClient = nullptr;
  Medium* medium;
  if (!Medium::lookupByName(env, instanceName, medium)) return False;
  if (!medium->isRTSPClient()) {
    env.setResultMsg(instanceName, " is not a RTSP client");
    return False;
  }
  resultClient = static_cast<RTSPClient*>(medium);
  return True;
}

RTSPClient::RTSPClient(UsageEnvironment& env, int verbosityLevel, char const* applicationName,
                       portNumBits tunnelOverHTTPPortNum)
    : Medium(env),
      m_bNotUsingCR(False),
      m_bNotUsingInterleaved(False),
      m_bPanasonicOptionsWorkAround(False),
      m_bBoschHTTPWorkAround(False),
      fVerbosityLevel(verbosityLevel),
      fTunnelOverHTTPPortNum(tunnelOverHTTPPortNum),
      fOwnThread(std::this_thread::get_id()),
      fHandOver(std::make_shared<RTSPHandOver>(env.taskScheduler())),
      fConnection(env),
      fSessionTimeoutParameter(0),
      fTCPStreamIdCount(0),
      fStreamUsingTCP(False),
      fDescribeStatusCode(0),
      fResponseBody(fResponseBuffer),
      fResponseBodyLength(0) {
  // Only the application's name: no library name or version.
  fUserAgentHeaderStr = format("User-Agent: %s%s%s%s%s\r\n", applicationName ? applicationName : "", "", "", "", "");
  fConnection.setWaitMs(g_defaultWaitMs.load());
  fConnection.setClosedHandler(connectionClosedHandler, this);
  fResponseBuffer[0] = '\0';
}

RTSPClient::~RTSPClient() {
  fHandOver->close();
  fConnection.close();
}

Boolean RTSPClient::isRTSPClient() const { return True; }

unsigned RTSPClient::handOverWaitMs() const {
  // The loop may be inside a request of its own: its header waits, its
  // body, and a second to come round.
  return 4 * waitMs() + 1000;
}

template <typename Fn>
Boolean RTSPClient::handOverTo(Fn fn) {
  return fHandOver->run(fn, handOverWaitMs()) ? True : False;
}

void RTSPClient::reset() {
  fPlaying = False;
  fConnection.close();
  fBaseURL.clear();
  fCurrentAuthenticator.reset();
  fLastSessionId.clear();
  fStreamUsingTCP = False;
}

std::string RTSPClient::authorizationLine(char const* cmd) {
  return fCurrentAuthenticator.authorizationLine(cmd, fBaseURL.c_str());
}

Boolean RTSPClient::sendRequest(std::string const& text, char const* tag, Boolean raw) {
  if (fVerbosityLevel >= 1 && RtspChatter()) {
    envir() << "Sending request: " << text.substr(0, text.find('\r')).c_str() << "\n";
  }
  if (fConnection.send(text.data(), static_cast<unsigned>(text.size()), raw ? False : True)) return True;
  fprintf(stderr, "** asyncSend failed.\n");
  std::string msg = std::string(tag) + " send() failed: ";
  int err = fConnection.lastSendError();
  if (err != 0) sessionEnded();  // reset or closed, not merely slow
  if (err == 0) {
    envir().setResultMsg(msg.c_str(), fConnection.isOpen() ? "timed out" : "not connected");
  } else {
    envir().setResultErrMsg(msg.c_str(), err);
  }
  fprintf(stderr, "%s\n", envir().getResultMsg());
  return False;
}

Boolean RTSPClient::getResponse(char const* tag, unsigned cseq, unsigned& responseCode, char*& firstLine,
                                char*& nextLineStart, Boolean noBody) {
  fResponseBody = fResponseBuffer;
  fResponseBodyLength = 0;
  for (int skipped = 0;; ++skipped) {
    if (skipped > kMaxSkippedMessages) {
      envir().setResultMsg("Failed to read response: too many other messages before it");
      return False;
    }
    int n = fConnection.readHeader(fResponseBuffer, kResponseBufferSize, m_bNotUsingCR);
    if (n < 0) {
      std::string reason = envir().getResultMsg();
      envir().setResultMsg("Failed to read response: ", reason.c_str());
      return False;
    }
    fResponseHeader.assign(fResponseBuffer, static_cast<size_t>(n));
    unsigned total = static_cast<unsigned>(n);
    if (!noBody) {
      long length = contentLengthOf(fResponseBuffer);
      if (length < 0) {
        std::string value;
        findHeader(fResponseBuffer, "Content-Length", value);
        envir().setResultMsg("Bad \"Content-length:\" header: \"Content-Length: ", value.c_str(), "\"");
        return False;
      }
      if (static_cast<unsigned long>(length) > kResponseBufferSize - total) {
        char text[200];
        snprintf(text, sizeof(text),
                 "Read buffer size (%d) is too small for \"Content-length:\" %ld (need a buffer size of >= %ld "
                 "bytes\n",
                 static_cast<int>(kResponseBufferSize), length, length + static_cast<long>(total));
        envir().setResultMsg(text);
        return False;
      }
      if (length > 0 && !fConnection.readBody(fResponseBuffer + total, static_cast<unsigned>(length))) return False;
      fResponseBody = fResponseBuffer + total;
      fResponseBodyLength = static_cast<unsigned>(length);
      total += static_cast<unsigned>(length);
    }
    fResponseBuffer[total] = '\0';
    Boolean isReply = cseq == 0 ? startsWith(fResponseBuffer, "HTTP/") : startsWith(fResponseBuffer, "RTSP/");
    if (!isReply && cseq != 0) {
      // The camera asks something of us while we wait for our reply.
      answerServerRequest(fResponseBuffer);
      continue;
    }
    if (cseq != 0) {
      std::string value;
      if (!findHeader(fResponseHeader.c_str(), "CSeq", value)) {
        envir().setResultMsg(tag, ": no \"CSeq:\" header in the response");
        return False;
      }
      char* end = nullptr;
      unsigned long got = strtoul(value.c_str(), &end, 10);
      if (end != value.c_str() && got < cseq && *end == '\0') continue;  // the late reply of an earlier request
      if (end == value.c_str() || *end != '\0' || got != cseq) {
        envir().setResultMsg(tag, ": response with a wrong \"CSeq:\" ", value.c_str());
        return False;
      }
    }
    firstLine = fResponseBuffer;
    nextLineStart = getLine(firstLine, m_bNotUsingCR);
    if (fVerbosityLevel >= 1 && RtspChatter()) envir() << "Received " << tag << " response: " << firstLine << "\n";
    if (!parseResponseCode(firstLine, responseCode)) {
      envir().setResultMsg("no response code in line: \"", firstLine, "\"");
      return False;
    }
    return True;
  }
}

Boolean RTSPClient::getOkResponse(char const* tag, unsigned cseq, char const* refusal, char*& nextLineStart) {
  unsigned code;
  char* firstLine;
  if (!getResponse(tag, cseq, code, firstLine, nextLineStart)) return False;
  if (code == 200) return True;
  envir().setResultMsg(refusal, firstLine);
  return False;
}

void RTSPClient::answerServerRequest(char const* message) {
  std::string cseq;
  findHeader(message, "CSeq", cseq);
  std::string reply = format("RTSP/1.0 405 Method Not Allowed\r\nCSeq: %s\r\n\r\n", cseq.c_str());
  fConnection.send(reply.data(), static_cast<unsigned>(reply.size()), True);
  if (startsWith(message, "TEARDOWN")) sessionEnded();
}

void RTSPClient::serverMessageHandler(void* clientData, char* message, unsigned) {
  RTSPClient* self = static_cast<RTSPClient*>(clientData);
  // A late reply needs nothing; a request gets its refusal.
  if (!startsWith(message, "RTSP/")) self->answerServerRequest(message);
}

void RTSPClient::connectionClosedHandler(void* clientData) { static_cast<RTSPClient*>(clientData)->sessionEnded(); }

void RTSPClient::sessionEnded() {
  if (!fPlaying) return;
  fPlaying = False;
  if (fSessionEndHandler != nullptr) fSessionEndHandler(fSessionEndData);
}

void RTSPClient::noteKeepAliveCode(unsigned code) {
  if (code == 454) sessionEnded();
}

Boolean RTSPClient::openConnectionFromURL(char const* url, Authenticator* authenticator, std::string* post) {
  fBaseURL = urlWithoutCredentials(url);
  netAddressBits address;
  portNumBits port;
  char const* suffix = nullptr;
  if (!parseRTSPURL(envir(), url, address, port, &suffix)) {
    fDescribeStatusCode = 1;
    return False;
  }
  if (fConnection.isOpen()) return True;
  if (!fConnection.open(address, fTunnelOverHTTPPortNum != 0 ? fTunnelOverHTTPPortNum : port)) {
    fDescribeStatusCode = 1;
    return False;
  }
  if (fTunnelOverHTTPPortNum != 0 && !setupHTTPTunneling(*suffix != '\0' ? suffix : "/", authenticator, post)) {
    fConnection.close();
    fDescribeStatusCode = 1;
    return False;
  }
  return True;
}

Boolean RTSPClient::setupHTTPTunneling(char const* urlSuffix, Authenticator* authenticator, std::string* post) {
  std::string cookie = makeTunnelSessionCookie();
  std::string authLine = authenticator ? authenticator->authorizationLine("GET", urlSuffix) : std::string();
  if (!sendRequest(tunnelGetText(urlSuffix, authLine, fUserAgentHeaderStr, cookie), "HTTP GET", True)) {
    return False;
  }
  unsigned code;
  char* firstLine;
  char* next;
  if (!getResponse("HTTP GET", 0, code, firstLine, next, True)) return False;
  if (code != 200) {
    if (authenticator != nullptr) takeChallengeFromReply(fResponseHeader.c_str(), *authenticator);
    envir().setResultMsg("cannot handle HTTP GET response: ", firstLine);
    return False;
  }
  if (!fConnection.openTunnelOutput(fTunnelOverHTTPPortNum)) return False;
  authLine = authenticator ? authenticator->authorizationLine("POST", urlSuffix) : std::string();
  std::string postText = tunnelPostText(urlSuffix, authLine, fUserAgentHeaderStr, cookie);
  if (post != nullptr) {
    *post = postText;
    return True;
  }
  return sendRequest(postText, "HTTP POST", True);
}

char* RTSPClient::describeURL(char const* url, Authenticator* authenticator, Boolean allowKasennaProtocol) {
  if (!onOwnThread()) {
    char* result = nullptr;
    handOverTo([&] { result = describeURL(url, authenticator, allowKasennaProtocol); });
    return result;
  }
  return describeHops(url, authenticator, 0);
}

char* RTSPClient::describeWithPassword(char const* url, char const* username, char const* password,
                                       Boolean allowKasennaProtocol) {
  if (!onOwnThread()) {
    char* result = nullptr;
    handOverTo([&] { result = describeWithPassword(url, username, password, allowKasennaProtocol); });
    return result;
  }
  return describeWithPasswordHops(url, username, password, 0);
}

char* RTSPClient::describeWithPasswordHops(char const* url, char const* username, char const* password, unsigned hops) {
  Authenticator authenticator;
  authenticator.setUsernameAndPassword(username, password);
  char* result = describeHops(url, &authenticator, hops);
  if (result == nullptr && authenticator.realm() != nullptr) {
    result = describeHops(url, &authenticator, hops);  // the challenge told us how
  }
  if (result != nullptr) fCurrentAuthenticator = authenticator;
  return result;
}

char* RTSPClient::describeHops(char const* url, Authenticator* authenticator, unsigned hops) {
  if (authenticator == nullptr) {
    std::string username, password;
    if (parseRTSPURLUsernamePassword(url, username, password)) {
      return describeWithPasswordHops(url, username.c_str(), password.c_str(), hops);
    }
  }
  std::string location;
  char* result = describeOnce(url, authenticator, location);
  if (result == nullptr && !location.empty()) {
    if (hops >= kMaxRedirects) {
      envir().setResultMsg("Too many redirections");
    } else {
      // A new place: a new connection, and no credentials but its own.
      reset();
      return describeHops(location.c_str(), nullptr, hops + 1);
    }
  }
  if (result == nullptr && fDescribeStatusCode == 0) fDescribeStatusCode = 2;
  return result;
}

char* RTSPClient::describeOnce(char const* url, Authenticator* authenticator, std::string& location) {
  fDescribeStatusCode = 0;
  location.clear();
  std::string post;
  Boolean onePost = fTunnelOverHTTPPortNum != 0 && !m_bBoschHTTPWorkAround && !fConnection.isOpen();
  if (!openConnectionFromURL(url, authenticator, onePost ? &post : nullptr)) return nullptr;
  std::string target = urlWithoutCredentials(url);
  std::string authLine = authenticator ? authenticator->authorizationLine("DESCRIBE", target.c_str()) : std::string();
  unsigned cseq = ++fCSeq;
  std::string text = format("DESCRIBE %s RTSP/1.0\r\nCSeq: %u\r\n%s%s%s\r\n", target.c_str(), cseq,
                            "Accept: application/sdp\r\n", authLine.c_str(), fUserAgentHeaderStr.c_str());
  if (!post.empty()) {
    // One write: the POST header and at once the first request, base-64.
    if (!sendRequest(post + base64Encode(text.data(), text.size()), "DESCRIBE", True)) return nullptr;
  } else if (!sendRequest(text, "DESCRIBE")) {
    return nullptr;
  }
  unsigned code;
  char* firstLine;
  char* next;
  if (!getResponse("DESCRIBE", cseq, code, firstLine, next)) return nullptr;
  if (code == 301 || code == 302) {
    std::string value;
    if (!findHeader(fResponseHeader.c_str(), "Location", value) || value.empty()) {
      envir().setResultMsg("Saw redirection response code, but not a \"Location:\" header");
      return nullptr;
    }
    location = value.substr(0, value.find_first_of(" \t"));
    return nullptr;
  }
  if (code != 200) {
    if (code == 401 && authenticator != nullptr) takeChallengeFromReply(fResponseHeader.c_str(), *authenticator);
    envir().setResultMsg("cannot handle DESCRIBE response: ", firstLine);
    return nullptr;
  }
  std::string base;
  if (findHeader(fResponseHeader.c_str(), "Content-Base", base) && !base.empty()) {
    fBaseURL = urlWithoutCredentials(base.c_str());
  }
  // A NUL inside the SDP would cut it short for every reader after us.
  std::string sdp;
  sdp.reserve(fResponseBodyLength);
  for (unsigned i = 0; i < fResponseBodyLength; ++i) {
    if (fResponseBody[i] != '\0') sdp += fResponseBody[i];
  }
  return strDup(sdp.c_str());
}

char* RTSPClient::sendOptionsCmd(char const* url, char const* username, char const* password,
                                 Authenticator* authenticator) {
  if (!onOwnThread()) {
    char* result = nullptr;
    handOverTo([&] { result = sendOptionsCmd(url, username, password, authenticator); });
    return result;
  }
  if (authenticator != nullptr) return optionsOnce(url, authenticator);
  std::string urlUser, urlPassword;
  if (username == nullptr && password == nullptr && parseRTSPURLUsernamePassword(url, urlUser, urlPassword)) {
    username = urlUser.c_str();
    password = urlPassword.c_str();
  }
  if (username == nullptr || password == nullptr) return optionsOnce(url, nullptr);
  Authenticator once;
  once.setUsernameAndPassword(username, password);
  if (m_bPanasonicOptionsWorkAround) {
    // Basic at once, and no second try.
    once.setRealmAndNonce("1", nullptr);
    char* result = optionsOnce(url, &once);
    once.setRealmAndNonce(nullptr, nullptr);
    return result;
  }
  char* result = optionsOnce(url, &once);
  if (result == nullptr && once.realm() != nullptr) result = optionsOnce(url, &once);
  return result;
}

char* RTSPClient::optionsOnce(char const* url, Authenticator* authenticator) {
  if (!openConnectionFromURL(url, authenticator, nullptr)) return nullptr;
  std::string target = urlWithoutCredentials(url);
  std::string authLine = authenticator ? authenticator->authorizationLine("OPTIONS", target.c_str()) : std::string();
  unsigned cseq = ++fCSeq;
  std::string text;
  if (m_bPanasonicOptionsWorkAround) {
    std::string session = fLastSessionId.empty() ? std::string() : "Session: " + fLastSessionId + "\r\n";
    text = format("OPTIONS %s RTSP/1.0\r\nCSeq: %u\r\n%s%s%s\r\n", target.c_str(), cseq, session.c_str(),
                  authLine.c_str(), fUserAgentHeaderStr.c_str());
  } else {
    text = format("OPTIONS %s RTSP/1.0\r\nCSeq: %u\r\n%s%s\r\n", target.c_str(), cseq, authLine.c_str(),
                  fUserAgentHeaderStr.c_str());
  }
  if (!sendRequest(text, "OPTIONS")) return nullptr;
  unsigned code;
  char* firstLine;
  char* next;
  if (!getResponse("OPTIONS", cseq, code, firstLine, next)) return nullptr;
  noteKeepAliveCode(code);
  if (code != 200) {
    if (code == 401 && authenticator != nullptr) takeChallengeFromReply(fResponseHeader.c_str(), *authenticator);
    envir().setResultMsg("cannot handle OPTIONS response: ", firstLine);
    return nullptr;
  }
  char* result = nullptr;
  for (char* line = next; line != nullptr && *line != '\0';) {
    char* following = getLine(line, m_bNotUsingCR);
    char const* value;
    if (headerValue(line, "Public", value)) {
      delete[] result;
      result = strDup(value);
    }
    line = following;
  }
  return result;
}

Boolean RTSPClient::setupMediaSubsession(MediaSubsession& subsession, Boolean streamOutgoing, Boolean streamUsingTCP,
                                         Boolean bVivo7KV2MultiCastWorkAround, Boolean forceMulticastOnUnspecified) {
  if (!onOwnThread()) {
    Boolean result = False;
    handOverTo([&] {
      result = setupMediaSubsession(subsession, streamOutgoing, streamUsingTCP, bVivo7KV2MultiCastWorkAround,
                                    forceMulticastOnUnspecified);
    });
    return result;
  }
  // The subsession's URL: its control path after the base URL, or alone
  // when it is a whole URL itself.
  std::string prefix = fBaseURL;
  std::string suffix = subsession.controlPath() ? subsession.controlPath() : "";
  size_t colon = suffix.find(':');
  if (colon != std::string::npos && colon < suffix.find('/')) {
    prefix = urlWithoutCredentials(suffix.c_str());
    suffix.clear();
  }
  char const* separator = (!prefix.empty() && prefix.back() == '/') || (!suffix.empty() && suffix[0] == '/') ? "" : "/";
  if (suffix.empty() && prefix != fBaseURL) separator = "";

  char const* transportType;
  char const* portType;
  char const* mode = streamOutgoing ? ";mode=receive" : "";
  unsigned rtpNumber, rtcpNumber;
  if (streamUsingTCP) {
    transportType = "/TCP;unicast";
    portType = ";interleaved";
    rtpNumber = fTCPStreamIdCount;
    rtcpNumber = fTCPStreamIdCount + 1;
    fTCPStreamIdCount += 2;
  } else {
    netAddressBits connection = subsession.connectionEndpointAddress();
    Boolean multicast = IsMulticastAddress(connection) || (connection == 0 && forceMulticastOnUnspecified);
    if (bVivo7KV2MultiCastWorkAround) multicast = False;
    transportType = multicast ? ";multicast" : ";unicast";
    portType = ";client_port";
    rtpNumber = subsession.clientPortNum();
    if (rtpNumber == 0) {
      envir().setResultMsg("Client port number unknown\n");
      return False;
    }
    rtcpNumber = rtpNumber + 1;
  }
  std::string setupLine, transport;
  if (strcmp(subsession.protocolName(), "UDP") == 0) {
    setupLine = format("SETUP %s%s RTSP/1.0\r\n", prefix.c_str(), separator);
    transport = format("Transport: RAW/RAW/UDP%s%s%s=%u-%u\r\n", transportType, mode, portType, rtpNumber, rtcpNumber);
  } else {
    setupLine = format("SETUP %s%s%s RTSP/1.0\r\n", prefix.c_str(), separator, suffix.c_str());
    if (m_bNotUsingInterleaved) {
      // The camera names the ports or channels itself.
      transport = format("Transport: RTP/AVP%s%s\r\n", transportType, mode);
    } else {
      transport = format("Transport: RTP/AVP%s%s%s=%u-%u\r\n", transportType, mode, portType, rtpNumber, rtcpNumber);
    }
  }
  std::string session = fLastSessionId.empty() ? std::string() : "Session: " + fLastSessionId + "\r\n";
  std::string authLine = authorizationLine("SETUP");
  unsigned cseq = ++fCSeq;
  std::string text = format("%sCSeq: %u\r\n%s%s%s%s\r\n", setupLine.c_str(), cseq, transport.c_str(), session.c_str(),
                            authLine.c_str(), fUserAgentHeaderStr.c_str());
  if (!sendRequest(text, "SETUP")) return False;
  char* next;
  if (!getOkResponse("SETUP", cseq, "SETUP: cannot handle response: ", next)) return False;
  if (streamUsingTCP) {
    subsession.rtpChannelId = static_cast<unsigned char>(rtpNumber);
    subsession.rtcpChannelId = static_cast<unsigned char>(rtcpNumber);
  }
  Boolean gotSession = False;
  for (char* line = next; line != nullptr && *line != '\0';) {
    char* following = getLine(line, m_bNotUsingCR);
    char const* value;
    std::string id;
    unsigned timeout;
    RTSPTransportReply reply;
    if (headerValue(line, "Session", value) && parseSessionHeader(value, id, timeout)) {
      subsession.sessionId = id;
      fLastSessionId = id;
      if (timeout != 0) {
        subsession.sessionTimeoutParameter = timeout;
        fSessionTimeoutParameter = timeout;
      }
      gotSession = True;
    } else if (headerValue(line, "Transport", value) && parseTransportResponse(value, reply)) {
      if (!reply.serverAddress.empty()) subsession.setConnectionEndpointName(reply.serverAddress.c_str());
      subsession.serverPortNum = reply.serverPort;
      if (reply.hasChannels) {
        subsession.rtpChannelId = reply.rtpChannelId;
        subsession.rtcpChannelId = reply.rtcpChannelId;
      }
    }
    line = following;
  }
  if (!gotSession) {
    envir().setResultMsg("\"Session:\" header is missing in the response");
    return False;
  }
  if (streamUsingTCP) {
    fStreamUsingTCP = True;
    int sock = fConnection.inputSocket();
    if (RTPSource* rtp = subsession.rtpSource()) {
      rtp->setStreamSocket(sock, subsession.rtpChannelId);
      rtp->rtpInterface().setStreamWriter(RTSPConnection::writeInterleaved, fConnection.writerContext());
      fConnection.registerChannel(subsession.rtpChannelId, rtp, False);
    }
    if (RTCPInstance* rtcp = subsession.rtcpInstance()) {
      rtcp->setStreamSocket(sock, subsession.rtcpChannelId);
      rtcp->rtcpInterface().setStreamWriter(RTSPConnection::writeInterleaved, fConnection.writerContext());
      fConnection.registerChannel(subsession.rtcpChannelId, rtcp, True);
    }
  } else {
    subsession.setDestinations(fConnection.serverAddress(), bVivo7KV2MultiCastWorkAround != 0);
  }
  return True;
}

Boolean RTSPClient::playMediaSession(MediaSession& session, double start, double end, float scale) {
  if (!onOwnThread()) {
    Boolean result = False;
    handOverTo([&] { result = playMediaSession(session, start, end, scale); });
    return result;
  }
  if (fLastSessionId.empty()) {
    envir().setResultMsg("No RTSP session is currently in progress\n");
    return False;
  }
  std::string scaleLine = (scale != 1.0f || session.scale() != 1.0f) ? format("Scale: %f\r\n", scale) : "";
  std::string range = end < 0 ? format("Range: npt=%.3f-\r\n", start) : format("Range: npt=%.3f-%.3f\r\n", start, end);
  std::string authLine = authorizationLine("PLAY");
  unsigned cseq = ++fCSeq;
  std::string text =
      format("PLAY %s RTSP/1.0\r\nCSeq: %u\r\nSession: %s\r\n%s%s%s%s\r\n", fBaseURL.c_str(), cseq,
             fLastSessionId.c_str(), scaleLine.c_str(), range.c_str(), authLine.c_str(), fUserAgentHeaderStr.c_str());
  if (!sendRequest(text, "PLAY")) return False;
  char* next;
  if (!getOkResponse("PLAY", cseq, "PLAY: cannot handle response: ", next)) return False;
  std::string value;
  float newScale;
  if (findHeader(fResponseHeader.c_str(), "Scale", value) && sscanf(value.c_str(), "%f", &newScale) == 1) {
    session.scale() = newScale;
  }
  // From now on the loop reads the connection: interleaved media, and
  // requests of the camera's, which it refuses.
  fConnection.startBackgroundReading(serverMessageHandler, this, &m_bNotUsingCR);
  fPlaying = True;
  return True;
}

Boolean RTSPClient::getMediaSessionParameter(MediaSession& session, char const* parameterName, char*& parameterValue) {
  if (!onOwnThread()) {
    Boolean result = False;
    handOverTo([&] { result = getMediaSessionParameter(session, parameterName, parameterValue); });
    return result;
  }
  parameterValue = nullptr;
  if (fLastSessionId.empty()) {
    envir().setResultMsg("No RTSP session is currently in progress\n");
    return False;
  }
  std::string authLine = authorizationLine("GET_PARAMETER");
  unsigned cseq = ++fCSeq;
  std::string text;
  if (parameterName == nullptr || parameterName[0] == '\0') {
    text = format("GET_PARAMETER %s RTSP/1.0\r\nCSeq: %u\r\nSession: %s\r\n%s%s\r\n", fBaseURL.c_str(), cseq,
                  fLastSessionId.c_str(), authLine.c_str(), fUserAgentHeaderStr.c_str());
  } else {
    text = format(
        "GET_PARAMETER %s RTSP/1.0\r\nCSeq: %u\r\nSession: %s\r\n%s%sContent-type: text/parameters\r\n"
        "Content-length: %u\r\n\r\n%s\r\n",
        fBaseURL.c_str(), cseq, fLastSessionId.c_str(), authLine.c_str(), fUserAgentHeaderStr.c_str(),
        static_cast<unsigned>(strlen(parameterName) + 2), parameterName);
  }
  if (!sendRequest(text, "GET_PARAMETER")) return False;
  unsigned code;
  char* firstLine;
  char* next;
  if (!getResponse("GET_PARAMETER", cseq, code, firstLine, next)) return False;
  noteKeepAliveCode(code);
  if (code != 200) {
    envir().setResultMsg("cannot handle GET_PARAMETER response: ", firstLine);
    return False;
  }
  if (parameterName != nullptr && parameterName[0] != '\0') {
    parameterValue = strDup(std::string(fResponseBody, fResponseBodyLength).c_str());
  }
  return True;
}

Boolean RTSPClient::teardownMediaSession(MediaSession& session) {
  if (!onOwnThread()) {
    Boolean result = False;
    handOverTo([&] { result = teardownMediaSession(session); });
    return result;
  }
  if (fLastSessionId.empty()) {
    envir().setResultMsg("No RTSP session is currently in progress\n");
    return False;
  }
  std::string authLine = authorizationLine("TEARDOWN");
  unsigned cseq = ++fCSeq;
  std::string text = format("TEARDOWN %s RTSP/1.0\r\nCSeq: %u\r\nSession: %s\r\n%s%s\r\n", fBaseURL.c_str(), cseq,
                            fLastSessionId.c_str(), authLine.c_str(), fUserAgentHeaderStr.c_str());
  // Whatever comes of it, the session is over for us.
  fPlaying = False;
  fConnection.stopBackgroundReading();
  fLastSessionId.clear();
  MediaSubsessionIterator iter(session);
  while (MediaSubsession* subsession = iter.next()) subsession->sessionId.clear();
  if (!sendRequest(text, "TEARDOWN")) return False;
  // Interleaved media may still stand in front of the reply; nothing waits for it.
  if (fStreamUsingTCP) return True;
  char* next;
  if (!getOkResponse("TEARDOWN", cseq, "TEARDOWN: cannot handle response: ", next)) return False;
  return True;
}
