// The Mobotix tests' fake camera: the kit's camera, strict on the cameras'
// own request texts (the control and command programs, the streams, the
// alarm-update page). Answers are the tests' own.
#pragma once

#include <string>

#include "support/camkit/FakeCamera.h"

namespace mobotixtest {

class CMobotixFakeCamera : public camkittest::CFakeCamera {
 public:
  CMobotixFakeCamera() {
    Strict();
    Expect("GET /control/camerainfo");
    Expect(
        "GET /control/control?read&section={imagecontrol&framerate100|imagecontrol&quality|imagecontrol&size|"
        "mxpegparam&motionjpeg}");
    Expect("GET /control/control?set&section=imagecontrol&framerate100={#|#%20#}");
    Expect("GET /control/control?set&section=imagecontrol&{quality|size}=*");
    Expect("GET /control/control?set&section=mxpegparam&motionjpeg={disable|enable}");
    Expect("GET /control/rcontrol?action={sigouthigh|sigoutlow}&outmask=0x*");
    Expect("GET /control/event.jpg?output=alarmupdate");
    Expect("GET /control/faststream.jpg?stream=MxPEG&iframerefresh=3&fps=0&needlength{|&noaudio}");
    Expect("GET /control/faststream.jpg?stream=full&fps=0&needlength");
    Expect("GET /control/faststream.jpg?stream=full&preview&previewsize=*&fps=#&needlength");
    Expect("GET /command/inquiry.cgi?inq=camera");
    Expect("GET /command/presetposition.cgi?{PresetSet=#,*|PresetClear=#}");
    Expect("GET /command/ptzf.cgi?AreaZoom=#,#,0,0");
    Expect("GET /command/ptzf.cgi?visca=81010601#{0101|0102|0103|0201|0202|0203|0301|0302}FF");
    Expect("GET /command/ptzf.cgi?visca={8101060100000303FF|81010604FF|8101040700FF|810104072#FF|810104073#FF}");
    Expect("GET /command/visca-gen.cgi?visca=810106211010020{0|1|2|3|4|5|6|7|8|9|a|b|c|d|e|f}FF");
  }
  ~CMobotixFakeCamera() override { Stop(); }
};

}  // namespace mobotixtest
