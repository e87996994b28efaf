/*
 * Turns POS record text and device lists into labels, highlight offsets, camera slots and filtered
 * results. The functions keep no state between calls; what they change is the record vector or
 * range end passed in. Both camera functions cut a key out of the camera text and read the number
 * behind it through one helper, so the mask and the preview parse a channel the same way.
 */
#include "Replon/search/PosSearchRules.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "clientkit/res/NameText.h"

namespace replon {

using clientkit::Lower;

namespace {

// The number at text[at]: an optional sign and digits, 0 without digits;
// held at a value far outside any slot so long digit runs cannot overflow.
long NumberAt(const std::string& text, size_t at) {
  while (at < text.size() && isspace(static_cast<unsigned char>(text[at]))) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
  long value = 0;
  for (; at < text.size() && isdigit(static_cast<unsigned char>(text[at])); ++at) {
    value = std::min(value * 10 + (text[at] - '0'), 1000000L);
  }
  return negative ? -value : value;
}

// The key has to be a piece of text, because the result of find is not checked. Both callers meet
// this by cutting the key, colon included, out of the same string.
long ChannelAfterKey(const std::string& text, const std::string& key) {
  return NumberAt(text, text.find(key) + key.size());
}

}  // namespace

std::string PosDeviceLabel(int posId, const std::vector<PosDevice>& devices) {
  // Walking backwards lets the later entry win when two devices share an identifier.
  for (auto it = devices.rbegin(); it != devices.rend(); ++it) {
    if (it->id == posId) return it->name;
  }
  char buf[24];
  // The number is padded to five places: identifier 12 gives "POS   12".
  snprintf(buf, sizeof buf, "POS%5d", posId);
  return buf;
}

bool HasPosDevice(int posId, const std::vector<PosDevice>& devices) {
  return std::any_of(devices.begin(), devices.end(), [posId](const PosDevice& d) { return d.id == posId; });
}

std::vector<size_t> KeywordOffsets(const std::string& text, const std::string& keyword) {
  std::vector<size_t> offsets;
  // An empty pattern would match at each position of the text.
  if (keyword.empty()) return offsets;
  const std::string t = Lower(text), k = Lower(keyword);
  // Stepping one character keeps overlapping matches: "aa" in "aaa" gives 0 and 1.
  for (size_t at = t.find(k); at != std::string::npos; at = t.find(k, at + 1)) offsets.push_back(at);
  return offsets;
}

uint64_t PosCameraMask(const std::string& cameraText) {
  uint64_t mask = 0;
  size_t pos = 0;
  while (pos <= cameraText.size()) {
    const size_t colon = cameraText.find(':', pos);
    const size_t comma = cameraText.find(',', pos);
    if (colon == std::string::npos) break;
    const long channel = ChannelAfterKey(cameraText, cameraText.substr(pos, colon - pos + 1));
    // The one is 64 bits wide because a shift past bit 31 would not fit an int. "12:3,15:4" sets
    // bits 3 and 4, the mask 0x18.
    if (channel >= 0 && channel <= 63) mask |= uint64_t{1} << channel;
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  return mask;
}

int PosPreviewChannel(const std::string& cameraText) {
  const size_t colon = cameraText.find(':');
  if (colon == std::string::npos) return -1;
  const long channel = ChannelAfterKey(cameraText, cameraText.substr(0, colon + 1));
  return channel >= 0 && channel <= 63 ? static_cast<int>(channel) : -1;
}

void FilterPosRecords(std::vector<PosRecordItem>& records, const std::string& keyword, const CDateTime& from,
                      const CDateTime& to, const std::vector<PosDevice>& devices) {
  const std::string k = Lower(keyword);
  records.erase(std::remove_if(records.begin(), records.end(),
                               [&](const PosRecordItem& r) {
                                 const bool stays = (k.empty() || Lower(r.description).find(k) != std::string::npos) &&
                                                    from <= r.time && r.time <= to;
                                 if (!stays) return true;
                                 // A record whose identifier is in no device row stays.
                                 return std::any_of(devices.begin(), devices.end(),
                                                    [&](const PosDevice& d) { return d.id == r.posId && !d.checked; });
                               }),
                records.end());
}

bool LimitPosRange(const CDateTime& start, CDateTime& end, int limitMinutes) {
  if (limitMinutes <= 0) return false;
  // Widened before multiplying, so a large limit cannot overflow an int. With a limit of 30, 10:00
  // to 11:00 becomes 10:00 to 10:30; a range of exactly 30 minutes, or one that ends before it
  // starts, is left as it is.
  if ((end - start).GetTotalSeconds() <= static_cast<LONGLONG>(limitMinutes) * 60) return false;
  end = start + CDateTimeSpan(0, 0, limitMinutes, 0);
  return true;
}

}  // namespace replon
