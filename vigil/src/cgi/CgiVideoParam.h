// What the video-settings page learns of a camera beside its encoder lists:
// the label of its quality control and the codes that name the camera's
// family and model group, which the page's scripts switch on.
#pragma once

#include <string>

#include "core/IPCamConstLite.h"

struct CgiModelCodes {
  int macode = 0;
  int exccode = 0;
  bool hasExccode = true;  // the EXCCODE element is printed
  bool hasExtra = false;   // the EXTRADATA element (ACTi PTZ line) is printed
  int extra[3] = {0, 0, 0};
};

// The label by the record's family (and brand or model) and the quality
// names the family read; "Quality" for any family without a rule.
std::string CgiQualityLabel(const LITE_CONNECT_PARAM& p, const CAMERA_VIDEO_PARAM& v);

// The codes of a camera whose settings were read: by family, model name,
// brand, quality names, format and quality value; for an ACTi camera with
// a PTZ head also its stored PTZ line.
CgiModelCodes CgiCodesOf(const LITE_CONNECT_PARAM& p, const CAMERA_VIDEO_PARAM& v);
