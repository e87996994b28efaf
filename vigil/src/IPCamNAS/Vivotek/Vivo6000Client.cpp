/*
 * Opens three connections to one camera, agrees on a session over two of them and then pulls media
 * packets from the third on a worker thread. Connect stores the settings, and Dialogue collects
 * the SID and session number that later requests must repeat, while a running sequence number
 * pairs each reply with its step. Once the worker runs, RunStream loops over ReceivePacket, which
 * fills the packet buffer, has it parsed into the frame buffers and passes finished frames on.
 * Disconnect joins the worker before it uses the control channels again. Socket failures surface
 * as thrown ints, caught at each outer step.
 */
#include "IPCamNAS/Vivotek/Vivo6000Client.h"

#include <cstring>
#include <random>
#include <string>

#include "IPCamNAS/CamKit/CamRequest.h"
#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/Vivotek/VivoHttpHelper.h"
#include "base/Base64Utils.h"
#include "base/QvAssert.h"
#include "base/QvRandom_linux.h"
#include "base/utils_text.h"

namespace {

const char kKeepAlive[] = "KEEP_ALIVE VCM/1.0 \r\n\r\n";
const char kForceIntra[] = "FORCE_INTRA VCM/1.0 \r\n\r\n";
const char kClose[] = "CLOSE VCM/1.0 \r\n\r\n";
const char kGetLocation[] = "GET_LOCATION VCM/1.0 \r\n\r\n";
// The two numbers are filled in this order by Disconnect: session first, then sequence number.
const char kStopStream[] = "STOP_STREAM VCM/1.0 \r\nSession: %d\r\nCSeq: %d\r\nChDir: downstream\r\n\r\n";
const int kHeadLimit = 2048;

// The audio codecs of the SETUP reply, in the order they are looked for.
const struct {
  // Searched for anywhere in the reply, and the first table entry found wins: a reply naming both
  // audio/aac and audio/g729 yields G.729A.
  const char* text;
  IPCamAudioCodec codec;
} kAudioCodecs[] = {{"audio/g7221", qvACodecG7221},
                    {"audio/g729", qvACodecG729A},
                    {"audio/aac", qvACodecAAC},
                    {"audio/gamr", qvACodecGAMR}};

}  // namespace

CVivo6000Client::CVivo6000Client()
    : m_DataFunc(nullptr),
      m_DataContext(nullptr),
      m_IOFunc(nullptr),
      m_IOContext(nullptr),
      m_MotionFunc(nullptr),
      m_MotionParam(0),
      m_pDownward(nullptr),
      m_pUpward(nullptr),
      m_pHttp(nullptr),
      m_DownwardBuf(512, kMaxBufferSize),
      m_DownwardSize(0),
      m_PacketBuf(1460, kMaxBufferSize),
      m_VideoBitstreamBuf(65536, kMaxBufferSize),
      m_AudioBitstreamBuf(512, kMaxBufferSize),
      m_UserDataBuf(256, kMaxBufferSize),
      m_compressType(COMPRESS_NONE),
      m_dwPort(80),
      m_SID(-1),
      m_CSeq(-1),
      m_Session(0),
      m_pktLength(0),
      m_pktSeqNo(0),
      m_pktMediaType(PacketMediaType_Video),
      m_pktFlag(PacketFlag_Whole),
      m_VideoPacketSize(0),
      m_StreamType(DataStreamType_MP4V),
      m_FrameType(DataFrameType_I),
      m_DIAlertFlag(0),
      m_DOFlag(0),
      m_bTimeModified(FALSE),
      m_bAudioDIFlag(FALSE),
      m_Sec(0),
      m_Millisec(0),
      m_UserDataSize(0),
      m_BitstreamSize(0),
      m_BitstreamCopied(0),
      m_AudioBitstreamSize(0),
      m_PrevAudioPacketSize(0) {
  // Connect refuses to run while one of these five buffers has no memory, so they are allocated
  // here and only grow later.
  m_DownwardBuf.Allocate(512);
  m_PacketBuf.Allocate(1460);
  m_VideoBitstreamBuf.Allocate(65536);
  m_AudioBitstreamBuf.Allocate(512);
  m_UserDataBuf.Allocate(256);
  m_sAddr[0] = m_Username[0] = m_Password[0] = m_Base64Auth[0] = '\0';
  memset(m_id, 0, sizeof(m_id));
}

