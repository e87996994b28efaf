/*
 * Drives an Appro camera through its login-bearing CGI queries and passes its streams on.
 * FindModel must succeed first, because the later steps use the model row unchecked; ReadCamera
 * then settles the compression type, and StartReceivers hands it to the main receiver. Pan, tilt
 * and preset commands are built as Pelco frames and travel as hex text through SendCGI.
 * Sub-streams come out of the main receiver for MJPEG and from a receiver of their own for MPEG-4
 * and H.264.
 */
#include "IPCamNAS/Appro/ApproIPCam.h"

#include <cstdio>
#include <cstring>

#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/HeaderOptions.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"
#include "core/DataCallback.h"
#include "core/IPCamInfo.h"

namespace {

// Limits how much of a long frame is scanned for its type: a 4000-byte frame is judged by its
// first 504 bytes, one of 511 bytes by all of it.
constexpr int kTypedLimit = 504;

}  // namespace

CApproIPCam::CApproIPCam() : m_dwAudioCodec(0), m_bAudioEnable(FALSE) {
  m_bAudioPacketReady = TRUE;
  m_dwDIAlert = 0;
  m_dwDOStatus = 0;
  m_bH264_FullD1_OverCount = FALSE;
}

CApproIPCam::~CApproIPCam() {
  // Both receivers call back with this object as context, so they are stopped before its members
  // go.
  m_ApproSubStreamReceiver.Disconnect();
  m_HttpReceiver.Disconnect();
}

int CApproIPCam::GetModelIndex(const char* modelName) { return ApproGetModelIndex(modelName); }

int CApproIPCam::GetDINum() { return Row() ? Row()->DINum : 0; }
int CApproIPCam::GetDONum() { return Row() ? Row()->DONum : 0; }

QvString CApproIPCam::PelcoFrame(BYTE command1, BYTE command2, BYTE data1, BYTE data2) {
  // The sum covers the address byte 0x01 but not the leading FF, and wraps at 8 bits. Calling
  // preset 1 is 00 07 00 01, which sums to 0x09 and gives "FF010007000109".
  const BYTE sum = static_cast<BYTE>(0x01 + command1 + command2 + data1 + data2);
  return QvString().Format("FF01%02X%02X%02X%02X%02X", command1, command2, data1, data2, sum);
}

BOOL CApproIPCam::SendCGI(const char* command) {
  if (command == nullptr) return FALSE;
  char answer[kApproAnswerSize];
  const QvString query = ApproLoginCommand(m_UserName, m_Password) + "&" + command;
  if (!ApproAskPage(m_HostIP, m_Port, query, answer)) return FALSE;
  return ApproAnswerOk(answer) ? TRUE : FALSE;
}

BOOL CApproIPCam::GetCameraParaAsInt(const char* name, int& value) {
  // On failure the caller's value is put back, whatever the parsing left in it. SettleFormat
  // relies on this: it presets 0 and ignores several of the results.
  const int before = value;
  char answer[kApproAnswerSize];
  BOOL answered = FALSE;
  const QvString query = ApproLoginCommand(m_UserName, m_Password) + "&paratest=" + name;
  if (ApproAskPage(m_HostIP, m_Port, query, answer, &answered) && strstr(answer, "OK paratest") != nullptr &&
      GetOptionAsInt(answer, "paratest=", value)) {
    return TRUE;
  }
  value = before;
  // Reported only when the camera did answer; one that cannot be reached is no surprise here.
  if (answered) QV_ASSERT_FAILF("Appro camera %ld: no value of %s", GetID(), name);
  return FALSE;
}

BOOL CApproIPCam::SendPelco(const QvString& frame) { return SendCGI(("rs485write=" + frame).c_str()); }

void CApproIPCam::Pelco(BYTE command1, BYTE command2, BYTE data1, BYTE data2) {
  if (!Active()) return;
  SendPelco(PelcoFrame(command1, command2, data1, data2));
}

