#include "IPCamNAS/Arecont/ArecontH264Receiver.h"

#include <cstring>

#include "IPCamNAS/CamKit/CamRequest.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "TftpHelper/TftpHelper.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"

namespace {
constexpr DWORD kNightModel = 3135;
constexpr DWORD kTftpRetryPauseMs = 4000;
const char kUnitEnd[5] = {0, 0, 1, 9, 0x10};
constexpr const char* kPartPrefix = "\r\n--fbdr\r\nContent-Type: video/H.264";
}  // namespace

CArecontH264Receiver::~CArecontH264Receiver() { Stop(); }

BOOL CArecontH264Receiver::Connect(int modelIndex, const char* hostIP, const char* base64Auth, long port, long camNum,
                                   long channel, long bufferSize, fnDataCallback fn, LPVOID context) {
  if (bufferSize <= 0 || !TakeSettings(modelIndex, hostIP, base64Auth, port, channel, bufferSize)) return FALSE;
  m_nCam = camNum;
  m_fn = fn;
  m_context = context;
  return Launch();
}

void CArecontH264Receiver::SetSharedParam(int framerate) {
  if (!m_bEnableSharedMode) QV_ASSERT_FAILF("Arecont shared rate outside shared mode");
  m_Framerate = framerate * 4;
}

void CArecontH264Receiver::ResetGotIFrame(int camIndx) {
  if (camIndx >= 0 && camIndx < m_nCam && camIndx < 16) m_bGotIFrame[camIndx] = FALSE;
}

void CArecontH264Receiver::ResetAllGotIFrame() {
  for (int i = 0; i < m_nCam && i < 16; ++i) m_bGotIFrame[i] = FALSE;
}

BOOL CArecontH264Receiver::AllGotIFrame() const {
  for (int i = 0; i < m_nCam && i < 16; ++i)
    if (!m_bGotIFrame[i]) return FALSE;
  return TRUE;
}

int CArecontH264Receiver::RewriteEnd(BYTE* data, int length) {
  if (length <= 3 || data[length - 1] != 0 || data[length - 2] != 0 || data[length - 3] != 0 || data[length - 4] != 0) {
    return length;
  }
  int keep = length;
  while (keep > 0 && data[keep - 1] == 0) --keep;
  memcpy(data + keep, kUnitEnd, sizeof(kUnitEnd));
  return keep + static_cast<int>(sizeof(kUnitEnd));
}

void CArecontH264Receiver::RunStream() {
  if (m_Protocol == LITE_PROTOCOL_HTTP) {
    RunStreamRoad();
  } else if (m_Protocol == LITE_PROTOCOL_UDP) {
    RunTftp();
  } else {
    QV_ASSERT_FAILF("Arecont transport %d", static_cast<int>(m_Protocol));
  }
  Idle();
}

void CArecontH264Receiver::RunTftp() {
  ResetAllGotIFrame();
  NewSession();
  CTFTPHelper tftp(m_HostIP, ArecontTftpUtil::kTftpPort);
  tftp.SetArecontWorkAround(TRUE);
  ArecontTftpUtil util;
  util.SetModel(static_cast<int>(ProbeModel()));
  SetUpMotion(util);
  util.SetCompressType(COMPRESS_H264);
  QvString iRequest, pRequest;
  auto format = [&] {
    util.FormatRequest(iRequest, ResolutionText(), m_dx0, m_dy0, m_dx1, m_dy1, m_Quality, static_cast<int>(m_SSN), TRUE,
                       0, 0);
    util.FormatRequest(pRequest, ResolutionText(), m_dx0, m_dy0, m_dx1, m_dy1, m_Quality, static_cast<int>(m_SSN),
                       FALSE, 0, 0);
  };
  format();
  int night = 0;
  for (;;) {
    const DWORD start = GetMsCount();
    ReadResult read = READ_FAILED;
    for (int attempt = 0; attempt < 3 && read == READ_FAILED; ++attempt) {
      read = ReadPicture(tftp, AllGotIFrame() ? pRequest : iRequest);
      if (read == READ_FAILED) {
        if (WaitStop(kTftpRetryPauseMs)) return;
        ResetAllGotIFrame();
      }
    }
    if (read == READ_STOP || read == READ_FAILED || read == READ_TOO_BIG) return;
    if (read == READ_EMPTY) continue;
    const int length = Rebuild(util);
    if (length > 0 && util.GetModel() == static_cast<int>(kNightModel) && util.IsNightMode() != night) {
      // The request's window depends on the night mode: ask anew.
      night = util.IsNightMode();
      format();
      continue;
    }
    const DWORD frameMs = GetMsCount();
    if (length > 0) {
      const int channel = m_nCam < 2 ? 0 : util.GetChIndex();
      if (!m_bGotIFrame[channel]) m_bGotIFrame[channel] = util.IsIFrame();
      if (!m_bEnableSharedMode || m_bGotIFrame[channel]) {
        Deliver(m_buffer.Data(), length, util.GetChIndex() + 1, util.HasMotion());
      }
    }
    if (Pace(start, frameMs)) return;
  }
}

