/*
 * Keeps one function and parameter per button and fills that table from the registry, a caller's
 * list or the built-in defaults. Reset sets the count and tries the registry first, so the key has
 * to be set before it; a failed read falls back to the defaults. Save passes the table on to a
 * sink. The names come from a static function table and go through a text source shared by all
 * instances, which has its own lock.
 */
#include "Vistel/joystick/JoystickFunctionMapping.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "clientkit/platform/FileRegistry.h"

namespace vistel {

namespace ck = clientkit;

namespace {

struct FunctionRow {
  unsigned stringId;
  const char* english;
  bool offered;
};
// Indexed by function id, so the rows must keep the order of JoystickFunction and number
// GetFunctionCount(). The string ids don't follow that order: id 0 has 33963, id 1 has 33952.
const FunctionRow kFunctions[15] = {
    {33963, "N/A", true},
    {33952, "Goto Preset Point", true},
    {33953, "Goto View", true},
    {33954, "Goto Previous Camera", true},
    {33955, "Goto Next Camera", true},
    {33956, "Switch Screen Layout", true},
    {33957, "Toggle Single Camera View", true},
    {33958, "Toggle Full Screen", true},
    {33959, "Start/Stop Auto Scan", false},
    {33960, "PTZ Speed Up", false},
    {33961, "PTZ Speed Down", false},
    {33964, "Zoom Wide", true},
    {33965, "Zoom Tele", true},
    {33966, "Start/Stop Patrol", true},
    {33967, "Start/Stop Pan", false},
};

std::mutex g_textLock;
CJoystickFunctionMapping::TextSource g_text;

// The source is copied under the lock and called after it is let go, so a slow source holds up
// nobody and one that calls SetTextSource does not deadlock.
std::string Text(unsigned id, const char* english) {
  CJoystickFunctionMapping::TextSource source;
  {
    std::lock_guard<std::mutex> lock(g_textLock);
    source = g_text;
  }
  return source ? source(id, english) : english;
}

// The registry holds unsigned values; the cast brings negative parameters back, so 0xFFFFFFFE
// reads as -2. On failure out keeps its value.
bool ReadInt(const std::string& key, const char* name, int& out) {
  DWORD v = 0;
  if (!ck::CFileRegistry::QueryDword(ck::RegHive::LocalMachine, key, name, v)) return false;
  out = static_cast<int>(v);
  return true;
}

}  // namespace

void CJoystickFunctionMapping::SetTextSource(TextSource source) {
  std::lock_guard<std::mutex> lock(g_textLock);
  g_text = std::move(source);
}

void CJoystickFunctionMapping::Reset(int buttonCount) {
  m_nButtonCount = std::max(0, buttonCount);
  if (!ReadRegistry()) SetDefaults();
}

// The list's entries are taken unchecked, offered or not. The list must not be this object's own
// Table(), since assign overwrites that before the copy.
void CJoystickFunctionMapping::SetFromList(int buttonCount, const std::vector<JoystickButtonMap>* list) {
  m_nButtonCount = std::max(0, buttonCount);
  m_table.assign(static_cast<size_t>(m_nButtonCount), JoystickButtonMap());
  for (int i = 0; i < m_nButtonCount; ++i) {
    JoystickButtonMap& e = m_table[static_cast<size_t>(i)];
    if (list != nullptr && static_cast<size_t>(i) < list->size()) e = (*list)[static_cast<size_t>(i)];
    else GetDefault(i, e.function, e.parameter);
  }
}

void CJoystickFunctionMapping::SetDefaults() { SetFromList(m_nButtonCount, nullptr); }

// Buttons 0 to 3 go to presets 0 to 3. The rest have parameter -1, and from button 9 on, or below
// 0, there is no function.
void CJoystickFunctionMapping::GetDefault(int button, int& function, int& parameter) {
  parameter = -1;
  if (button >= 0 && button < 4) {
    function = kJoyGotoPreset;
    parameter = button;
    return;
  }
  switch (button) {
    case 4: function = kJoyPreviousCamera; break;
    case 5: function = kJoyNextCamera; break;
    case 6: function = kJoyToggleSingleView; break;
    case 7: function = kJoyToggleFullScreen; break;
    case 8: function = kJoySwitchLayout; break;
    default: function = kJoyNone;
  }
}

// On false both outputs keep what the caller had in them.
bool CJoystickFunctionMapping::Get(int button, int& function, int& parameter) const {
  if (button < 0 || button >= m_nButtonCount || static_cast<size_t>(button) >= m_table.size()) return false;
  function = m_table[static_cast<size_t>(button)].function;
  parameter = m_table[static_cast<size_t>(button)].parameter;
  return true;
}

void CJoystickFunctionMapping::Set(int button, int function, int parameter) {
  if (button < 0 || button >= m_nButtonCount || static_cast<size_t>(button) >= m_table.size()) return;
  m_table[static_cast<size_t>(button)] = JoystickButtonMap{function, parameter};
}

// False leaves the table untouched, and Reset then puts in the defaults. A stored count of 0 reads
// the same as no settings.
bool CJoystickFunctionMapping::ReadRegistry() {
  if (m_strRegistryKey.empty()) return false;
  int count = 0;
  if (!ReadInt(m_strRegistryKey, "ButtonCount", count) || count == 0) return false;
  // The table keeps the controller's count; the registry's only says there is one.
  m_table.assign(static_cast<size_t>(m_nButtonCount), JoystickButtonMap());
  for (int i = 0; i < m_nButtonCount; ++i) {
    char sub[24];
    // At least two digits: button 7 is "Button07", button 100 "Button100".
    std::snprintf(sub, sizeof sub, "Button%02d", i);
    const std::string key = m_strRegistryKey + "\\" + sub;
    JoystickButtonMap& e = m_table[static_cast<size_t>(i)];
    // A function may already be stored when its parameter turns out to be missing. GetDefault
    // overwrites both, so a stored function is never paired with a default parameter.
    if (!ReadInt(key, "Function", e.function) || !ReadInt(key, "Parameter", e.parameter))
      GetDefault(i, e.function, e.parameter);
  }
  return true;
}

JoystickInstanceGuid CJoystickFunctionMapping::ReadActiveJoystickGuid() const {
  JoystickInstanceGuid guid;
  std::string text;
  if (m_strRegistryKey.empty() ||
      !ck::CFileRegistry::QueryString(ck::RegHive::LocalMachine, m_strRegistryKey, "ActiveJoystick", text))
    return guid;
  if (text.size() > 50) return guid;
  // The result can be ignored: a text that does not parse leaves guid all zero, as it is when
  // nothing is stored.
  ParseInstanceGuid(text, guid);
  return guid;
}

bool CJoystickFunctionMapping::Save(const JoystickInstanceGuid& guid, const SettingsSink& sink) const {
  if (!sink) return false;
  std::vector<std::pair<int, int>> buttons;
  for (int i = 0; i < m_nButtonCount && static_cast<size_t>(i) < m_table.size(); ++i)
    buttons.emplace_back(m_table[static_cast<size_t>(i)].function, m_table[static_cast<size_t>(i)].parameter);
  return sink(InstanceGuidText(guid), buttons);
}

bool CJoystickFunctionMapping::IsFunctionOffered(int function) {
  // The range is tested before the row is looked up, so ids from a file or a caller can be passed
  // in unchecked.
  return function >= 0 && function < GetFunctionCount() && kFunctions[function].offered;
}

std::string CJoystickFunctionMapping::GetFunctionName(int function) {
  const FunctionRow& row = IsFunctionOffered(function) ? kFunctions[function] : kFunctions[kJoyNone];
  return Text(row.stringId, row.english);
}

std::string CJoystickFunctionMapping::GetParameterText(int parameter) {
  // Widened before adding 1, as the largest int would overflow.
  if (parameter >= 0) return std::to_string(static_cast<long long>(parameter) + 1);
  if (parameter == kJoyHomeParameter) return Text(65, "Home");
  return std::string();
}

std::vector<int> CJoystickFunctionMapping::OfferedFunctions() {
  std::vector<int> ids;
  for (int i = 0; i < GetFunctionCount(); ++i)
    if (IsFunctionOffered(i)) ids.push_back(i);
  return ids;
}

}  // namespace vistel