void CApproIPCam::Move(int x, int y) {
  if (!Active() || (m_dwPTZCaps & (qvPTZEnable | qvPTZPane | qvPTZTilt)) == 0) return;
  // The picture is split into three by three fields, with 131 to 189 by 101 to 139 as the dead
  // centre. A click at x 100, y 120 gives column 0 and row 1, PanLeft. The table is indexed by
  // column first, and its null centre is not reached because of the return above it.
  const int column = x <= 130 ? 0 : x >= 190 ? 2 : 1;
  const int row = y <= 100 ? 0 : y >= 140 ? 2 : 1;
  if (column == 1 && row == 1) return;
  static void (CApproIPCam::*const kMoves[3][3])() = {
      {&CApproIPCam::UpLeft, &CApproIPCam::PanLeft, &CApproIPCam::DownLeft},
      {&CApproIPCam::TiltUp, nullptr, &CApproIPCam::TiltDown},
      {&CApproIPCam::UpRight, &CApproIPCam::PanRight, &CApproIPCam::DownRight}};
  (this->*kMoves[column][row])();
  // The head moves until it is told to stop, so the caller is held for the length of the pulse.
  CamSleepMs(CamTiming().ptzPulseMs);
  TiltPanStop();
}

void CApproIPCam::SetPreset(BYTE number, const char* name) {
  // An empty name is refused because ClearPreset uses it to mark a free slot.
  if (!Active() || !PresetsOffered() || number >= kPresets || name == nullptr || name[0] == '\0') return;
  // Presets count from 0 here and from 1 on the wire. The name is stored only after the camera has
  // accepted the command, so the list does not run ahead of the head.
  if (SendPelco(PelcoFrame(0x00, 0x03, 0x00, static_cast<BYTE>(number + 1)))) {
    snprintf(m_PresetName[number], sizeof(m_PresetName[number]), "%s", name);
  }
}

void CApproIPCam::ClearPreset(BYTE number) {
  if (!Active() || !PresetsOffered() || number >= kPresets) return;
  if (SendPelco(PelcoFrame(0x00, 0x05, 0x00, static_cast<BYTE>(number + 1)))) m_PresetName[number][0] = '\0';
}

void CApproIPCam::GoToPreset(BYTE number) {
  if (!Active() || !PresetsOffered() || number >= kPresets) return;
  SendPelco(PelcoFrame(0x00, 0x07, 0x00, static_cast<BYTE>(number + 1)));
}

void CApproIPCam::GetPresetParam(int& maxPresetNum, BOOL& hasIndex) {
  maxPresetNum = PresetsOffered() ? kPresets : 0;
  hasIndex = TRUE;
}

const TCHAR* CApproIPCam::GetPresetName(int number) {
  static const TCHAR kNone[] = "";
  // Callers get a valid empty string for a number out of range, not a null pointer.
  return number >= 0 && number < kPresets ? m_PresetName[number] : kNone;
}

// The kit's failure exit would send StopStreams' logout, which a failed
// connect never sent: only the receiver stops.
CCamDriver::ConnectStep CApproIPCam::FailWithoutLogout() {
  m_HttpReceiver.Disconnect();
  SetChStatus(qvCamDisconnect);
  return ConnectStep::kRefused;
}

