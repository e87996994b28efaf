// CTruenIPCam drives the Truen family's cameras and video servers through
// their "/httpapi/" pages. On connect it reads the network page (the RTSP
// port) and the audio page (audio on for modes 1 and 3, the codec switched
// to G.711 when the camera offers AAC), then takes the main stream the saved
// video format names: H.264 over RTSP ("video1", or "video1+audio1" with
// audio) or the second stream as MJPEG over HTTP. Other formats fail the
// connect. Motion and the inputs and outputs are polled.
//
// The sub-streams come from the MJPEG receiver: with an H.264 main stream it
// is started for them alone; with an MJPEG main stream it already runs and
// feeds them from the main pictures. Ending the CIF sub-stream stops that
// receiver in the first case; in the second it only unhooks the sub-stream
// callbacks (both sub-streams show disconnected) and the main stream goes on.
//
// A missing "AUD_AUDIOMODE=" counts as no audio; a missing "AUD_ALGORITHM="
// as any value other than 1.
//
// Threads (see CIPCamBaseLite): the monitor's channel thread connects,
// disconnects and runs the sub-stream operations; packet typing runs on the
// RTSP client's or the MJPEG receiver's thread inside the frame callback and
// reads only what OnConnect set before the streams started; PTZ, presets and
// the output on their callers' threads.
//
// Ownership: created by the factory row, owned and deleted by the monitor.
// The destructor stops the workers and streams before the members go.
#pragma once

#include <atomic>

#include "IPCamNAS/CamKit/CamDriver.h"
#include "IPCamNAS/CamKit/CamDriverFactory.h"
#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamPresetStore.h"
#include "IPCamNAS/Truen/TruenIOHandler.h"
#include "IPCamNAS/Truen/TruenIPCamInfo.h"
#include "IPCamNAS/Truen/TruenMDReceiver.h"
#include "IPCamNAS/Truen/TruenMjpegReceiver.h"
#include "RTSPClient/RTSPSourceImp.h"

class CTruenIPCam : public CCamDriver, public CamDriverFactory<CTruenIPCam> {
 public:
  static constexpr int kPresets = 32;
  static const CamPresetFile kPresetFile;

  CTruenIPCam();
  ~CTruenIPCam() override;

  // Read by CamDriverFactory for the factory row.
  static constexpr CamFamilyBrands kBrands = {{LITE_BRAND_TRUEN}, 1, "Truen brand"};
  static constexpr const auto& kModels = kTruenModels;

  int GetDINum() override;
  int GetDONum() override;
  // "OUT_ALARM<pin + 1>=1" or "=0", sent only when the bit changes.
  bool SetDOLevel(int pin, bool level) override;
  void PanRight() override { Ptz("PTZ_MOVE=right,6&PTZ_TIMEOUT=5000"); }
  void PanLeft() override { Ptz("PTZ_MOVE=left,6&PTZ_TIMEOUT=5000"); }
  void TiltDown() override { Ptz("PTZ_MOVE=down,6&PTZ_TIMEOUT=5000"); }
  void TiltUp() override { Ptz("PTZ_MOVE=up,6&PTZ_TIMEOUT=5000"); }
  void ZoomWide() override { Ptz("PTZ_MOVE=zoomout"); }
  void ZoomTele() override { Ptz("PTZ_MOVE=zoomin"); }
  void Home() override { Ptz("PTZ_MOVE=home"); }
  void UpRight() override { Ptz("PTZ_MOVE=rightup,6&PTZ_TIMEOUT=5000"); }
  void UpLeft() override { Ptz("PTZ_MOVE=leftup,6&PTZ_TIMEOUT=5000"); }
  void DownRight() override { Ptz("PTZ_MOVE=rightdown,6&PTZ_TIMEOUT=5000"); }
  void DownLeft() override { Ptz("PTZ_MOVE=leftdown,6&PTZ_TIMEOUT=5000"); }
  void FocusNear() override { Ptz("PTZ_MOVE=focusnear,3&PTZ_TIMEOUT=30"); }
  void FocusFar() override { Ptz("PTZ_MOVE=focusfar,3&PTZ_TIMEOUT=30"); }
  void AutoFocus() override { Ptz("PTZ_FOCUSAUTO=1"); }
  void PanStop() override { Ptz("PTZ_MOVE=stop"); }
  void TiltStop() override { Ptz("PTZ_MOVE=stop"); }
  void ZoomStop() override { Ptz("PTZ_MOVE=stop"); }
  void FocusStop() override { Ptz("PTZ_MOVE=stop"); }
  void TiltPanStop() override { Ptz("PTZ_MOVE=stop"); }
  // The camera numbers presets from 01; numbers past the 32 name slots are
  // not sent. Names of presets 0 to 15 are kept in the file.
  void SetPreset(BYTE number, const char* name) override;
  void ClearPreset(BYTE number) override;
  void GoToPreset(BYTE number) override;
  void GetPresetParam(int& maxPresetNum, BOOL& hasIndex) override;
  const TCHAR* GetPresetName(int number) override;
  BOOL SyncPresetPoint() override;
  BOOL SupportHome() override { return FALSE; }
  BOOL SupportMove() override { return FALSE; }

