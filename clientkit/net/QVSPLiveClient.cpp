/*
 * Runs a live session over a text request protocol and feeds the media to a decoder. Each request
 * opens its own control connection; the one made by Setup is handed to the receiver and becomes
 * the media connection. Describe comes first, because it stores the URL, host and stream header
 * that the later steps use. Frames enter on the receiver's thread through ReceiverCallBackProc,
 * wait until the decoder's queues have room and go in with a list of times. Decoded output returns
 * through two static callbacks, which hold pictures until they are due.
 */
#include "clientkit/net/QVSPLiveClient.h"

#include <cstring>

#include "clientkit/net/HeaderOptions.h"
#include "clientkit/platform/Clock.h"
#include "formats/ReplyCodes.h"

namespace clientkit {

namespace {

// The fifth byte holds the literal's closing zero; the lookup compares the first four only.
struct CodecTag {
  char tag[5];
  StreamDecoderKind kind;
};
constexpr CodecTag kCodecTags[] = {{"H264", StreamDecoderKind::kQv},  {"QVM4", StreamDecoderKind::kQv},
                                   {"MXPG", StreamDecoderKind::kQv},  {"ZYLO", StreamDecoderKind::kQv},
                                   {"M4NP", StreamDecoderKind::kQv},  {"QVMJ", StreamDecoderKind::kMJPG},
                                   {"VIVO", StreamDecoderKind::kVivo}};

// A frame that waits longer than this for its presentation time is shown.
constexpr DWORD kMaxPresentationWaitMs = 8000;
// Pictures: the decoder counts a picture of several slices once.
constexpr int kMaxQueuedVideo = 10;
constexpr int kMaxQueuedAudio = 100;
constexpr int kSleepsAtMaximum = 11;

}  // namespace

CQVSPLiveClient::CQVSPLiveClient() = default;

CQVSPLiveClient::~CQVSPLiveClient() { Close(); }

void CQVSPLiveClient::SetCallBack(LiveVideoCallBack video, LiveAudioCallBack audio, void* user) {
  m_videoCb = video;
  m_audioCb = audio;
  m_user = user;
}

void CQVSPLiveClient::SetEnableAudioVideo(bool audio, bool video) {
  m_bAudio = audio;
  m_bVideo = video;
  if (!audio) m_bAudioRefused = false;
  // Without a session the flags are only stored, and a 2.0 Setup carries them in its request.
  if (m_pReceiver != nullptr && m_pReceiver->m_dwSession != 0) EnableAudioVideo();
}

void CQVSPLiveClient::Sleep(DWORD ms) {
  if (m_sleep != nullptr) {
    m_sleep(ms);
    return;
  }
  // In slices, so that Close need not wait out a flow-control sleep of up
  // to three seconds (or 76 s in all) before the receiver's thread ends.
  const DWORD start = GetTickCount();
  // The unsigned difference stays right when the tick count wraps. If the time runs out between
  // the two readings, left wraps to a huge value and the slice is still 20 ms.
  while (!m_bClosing && GetTickCount() - start < ms) {
    const DWORD left = ms - (GetTickCount() - start);
    SleepOnClock(left < 20 ? left : 20);
  }
}

bool CQVSPLiveClient::OpenControl(CNetHelper& sock) {
  try {
    sock.Open(m_szHost.c_str(), m_nPort, m_settings.connectWaitMs, true);
  } catch (int) {
    return false;
  }
  return sock.GetSocket() != 0;
}

// An int thrown by the socket helper is not caught here; each caller has its own handler. Reading
// ends at the blank line, so that Describe can read the body from the same socket afterwards.
int CQVSPLiveClient::Exchange(CNetHelper& sock, const QvString& request, QvString& reply, bool version2) {
  sock.SendStr(request);
  sock.ReadUntil(reply, "\r\n\r\n", m_settings.replyWaitMs);
  int status = 0;
  if (!GetOptionAsInt(reply.c_str(), version2 ? "QVSP/2.0" : Version(), status)) return 0;
  return status;
}

bool CQVSPLiveClient::Describe(const char* url) {
  m_szURL = url != nullptr ? url : "";
  ParseUrlHost(m_szURL.c_str(), m_szHost);
  CNetHelper sock;
  if (!OpenControl(sock)) return false;
  try {
    QvString request;
    request.Format("DESCRIBE %s %s\r\nCSeq: %d\r\nAccept: application/h264\r\n\r\n", m_szURL.c_str(), Version(),
                   NextCSeq());
    QvString reply;
    if (Exchange(sock, request, reply) != 200) return false;
    int length = -1;
    if (!GetOptionAsInt(reply.c_str(), "Content-Length:", length)) return false;
    // The upper limit keeps the read inside the local buffer: 100 passes, 101 is refused. An empty
    // header is accepted in the 2.0 form only, where it can still come in a header packet.
    if (length > kStreamHeaderMax || length < (IsV2() ? 0 : 1)) return false;
    // Read into a zeroed local first, so a read that throws leaves the stored header and its
    // length as they were.
    BYTE header[kStreamHeaderMax] = {};
    if (length > 0) sock.Recv(header, length, m_settings.replyWaitMs);
    std::memcpy(m_header, header, sizeof header);
    m_nHeaderLength = length;
    return true;
  } catch (int) {
    return false;
  }
}

int CQVSPLiveClient::Setup() {
  CNetHelper sock;
  if (!OpenControl(sock)) return kReplyServerNotConnected;
  // Reached only once the control connection is open, so a failed connect leaves the previous
  // receiver in place.
  delete m_pReceiver;
  m_pReceiver = new CQVSPReceiver();
  m_pReceiver->SetServer(m_szHost.c_str(), 0);
  try {
    QvString request;
    if (IsV2())
      request.Format(
          "SETUP %s QVSP/2.0\r\nCSeq: %d\r\nUser-Session-No: %u\r\nTransport: TCP\r\nEnableAudio: %d\r\n"
          "EnableVideo: %d\r\n\r\n",
          m_szURL.c_str(), NextCSeq(), m_dwUserSession, m_bAudio ? 1 : 0, m_bVideo ? 1 : 0);
    else
      request.Format("SETUP %s QVSP/1.0\r\nCSeq: %d\r\nUser-Session-No: %u\r\nTransport: TCP\r\n\r\n", m_szURL.c_str(),
                     NextCSeq(), m_dwUserSession);
    QvString reply;
    const int status = Exchange(sock, request, reply);
    if (status != 200) {
      // The receiver stays after a refusal, so m_pReceiver is not null and a later Start goes
      // straight to Play without connecting again.
      if (IsV2()) m_pReceiver->SetConnectionLost();
      return status;
    }
    DWORD session = 0, total = 0;
    GetOptionAsDWORD(reply.c_str(), "Session:", session);
    GetOptionAsDWORD(reply.c_str(), "Total-Time:", total);
    m_pReceiver->m_dwSession = session;
    m_dwTotalTime = total;
    SOCKET s = 0;
    sock.Delegate(s);
    SetSocketNoDelay(s);
    m_pReceiver->Assign(s);
    // Set before Play starts the thread, because the receiver's callback fields have no lock.
    m_pReceiver->SetCallBack(&CQVSPLiveClient::ReceiverCallBackProc, this);
    return 0;
  } catch (int) {
    if (IsV2()) {
      m_pReceiver->SetConnectionLost();
    } else {
      // Back to null in the 1.0 form: IsConnectionLost then answers false, and Start connects
      // anew.
      delete m_pReceiver;
      m_pReceiver = nullptr;
    }
    return kReplyServerNotConnected;
  }
}

bool CQVSPLiveClient::Play() {
  CNetHelper sock;
  if (!OpenControl(sock) || m_pReceiver == nullptr) return false;
  // Must precede the thread's start: ThreadProc looks at the version first to size its payload
  // buffer, and then for every frame.
  if (IsV2()) m_pReceiver->SetVersion2();
  // Started before the request goes out, so the thread is already reading when the first frame
  // comes. When the request fails the thread still runs, until the receiver is deleted.
  m_pReceiver->Start();
  try {
    QvString request, reply;
    request.Format("PLAY %s %s\r\nCSeq: %d\r\nSession: %u\r\n\r\n", m_szURL.c_str(), Version(), NextCSeq(),
                   m_pReceiver->m_dwSession);
    return Exchange(sock, request, reply) == 200;
  } catch (int) {
    return false;
  }
}

// Only tells the server; the receiver and the decoder stay until Close.
bool CQVSPLiveClient::Teardown() {
  CNetHelper sock;
  if (!OpenControl(sock) || m_pReceiver == nullptr) return false;
  try {
    QvString request, reply;
    request.Format("TEARDOWN %s %s\r\nCSeq: %d\r\nSession: %u\r\n\r\n", m_szURL.c_str(), Version(), NextCSeq(),
                   m_pReceiver->m_dwSession);
    return Exchange(sock, request, reply) == 200;
  } catch (int) {
    return false;
  }
}

bool CQVSPLiveClient::EnableAudioVideo() {
  if (m_pReceiver == nullptr || m_pReceiver->m_dwSession == 0) return false;
  CNetHelper sock;
  if (!OpenControl(sock)) return false;
  try {
    QvString request, reply;
    request.Format(
        "ENABLEAUDIOVIDEO %s QVSP/2.0\r\nCSeq: %d\r\nSession: %u\r\nEnableAudio: %d\r\nEnableVideo: %d\r\n\r\n",
        m_szURL.c_str(), NextCSeq(), m_pReceiver->m_dwSession, m_bAudio ? 1 : 0, m_bVideo ? 1 : 0);
    // The request is worded in the 2.0 form whichever class sends it, so the status is looked for
    // behind the 2.0 text too.
    const int status = Exchange(sock, request, reply, true);
    // Status 0 means that no status could be read, which does not count as a refusal; a 500, say,
    // does.
    if (m_bAudio && status != 0 && status != 200) m_bAudioRefused = true;
    return status == 200;
  } catch (int) {
    return false;
  }
}

int CQVSPLiveClient::Connect(const char* url) {
  if (!Describe(url)) return kReplyNoAnswer;
  return Setup();
}

bool CQVSPLiveClient::CreateDecoder() {
  // The tag comparison reads four bytes. An empty 2.0 header ends here, and OnHeaderPacket tries
  // again when one arrives.
  if (m_nHeaderLength < 4 || m_factory == nullptr) return false;
  const CodecTag* found = nullptr;
  for (const CodecTag& t : kCodecTags)
    if (std::memcmp(m_header, t.tag, 4) == 0) found = &t;
  if (found == nullptr) return false;
  // The channel number travels as a pointer-sized value and comes back as owner in both decoder
  // callbacks.
  IStreamDecoder* d = m_factory(found->kind, reinterpret_cast<void*>(static_cast<intptr_t>(m_nChannel)));
  if (d == nullptr) return false;
  if (!d->Open(m_header, m_nHeaderLength)) {
    delete d;
    return false;
  }
  d->SetCallBack(&CQVSPLiveClient::DecodeCallBackProc, this);
  if (m_pictureCb != nullptr) d->SetPictureCallBack(&CQVSPLiveClient::PictureCallBackProc, this);
  DWORD flags = 0;
  // The flag word lies in bytes 12 to 15, so a header shorter than 16 bytes counts as not
  // interlaced. On a little-endian machine the bytes 00 08 00 00 give 0x800, which sets the option
  // to 1.
  if (m_nHeaderLength >= 16) std::memcpy(&flags, m_header + 12, 4);
  d->SetOption("Interlace", (flags & 0x800) != 0 ? 1 : 0);
  // The new decoder is complete before the lock is taken, so a failure above leaves the current
  // one untouched.
  CCritSecLock lock(m_decoderLock);
  delete m_pDecoder;
  m_pDecoder = d;
  return true;
}

// The pointer is cleared under the lock and the decoder ended outside it, so HasDecoder and
// GetVideoSize are not held up and simply find none.
void CQVSPLiveClient::DeleteDecoder() {
  IStreamDecoder* d;
  {
    CCritSecLock lock(m_decoderLock);
    d = m_pDecoder;
    m_pDecoder = nullptr;
  }
  if (d == nullptr) return;
  d->Stop();
  d->Close();
  delete d;
}

bool CQVSPLiveClient::Start() {
  {
    CCritSecLock lock(m_decoderLock);
    if (m_pDecoder != nullptr) m_pDecoder->Start();
  }
  // The result can be ignored, since Play fails by itself when there is still no receiver.
  if (m_pReceiver == nullptr) Connect(m_szURL.c_str());
  return Play();
}

bool CQVSPLiveClient::IsConnectionLost() { return m_pReceiver != nullptr && m_pReceiver->IsConnectionLost(); }

bool CQVSPLiveClient::CheckDataArrived() {
  // Kept in an atomic, so that IsDataArrived can be asked without touching the receiver; it shows
  // the state at the last call of this method.
  m_bDataArrived = m_pReceiver != nullptr && m_pReceiver->IsDataArrived();
  return m_bDataArrived;
}

bool CQVSPLiveClient::GetVideoSize(int* width, int* height) {
  CCritSecLock lock(m_decoderLock);
  if (m_pDecoder == nullptr) return false;
  m_pDecoder->GetVideoSize(width, height);
  return true;
}

bool CQVSPLiveClient::HasDecoder() {
  CCritSecLock lock(m_decoderLock);
  return m_pDecoder != nullptr;
}

void CQVSPLiveClient::Close() {
  // Ends the waits in Sleep and WaitDecoderIdle, on which the receiver's thread may be held while
  // the delete below waits for it. Cleared at the end so the object can connect again.
  m_bClosing = true;
  delete m_pReceiver;
  m_pReceiver = nullptr;
  DeleteDecoder();
  m_bClosing = false;
}

// ------------------------------------------------------------ receiving

void CQVSPLiveClient::ReceiverCallBackProc(const void* frame, int length, void* session) {
  auto* self = static_cast<CQVSPLiveClient*>(session);
  // A negative length marks the 2.0 form, where frame points at a packet record instead of the
  // bytes.
  if (length >= 0) {
    self->OnFrame(static_cast<const BYTE*>(frame), length);
    return;
  }
  const auto* rec = static_cast<const SQvspPacketRecord*>(frame);
  if (rec->type == kQvspHeaderPacket) self->OnHeaderPacket(rec->pData, rec->nLength);
  else self->OnFrame(rec->pData, static_cast<int>(rec->nLength));
}

void CQVSPLiveClient::OnHeaderPacket(const BYTE* payload, uint32_t length) {
  // Only tag, size and flag are read of a header, all in its first bytes:
  // a longer one is compared and kept up to the header's size.
  const int n = static_cast<int>(std::min<uint32_t>(length, kStreamHeaderMax));
  // A repeated header must not restart the decoder. With 40 bytes stored, the same 40 or a leading
  // part of them change nothing, nor does an empty packet; 44 bytes build a new decoder.
  if (n <= m_nHeaderLength && std::memcmp(payload, m_header, static_cast<size_t>(n)) == 0) return;
  DeleteDecoder();
  std::memset(m_header, 0, sizeof m_header);
  std::memcpy(m_header, payload, static_cast<size_t>(n));
  m_nHeaderLength = n;
  // Without a decoder OnFrame drops what follows, until a different header comes.
  if (!CreateDecoder()) return;
  CCritSecLock lock(m_decoderLock);
  m_pDecoder->Start();
}

void CQVSPLiveClient::OnFrame(const BYTE* frame, int length) {
  if (length < 0) return;
  CCritSecLock lock(m_frameLock);
  // Zeroes the whole buffer, so nothing of a longer earlier frame is left behind this one; 1000
  // bytes make a buffer of 1128.
  m_held.assign(static_cast<size_t>(length) + 128, 0);
  if (length > 0) std::memcpy(m_held.data(), frame, static_cast<size_t>(length));
  m_nHeldLength = length;
  // Fed only from this thread; the lock guards the pointer against the
  // owner's readers, not against replacement (also this thread).
  IStreamDecoder* d;
  {
    CCritSecLock dl(m_decoderLock);
    d = m_pDecoder;
  }
  if (d == nullptr) return;
  // Taken before the wait for room, so that a full queue does not shift the frame's times.
  const DWORD arrival = timeGetTime();
  DWORD parsed[3] = {0, 0, 0};
  d->ParseFrameHeader(m_held.data(), parsed);
  // While this waits, the receiver neither reads on nor acknowledges, which slows the sender. On
  // false the frame is dropped and not counted.
  if (!WaitDecoderIdle()) return;
  std::vector<DWORD> times;
  // Spreads the entries evenly over the span: a span of 100 with 4 entries gives arrival plus 0,
  // 25, 50 and 75. A count of 0 gives an empty list and no division.
  for (DWORD k = 0; k < parsed[2]; ++k) times.push_back(arrival + (k * parsed[0]) / parsed[2]);
  d->InputData(m_held.data(), length, 1, times);
  m_dwReceived += static_cast<DWORD>(length);
}

bool CQVSPLiveClient::WaitDecoderIdle() {
  IStreamDecoder* d;
  {
    CCritSecLock dl(m_decoderLock);
    d = m_pDecoder;
  }
  if (d == nullptr) return false;
  int audio = 0, video = 0;
  d->GetQueueCount(&audio, &video);
  DWORD sleep = 300;
  int atMaximum = 0;
  while (video > kMaxQueuedVideo || audio > kMaxQueuedAudio) {
    if (m_bClosing) return false;
    // With the default maximum of 3000 ms, the 27 sleeps from 300 to 2900 take 43.2 s and 11 more
    // at 3000 take 33 s; after these 76.2 s the wait gives up.
    if (static_cast<int>(sleep) >= m_nMaxWait && ++atMaximum > kSleepsAtMaximum) return false;
    Sleep(sleep);
    if (static_cast<int>(sleep) < m_nMaxWait) sleep += 100;
    d->GetQueueCount(&audio, &video);
  }
  return true;
}

void CQVSPLiveClient::WaitForPresentation(DWORD time) {
  const DWORD ahead = time - timeGetTime();
  // A time already past wraps to a huge number and is shown at once: 50 ms late gives 0xFFFFFFCE.
  // A picture 40 ms ahead waits 40 ms, one 10000 ms ahead only 8000.
  if (ahead != 0 && ahead < 0xF0000000u) Sleep(std::min(ahead, kMaxPresentationWaitMs));
}

void CQVSPLiveClient::PictureCallBackProc(void* owner, const CDecodedPicture& picture, const DWORD* info,
                                          void* session) {
  auto* self = static_cast<CQVSPLiveClient*>(session);
  if (self->m_pictureCb == nullptr || info == nullptr || info[0] != 1) return;
  self->WaitForPresentation(info[6]);
  self->m_pictureCb(static_cast<int>(reinterpret_cast<intptr_t>(owner)), picture, self->m_user);
}

void CQVSPLiveClient::DecodeCallBackProc(void* owner, BYTE* data, int size, const DWORD* info, int channels,
                                         int sampleRate, void* session) {
  auto* self = static_cast<CQVSPLiveClient*>(session);
  const int channel = static_cast<int>(reinterpret_cast<intptr_t>(owner));
  if (self->m_videoCb == nullptr || info == nullptr) return;
  if (info[0] == 1) {
    self->WaitForPresentation(info[6]);
    self->m_videoCb(channel, data, static_cast<int>(info[2]), static_cast<int>(info[3]), self->m_user);
  } else if (info[0] == 0 && self->m_audioCb != nullptr) {
    // For sound, info[3] holds the bits per sample, not a height. Zeros fall back to 1 channel, 16
    // bits and 16000 Hz, and sound is not held for a presentation time.
    self->m_audioCb(channel, data, size, channels != 0 ? channels : 1, info[3] != 0 ? static_cast<int>(info[3]) : 16,
                    sampleRate != 0 ? sampleRate : 16000, self->m_user);
  }
}

// ---------------------------------------------------------- the 2.0 form

bool CQVSPLiveClient2::Describe(const char* url) { return CQVSPLiveClient::Describe(url); }
// These overrides only forward; the base bodies ask IsV2 and so pick the 2.0 wording and rules.
int CQVSPLiveClient2::Setup() { return CQVSPLiveClient::Setup(); }
bool CQVSPLiveClient2::Play() { return CQVSPLiveClient::Play(); }
bool CQVSPLiveClient2::Teardown() { return CQVSPLiveClient::Teardown(); }

}  // namespace clientkit
