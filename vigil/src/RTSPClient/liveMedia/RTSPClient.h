// RTSPClient: the RTSP 1.0 client (RFC 2326) of one stream source. It sends
// DESCRIBE, one SETUP per subsession, the aggregate PLAY, the keep-alives
// (OPTIONS, GET_PARAMETER) and TEARDOWN over one TCP connection or an HTTP
// tunnel, with Basic or Digest credentials, and answers the requests a
// camera sends while the stream plays with 405. Per-camera options switch
// the forms some cameras need (see the m_b members).
//
// Results follow the streaming classes: a False or null result leaves the
// reason in the environment's result message. Texts returned are the
// caller's, released with delete[].
//
// Every wait is bounded (5000 ms each unless setWaitMs or setDefaultWaitMs
// says otherwise): connecting, room to send, the first byte of a reply, and
// all waiting for the rest of a reply's header together.
//
// Threads: made, used and closed on the stream thread that runs its event
// loop. A request method called on any other thread is handed to that loop
// and waits for it (RTSPHandOver); the caller must keep the client alive
// until the call has begun. A caller that cannot promise that takes
// handOver() while the client surely lives and later runs its request
// through it: the request then runs only while the client exists.
//
// URLs may hold credentials ("rtsp://user:password@host/..."); requests,
// result messages and diagnostics carry the URL without them.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "RTSPClient/liveMedia/DigestAuthentication.h"
#include "RTSPClient/liveMedia/Medium.h"
#include "RTSPClient/liveMedia/RTSPConnection.h"
#include "RTSPClient/liveMedia/RTSPHandOver.h"
#include "RTSPClient/liveMedia/RTSPUrl.h"

class MediaSession;
class MediaSubsession;

class RTSPClient : public Medium {
 public:
  // applicationName goes into the User-Agent line as it is (null: empty);
  // tunnelOverHTTPPortNum 0 means no tunnel.
  static RTSPClient* createNew(UsageEnvironment& env, int verbosityLevel = 0, char const* applicationName = nullptr,
                               portNumBits tunnelOverHTTPPortNum = 0);
  static Boolean lookupByName(UsageEnvironment& env, char const* instanceName, RTSPClient*& resultClient);

  // The SDP of url, or null (describeStatus() tells why). Credentials in
  // url are used as describeWithPassword uses its own. An authenticator with
  // a realm already set (forced Basic) makes the only DESCRIBE carry its
  // line. 301/302 replies are followed, at most kMaxRedirects times, with
  // the credentials of the new URL only. allowKasennaProtocol is not
  // supported and ignored.
  char* describeURL(char const* url, Authenticator* authenticator = nullptr, Boolean allowKasennaProtocol = False);
  // DESCRIBE without credentials first; after a challenge one more with
  // them, which then serve every later request of the session.
  char* describeWithPassword(char const* url, char const* username, char const* password,
                             Boolean allowKasennaProtocol = False);
  // 0 success, 1 the connection failed, 2 any other failure.
  int describeStatus() const { return fDescribeStatusCode; }

  // The value of the reply's last "Public:" header, or null. With both
  // username and password (given, or in url) and no authenticator: one more
  // try after a challenge; the credentials are never kept.
  char* sendOptionsCmd(char const* url, char const* username = nullptr, char const* password = nullptr,
                       Authenticator* authenticator = nullptr);

  // True when the reply gave a session. bVivo7KV2MultiCastWorkAround: always
  // ask for unicast, and keep a multicast RTP socket on its own port.
  Boolean setupMediaSubsession(MediaSubsession& subsession, Boolean streamOutgoing = False,
                               Boolean streamUsingTCP = False, Boolean bVivo7KV2MultiCastWorkAround = False,
                               Boolean forceMulticastOnUnspecified = False);
  // True on a 200 reply; from then on the event loop reads the connection.
  Boolean playMediaSession(MediaSession& session, double start = 0.0, double end = -1.0, float scale = 1.0f);
  // True on a 200 reply. parameterValue: the reply's body for a named
  // parameter (the caller's), null for the empty name.
  Boolean getMediaSessionParameter(MediaSession& session, char const* parameterName, char*& parameterValue);
  // True when sent and, unless the stream is interleaved (then no reply is
  // awaited), answered with 200.
  Boolean teardownMediaSession(MediaSession& session);

  // Told once, on the loop's thread, when a played session ends from the
  // camera's side: the connection closed or reset, a TEARDOWN of the
  // camera's, or a keep-alive refused for an unknown session. Our own
  // TEARDOWN and close tell nothing. Null: nobody.
  typedef void(SessionEndFunc)(void* clientData);
  void setSessionEndHandler(SessionEndFunc* handler, void* clientData) {
    fSessionEndHandler = handler;
    fSessionEndData = clientData;
  }

  // Per-camera options, False after construction; set them before the
  // first request.
  void setNotUsingCarriageReturn(Boolean on) { m_bNotUsingCR = on; }
  void setNotUsingInterleaved(Boolean on) { m_bNotUsingInterleaved = on; }
  void setPanasonicOptionsWorkAround(Boolean on) { m_bPanasonicOptionsWorkAround = on; }
  void setBoschHTTPWorkAround(Boolean on) { m_bBoschHTTPWorkAround = on; }

