// CBaslerIPCam drives the Basler family's cameras. On connect it reads the
// camera's encoder settings and RTSP port through the parameter interface
// and takes the stream the encoder type calls for: JPEG as multipart MJPEG
// over HTTP, MPEG-4 and H.264 over RTSP. The camera's motion state travels
// as text inside the pictures ("Motion=(yes)" in an H.264 SEI unit or in a
// block of the JPEG header); the frame typing reads it and reports it on
// every frame that carries it. Input 0 and output 0 are polled; the output
// is set through the same interface. No PTZ, no presets, no sub-stream.
//
// Threads (see CIPCamBaseLite): the monitor's channel thread connects and
// disconnects; the frame typing, and with it the motion text and
// m_bHasMotion, runs on the stream's receiving thread under the camera's
// data lock; SetDOLevel on its caller's thread with its own request.
//
// Ownership: created by the factory row, owned and deleted by the monitor.
// The destructor stops every receiver before the members go.
#pragma once

#include "IPCamNAS/Basler/BaslerIPCamInfo.h"
#include "IPCamNAS/Basler/BaslerReceivers.h"
#include "IPCamNAS/CamKit/CamDriver.h"
#include "IPCamNAS/CamKit/CamDriverFactory.h"
#include "RTSPClient/RTSPSourceImp.h"

// The family's PTZ order, as the other families keep theirs; the cameras
// have no PTZ, so none is ever sent.
enum eBaslerPTZOperaion {
  BASLER_PTZ_PANTILT = 0,
  BASLER_PTZ_Z = 1,
  BASLER_PTZ_MOVE = 2,
  BASLER_PTZ_FOCUS = 3,
  BASLER_PTZ_AUTOFOCUS = 4,
  BASLER_PTZ_AUTOPAN = 5,
  BASLER_PTZ_GOTOPRESET = 6,
  BASLER_PTZ_CLEARPRESET = 7,
  BASLER_PTZ_SETPRESET = 8,
  BASLER_PTZ_HOME = 9,
};

struct BASLER_PTZ_PARAM {
  eBaslerPTZOperaion op;
  union {
    BYTE direction;
    BYTE zizo;
    BYTE focus;
    struct {
      int16_t x;
      int16_t y;
    } move;
    struct {
      BYTE presetNumber;
      char presetName[17];
    } preset;
  };
};

// "opt" found anywhere in header, blanks, CR and LF skipped, then '=': the
// value up to CR, LF or the end into ret (retSize bytes; a longer value is
// refused). FALSE, ret untouched, without the key or its '='.
BOOL BaslerGetOptionsAsString(const char* header, const char* opt, char* ret, int retSize);
// The same start; the value ends at a blank, CR, LF or ';' and is read as one
// decimal number. FALSE, ret untouched, without one.
BOOL BaslerGetOptionsAsInt(const char* header, const char* opt, int& ret);

class CBaslerIPCam : public CCamDriver, public CamDriverFactory<CBaslerIPCam> {
 public:
  CBaslerIPCam();
  ~CBaslerIPCam() override;

  // Read by CamDriverFactory for the factory row.
  static constexpr CamFamilyBrands kBrands = {{LITE_BRAND_BASLER}, 1, "Basler brand"};
  static constexpr const auto& kModels = kBaslerModels;

  int GetDINum() override;
  int GetDONum() override;
  // Sets the camera's output 0 whatever the pin (the camera has one).
  bool SetDOLevel(int pin, bool on) override;
  void PanRight() override { OnPTZ(50, 0); }
  void PanLeft() override { OnPTZ(-50, 0); }
  void TiltDown() override { OnPTZ(0, -50); }
  void TiltUp() override { OnPTZ(0, 50); }
  void ZoomWide() override {}
  void ZoomTele() override {}
  void Home() override {}
  void Move(int x, int y) override { OnPTZ(x, y); }
  void UpRight() override { OnPTZ(50, 50); }
  void UpLeft() override { OnPTZ(-50, 50); }
  void DownRight() override { OnPTZ(50, -50); }
  void DownLeft() override { OnPTZ(-50, -50); }
  void PanStop() override { OnPTZ(0, 0); }
  void TiltStop() override { OnPTZ(0, 0); }
  void ZoomStop() override {}
  void TiltPanStop() override { OnPTZ(0, 0); }
  void SetPreset(BYTE, const char*) override {}
  void ClearPreset(BYTE) override {}
  void GoToPreset(BYTE) override {}
  void GetPresetParam(int& maxPresetNum, BOOL& hasIndex) override;
  const TCHAR* GetPresetName(int number) override;
  BOOL SyncPresetPoint() override;

  // FALSE for a channel that is not active or has an unknown compression
  // (written down); otherwise the kit's steps without the key-picture reset.
  BOOL OnDisconnect() override;
  DWORD EstimateVideoBufferSize() override { return 2048000; }
  DWORD EstimateAudioBufferSize() override { return 0; }
  BOOL GetVideoPacketType(PacketType* type, DWORD startCode) override;
  BOOL GetAudioPacketType(PacketType* type) override;
  BOOL GetVideoPacketType(PacketType* type, const BYTE* frame, int length) override;

  void RegisterMDStatusCallBack(fnMotionCallback fn, long ID);
  // Reads the motion text of a frame that carries one (see the class
  // comment) and reports the state.
  void GetMDinformation(const BYTE* pData, int dataLen);
  // The PTZ hook: a deflection the camera has no order for.
  void OnPTZ(int, int) {}

 protected:
  DWORD PTZCaps() const override { return Row() != nullptr ? Row()->PTZCaps : 0; }
  void StopStreams() override;
  bool ValidModel() const { return m_ModelIndex >= 0 && m_ModelIndex < sm_BaslerModelCount; }
  const LITE_MODEL_PARAM* Row() const { return kBaslerModels.At(m_ModelIndex); }
  // The RTSP port the camera names; 554 when it does not take the stream
  // selection. FALSE when the selection was taken but the values cannot be
  // read.
  BOOL ReadRtspPort(int* port);
  BOOL StartRtsp(LITE_PROTOCOL protocol, int rtspPort);
  bool FindModel(const LITE_CONNECT_PARAM& param) override;
  // The stored and the camera's video settings, the RTSP port: the codec.
  ConnectStep ReadCamera(const LITE_CONNECT_PARAM& param) override;
  // Motion first, then the stream of the codec, the input and output poller.
  ConnectStep StartReceivers(const LITE_CONNECT_PARAM& param) override;

  CBaslerMjpegReceiver m_MjpegReceiver;
  CRTSPSourceImp m_rtspClient;
  CBaslerIOHandler m_IOHandler;
  // Set on connect before any stream starts; read by the frame typing.
  fnMotionCallback m_MotionFunc;
  DWORD m_dwAudioCodec;
  int m_RtspPort = 0;  // the connect's
  // Receiving thread only (under the data lock).
  BOOL m_bHasMotion;
};
