/*
 * Edits a private copy of the patrol, one group at a time, and writes it to a basket only in
 * Commit. Add and Remove end in ShowGroup, which drops points whose preset is not set, so the
 * stored points line up with the rows of GroupItems and with the selection flags passed in. The
 * caller runs ShowGroup once before using the first group.
 */
#include "Vistel/viewer/PTZPatrolModel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace vistel {

CPTZPatrolModel::CPTZPatrolModel(const CPTZBasket& basket, const std::string& groupWord)
    : m_patrol(basket.m_Patrol), m_groupWord(groupWord) {
  for (int i = 0; i < 32; ++i) {
    m_bSet[i] = basket.m_bPresetSet[i];
    m_names[i] = basket.m_PresetName[i];
    if (m_bSet[i]) m_presets.push_back({m_names[i], i});
  }
  for (int g = 0; g < kGroups; ++g) {
    CPTZBasket::PatrolGroup& group = m_patrol.Group[g];
    // A recorder may fill all 32 bytes: the last one becomes the end.
    group.Name[kNameBytes - 1] = '\0';
    // An empty name becomes the tab text: with the word "Group", the second group is "Group 2".
    if (group.Name[0] == '\0') std::snprintf(group.Name, kNameBytes, "%s", TabText(g).c_str());
  }
  m_nLastCount = Count();
}

std::string CPTZPatrolModel::TabText(int group) const { return m_groupWord + " " + std::to_string(group + 1); }

// The stored PointCount may be negative or too large; clamping it keeps the loops inside
// PresetPoint.
int CPTZPatrolModel::Count() const { return std::max(0, std::min<int>(Group().PointCount, kMaxPoints)); }

void CPTZPatrolModel::SelectGroup(int group) {
  if (group < 0 || group >= kGroups) return;
  m_nGroup = group;
  // Counted before ShowGroup, so that visiting a group that already has points does not pass for
  // filling an empty one and make it active.
  m_nLastCount = Count();
  ShowGroup();
}

// Packs the valid points in place; kept never passes i, so no unread point is overwritten. With
// points 2, 9, 4 and preset 9 not set, 2 and 4 stay and PointCount is 2.
void CPTZPatrolModel::ShowGroup() {
  CPTZBasket::PatrolGroup& g = Group();
  const int count = Count();
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    const int p = g.PresetPoint[i];
    if (p >= 0 && p < 32 && m_bSet[p]) g.PresetPoint[kept++] = p;
  }
  g.PointCount = kept;
  const bool noneActive = m_patrol.ActiveGroupIndex < 0 || m_patrol.ActiveGroupIndex >= kGroups;
  // The first points put into an empty group make it active, but only while no group is.
  if (noneActive && m_nLastCount == 0 && kept != 0) m_patrol.ActiveGroupIndex = m_nGroup;
  m_nLastCount = kept;
}

std::vector<CPTZPatrolModel::Item> CPTZPatrolModel::GroupItems() const {
  std::vector<Item> out;
  const int count = Count();
  for (int i = 0; i < count; ++i) {
    const int p = Group().PresetPoint[i];
    if (p >= 0 && p < 32) out.push_back({m_names[p], p});
  }
  return out;
}

int CPTZPatrolModel::ShownPeriod() const { return Group().Period <= 0 ? 1 : Group().Period; }

std::string CPTZPatrolModel::GroupName() const { return std::string(Group().Name, strnlen(Group().Name, kNameBytes)); }

void CPTZPatrolModel::Add(const std::vector<int>& rows) {
  CPTZBasket::PatrolGroup& g = Group();
  for (int row : rows) {
    if (row < 0 || row >= static_cast<int>(m_presets.size())) continue;
    const int count = Count();
    if (count >= kMaxPoints) break;
    g.PresetPoint[count] = m_presets[static_cast<size_t>(row)].preset;
    g.PointCount = count + 1;
  }
  if (!rows.empty()) ShowGroup();
}

void CPTZPatrolModel::Remove(const std::vector<bool>& selected) {
  CPTZBasket::PatrolGroup& g = Group();
  const int count = Count();
  int kept = 0;
  for (int i = 0; i < count; ++i)
    if (i >= static_cast<int>(selected.size()) || !selected[static_cast<size_t>(i)])
      g.PresetPoint[kept++] = g.PresetPoint[i];
  g.PointCount = kept;
  ShowGroup();
}

void CPTZPatrolModel::Swap(int a, int b, std::vector<bool>& selected) {
  CPTZBasket::PatrolGroup& g = Group();
  std::swap(g.PresetPoint[a], g.PresetPoint[b]);
  // vector<bool> hands out proxies, so the flags are swapped by hand.
  const bool s = selected[static_cast<size_t>(a)];
  selected[static_cast<size_t>(a)] = selected[static_cast<size_t>(b)];
  selected[static_cast<size_t>(b)] = s;
}

// Working from the top lets a selected block move as one: flags 0,1,1 become 1,0,1, then 1,1,0. A
// block already at the top stays.
void CPTZPatrolModel::MoveUp(std::vector<bool>& selected) {
  const int n = std::min<int>(Count(), static_cast<int>(selected.size()));
  for (int i = 1; i < n; ++i)
    if (selected[static_cast<size_t>(i)] && !selected[static_cast<size_t>(i - 1)]) Swap(i, i - 1, selected);
}

void CPTZPatrolModel::MoveDown(std::vector<bool>& selected) {
  const int n = std::min<int>(Count(), static_cast<int>(selected.size()));
  // From the bottom, so that one call carries a point down by one row at most.
  for (int i = n - 2; i >= 0; --i)
    if (selected[static_cast<size_t>(i)] && !selected[static_cast<size_t>(i + 1)]) Swap(i, i + 1, selected);
}

void CPTZPatrolModel::SetActive(bool on) { m_patrol.ActiveGroupIndex = on ? m_nGroup : -1; }

bool CPTZPatrolModel::SetName(const std::string& utf8) {
  // One byte is kept for the terminating zero.
  if (utf8.size() >= kNameBytes) return false;
  std::memset(Group().Name, 0, kNameBytes);
  std::memcpy(Group().Name, utf8.data(), utf8.size());
  return true;
}

void CPTZPatrolModel::SetPeriod(int seconds) { Group().Period = seconds; }

void CPTZPatrolModel::Commit(CPTZBasket& basket) const {
  basket.m_Patrol = m_patrol;
  for (CPTZBasket::PatrolGroup& g : basket.m_Patrol.Group) {
    const int count = std::max(0, std::min<int>(g.PointCount, kMaxPoints));
    // Removals leave old presets in the slots past the count.
    for (int i = count; i < kMaxPoints; ++i) g.PresetPoint[i] = 0;
  }
}

}  // namespace vistel
