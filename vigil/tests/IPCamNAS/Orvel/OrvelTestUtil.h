// What the Orvel tests share: the connect record of an Orvel camera, and
// the kit's camera strict on the Orvel cameras' web texts.
#pragma once

#include "support/camkit/CameraRecord.h"
#include "support/camkit/FakeCamera.h"

namespace orveltest {

// An Orvel camera at 127.0.0.1:port, account admin/secret, over HTTP.
inline LITE_CONNECT_PARAM Record(const char* model, long port, long id = 0) {
  LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, port, LITE_MANUFACTORER_ORVEL);
  p.ID = id;
  return p;
}

// Serves only the Orvel cameras' web requests; answers are the test's own.
class COrvelCamera : public camkittest::CFakeCamera {
 public:
  COrvelCamera() {
    Strict();
    Expect("GET /{audio|iaudio|image|mjpeg}.cgi");
    // The plain MJPEG models ask for their settings page without the slash.
    Expect("GET image.cgi");
    Expect("GET /{getDeviceInfo.asp|common/info.cgi|isystem.cgi|system.cgi}");
    const std::string kForm = "Content-Type: application/x-www-form-urlencoded";
    Expect("POST /NULLVDO.HTM", {kForm},
           "FrameRate=*&VideoResolution=#&CompressionRate=*&AudioEnable=#&ConfigVideo=+Save+");
    Expect("POST /NULLVDO.HTM", {kForm}, "FrameRate=*&VideoResolution=*&CompressionRate=*&ConfigVideo=+Save+");
  }
  ~COrvelCamera() override { Stop(); }
};

}  // namespace orveltest
