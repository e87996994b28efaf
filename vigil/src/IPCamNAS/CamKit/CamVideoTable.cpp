#include "IPCamNAS/CamKit/CamVideoTable.h"

#include <cstring>
#include <vector>

#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"

namespace {

// The largest value a reply key gives (longer ones are refused by the reader).
constexpr int kValueSize = 256;

template <typename Video>
auto FieldOf(CamVideoField field, Video& video) -> decltype(&video.ResolutionValue) {
  switch (field) {
    case CAM_VIDEO_RESOLUTION: return &video.ResolutionValue;
    case CAM_VIDEO_FRAMERATE: return &video.FramerateValue;
    case CAM_VIDEO_QUALITY: return &video.QualityValue;
    case CAM_VIDEO_NONE:
    case CAM_VIDEO_AUDIO: break;
  }
  return nullptr;
}

bool ReadKey(const CamVideoKey& key, const char* page, const CamVideoReadTable& table, CAMERA_VIDEO_PARAM* video) {
  QvString text;
  if (table.keyRead != nullptr) {
    if (!table.keyRead(page, key.key, text)) return !key.required;
  } else {
    char found[kValueSize];
    if (!CamOptionString(page, key.key, found, sizeof(found), table.rule)) return !key.required;
    text = found;
  }
  QvString value(text);
  if (key.convert != nullptr && !key.convert(text.c_str(), value)) return false;
  QvString* field = FieldOf(key.field, *video);
  if (field != nullptr) {
    *field = value;
  } else if (key.field == CAM_VIDEO_AUDIO) {
    video->bEnableAudio = value == "1" ? TRUE : FALSE;
  }
  return true;
}

}  // namespace

void CamVideoApplyLists(const CamVideoLists& lists, CAMERA_VIDEO_PARAM* video) {
  if (lists.formatList >= 0) video->VideoFormatList = static_cast<DWORD>(lists.formatList);
  if (lists.format >= 0) video->VideoFormatValue = static_cast<eCompressType>(lists.format);
  if (lists.resolutionNames != nullptr) video->ResolutionNameList = lists.resolutionNames;
  if (lists.resolutionValues != nullptr) video->ResolutionValueList = lists.resolutionValues;
  if (lists.framerateNames != nullptr) video->FramerateNameList = lists.framerateNames;
  if (lists.framerateValues != nullptr) video->FramerateValueList = lists.framerateValues;
  if (lists.qualityNames != nullptr) video->QualityNameList = lists.qualityNames;
  if (lists.qualityValues != nullptr) video->QualityValueList = lists.qualityValues;
  if (lists.hasAudio >= 0) video->bHasAudio = lists.hasAudio != 0 ? TRUE : FALSE;
}

bool CamVideoHttpPage(const CamHttpTarget& cam, const char* path, char* text, int size) {
  return CamHttpRead(cam, path, text, size, CamTiming().recvMs) != FALSE;
}

BOOL CamVideoRead(const CamVideoReadTable& table, const CamHttpTarget& cam, CAMERA_VIDEO_PARAM* video) {
  if (video == nullptr || table.pageCount < 0 || table.pageSize < 1) return FALSE;
  std::vector<std::vector<char>> pages(static_cast<size_t>(table.pageCount),
                                       std::vector<char>(static_cast<size_t>(table.pageSize), '\0'));
  std::vector<const char*> texts;
  for (int i = 0; i < table.pageCount; ++i) {
    char* page = pages[static_cast<size_t>(i)].data();
    if (!table.read(cam, table.pages[i], page, table.pageSize)) return FALSE;
    page[table.pageSize - 1] = '\0';
    texts.push_back(page);
  }
  for (int i = 0; i < table.keyCount; ++i) {
    const CamVideoKey& key = table.keys[i];
    if (key.page < 0 || key.page >= table.pageCount) return FALSE;
    if (!ReadKey(key, texts[static_cast<size_t>(key.page)], table, video)) return FALSE;
  }
  if (table.parse != nullptr && !table.parse(texts.data(), video)) return FALSE;
  CamVideoApplyLists(table.lists, video);
  return TRUE;
}

std::vector<CamVideoRequest> CamVideoRequests(const CamVideoWriteTable& table, const char* model,
                                              const CAMERA_VIDEO_PARAM& video) {
  std::vector<CamVideoRequest> requests;
  for (int i = 0; i < table.orderCount; ++i) {
    const CamVideoOrder& order = table.orders[i];
    if (order.when != nullptr && !order.when(model, video)) continue;
    QvString path;
    if (order.text != nullptr) {
      path.Format(order.format, order.text(model, video).c_str());
    } else if (order.fields[0] == CAM_VIDEO_AUDIO) {
      const int value = order.audioOn < 0    ? static_cast<int>(video.bEnableAudio)
                        : video.bEnableAudio ? order.audioOn
                                             : order.audioOff;
      path.Format(order.format, value);
    } else {
      QvString text[3];
      for (int k = 0; k < 3; ++k) {
        const QvString* value = FieldOf(order.fields[k], video);
        if (value != nullptr) text[k] = CamPercentEncode(value->c_str(), table.keep);
      }
      path.Format(order.format, text[0].c_str(), text[1].c_str(), text[2].c_str());
    }
    requests.push_back(CamVideoRequest{&order, path});
  }
  return requests;
}

BOOL CamVideoWrite(const CamVideoWriteTable& table, const CamHttpTarget& cam, const char* model,
                   const CAMERA_VIDEO_PARAM& video) {
  const std::vector<CamVideoRequest> requests = CamVideoRequests(table, model, video);
  if (table.maxPath > 0) {
    for (const CamVideoRequest& request : requests) {
      if (request.path.size() >= static_cast<size_t>(table.maxPath)) return FALSE;
    }
  }
  bool taken = true;
  for (const CamVideoRequest& request : requests) {
    const bool sent = CamHttpSend(cam, request.path.c_str(), CamTiming().recvMs) != FALSE;
    if (request.order->gapAfter) CamSleepMs(CamTiming().orderGapMs);
    if (sent || request.order->refusal == CAM_VIDEO_REFUSAL_IGNORED) continue;
    taken = false;
    if (request.order->refusal == CAM_VIDEO_REFUSAL_STOPS) break;
  }
  return taken ? TRUE : FALSE;
}