// The worker uses the sockets, buffers and callbacks of this object, so it has to be joined before
// the members go away.
CVivo6000Client::~CVivo6000Client() {
  Disconnect();
  if (m_pDownward != nullptr || m_pUpward != nullptr || m_pHttp != nullptr) QV_ASSERT_FAILF("6000 channel left");
  for (CCamPictureBuffer* b :
       {&m_DownwardBuf, &m_PacketBuf, &m_VideoBitstreamBuf, &m_AudioBitstreamBuf, &m_UserDataBuf}) {
    if (b->Size() <= 0) QV_ASSERT_FAILF("6000 buffer without memory");
  }
}

void CVivo6000Client::RegisterDataCallBack(fn6000Client_DataCallback fn, LPVOID lpParam) {
  m_DataFunc = fn;
  m_DataContext = lpParam;
}

void CVivo6000Client::RegisterIOCallBack(fn6000Client_IOCallback fn, LPVOID lpParam) {
  m_IOFunc = fn;
  m_IOContext = lpParam;
}

void CVivo6000Client::RegisterMotionCallBack(fn6000Client_MotionCallback fn, long lpParam) {
  m_MotionFunc = fn;
  m_MotionParam = lpParam;
}

// Makes the cookie that the GET and the POST of one connection both carry. It is renewed on each
// Connect.
void CVivo6000Client::GenerateID() {
  // A generator of our own: the process-wide one belongs to nobody here.
  std::minstd_rand random(QvRandomNonZero32() ^ GetMsCount());
  // Masking with 15 leaves 0 to 15, so the letters run from A to P; 10 gives K. The 22 letters and
  // the terminator fit the 24 bytes of m_id.
  for (int i = 0; i < 22; ++i) m_id[i] = static_cast<char>('A' + (random() & 15));
  m_id[22] = '\0';
}

// Grows a buffer to at least sizeRequired and never shrinks it. The limit is tested first, so a
// size announced by the camera cannot cause a larger allocation.
BOOL CVivo6000Client::Enlarge(CCamPictureBuffer& buffer, int sizeRequired) {
  if (sizeRequired > kMaxBufferSize) {
    QV_ASSERT_FAILF("6000 buffer of %d bytes refused", sizeRequired);
    return FALSE;
  }
  if (sizeRequired <= buffer.Size()) return TRUE;
  if (!buffer.Enlarge(sizeRequired, FALSE)) {
    QV_ASSERT_FAILF("6000 buffer of %d bytes not allocated", sizeRequired);
    return FALSE;
  }
  return TRUE;
}

BOOL CVivo6000Client::UploadCtrl(const QvString& ctrl) {
  // Held over both sends, so that no other request can slip between a length and its text.
  // CloseChannels takes the same lock before it deletes a socket, which is why the pointer is
  // tested under it.
  CQvAutoLock lock(&m_csUpload);
  if (m_pUpward == nullptr || !m_pUpward->IsOk()) return FALSE;
  // Base64 grows by 4/3: a longer text cannot fit the 2-byte length.
  if (ctrl.length() > static_cast<size_t>(kMaxControlText) / 4 * 3) return FALSE;
  // The integer bound above is 65534 / 4 * 3 = 49149 bytes, which encode to 65532 characters. One
  // byte more would need 65536, beyond what two length bytes can express.
  CBase64Utils base64;
  // Encode is given a writable pointer, so it works on a copy of the request.
  std::string bytes = ctrl;
  char* encoded = base64.Encode(&bytes[0], static_cast<int>(bytes.size()), false);
  if (encoded == nullptr) return FALSE;
  const size_t n = strlen(encoded);
  BOOL ok = FALSE;
  if (n > 0 && n <= static_cast<size_t>(kMaxControlText)) {
    // High byte first, as DownloadCtrl reads it: 300 characters are announced as 1, 44.
    const BYTE length[2] = {static_cast<BYTE>(n >> 8), static_cast<BYTE>(n & 0xFF)};
    try {
      // Send reports failure by throwing; ok stays FALSE then, and the encoded text is still freed
      // below.
      m_pUpward->Send(length, 2);
      m_pUpward->Send(encoded, static_cast<int>(n));
      ok = TRUE;
    } catch (int) {
    }
  }
  free(encoded);
  return ok;
}