  // The saved format read first, on every call; then the kit's connect.
  BOOL OnConnect(const LITE_CONNECT_PARAM* param) override;
  DWORD EstimateVideoBufferSize() override { return 1048576; }
  DWORD EstimateAudioBufferSize() override { return 0; }
  // FALSE: frames are typed from their data.
  BOOL GetVideoPacketType(PacketType*, DWORD) override { return FALSE; }
  // G.711 typed, AAC refused, the type passed in kept otherwise.
  BOOL GetAudioPacketType(PacketType* type) override;
  // MJPEG pictures are key pictures, H.264 by its units; MPEG-4 is refused.
  BOOL GetVideoPacketType(PacketType* type, const BYTE* frame, int length) override;
  BOOL GetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub) override;
  BOOL OnDualStreamingConnect(DUAL_STREAM_TYPE kind) override;
  BOOL OnDualStreamingDisconnect(DUAL_STREAM_TYPE kind) override;

 protected:
  void StopStreams() override;
  const LITE_MODEL_PARAM* Row() const { return kTruenModels.At(m_ModelIndex); }
  CamHttpTarget Camera() const { return CamHttpTarget{m_HostIP, m_Port, m_Base64Auth}; }
  // "/httpapi/SendPTZ?action=sendptz&<items>" unless disconnected; TRUE
  // when the camera took it.
  BOOL Ptz(const char* items);
  // A page or a write into reply (8,192 bytes); FALSE when unanswered.
  BOOL Read(const char* path, char* reply, DWORD recvMs);
  bool FindModel(const LITE_CONNECT_PARAM& param) override;
  // The mode fixes of the TCS models, the network and audio pages.
  ConnectStep ReadCamera(const LITE_CONNECT_PARAM& param) override;
  ConnectStep StartReceivers(const LITE_CONNECT_PARAM& param) override;
  // The TCS models' system mode (and the TCS-200's frame encoding) set to
  // what the stream needs; reply is the page buffer.
  void LineUpModes(char* reply);
  // The audio page (G.711 asked for where AAC is set); false unanswered.
  bool ReadAudio(char* reply);
  // The stream of the saved format; false for a format without one.
  bool StartVideo(LITE_PROTOCOL protocol);

  CRTSPSourceImp m_rtspClient;
  CTruenMDReceiver m_MDReceiver;
  CTruenMjpegReceiver m_TruenMjpegReceiver;
  CTruenIOHandler m_TruenIOHandler;
  DWORD m_dwAudioCodec;  // read by the frame path; set before the streams start
  BOOL m_bAudioEnable;
  long m_RTSPPort;
  long m_iStreamID;
  eCompressType m_SavedFormat = COMPRESS_H264;  // the connect's thread only
};