  // Replies may end their lines with LF alone (cleared for good by the first
  // reply that ends with CR LF CR LF).
  Boolean m_bNotUsingCR;
  // A SETUP over RTP/AVP names neither client ports nor channels.
  Boolean m_bNotUsingInterleaved;
  // OPTIONS carries the session and Basic credentials at once, no retry.
  Boolean m_bPanasonicOptionsWorkAround;
  // Through a tunnel the POST goes out alone, before DESCRIBE.
  Boolean m_bBoschHTTPWorkAround;

  // The bound of each wait of this client; new clients take the default.
  void setWaitMs(unsigned ms) { fConnection.setWaitMs(ms); }
  unsigned waitMs() const { return fConnection.waitMs(); }
  static void setDefaultWaitMs(unsigned ms);
  static unsigned defaultWaitMs();

  // Any thread (see the class comment).
  std::shared_ptr<RTSPHandOver> handOver() const { return fHandOver; }
  // How long a request from another thread waits for the loop to take it.
  unsigned handOverWaitMs() const;

  char const* url() const { return fBaseURL.c_str(); }
  char const* lastSessionId() const { return fLastSessionId.empty() ? nullptr : fLastSessionId.c_str(); }
  // The "timeout" of the last SETUP reply's Session header, 0 when none.
  unsigned sessionTimeoutParameter() const { return fSessionTimeoutParameter; }
  Authenticator const& currentAuthenticator() const { return fCurrentAuthenticator; }
  RTSPConnection& connection() { return fConnection; }
  // The CSeq of the latest request of the process.
  static unsigned lastCSeq() { return fCSeq.load(); }

  Boolean isRTSPClient() const override;

  static constexpr unsigned kResponseBufferSize = 20000;
  static constexpr unsigned kMaxRedirects = 5;

 protected:
  RTSPClient(UsageEnvironment& env, int verbosityLevel, char const* applicationName, portNumBits tunnelOverHTTPPortNum);
  ~RTSPClient() override;

 private:
  Boolean onOwnThread() const { return std::this_thread::get_id() == fOwnThread; }
  void reset();
  char* describeHops(char const* url, Authenticator* authenticator, unsigned hops);
  char* describeWithPasswordHops(char const* url, char const* username, char const* password, unsigned hops);
  // One DESCRIBE; a redirection leaves its target in location.
  char* describeOnce(char const* url, Authenticator* authenticator, std::string& location);
  char* optionsOnce(char const* url, Authenticator* authenticator);
  Boolean openConnectionFromURL(char const* url, Authenticator* authenticator, std::string* post);
  Boolean setupHTTPTunneling(char const* urlSuffix, Authenticator* authenticator, std::string* post);
  // Sends text (base-64 encoded through a tunnel unless raw).
  Boolean sendRequest(std::string const& text, char const* tag, Boolean raw = False);
  // Reads the reply to the request of cseq (0: an HTTP reply, no CSeq),
  // with its body unless noBody. Requests of the server met on the way are
  // answered, stale replies skipped.
  Boolean getResponse(char const* tag, unsigned cseq, unsigned& responseCode, char*& firstLine, char*& nextLineStart,
                      Boolean noBody = False);
  // getResponse that wants a 200; other codes fail with refusal and the
  // status line as the message.
  Boolean getOkResponse(char const* tag, unsigned cseq, char const* refusal, char*& nextLineStart);
  // Answers a request of the server's with 405.
  void answerServerRequest(char const* message);
  static void serverMessageHandler(void* clientData, char* message, unsigned length);
  static void connectionClosedHandler(void* clientData);
  // The played session is over from the camera's side (see
  // setSessionEndHandler); later calls tell nothing.
  void sessionEnded();
  // A keep-alive's reply code: 454 says the camera forgot the session.
  void noteKeepAliveCode(unsigned code);
  std::string authorizationLine(char const* cmd);
  // Runs fn on the loop's thread; False when it could not.
  template <typename Fn>
  Boolean handOverTo(Fn fn);

  static std::atomic<unsigned> fCSeq;

  // set once at construction
  int fVerbosityLevel;
  std::string fUserAgentHeaderStr;
  portNumBits fTunnelOverHTTPPortNum;
  std::thread::id fOwnThread;
  std::shared_ptr<RTSPHandOver> fHandOver;

  RTSPConnection fConnection;
  std::string fBaseURL;
  std::string fLastSessionId;
  unsigned fSessionTimeoutParameter;
  unsigned fTCPStreamIdCount;
  Boolean fStreamUsingTCP;   // a subsession was set up interleaved
  Boolean fPlaying = False;  // from PLAY's 200 until the session ends or we end it
  SessionEndFunc* fSessionEndHandler = nullptr;
  void* fSessionEndData = nullptr;
  Authenticator fCurrentAuthenticator;
  int fDescribeStatusCode;
  char fResponseBuffer[kResponseBufferSize + 1];
  std::string fResponseHeader;  // the last reply's header as read, unsplit
  char* fResponseBody;          // inside fResponseBuffer
  unsigned fResponseBodyLength;
};