// Reads one length-prefixed reply into m_DownwardBuf, where ReplyText and ReplyIs find it until
// the next call.
BOOL CVivo6000Client::DownloadCtrl(int& sizeCtrl) {
  sizeCtrl = 0;
  // Cleared before anything can fail, so that a failed read leaves an empty reply and not the text
  // of the previous one.
  m_DownwardSize = 0;
  if (m_pDownward == nullptr || !m_pDownward->IsOk()) return FALSE;
  // One reply is one exchange: its length and text arrive within the bound
  // or the reply fails, however the camera paces the bytes.
  CCamExchangeDeadline deadline(*m_pDownward, CamTiming().recvMs);
  try {
    BYTE length[2];
    m_pDownward->Recv(length, 2);
    const int n = length[0] << 8 | length[1];
    // An empty reply counts as received. Steps that go on to check the text with ReplyIs still
    // fail, because no head can be found in it.
    if (n == 0) {
      QV_ASSERT_FAILF("empty 6000 control reply");
      return TRUE;
    }
    if (!Enlarge(m_DownwardBuf, n)) return FALSE;
    m_pDownward->Recv(m_DownwardBuf.Data(), n);
    // Set only after the whole text has arrived, so a partly received reply is never visible.
    sizeCtrl = m_DownwardSize = n;
    return TRUE;
  } catch (int) {
    return FALSE;
  }
}

QvString CVivo6000Client::ReplyText() const {
  // The inner string is bounded by the received size because the buffer has no terminator. Passing
  // through c_str() then ends the text at the first zero byte.
  return QvString(std::string(GetDownwardBuf() != nullptr ? GetDownwardBuf() : "", m_DownwardSize).c_str());
}

BOOL CVivo6000Client::ReplyIs(const char* head, int cseq, int session, const char* chDir) const {
  const QvString text = ReplyText();
  const char* at = strstr(text.c_str(), head);
  int status = 0, number = 0;
  // The head doubles as the search key, so the number read is the one behind it. The search starts
  // at the match, not at the start of the reply.
  if (at == nullptr || !vivoGetOptionAsInt(at, head, status) || status != 200) return FALSE;
  if (!vivoGetOptionAsInt(text.c_str(), "CSeq: ", number) || number != cseq) return FALSE;
  // A negative session skips this test, which SETUP needs because its reply is what first tells
  // the number.
  if (session >= 0 && (!vivoGetOptionAsInt(text.c_str(), "Session: ", number) || number != session)) return FALSE;
  if (chDir != nullptr) {
    char value[128] = "";
    if (!vivoGetOptionAsString(text.c_str(), "ChDir: ", value, sizeof(value), TRUE) || strcmp(value, chDir) != 0) {
      return FALSE;
    }
  }
  return TRUE;
}

BOOL CVivo6000Client::OpenChannels() {
  for (CSocketHelper* s : {m_pDownward, m_pUpward, m_pHttp}) {
    // Set before Open, so the bound already holds for the first read.
    s->SetRecvTimeout(CamTiming().recvMs);
    s->Open(m_sAddr, static_cast<int>(m_dwPort), CamTiming().connectMs);
    // Sockets opened before the failing one stay open here; the failure path of Connect closes
    // them.
    if (!s->IsOk()) return FALSE;
  }
  return TRUE;
}