void CArecontH264Receiver::RunStreamRoad() {
  NewSession();
  QvString request;
  request.Format(
      "GET /h264stream?res=%s&x0=%d&y0=%d&x1=%d&y1=%d&qp=%d&doublescan=0&ssn=%u&fps=%d HTTP/1.1\r\n"
      "Authorization: Basic %s\r\n\r\n",
      ResolutionText(), m_dx0, m_dy0, m_dx1, m_dy1, 36 - m_Quality, m_SSN, m_Framerate.load(), m_Base64Auth);
  bool perFrame = false;
  try {
    if (!OpenStream(request, "\r\n\r\n", 2048, CamTiming().longRecvMs)) return;
    try {
      m_reader.ReadUntil("\r\n\r\n", 2048, nullptr);
    } catch (int) {
      perFrame = true;
    }
    QvString part;
    while (!perFrame && !StopPending()) {
      part.clear();
      m_reader.ReadUntil(kPartPrefix, kMaxAccessUnit, &part);
      char kind[5];
      m_reader.ReadExact(reinterpret_cast<BYTE*>(kind), sizeof(kind));
      if (memcmp(kind + 1, "\r\n\r\n", 4) != 0 || (kind[0] != 'P' && kind[0] != 'I')) {
        // Not a part delimiter after all: the bytes belong to the unit.
        QvString rest;
        rest.append(kind, sizeof(kind));
        QvString more;
        m_reader.ReadUntil(kPartPrefix, kMaxAccessUnit, &more);
        part += rest;
        part += more;
        m_reader.ReadExact(reinterpret_cast<BYTE*>(kind), sizeof(kind));
      }
      int length = static_cast<int>(part.size() - strlen(kPartPrefix));
      if (length <= 0) {
        QV_ASSERT_FAILF("Arecont empty access unit");
        continue;
      }
      part.resize(static_cast<size_t>(length) + sizeof(kUnitEnd));
      BYTE* unit = reinterpret_cast<BYTE*>(&part[0]);
      length = RewriteEnd(unit, length);
      if (m_fn != nullptr) m_fn(unit, length, FALSE, GetMsCount(), m_context);
    }
  } catch (int) {
    // The road ends; the supervision reconnects the camera.
  }
  CloseGuarded();
  if (perFrame) RunPerFrameRoad();
}

void CArecontH264Receiver::RunPerFrameRoad() {
  NewSession();
  const QvString path = m_nCam >= 2 ? QvString().Format("/h264f%ld", m_Channel) : QvString("/h264f");
  QvString requests[2];
  for (int i = 0; i < 2; ++i) {
    requests[i].Format(
        "GET %s?res=%s&x0=0&y0=0&x1=%d&y1=%d&qp=%d&doublescan=0&ssn=%u&iframe=%d HTTP/1.1\r\n"
        "Authorization: Basic %s\r\n\r\n",
        path.c_str(), ResolutionText(), m_dx1, m_dy1, 36 - m_Quality, m_SSN, i == 0 ? 1 : 0, m_Base64Auth);
  }
  int counter = 0;
  while (!StopPending()) {
    const DWORD start = GetMsCount();
    if (!OpenGuarded(m_HostIP, static_cast<DWORD>(m_Port), CamTiming().connectMs) &&
        !OpenGuarded(m_HostIP, static_cast<DWORD>(m_Port), CamTiming().longOrderMs)) {
      return;
    }
    const QvString& request = requests[counter == 0 ? 0 : 1];
    counter = (counter + 1) % 16;
    try {
      m_socket.SetRecvTimeout(CamTiming().longRecvMs);
      m_reader.Reset();
      CCamExchangeDeadline deadline(m_socket, 0);
      m_socket.SendStr(request);
      QvString head;
      m_reader.ReadUntil("\r\n\r\n", 2048, &head);
      if (CamStatusOf(head.c_str()) != 200) {
        counter = 0;
      } else {
        int filled = 0;
        bool ended = false;
        while (!ended) {
          if (filled + 1 + static_cast<int>(sizeof(kUnitEnd)) > m_buffer.Size()) {
            const int want = m_buffer.Size() > 0 ? 2 * m_buffer.Size() : 65536;
            if (want > kMaxAccessUnit || !m_buffer.Enlarge(want, TRUE)) {
              // Too large to keep: dropped, and the next one starts afresh.
              QV_ASSERT_FAILF("Arecont access unit over %d bytes", kMaxAccessUnit);
              counter = 0;
              break;
            }
          }
          filled += m_reader.ReadSome(m_buffer.Data() + filled,
                                      m_buffer.Size() - filled - 1 - static_cast<int>(sizeof(kUnitEnd)));
          const BYTE* d = m_buffer.Data();
          ended = filled >= 4 && d[filled - 1] == 0 && d[filled - 2] == 0 && d[filled - 3] == 0 && d[filled - 4] == 0;
        }
        if (ended) {
          const int length = RewriteEnd(m_buffer.Data(), filled);
          if (m_fn != nullptr) m_fn(m_buffer.Data(), length, FALSE, GetMsCount(), m_context);
        }
      }
    } catch (int) {
      counter = 0;
    }
    CloseGuarded();
    int rate = m_Framerate;
    if (rate <= 0) rate = 1;
    const DWORD period = static_cast<DWORD>(1000.0 / rate);
    const DWORD spent = GetMsCount() - start + m_carry;
    if (spent < period && WaitStop(period - spent)) return;
    const DWORD elapsed = GetMsCount() - start + m_carry;
    m_carry = elapsed > period ? elapsed - period : 0;
  }
}
