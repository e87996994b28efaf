/*
 * Turns an engine's playback speed into a short text: the instance number picks the engine from a
 * shared table, and a lookup over nine exact speeds gives the words.
 */
#include "Replon/viewer/StatusWnd.h"

#include "Replon/app/InstanceTables.h"
#include "Replon/engine/H264Player.h"

namespace replon {

std::string SpeedText(float speed, bool fastSearching) {
  if (fastSearching) return std::string();
  // The engine's speeds are exact binary fractions: compared as they are.
  static const struct {
    float speed;
    const char* text;
  } kTexts[] = {{1.0f, "1x"},   {2.0f, "2x"},    {4.0f, "4x"},     {8.0f, "8x"},      {16.0f, "16x"},
                {0.5f, "1/2x"}, {0.25f, "1/4x"}, {0.125f, "1/8x"}, {0.0625f, "1/16x"}};
  for (const auto& t : kTexts) {
    if (speed == t.speed) return t.text;
  }
  return std::string();
}

void CStatusWnd::FormatSpeed(std::string& text) const {
  text.clear();
  // The text is already cleared here, so an instance outside the table leaves it empty, not
  // holding the last speed.
  if (m_nInstance < 0 || static_cast<size_t>(m_nInstance) >= g_ViewerEngines.size()) return;
  const CH264Player* e = g_ViewerEngines[static_cast<size_t>(m_nInstance)];
  if (e != nullptr) text = SpeedText(e->GetSpeed(), e->IsFastSearching());
}

}  // namespace replon