// Runs the set-up steps in the order the camera expects. The sequence number starts at 1 for
// SETUP, is 2 for the media acknowledgement and 3 for START_STREAM, and is left at 4 for the
// STOP_STREAM of Disconnect.
BOOL CVivo6000Client::Dialogue(IPCamAudioCodec& audioCodec, BOOL wantAudio) {
  QvString request, head;
  int size = 0;
  request.Format(
      "GET /cgi-bin/control.cgi HTTP/1.1\r\nx-sessioncookie: %s\r\nAccept: application/x-vvtk-tunnelled\r\n"
      "User-Agent: asynchttp\r\nHost: %s\r\nCache-Control: no-cache\r\nAuthorization: Basic %s\r\n\r\n",
      m_id, m_sAddr, m_Base64Auth);
  m_pDownward->SendStr(request);
  {
    // The block ends this deadline with the head, before DownloadCtrl puts its own on the same
    // socket.
    CCamExchangeDeadline deadline(*m_pDownward, CamTiming().recvMs);
    m_pDownward->ReadUntil(head, "Connection: close\r\n\r\n", kHeadLimit);
  }
  if (!vivoGetOptionAsInt(head.c_str(), "SID :", m_SID)) return FALSE;
  request.Format(
      "POST /cgi-bin/control.cgi HTTP/1.1\r\nx-sessioncookie: %s\r\nContent-Type: "
      "application/x-vvtk-tunnelled\r\nUser-Agent: asynchttp\r\nHost: %s\r\nContent-Length: 32767\r\n"
      "Cache-Control: no-cache\r\nAuthorization: Basic %s\r\n\r\n",
      m_id, m_sAddr, m_Base64Auth);
  // Sent once per connection. The framed requests of UploadCtrl follow it on the same socket as
  // the body.
  m_pUpward->SendStr(request);
  // Only the arrival of this first reply matters; its text is not examined.
  if (!DownloadCtrl(size)) return FALSE;

  request.Format("SETUP VCM/1.0 \r\nCSeq: %d\r\nChDir: downstream\r\n%sTransport: HTTP\r\n\r\n", m_CSeq,
                 wantAudio ? "ChNo: avboth\r\nAccept: audio/g7221,audio/g729,audio/aac,audio/gamr,video/jpeg,"
                             "video/mp4v,\r\n"
                           : "ChNo: vonly\r\nAccept: video/jpeg,video/mp4v,\r\n");
  if (!UploadCtrl(request) || !DownloadCtrl(size) || !ReplyIs("SETUP_SYN_ACK VCM/1.0 ", m_CSeq, -1, nullptr) ||
      !vivoGetOptionAsInt(ReplyText().c_str(), "Session: ", m_Session)) {
    return FALSE;
  }
  // Stays at none when the reply names no known codec, and the dialogue goes on without audio.
  audioCodec = qvACodecNone;
  const QvString setup = ReplyText();
  for (const auto& c : kAudioCodecs) {
    if (strstr(setup.c_str(), c.text) != nullptr) {
      audioCodec = c.codec;
      break;
    }
  }

  ++m_CSeq;
  request.Format(
      "GET /cgi-bin/downstream.cgi?SID=%d HTTP/1.1\r\nAccept: */*\r\nHost: %s\r\nUser-Agent: asynchttp\r\n"
      "Cache-Control: no-cache\r\nAuthorization: Basic %s\r\n\r\n",
      m_SID, m_sAddr, m_Base64Auth);
  m_pHttp->SendStr(request);
  // This acknowledgement comes down the control channel, although the request went out on the
  // media socket. The two blanks in the head are part of the match.
  if (!DownloadCtrl(size) || !ReplyIs("MEDIA_CH_ACK  VCM/1.0 ", m_CSeq, m_Session, "downstream")) return FALSE;

  ++m_CSeq;
  // head still holds the control answer with its own SID line, which must not be taken for that of
  // the media answer.
  head.clear();
  {
    CCamExchangeDeadline deadline(*m_pHttp, CamTiming().recvMs);
    // Reading has to end with the head: the next bytes on this socket are the first packet header.
    m_pHttp->ReadUntilLFLF(head, kHeadLimit);
  }
  int mediaSID = 0;
  if (!vivoGetOptionAsInt(head.c_str(), "SID :", mediaSID)) return FALSE;
  if (mediaSID != 99) QV_ASSERT_FAILF("6000 media channel number %d", mediaSID);

  request.Format("START_STREAM VCM/1.0 \r\nSession: %d\r\nCSeq: %d\r\nChDir: downstream\r\n\r\n", m_Session, m_CSeq);
  if (!UploadCtrl(request) || !DownloadCtrl(size) ||
      !ReplyIs("START_STREAM_ACK  VCM/1.0 ", m_CSeq, m_Session, "downstream")) {
    return FALSE;
  }
  ++m_CSeq;
  return UploadCtrl(QvString(kGetLocation)) && DownloadCtrl(size);
}

