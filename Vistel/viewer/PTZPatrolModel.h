// CPTZPatrolModel: what the patrol dialog does to a working copy of a
// camera's four patrol groups, without a toolkit. The dialog shows the
// lists it gives and forwards every button, selection and edit to it.
//
// Rows of the group list are the current group's points in order; a
// selection is one flag per row, changed in place by the moves.
#pragma once

#include <string>
#include <vector>

#include "Vistel/viewer/PTZBasket.h"

namespace vistel {

class CPTZPatrolModel {
 public:
  struct Item {
    std::string name;  // the preset's name as the basket holds it
    int preset;        // 0-31
  };
  static constexpr int kGroups = 4;
  static constexpr int kMaxPoints = 32;
  // Bytes a group name may take as UTF-8, its terminator included.
  static constexpr size_t kNameBytes = sizeof(CPTZBasket::PatrolGroup::Name);

  // groupWord names the tabs ("Group" in the user's language): a group
  // without a name takes its tab's text. The first group is current.
  CPTZPatrolModel(const CPTZBasket& basket, const std::string& groupWord);

  // Every set preset, in slot order.
  const std::vector<Item>& Presets() const { return m_presets; }
  std::string TabText(int group) const;

  int CurrentGroup() const { return m_nGroup; }
  // A tab change: the group becomes current and its page is shown.
  void SelectGroup(int group);
  // Rebuilds the page: points naming no set preset go, the rest move up;
  // an inactive patrol takes the group whose first points just came.
  void ShowGroup();

  std::vector<Item> GroupItems() const;
  int ShownPeriod() const;
  bool IsActive() const { return m_patrol.ActiveGroupIndex == m_nGroup; }
  std::string GroupName() const;

  // Appends the presets at these rows of Presets(), in row order, while
  // the group has room.
  void Add(const std::vector<int>& rows);
  void Remove(const std::vector<bool>& selected);
  void MoveUp(std::vector<bool>& selected);
  void MoveDown(std::vector<bool>& selected);
  void SetActive(bool on);
  // false, name unchanged, when its UTF-8 form does not fit the record.
  bool SetName(const std::string& utf8);
  void SetPeriod(int seconds);

  const CPTZBasket::PatrolOpt& Patrol() const { return m_patrol; }
  // OK: the working copy into the basket, unused points zeroed.
  void Commit(CPTZBasket& basket) const;

 private:
  CPTZBasket::PatrolGroup& Group() { return m_patrol.Group[m_nGroup]; }
  const CPTZBasket::PatrolGroup& Group() const { return m_patrol.Group[m_nGroup]; }
  int Count() const;
  void Swap(int a, int b, std::vector<bool>& selected);

  CPTZBasket::PatrolOpt m_patrol;
  bool m_bSet[32];
  std::string m_names[32];
  std::vector<Item> m_presets;
  std::string m_groupWord;
  int m_nGroup = 0;
  int m_nLastCount = 0;
};

}  // namespace vistel