bool CApproIPCam::SettleFormat(const LITE_CONNECT_PARAM& param, int* formatOut) {
  const LITE_MODEL_PARAM* row = Row();
  int format = 0, audio = 0, mpeg4 = 0;
  if (GetCameraParaAsInt("format", format) && GetCameraParaAsInt("audioenable", audio)) {
    // Asked only when both questions before it were answered; otherwise mpeg4 stays 0 and the
    // MPEG-4 check at the end is skipped.
    GetCameraParaAsInt("supportmpeg4", mpeg4);
  }
  m_bAudioEnable = audio != 0 ? TRUE : FALSE;
  if (strcmp(row->Name, "GLS-2301H") == 0 || strcmp(row->Name, "GLC-1610H") == 0) {
    CAMERA_VIDEO_PARAM stored;
    CAMERA_PARAM_INI flags{TRUE, FALSE, FALSE, FALSE, FALSE};
    // The loader takes a pointer it may write through, so it gets a copy of the const parameters.
    // For these two models the stored format replaces the camera's answer, with 0 when none can be
    // loaded.
    LITE_CONNECT_PARAM record = param;
    format = IPCamLoadVideoParamFromIni(&record, &stored, &flags) ? stored.VideoFormatValue : 0;
  }
  int avc = 0;
  if (strcmp(param.ModelName, "GLS-2104") != 0) GetCameraParaAsInt("supportavc", avc);
  if (avc != 0) {
    int avcc = 0;
    if (strcmp(row->Name, "GLC-1602H") == 0) {
      if (!GetCameraParaAsInt("avccenable", avcc)) return false;
    } else {
      // Without a setting to ask for, avcc follows the format: 0 gives 1 and keeps format 0, while
      // 1 or 2 gives 0 and ends as format 2.
      avcc = format == 0 ? 1 : 0;
    }
    // This can only refuse a GLC-1602H, since for other models the derived avcc is 0 whenever
    // format is 2.
    if (format == 2 && avcc != 0) return false;
    if (avcc != 0) {
      format = 0;
    } else {
      format = 2;
      {
        // The lock covers just the flag and is released before the next question, so data users do
        // not wait for the camera's answer.
        CQvAutoLock data(&m_csData);
        m_bH264IFrameNoHeader = TRUE;
      }
      int resolution = 0;
      if (GetCameraParaAsInt("avcresolution", resolution)) {
        // Full D1 H.264 comes as two fields a frame: count every second one.
        m_bH264_FullD1_OverCount = resolution == 0 ? TRUE : FALSE;
        SetVideoInterlace(resolution == 0 ? TRUE : FALSE);
      }
    }
  }
  if (mpeg4 != 0) {
    int desired = 0;
    if (!GetCameraParaAsInt("mpeg4desired", desired)) return false;
    // The connect is refused when the camera's MPEG-4 setting contradicts the format: 0 needs
    // desired to be 0, and 1 needs it set. Format 2 passes with either.
    if ((format == 0 && desired != 0) || (format == 1 && desired == 0)) return false;
  }
  *formatOut = format;
  return true;
}

bool CApproIPCam::FindModel(const LITE_CONNECT_PARAM& param) {
  // An index found once is kept for later connects, even if param then names another model.
  if (m_ModelIndex < 0) m_ModelIndex = GetModelIndex(param.ModelName);
  return Row() != nullptr;
}

CCamDriver::ConnectStep CApproIPCam::ReadCamera(const LITE_CONNECT_PARAM& param) {
  const LITE_MODEL_PARAM* row = Row();
  // Cleared first, so that an interlace setting from an earlier connect does not survive;
  // SettleFormat may set it again.
  SetVideoInterlace(FALSE);
  m_dwAudioCodec = row->AudioCodec;
  m_dwPTZCaps = row->PTZCaps;

  int format = 0;
  if (!SettleFormat(param, &format)) return FailWithoutLogout();
  // Taken only after the camera has been questioned, and held so that the old type, the new type
  // and the change flag appear together.
  CQvAutoLock data(&m_csData);
  m_PrevCompressType = m_CompressType;
  m_CompressType = static_cast<eCompressType>(format);
  m_bCompressTypeChanged = TRUE;
  if (m_CompressType == COMPRESS_MPEG4) m_bIFrameNoHeaderB6 = m_bIFrameNoHeaderB0 = TRUE;
  return ConnectStep::kNext;
}

CCamDriver::ConnectStep CApproIPCam::StartReceivers(const LITE_CONNECT_PARAM&) {
  // The callbacks are registered before Connect, since the worker may use them as soon as it runs.
  m_HttpReceiver.RegisterIOStatusCallBack(IOStatusCallback, this);
  m_HttpReceiver.RegisterMDStatusCallBack(MotionCallback, GetID());
  if (Row()->CamNum > 1) m_HttpReceiver.SetMultiChannel(TRUE);
  if (!m_HttpReceiver.Connect(m_HostIP, m_Port, m_Channel, static_cast<long>(EstimateVideoBufferSize()), m_CompressType,
                              DataCallback, this)) {
    return FailWithoutLogout();
  }
  return ConnectStep::kNext;
}

void CApproIPCam::StopStreams() {
  // The stream is ended before the logout is sent, and the logout's result is ignored. The
  // sub-stream receiver is not touched here.
  m_HttpReceiver.Disconnect();
  SendCGI("logout=1");
}