BOOL CVivo6000Client::Connect(eCompressType compressType, IPCamAudioCodec& audioCodec, const TCHAR* sAddr, DWORD dwPort,
                              const TCHAR* Username, const TCHAR* Password, const TCHAR* Base64Auth) {
  if (audioCodec != qvACodecNone && (audioCodec & 0xF00) == 0) QV_ASSERT_FAILF("audio codec %x", audioCodec);
  const bool buffers = m_DownwardBuf.Size() > 0 && m_PacketBuf.Size() > 0 && m_VideoBitstreamBuf.Size() > 0 &&
                       m_AudioBitstreamBuf.Size() > 0 && m_UserDataBuf.Size() > 0;
  // Everything is checked before a member changes, so a refused call leaves the former state
  // alone. An existing channel or thread is also a refusal: Disconnect has to come first.
  if (!IsSafeString(sAddr, sizeof(m_sAddr), nullptr) || !IsSafeString(Username, sizeof(m_Username), nullptr) ||
      !IsSafeString(Password, sizeof(m_Password), nullptr) ||
      !IsSafeString(Base64Auth, sizeof(m_Base64Auth), nullptr) || m_pDownward != nullptr || m_pUpward != nullptr ||
      m_pHttp != nullptr || !buffers || ThreadExists()) {
    QV_ASSERT_FAILF("6000-series client settings refused");
    return FALSE;
  }
  // The texts go into request heads as they stand.
  if (strpbrk(sAddr, "\r\n") != nullptr || strpbrk(Base64Auth, "\r\n") != nullptr) {
    // A line break would end a header line early and turn the rest of the text into further lines.
    // Only these two settings are formatted into request heads.
    QV_ASSERT_FAILF("6000-series client text with a line break");
    return FALSE;
  }
  m_compressType = compressType;
  CamCopySetting(m_sAddr, sizeof(m_sAddr), sAddr);
  CamCopySetting(m_Username, sizeof(m_Username), Username);
  CamCopySetting(m_Password, sizeof(m_Password), Password);
  CamCopySetting(m_Base64Auth, sizeof(m_Base64Auth), Base64Auth);
  m_dwPort = dwPort;
  // Zero lets the first audio packet of the new connection set the frame size that ParseAudio then
  // insists on.
  m_PrevAudioPacketSize = 0;
  GenerateID();
  m_SID = -1;
  m_CSeq = 1;
  m_Session = 0;
  m_pktLength = 0;
  // Forgets a frame left unfinished by an earlier connection; with nothing copied, ParseVideo
  // refuses a continuation until a new frame starts.
  m_BitstreamSize = m_BitstreamCopied = m_AudioBitstreamSize = 0;

  m_pDownward = new CSocketHelper(false);
  m_pUpward = new CSocketHelper(false);
  m_pHttp = new CSocketHelper(false);
  // The worker blocks on this socket. CloseChannels withdraws it again before the socket is
  // deleted.
  GuardSocket(m_pHttp);
  BOOL ok = FALSE;
  try {
    // The wish for audio is turned into a flag before the call, because Dialogue overwrites
    // audioCodec with the camera's choice.
    ok = OpenChannels() && Dialogue(audioCodec, audioCodec != qvACodecNone);
  } catch (int) {
    ok = FALSE;
  }
  // The worker starts only when the dialogue is complete; from then on it is the sole reader of
  // the media socket.
  if (!ok || !Start()) {
    CloseChannels();
    return FALSE;
  }
  return TRUE;
}

