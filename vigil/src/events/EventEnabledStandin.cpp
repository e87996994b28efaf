// STAND-IN: the rule questions of the event engine until the event engine is built.
#include <algorithm>

#include "events/EventActionManager.h"

// An exact lookup of the category and type pair; the other two arguments have no bearing on the
// answer.
BOOL CEventActionManager::IsEventEnabled(int category, EVENT_TYPE type, const char*, int) {
  CQvAutoLock lock(&m_csDevices);
  const auto key = std::make_pair(category, type);
  return std::find(m_enabledEvents.begin(), m_enabledEvents.end(), key) != m_enabledEvents.end();
}

void CEventActionManager::SetEventEnabled(int category, EVENT_TYPE type, BOOL enabled) {
  CQvAutoLock lock(&m_csDevices);
  const auto key = std::make_pair(category, type);
  // The old entry goes first, so a pair enabled twice is held once and disabling an absent one
  // changes nothing.
  m_enabledEvents.erase(std::remove(m_enabledEvents.begin(), m_enabledEvents.end(), key), m_enabledEvents.end());
  if (enabled) m_enabledEvents.push_back(key);
}

void CEventActionManager::TriggerIOBOXOnScreenNotify(int, EVENT_TYPE) { ++m_onScreenNotifies; }
