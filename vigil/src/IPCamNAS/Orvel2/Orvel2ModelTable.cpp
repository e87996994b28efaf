#include "IPCamNAS/Orvel2/Orvel2ModelTable.h"

#include <cstring>

#include "IPCamNAS/CamKit/CamModelTable.h"

namespace {

constexpr DWORD A = qvPTZEnable | qvPTZPane | qvPTZTilt | qvPTZHome;
constexpr DWORD B = qvPTZEnable | qvPTZBuiltin | qvPTZPane | qvPTZTilt | qvPTZPreset | qvPTZMove | qvPTZHome;
constexpr DWORD C = qvPTZEnable | qvPTZPane | qvPTZTilt | qvPTZPreset | qvPTZHome;
constexpr DWORD D = qvPTZEnable | qvPTZPane | qvPTZTilt | qvPTZZoom | qvPTZFocus | qvPTZPreset | qvPTZMove | qvPTZHome;
constexpr DWORD E = qvPTZEnable | qvPTZPane | qvPTZTilt | qvPTZZoom | qvPTZPreset;
constexpr DWORD F = qvPTZEnable | qvPTZPane | qvPTZTilt | qvPTZZoom | qvPTZFocus | qvPTZPreset | qvPTZHome;
constexpr DWORD G = D | qvPTZBuiltin;

constexpr LITE_MODEL_PARAM Row(const char* name, int32_t di, int32_t dout, const char* video, const char* audio,
                               IPCamAudioCodec codec, BOOL server, int32_t w, int32_t h, BOOL mega, DWORD ptz) {
  return CamModelRow(name, 1, di, dout, video, audio, codec, server, w, h, mega, ptz);
}

constexpr IPCamAudioCodec PCM = qvACodecPCM;
constexpr IPCamAudioCodec G726 = qvACodecG726_32;
constexpr IPCamAudioCodec AMR = qvACodecGAMR;
constexpr IPCamAudioCodec NONE = qvACodecNone;

const char* const kHuntModels[] = {"TV-202-4", nullptr};
const char* const kVivoModels[] = {"TC-151", "TC-123", "TC-138", "TC-140", "TC-139", "TC-141", nullptr};
const char* const kOrvelModels[] = {"TC-162", "TC-125", "TC-128", nullptr};
const char* const kApproModels[] = {"TC-143",   "TC-144",   "TC-148", "TC-149", "TC-150", "TC-121",
                                    "TV-202-1", "TV-201-1", "TC-109", "TC-110", "TC-111", "TC-113",
                                    "TC-122",   "TC-124",   "TC-145", "TC-106", nullptr};
const char* const kRS485Models[] = {"TC-116", "TC-117", "TC-120",   "TC-142",   "TC-152",   "TC-153",
                                    "TC-121", "TC-151", "TV-202-1", "TV-201-1", "TV-202-4", "TC-113",
                                    "TC-122", "TC-123", "TC-124",   nullptr};
const char* const kSingleStreamModels[] = {"TC-117", "TC-120", "TC-133", "TC-135", nullptr};
constexpr int kOlderModelCount = 21;

// A group check on a name that passed the name check.
BOOL InGroup(const char* name, const char* const* group) {
  return CamIsValidModelName(name) && Orvel2NameIn(name, group) ? TRUE : FALSE;
}

}  // namespace