void CVivo6000Client::CloseChannels() {
  GuardSocket(nullptr);
  // Walks over the addresses of the members, so that each one can be set to null after its socket
  // is deleted. A second call then finds nothing to do.
  for (CSocketHelper** s : {&m_pHttp, &m_pDownward, &m_pUpward}) {
    if (*s == nullptr) continue;
    CQvAutoLock lock(&m_csUpload);
    if ((*s)->IsOk()) (*s)->Close();
    delete *s;
    *s = nullptr;
  }
}

BOOL CVivo6000Client::Disconnect() {
  if (ThreadExists()) {
    // Joined first, as the worker also sends on the upward channel and uses the media socket.
    Stop();
    QvString stop;
    stop.Format(kStopStream, m_Session, m_CSeq);
    int size = 0;
    // The reply is awaited only if the request went out, and its text is not used. CLOSE is sent
    // in either case.
    if (UploadCtrl(stop)) DownloadCtrl(size);
    UploadCtrl(QvString(kClose));
  }
  CloseChannels();
  m_PrevAudioPacketSize = 0;
  return TRUE;
}

BOOL CVivo6000Client::ReceivePacket(CSocketHelper& channel, BOOL& delivered) {
  delivered = FALSE;
  BYTE header[5];
  channel.Recv(header, 5);
  if (!ParsePacketHdr(header)) return FALSE;
  // The announced length includes the header: 1465 means 1460 bytes to read. A length of 5 or less
  // reads nothing, and the parsers refuse the packet for its size.
  const int payload = static_cast<int>(m_pktLength) - 5;
  if (payload > 0) {
    if (!Enlarge(m_PacketBuf, payload)) return FALSE;
    channel.Recv(m_PacketBuf.Data(), payload);
  }
  if (!ParsePacket()) return FALSE;
  BOOL fAudio = FALSE;
  // A frame still waiting for more packets is a success with delivered left FALSE.
  if (!IsFrameDataReady(fAudio)) return TRUE;
  // Loaded once, so that the null test and the call use the same pointer.
  fn6000Client_DataCallback fn = m_DataFunc.load();
  if (fn != nullptr && fAudio) {
    // The callback gets the client's own buffer, which later packets overwrite, so it has to be
    // done with the bytes when it returns.
    fn(m_AudioBitstreamBuf.Data(), static_cast<int>(m_AudioBitstreamSize), TRUE, m_DataContext.load());
  } else if (fn != nullptr) {
    fn(m_VideoBitstreamBuf.Data(), static_cast<int>(m_BitstreamSize), FALSE, m_DataContext.load());
  }
  if (fAudio) m_AudioBitstreamSize = 0;
  delivered = TRUE;
  return TRUE;
}

void CVivo6000Client::RunStream() {
  const QvString keepAlive(kKeepAlive), forceIntra(kForceIntra);
  if (m_pUpward == nullptr || !m_pUpward->IsOk() || m_pHttp == nullptr || !m_pHttp->IsOk()) {
    QV_ASSERT_FAILF("6000 worker without channels");
    return;
  }
  DWORD lastKeepAlive = GetMsCount();
  UploadCtrl(keepAlive);
  UploadCtrl(forceIntra);
  try {
    while (!StopPending()) {
      BOOL delivered = FALSE;
      // Ends the thread but leaves the sockets open; Disconnect closes them.
      if (!ReceivePacket(*m_pHttp, delivered)) return;
      // True once keepAliveLongMs has fully elapsed. It is tested only after a delivered frame;
      // when no bytes come at all, the receive times out and ends the loop.
      if (delivered && GetMsCount() - lastKeepAlive > CamTiming().keepAliveLongMs - 1) {
        UploadCtrl(keepAlive);
        lastKeepAlive = GetMsCount();
      }
      if (WaitStop(1)) return;
    }
  } catch (int) {
    // A time-out or a closed connection: the stream stalls.
  }
}
