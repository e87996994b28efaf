// The rules of the POS search dialog without its windows: how a record is
// labelled, where its keyword is highlighted, which cameras and which span
// a choice of transactions gives, and the search within the results.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Replon/net/QVPPClient.h"

namespace replon {

// One row of the device list.
struct PosDevice {
  int id = 0;
  std::string name;
  bool checked = true;
};

// "POS%5d" of the identifier, or the name of the last device with it.
std::string PosDeviceLabel(int posId, const std::vector<PosDevice>& devices);
bool HasPosDevice(int posId, const std::vector<PosDevice>& devices);

// Offsets of keyword in text, found case-insensitively from the start and
// then from one character after each match. None for an empty keyword.
std::vector<size_t> KeywordOffsets(const std::string& text, const std::string& keyword);

// The camera slots of a record's camera text ("12:3,15:4" gives 3 and 4):
// each comma-separated key up to its colon, the number read after the
// key's first occurrence; slots 0-63 only.
uint64_t PosCameraMask(const std::string& cameraText);
// The channel the preview opens: the number after the first key; -1 for a
// text without a colon or a channel outside 0-63.
int PosPreviewChannel(const std::string& cameraText);

// Search within the results: a record stays when the keyword is empty or
// its description holds it (either case), its time lies in [from, to] and
// no unchecked device has its identifier.
void FilterPosRecords(std::vector<PosRecordItem>& records, const std::string& keyword, const CDateTime& from,
                      const CDateTime& to, const std::vector<PosDevice>& devices);

// The end a range is held to: start + limit minutes when the range is
// longer (limit 0: no limit). Returns true when it had to be corrected.
bool LimitPosRange(const CDateTime& start, CDateTime& end, int limitMinutes);

}  // namespace replon
