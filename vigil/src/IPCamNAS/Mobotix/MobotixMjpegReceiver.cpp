#include "IPCamNAS/Mobotix/MobotixMjpegReceiver.h"

#include <cstdio>
#include <cstring>

#include "base/HeaderOptions.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"

namespace {

constexpr int kHeadLimit = 2048;
constexpr int kMaxInputs = 32;
// The audio block starts this far behind the end-of-image marker.
constexpr int kAudioOffset = 34;

bool At(const BYTE* p, int i, int length, const char* bytes, int n) {
  return i + n <= length && memcmp(p + i, bytes, static_cast<size_t>(n)) == 0;
}

}  // namespace

MobotixPart MobotixTakePartApart(const BYTE* p, int length, int inputNum) {
  MobotixPart part;
  int L = length;
  bool tags = false;
  int states[kMaxInputs] = {};
  const int inputs = inputNum < kMaxInputs ? inputNum : kMaxInputs;
  for (int i = 0; i < L - 1; ++i) {
    if (p[i] == 0xFF && p[i + 1] == 0xD9) {
      if (!part.scanSeen) continue;
      if (i < L - 3 && p[i + 2] == 0xFF && p[i + 3] == 0xED && i + kAudioOffset < L) {
        part.audioOffset = i + kAudioOffset;
        part.audioLength = L - (i + kAudioOffset);
      }
      L = i + 2;
      part.endFound = true;
      break;
    }
    if (i < L - 5 && At(p, i, L, "M1IMG", 5)) {
      tags = true;
    } else if (i < L - 3 && At(p, i, L, "MXM", 3)) {
      tags = false;
    } else if (i < L - 2 && p[i] == 0xFF && p[i + 1] == 0xDA) {
      part.scanSeen = true;
    }
    if (i < L - 5 && tags) {
      for (int n = 1; n <= inputs; ++n) {
        const char name[4] = {'I', 'N', static_cast<char>(0x40 + n), '='};
        if (!At(p, i, L, name, 4)) continue;
        states[n - 1] = p[i + 4] == '1' ? 0 : 1;
        part.inputsSeen = true;
      }
    }
  }
  part.videoLength = L;
  for (int n = 0; n < inputs; ++n) part.inputs |= static_cast<DWORD>(states[n]) << n;
  return part;
}

CMobotixMjpegReceiver::CMobotixMjpegReceiver() : CCamStreamReceiver(kCamCap8M) {}

CMobotixMjpegReceiver::~CMobotixMjpegReceiver() { Disconnect(); }

void CMobotixMjpegReceiver::RegisterIOStatusCallBack(fnIOStatusCallBackProc fn, LPVOID context) {
  m_IOStatusFunc = fn;
  m_IOStatusContext = context;
}

QvString CMobotixMjpegReceiver::StreamRequest(bool mxpeg, bool audio, const char* base64Auth) {
  const char* target = !mxpeg  ? "/control/faststream.jpg?stream=full&fps=0&needlength"
                       : audio ? "/control/faststream.jpg?stream=MxPEG&iframerefresh=3&fps=0&needlength"
                               : "/control/faststream.jpg?stream=MxPEG&iframerefresh=3&fps=0&needlength&noaudio";
  QvString request;
  if (base64Auth != nullptr && base64Auth[0] != '\0') {
    request.Format("GET %s HTTP/1.0\r\nAuthorization: Basic %s\r\n\r\n", target, base64Auth);
  } else {
    request.Format("GET %s HTTP/1.0\r\n\r\n", target);
  }
  return request;
}

BOOL CMobotixMjpegReceiver::Connect(const char* hostIP, const char* base64Auth, long port, long channel,
                                    long bufferSize, fnDataCallback fn, LPVOID context, BOOL bIsMxpeg,
                                    BOOL bEnableAudio, int inputNum, int outputNum) {
  if (!TakeSettings(-1, hostIP, base64Auth, port, channel, bufferSize)) return FALSE;
  m_bEnableAudio = bEnableAudio;
  m_eCompressType = bIsMxpeg ? COMPRESS_MXPEG : COMPRESS_MJPEG;
  m_fn = fn;
  m_context = context;
  m_InputNum = inputNum;
  m_OutputNum = outputNum;
  return Launch();
}

void CMobotixMjpegReceiver::Deliver(int length) {
  BYTE* data = m_buffer.Data();
  const MobotixPart part = MobotixTakePartApart(data, length, m_InputNum);
  if (part.scanSeen && !part.endFound) QV_ASSERT_FAILF("Mobotix picture without its end (%d bytes)", length);
  if (length < 2 || data[0] != 0xFF || data[1] != 0xD8) QV_ASSERT_FAILF("Mobotix part without a picture start");
  if (m_fn != nullptr && part.videoLength > 0 && part.scanSeen) {
    m_fn(data, part.videoLength, FALSE, GetMsCount(), m_context);
  }
  if (m_fn != nullptr && part.audioLength > 0 && m_eCompressType == COMPRESS_MXPEG && m_bEnableAudio) {
    m_fn(data + part.audioOffset, part.audioLength, TRUE, GetMsCount(), m_context);
  }
  if (part.inputsSeen && m_IOStatusFunc != nullptr) m_IOStatusFunc(part.inputs, 0, m_IOStatusContext, UPDATE_DI);
}

void CMobotixMjpegReceiver::RunStream() {
  try {
    if (!OpenStream(StreamRequest(m_eCompressType == COMPRESS_MXPEG, m_bEnableAudio != FALSE, m_Base64Auth), "\r\n\r\n",
                    kHeadLimit)) {
      return;
    }
    while (!StopPending()) {
      QvString head;
      QvString type;
      do {
        m_reader.ReadUntil("\r\n\r\n", kHeadLimit, &head);
        type.clear();
        GetOptionAsString(head.c_str(), "Content-type:", type);
      } while (type != "image/jpeg");
      int length = -1;
      if (!GetOptionAsInt(head.c_str(), "Content-length:", length) || length < 0) return;
      if (!ReadPayload(static_cast<uint32_t>(length))) continue;  // over the cap: dropped
      Deliver(length);
      SleepUs(50);
    }
  } catch (int) {
    // The stream broke: idle until stopped.
  }
}