const LITE_MODEL_PARAM sm_Orvel2ModelParam[kOrvel2ModelCount] = {
    Row("TC-108", 1, 1, "MJPEG MPEG4", "PCM", PCM, 0, 1280, 1024, 1, 0),
    Row("TC-105", 1, 1, "MJPEG MPEG4", "PCM", PCM, 0, 1280, 1024, 1, 0),
    Row("TC-116", 2, 1, "MJPEG MPEG4", "PCM", PCM, 0, 640, 480, 0, A),
    Row("TC-117", 2, 1, "MJPEG H264 MPEG4", "PCM", PCM, 0, 640, 480, 0, A),
    Row("TC-120", 2, 1, "MJPEG H264 MPEG4", "PCM", PCM, 0, 640, 480, 0, A),
    Row("TC-101", 0, 0, "MJPEG MPEG4", "PCM", PCM, 0, 640, 480, 0, 0),
    Row("TC-103", 0, 0, "MJPEG MPEG4", "PCM", PCM, 0, 640, 480, 0, 0),
    Row("TC-129", 1, 1, "MJPEG MPEG4", "PCM", PCM, 0, 1280, 1024, 1, B),
    Row("TC-142", 2, 1, "MJPEG MPEG4", "PCM", PCM, 0, 704, 576, 0, A),
    Row("TC-152", 2, 1, "MJPEG MPEG4", "PCM", PCM, 0, 704, 576, 0, A),
    Row("TC-153", 2, 1, "MJPEG MPEG4", "PCM", PCM, 0, 704, 576, 0, A),
    Row("TC-121", 2, 1, "MJPEG MPEG4", "G.726", G726, 0, 1280, 960, 1, C),
    Row("TC-133", 1, 1, "MJPEG H264 MPEG4", "PCM", PCM, 0, 704, 480, 0, D),
    Row("TC-135", 1, 1, "MJPEG H264 MPEG4", "PCM", PCM, 0, 704, 480, 0, D),
    Row("TV-201-1", 2, 1, "MJPEG MPEG4", "G.726", G726, 1, 1280, 960, 1, E),
    Row("TC-102", 0, 0, "MJPEG MPEG4", "PCM", PCM, 0, 640, 480, 0, 0),
    Row("TC-104", 0, 0, "MJPEG MPEG4", "PCM", PCM, 0, 640, 480, 0, 0),
    Row("TV-202-1", 2, 1, "MJPEG H264 MPEG4", "G.726", G726, 1, 720, 480, 0, E),
    Row("TC-143", 1, 1, "MJPEG H264 MPEG4", "G.726", G726, 0, 1280, 960, 0, 0),
    Row("TC-144", 1, 1, "MJPEG H264 MPEG4", "G.726", G726, 0, 1280, 1024, 0, 0),
    Row("TC-130", 1, 1, "MJPEG4 MPEG4", "PCM", PCM, 0, 1280, 1024, 0, B),
    Row("TC-151", 1, 1, "MJPEG H264 MPEG4", "N/A", NONE, 0, 1280, 800, 0, F),
    Row("TC-149", 8, 1, "MJPEG H264 MPEG4", "G.726", G726, 0, 720, 480, 0, G),
    Row("TC-150", 8, 1, "MJPEG H264 MPEG4", "G.726", G726, 0, 720, 480, 0, G),
    Row("TC-148", 8, 1, "MJPEG H264 MPEG4", "G.726", G726, 0, 720, 480, 0, G),
    Row("TC-145", 8, 1, "MJPEG H264 MPEG4", "G.726", G726, 0, 720, 480, 0, G),
    Row("TC-162", 0, 0, "MJPEG H264 MPEG4", "PCM", PCM, 0, 640, 480, 0, 0),
    Row("Super Model", 0, 0, "MJPEG H264 MPEG4", "G.726 PCM ADPCM", PCM, 0, 1280, 1024, 0, D),
    Row("TC-106", 1, 1, "MJPEG H264 MPEG4", "G.726", G726, 0, 1280, 800, 1, 0),
    Row("TC-109", 1, 1, "MJPEG H264 MPEG4", "G.726", G726, 0, 1280, 800, 1, 0),
    Row("TC-110", 1, 1, "MJPEG H264 MPEG4", "G.726", G726, 0, 1920, 1080, 1, 0),
    Row("TC-111", 1, 1, "MJPEG H264 MPEG4", "G.726", G726, 0, 1920, 1080, 1, 0),
    Row("TC-113", 2, 1, "MJPEG H264 MPEG4", "G.726", G726, 0, 1280, 1024, 1, F),
    Row("TC-122", 2, 1, "MJPEG H264 MPEG4", "G.726", G726, 0, 1280, 1024, 1, F),
    Row("TC-123", 1, 1, "MJPEG H264 MPEG4", "GSM-AMR AAC", AMR, 0, 1920, 1080, 1, F),
    Row("TC-124", 2, 1, "MJPEG H264 MPEG4", "G.726", G726, 0, 2048, 1536, 1, F),
    Row("TC-138", 1, 1, "MJPEG H264 MPEG4", "GSM-AMR AAC", AMR, 0, 1920, 1080, 1, 0),
    Row("TC-140", 1, 1, "MJPEG H264 MPEG4", "GSM-AMR AAC", AMR, 0, 1920, 1080, 1, 0),
    Row("TC-139", 1, 1, "MJPEG H264 MPEG4", "GSM-AMR AAC", AMR, 0, 1920, 1080, 1, 0),
    Row("TC-141", 1, 1, "MJPEG H264 MPEG4", "GSM-AMR AAC", AMR, 0, 1920, 1080, 1, 0),
    Row("TC-125", 1, 1, "H264 MPEG4", "PCM", PCM, 0, 1280, 720, 1, B),
    Row("TC-128", 1, 1, "H264 MPEG4", "PCM", PCM, 0, 1280, 720, 1, B),
};

BOOL Orvel2NameIn(const char* name, const char* const* names) {
  if (name == nullptr) return FALSE;
  for (; *names != nullptr; ++names) {
    if (strcmp(name, *names) == 0) return TRUE;
  }
  return FALSE;
}

int Orvel2FindModelExact(const char* name) { return kOrvel2Models.Exact(name); }

int Orvel2FindModelPrefix(const char* name) { return kOrvel2Models.Prefix(name); }

int __Orvel2GetModelInex(const char* name) { return Orvel2FindModelExact(name); }

BOOL Orvel2IsNewSupportModel(const char* name) {
  if (name == nullptr) return TRUE;
  for (int i = 0; i < kOlderModelCount; ++i) {
    if (strcmp(sm_Orvel2ModelParam[i].Name, name) == 0) return FALSE;
  }
  return TRUE;
}

BOOL Orvel2IsHuntModels(const char* name) { return InGroup(name, kHuntModels); }
BOOL Orvel2IsVivoModels(const char* name) { return InGroup(name, kVivoModels); }
BOOL Orvel2IsOrvelModels(const char* name) { return InGroup(name, kOrvelModels); }
BOOL Orvel2IsApproModels(const char* name) { return InGroup(name, kApproModels); }
BOOL Orvel2IsSupportRS485(const char* name) { return InGroup(name, kRS485Models); }

BOOL Orvel2IsSupportDualStreamModel(const char* name) {
  const int i = Orvel2FindModelExact(name);
  if (i < 0 || Orvel2NameIn(name, kSingleStreamModels)) return FALSE;
  return sm_Orvel2ModelParam[i].IsVideoServer ? FALSE : TRUE;
}