BOOL CApproIPCam::GetVideoPacketType(PacketType* type, const BYTE* frame, int length) {
  if (type == nullptr) return FALSE;
  if (!Row()) {
    QV_ASSERT_FAILF("Appro model index %d", m_ModelIndex);
    *type = kPACKET_TYPE_NONE;
    return FALSE;
  }
  switch (m_CompressType) {
    case COMPRESS_MJPEG: *type = kPACKET_TYPE_I; break;
    case COMPRESS_MPEG4: {
      const bool start = frame != nullptr && length >= 4 && frame[0] == 0 && frame[1] == 0 && frame[2] == 1;
      if (start && (frame[3] == 0xB0 || frame[3] == 0xB3)) {
        *type = kPACKET_TYPE_I;
      } else if (start && m_bIFrameNoHeaderB0 && frame[3] <= 0x1F) {
        *type = kPACKET_TYPE_I;
      } else if (start && m_bIFrameNoHeaderB6 && frame[3] == 0xB6 && length >= 5 && (frame[4] & 0xC0) == 0) {
        *type = kPACKET_TYPE_I;
      } else {
        *type = kPACKET_TYPE_P;
      }
      break;
    }
    case COMPRESS_H264:
      *type = frame != nullptr && length > 0
                  ? static_cast<PacketType>(H264FrameType(frame, length >= 512 ? kTypedLimit : length))
                  : kPACKET_TYPE_NONE;
      break;
    default: *type = kPACKET_TYPE_NONE; break;
  }
  return *type != kPACKET_TYPE_NONE;
}

BOOL CApproIPCam::GetAudioPacketType(PacketType* type) {
  if (type == nullptr) return FALSE;
  if (!Row()) {
    QV_ASSERT_FAILF("Appro model index %d", m_ModelIndex);
    return *type != kPACKET_TYPE_NONE;
  }
  *type = m_dwAudioCodec == qvACodecG711 ? kPACKET_TYPE_AG711 : kPACKET_TYPE_NONE;
  return *type != kPACKET_TYPE_NONE;
}

BOOL CApproIPCam::GetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub) {
  return ApproGetSubStreamParam(param, sub);
}

BOOL CApproIPCam::OnDualStreamingConnect(DUAL_STREAM_TYPE kind) {
  // Before the first connect the model is not known: refused.
  if (!Row() || GetApproNewModelParamIndex(Row()->Name) < 0 || m_HostIP[0] == '\0') return FALSE;
  // A kind that is already connecting or connected is left alone, so repeated calls start nothing
  // twice.
  if (GetDualStreamingConnectStatus(kind) != qvCamDisconnect) return TRUE;
  // Both kinds are marked together because one connect serves the two of them.
  SetDualStreamingConnectStatus(kDUAL_STREAM_CIF, qvCamConnecting);
  SetDualStreamingConnectStatus(kDUAL_STREAM_QCIF, qvCamConnecting);
  switch (m_CompressType) {
    case COMPRESS_MJPEG:
      // No second connection is opened for MJPEG: the running main receiver takes these callbacks
      // under its lock and thins out its own pictures.
      m_HttpReceiver.RegisterSubStreamDataCallBack(CIFDataCallback);
      m_HttpReceiver.RegisterSubStreamMinDataCallBack(QCIFDataCallback);
      m_HttpReceiver.UseOriginalMainStream();
      return TRUE;
    case COMPRESS_MPEG4:
    case COMPRESS_H264:
      return m_ApproSubStreamReceiver.Connect(m_ModelIndex, m_HostIP, m_Port, m_Channel,
                                              static_cast<long>(EstimateVideoBufferSize()), CIFDataCallback,
                                              QCIFDataCallback, this);
    default: return TRUE;
  }
}

BOOL CApproIPCam::OnDualStreamingDisconnect(DUAL_STREAM_TYPE kind) {
  if (!IsSubStreamKind(kind)) {
    QV_ASSERT_FAILF("Appro sub-stream %d", kind);
    return FALSE;
  }
  // Disconnecting a kind that is already disconnected does nothing and still succeeds.
  if (GetDualStreamingConnectStatus(kind) != qvCamDisconnect) {
    m_ApproSubStreamReceiver.Disconnect();
    SetDualStreamingConnectStatus(kDUAL_STREAM_CIF, qvCamDisconnect);
  }
  return TRUE;
}
