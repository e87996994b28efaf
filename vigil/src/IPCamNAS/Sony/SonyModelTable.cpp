/*
 * Builds the constant capability table that the family's lookups read, one row per camera or video
 * server. Row position carries meaning. A prefix lookup takes the first match, so a name that
 * begins another has to stand before it: with SNC-DH210T ahead of SNC-DH210, a lookup of the
 * shorter name would return the longer model's row. The driver also compares row numbers directly,
 * for example 19 to 24 (SNC-CM120 to SNC-DS60) when it picks a move speed. The declared size of 61
 * rejects a surplus row at compile time, but a missing one would leave a zeroed row with a null
 * name at the end.
 */
#include "IPCamNAS/Sony/SonyIPCamInfo.h"

namespace {

// The PTZ sets build on one another, and each carries the enable bit; a row without any PTZ
// function passes 0 instead. This smallest set belongs to SNC-CH220 and SNC-CH120, which
// FocusListModel in the PTZ commands also lists by name.
constexpr DWORD kFocus = qvPTZEnable | qvPTZFocus;
// The rows with this set are the same eight models that ZoomListModel in the PTZ commands names.
// The two are not linked in code, so a model given this set here needs its name there too before
// it gets the focuszoom.cgi requests.
constexpr DWORD kZoomFocus = kFocus | qvPTZZoom;
// Pan, tilt, zoom and presets without focus. Only the SNT-EX104 row uses it directly; its sister
// SNT-EX154 has the set with focus.
constexpr DWORD kPtzPreset = qvPTZEnable | qvPTZBuiltin | qvPTZPane | qvPTZTilt | qvPTZZoom | qvPTZPreset;
// Adds focus to the preset set. Video servers and fixed cameras such as SNC-CM120 carry it as well
// as SNC-Z20, so the set alone does not tell a motorised camera.
constexpr DWORD kPtzAll = kPtzPreset | qvPTZFocus;
// The fullest set, for models that can also zoom to a chosen area. A change to kPtzPreset or
// kPtzAll reaches these rows too, as each set contains the one before it.
constexpr DWORD kAreaZoom = kPtzAll | qvPTZAreaZoom;

// The arguments are positional and several neighbours share a type, so a swapped pair still
// compiles. SNC-RZ30's "1, 3, 2" means one channel, three inputs and two outputs. Some arguments
// have to agree: an audio text of "N/A" goes with qvACodecNone, and the mega flag is TRUE for the
// rows 1280 or more wide. The server flag is TRUE for the SNT rows and changes the pan and tilt
// speed in the driver.
constexpr LITE_MODEL_PARAM Row(const char* name, int32_t cams, int32_t di, int32_t dout, const char* videoDesc,
                               const char* audioDesc, IPCamAudioCodec audio, BOOL server, int32_t w, int32_t h,
                               BOOL mega, DWORD ptz, BOOL motion) {
  // Each row gets MJPEG as its codec value, even where the text also lists MPEG4 or H264. The
  // further codecs are told by the text alone, so its wording is data and not just a label.
  LITE_MODEL_PARAM row = CamModelRow(name, cams, di, dout, videoDesc, audioDesc, audio, server, w, h, mega, ptz,
                                     qvVideoCodecMJPEG, motion);
  // The shared row builder takes no brand, so it is set here, once for the whole table.
  row.Brand = LITE_BRAND_SONY;
  return row;
}

}  // namespace

