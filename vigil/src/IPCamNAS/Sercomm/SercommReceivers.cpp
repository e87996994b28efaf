#include "IPCamNAS/Sercomm/SercommReceivers.h"

#include <cstdio>
#include <cstring>

#include "IPCamNAS/CamKit/CamKeyValue.h"
#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/QvAssert.h"

namespace {

constexpr int kLimit = 2048;
constexpr long kFirstBuffer = 65536;
constexpr int kIOPageSize = 2048;
constexpr int kIOReplySize = 512;

}  // namespace

// ---- MJPEG -----------------------------------------------------------------

CSercommMjpgReceiver::CSercommMjpgReceiver()
    : CCamStreamReceiver(kCamCap8M, kCamCap8M),
      m_cameraPort(80),
      m_VideoFunc(nullptr),
      m_VideoContext(nullptr),
      m_fn(nullptr),
      m_ID(0) {
  m_sAddr[0] = m_sBase64Auth[0] = '\0';
}

CSercommMjpgReceiver::~CSercommMjpgReceiver() { Stop(); }

void CSercommMjpgReceiver::RegisterVideoDataCallBack(fnSercommVideoCallBack fn, void* context) {
  m_VideoFunc = fn;
  m_VideoContext = context;
}

void CSercommMjpgReceiver::RegisterMDCallBack(fnMotionCallback fn, long id) {
  m_fn = fn;
  m_ID = id;
}

void CSercommMjpgReceiver::SetAddress(const char* address) { CamCopySetting(m_sAddr, sizeof(m_sAddr), address); }

void CSercommMjpgReceiver::SetBase64Auth(const char* auth) {
  CamCopySetting(m_sBase64Auth, sizeof(m_sBase64Auth), auth);
}

BOOL CSercommMjpgReceiver::Connect(int camIdx) {
  if (!TakeSettings(-1, m_sAddr, m_sBase64Auth, static_cast<long>(m_cameraPort), camIdx, kFirstBuffer)) return FALSE;
  m_bufferSize = m_buffer.Size();
  return Launch();
}

void CSercommMjpgReceiver::RunStream() {
  const QvString request = QvString().Format(
      "GET /img/video.mjpeg HTTP/1.1\r\nHost: %s\r\nUser-Agent: Mozilla/5.0\r\nAuthorization: Basic %s\r\n\r\n",
      m_HostIP, m_Base64Auth);
  try {
    // The status line is not looked at: an answer without a boundary (a
    // refusal) ends the stream here.
    if (!OpenStream(request, "boundary=", kLimit)) return;
    QvString line;
    m_reader.ReadUntil("\r\n", kLimit, &line);
    const QvString delimiter = "--" + QvString(line.substr(0, line.find('\r')).c_str());
    for (;;) {
      if (StopPending()) return;
      m_reader.ReadUntil(delimiter.c_str(), kLimit, nullptr);
      m_reader.ReadUntil("\r\n", kLimit, nullptr);
      QvString head;
      m_reader.ReadUntil("\r\n\r\n", kLimit, &head);
      static const CamKvSyntax kLength{" ", '\0', "\r\n"};
      int length = -1;
      if (!CamKvSigned(head.c_str(), "Content-Length:", length, kLength) || length < 0) {
        QV_ASSERT_FAILF("Sercomm MJPEG part without a length");
        return;
      }
      if (static_cast<uint32_t>(length) > kCamCap8M) {
        QV_ASSERT_FAILF("Sercomm MJPEG part of %d bytes", length);
        SkipPayload(static_cast<uint32_t>(length));
        continue;
      }
      if (!ReadPayload(static_cast<uint32_t>(length))) return;
      m_bufferSize = m_buffer.Size();
      fnSercommVideoCallBack fn = m_VideoFunc;
      if (fn != nullptr && length > 0) fn(m_buffer.Data(), length, FALSE, m_VideoContext);
      if (WaitStop(CamTiming().pictureGapMs)) return;
    }
  } catch (int) {
    // A failed, closed or silent stream ends here; the monitor reconnects.
  }
}

// ---- inputs and outputs ------------------------------------------------------

BOOL SercommGetParameterAsString2(const char* header, const char* opt, char* ret, int retSize) {
  static const CamKvSyntax kSyntax{" \r\n\"", '\0', "\r\n\" <"};
  if (header == nullptr || opt == nullptr || ret == nullptr || retSize < 1) return FALSE;
  return CamKvText(header, opt, ret, retSize, kSyntax);
}

BOOL CSercommIOHandler::Create(int inputNum, int outputNum) {
  if (inputNum <= 0) return FALSE;
  if (inputNum != 2) QV_ASSERT_FAILF("Sercomm inputs %d", inputNum);
  if (outputNum != 2) QV_ASSERT_FAILF("Sercomm outputs %d", outputNum);
  return StartPolling(inputNum, outputNum);
}

DWORD CSercommIOHandler::Poll() {
  char page[kIOPageSize] = "";
  if (!ReadPage("/io/query_io.cgi", page, sizeof(page))) return CamTiming().ioBackoffMs;
  // The keys stand near the start: only that much is looked at.
  char reply[kIOReplySize];
  const size_t kept = strnlen(page, sizeof(reply) - 1);
  memcpy(reply, page, kept);
  reply[kept] = '\0';
  static const char* const kKeys[] = {"input_1=", "input_2=", "output_1=", "output_2="};
  DWORD bits[2] = {0, 0};
  for (int i = 0; i < 4; ++i) {
    char value[32] = "";
    if (!SercommGetParameterAsString2(reply, kKeys[i], value, sizeof(value))) continue;
    if (strcmp(value, "1") == 0) {
      bits[i / 2] |= 1u << (i % 2);
    } else if (strcmp(value, "0") != 0) {
      QV_ASSERT_FAILF("Sercomm %s%s", kKeys[i], value);
    }
  }
  Report(bits[0], bits[1], UPDATE_DI_DO);
  return CamTiming().ioPollMs;
}