// The order is the model index, the lookups' order and the settings' model
// groups: keep it.
const LITE_MODEL_PARAM sm_SonyModelParam[sm_SonyModelCount] = {
    Row("SNC-CS3", 1, 1, 2, "MJPEG", "N/A", qvACodecNone, FALSE, 736, 480, FALSE, 0, FALSE),
    Row("SNC-Z20", 1, 1, 2, "MJPEG", "N/A", qvACodecNone, FALSE, 736, 480, FALSE, kPtzAll, FALSE),
    Row("SNC-RZ30", 1, 3, 2, "MJPEG", "N/A", qvACodecNone, FALSE, 736, 480, FALSE, kAreaZoom, FALSE),
    Row("SNC-CS10", 1, 1, 1, "MJPEG MPEG4", "G.711 G.726", qvACodecG711, FALSE, 640, 480, FALSE, 0, TRUE),
    Row("SNC-CS11", 1, 1, 1, "MJPEG MPEG4", "G.711 G.726", qvACodecG711, FALSE, 640, 480, FALSE, 0, TRUE),
    Row("SNC-DF40", 1, 1, 2, "MJPEG MPEG4", "G.711 G.726", qvACodecG711, FALSE, 640, 480, FALSE, 0, TRUE),
    Row("SNC-DF70", 1, 1, 2, "MJPEG MPEG4", "G.711 G.726", qvACodecG711, FALSE, 640, 480, FALSE, 0, TRUE),
    Row("SNC-P1", 1, 1, 1, "MJPEG MPEG4", "G.711 G.726", qvACodecG711, FALSE, 640, 480, FALSE, 0, TRUE),
    Row("SNC-P5", 1, 2, 1, "MJPEG MPEG4", "G.711 G.726", qvACodecG711, FALSE, 640, 480, FALSE, kAreaZoom, TRUE),
    Row("SNC-RZ25", 1, 2, 2, "MJPEG MPEG4", "G.711 G.726", qvACodecG711, FALSE, 640, 480, FALSE, kAreaZoom, TRUE),
    Row("SNC-CS50", 1, 2, 2, "MJPEG MPEG4 H264", "G.711 G.726", qvACodecG711, FALSE, 640, 480, FALSE, 0, TRUE),
    Row("SNC-DF50", 1, 1, 2, "MJPEG MPEG4 H264", "G.711 G.726", qvACodecG711, FALSE, 640, 480, FALSE, 0, TRUE),
    Row("SNC-DF80", 1, 1, 2, "MJPEG MPEG4 H264", "G.711 G.726", qvACodecG711, FALSE, 640, 480, FALSE, 0, TRUE),
    Row("SNC-DF85", 1, 1, 2, "MJPEG MPEG4 H264", "G.711 G.726", qvACodecG711, FALSE, 640, 480, FALSE, 0, TRUE),
    Row("SNC-RX530", 1, 2, 2, "MJPEG MPEG4 H264", "G.711 G.726", qvACodecG711, FALSE, 640, 480, FALSE, kAreaZoom, TRUE),
    Row("SNC-RX550", 1, 2, 2, "MJPEG MPEG4 H264", "G.711 G.726", qvACodecG711, FALSE, 640, 480, FALSE, kAreaZoom, TRUE),
    Row("SNC-RX570", 1, 2, 2, "MJPEG MPEG4 H264", "G.711 G.726", qvACodecG711, FALSE, 640, 480, FALSE, kAreaZoom, TRUE),
    Row("SNC-RZ50", 1, 2, 2, "MJPEG MPEG4 H264", "G.711 G.726", qvACodecG711, FALSE, 640, 480, FALSE, kAreaZoom, TRUE),
    Row("SNT-V704", 4, 1, 4, "MJPEG MPEG4", "G.711", qvACodecG711, TRUE, 640, 480, FALSE, kPtzAll, FALSE),
    Row("SNC-CM120", 1, 1, 2, "MJPEG MPEG4", "G.711 G.726", qvACodecG711, FALSE, 1280, 960, TRUE, kPtzAll, TRUE),
    Row("SNC-DM110", 1, 1, 2, "MJPEG MPEG4", "G.711 G.726", qvACodecG711, FALSE, 1280, 960, TRUE, kPtzAll, TRUE),
    Row("SNC-DM160", 1, 1, 2, "MJPEG MPEG4", "G.711 G.726", qvACodecG711, FALSE, 1280, 960, TRUE, kPtzAll, TRUE),
    Row("SNC-CS20", 1, 1, 2, "MJPEG MPEG4", "G.711 G.726", qvACodecG711, FALSE, 768, 576, FALSE, 0, TRUE),
    Row("SNC-DS10", 1, 1, 2, "MJPEG MPEG4", "G.711 G.726", qvACodecG711, FALSE, 768, 576, FALSE, 0, TRUE),
    Row("SNC-DS60", 1, 1, 2, "MJPEG MPEG4", "G.711 G.726", qvACodecG711, FALSE, 768, 576, FALSE, 0, TRUE),
    Row("SNT-EX104", 1, 4, 4, "MJPEG MPEG4 H264", "G.711 G.726", qvACodecG711, TRUE, 720, 480, FALSE, kPtzPreset, TRUE),
    Row("SNT-EX154", 1, 4, 4, "MJPEG MPEG4 H264", "G.711 G.726", qvACodecG711, TRUE, 720, 480, FALSE, kPtzAll, TRUE),
    Row("SNT-EX101", 1, 2, 2, "MJPEG MPEG4 H264", "G.711 G.726", qvACodecG711, TRUE, 720, 480, FALSE, kPtzAll, TRUE),
    Row("SNT-EX101E", 1, 2, 2, "MJPEG MPEG4 H264", "G.711 G.726", qvACodecG711, TRUE, 720, 480, FALSE, kPtzAll, TRUE),
    Row("SNT-EP154", 1, 0, 0, "MJPEG MPEG4 H264", "N/A", qvACodecNone, TRUE, 720, 480, FALSE, 0, TRUE),
    Row("SNT-EP104", 1, 0, 0, "MJPEG MPEG4 H264", "N/A", qvACodecNone, TRUE, 720, 480, FALSE, 0, TRUE),
    Row("SNC-RS44N", 1, 4, 2, "MJPEG MPEG4 H264", "G.711 G.726", qvACodecG711, FALSE, 720, 480, FALSE, kAreaZoom, TRUE),
    Row("SNC-RS46N", 1, 4, 2, "MJPEG MPEG4 H264", "G.711 G.726", qvACodecG711, FALSE, 720, 480, FALSE, kAreaZoom, TRUE),
    Row("SNC-RS84N", 1, 4, 2, "MJPEG MPEG4 H264", "G.711 G.726", qvACodecG711, FALSE, 720, 480, FALSE, kAreaZoom, TRUE),
    Row("SNC-RS86N", 1, 4, 2, "MJPEG MPEG4 H264", "G.711 G.726", qvACodecG711, FALSE, 720, 480, FALSE, kAreaZoom, TRUE),
    Row("SNC-RS44P", 1, 4, 2, "MJPEG MPEG4 H264", "G.711 G.726", qvACodecG711, FALSE, 720, 576, FALSE, kAreaZoom, TRUE),
    Row("SNC-RS46P", 1, 4, 2, "MJPEG MPEG4 H264", "G.711 G.726", qvACodecG711, FALSE, 720, 576, FALSE, kAreaZoom, TRUE),
    Row("SNC-RS84P", 1, 4, 2, "MJPEG MPEG4 H264", "G.711 G.726", qvACodecG711, FALSE, 720, 576, FALSE, kAreaZoom, TRUE),
    Row("SNC-RS86P", 1, 4, 2, "MJPEG MPEG4 H264", "G.711 G.726", qvACodecG711, FALSE, 720, 576, FALSE, kAreaZoom, TRUE),
    Row("SNC-RH124", 1, 4, 2, "MJPEG MPEG4 H264", "G.711 G.726", qvACodecG711, FALSE, 1280, 720, TRUE, kAreaZoom, TRUE),
    Row("SNC-CH140", 1, 1, 2, "MJPEG MPEG4 H264", "G.711 G.726", qvACodecG711, FALSE, 1280, 1024, TRUE, 0, TRUE),
    Row("SNC-DH140", 1, 1, 2, "MJPEG MPEG4 H264", "G.711 G.726", qvACodecG711, FALSE, 1280, 1024, TRUE, 0, TRUE),
    Row("SNC-DH180", 1, 1, 2, "MJPEG MPEG4 H264", "G.711 G.726", qvACodecG711, FALSE, 1280, 1024, TRUE, 0, TRUE),
    Row("SNC-CH240", 1, 1, 2, "MJPEG MPEG4 H264", "G.711 G.726", qvACodecG711, FALSE, 1920, 1440, TRUE, 0, TRUE),
    Row("SNC-DH240", 1, 1, 2, "MJPEG MPEG4 H264", "G.711 G.726", qvACodecG711, FALSE, 1920, 1440, TRUE, 0, TRUE),
    Row("SNC-RH164", 1, 4, 2, "MJPEG MPEG4 H264", "G.711 G.726", qvACodecG711, FALSE, 1280, 720, TRUE, kAreaZoom, TRUE),
    Row("SNC-CH180", 1, 1, 2, "MJPEG MPEG4 H264", "G.711 G.726", qvACodecG711, FALSE, 1280, 1024, TRUE, kZoomFocus,
        TRUE),
    Row("SNC-CH160", 1, 1, 1, "MJPEG MPEG4 H264", "N/A", qvACodecNone, FALSE, 1280, 1024, TRUE, kZoomFocus, TRUE),
    Row("SNC-DH120", 1, 0, 0, "MJPEG MPEG4 H264", "N/A", qvACodecNone, FALSE, 1280, 1024, TRUE, kZoomFocus, TRUE),
    Row("SNC-DH160", 1, 1, 1, "MJPEG MPEG4 H264", "N/A", qvACodecNone, FALSE, 1280, 1024, TRUE, kZoomFocus, TRUE),
    Row("SNC-CH210", 1, 0, 0, "MJPEG MPEG4 H264", "N/A", qvACodecNone, FALSE, 1920, 1080, TRUE, 0, TRUE),
    Row("SNC-CH220", 1, 1, 1, "MJPEG MPEG4 H264", "N/A", qvACodecNone, FALSE, 1920, 1440, TRUE, kFocus, TRUE),
    Row("SNC-CH120", 1, 1, 0, "MJPEG MPEG4 H264", "N/A", qvACodecNone, FALSE, 1280, 1024, TRUE, kFocus, TRUE),
    Row("SNC-CH110", 1, 0, 0, "MJPEG MPEG4 H264", "N/A", qvACodecNone, FALSE, 1280, 960, TRUE, 0, TRUE),
    Row("SNC-CH260", 1, 1, 1, "MJPEG MPEG4 H264", "N/A", qvACodecNone, FALSE, 1920, 1440, TRUE, kZoomFocus, TRUE),
    Row("SNC-DH260", 1, 1, 1, "MJPEG MPEG4 H264", "N/A", qvACodecNone, FALSE, 1920, 1440, TRUE, kZoomFocus, TRUE),
    Row("SNC-CH280", 1, 1, 2, "MJPEG MPEG4 H264", "G.711 G.726", qvACodecG711, FALSE, 1920, 1440, TRUE, kZoomFocus,
        TRUE),
    Row("SNC-DH280", 1, 1, 2, "MJPEG MPEG4 H264", "G.711 G.726", qvACodecG711, FALSE, 1920, 1440, TRUE, kZoomFocus,
        TRUE),
    Row("SNC-DH110", 1, 0, 0, "MJPEG MPEG4 H264", "N/A", qvACodecNone, FALSE, 1280, 960, TRUE, 0, TRUE),
    Row("SNC-DH210", 1, 0, 0, "MJPEG MPEG4 H264", "N/A", qvACodecNone, FALSE, 1920, 1080, TRUE, 0, TRUE),
    Row("SNC-DH210T", 1, 0, 0, "MJPEG MPEG4 H264", "N/A", qvACodecNone, FALSE, 1920, 1080, TRUE, 0, TRUE),
};
