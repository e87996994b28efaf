/*
 * Holds the POS devices in an index-addressed list and adds, enables, deletes and releases them
 * there. AddVideoTagger gives each device its identifier, the other methods find it by position,
 * and the destructor disconnects the listed devices before ReleaseAllVideoTagger empties both
 * lists.
 */
#include "Vistel/pos/VideoTaggerContainer.h"

namespace vistel {

CVideoTaggerContainer::~CVideoTaggerContainer() {
  for (IVideoTagger* t : m_aVideoTagger) {
    if (t) t->OnDisconnect();
  }
  ReleaseAllVideoTagger();
}

IVideoTagger* CVideoTaggerContainer::GetIVideoTagger(int index) const {
  return InList(index) ? m_aVideoTagger[static_cast<size_t>(index)] : nullptr;
}

DWORD CVideoTaggerContainer::GetIdByIndex(int index) const {
  IVideoTagger* t = GetIVideoTagger(index);
  return t ? t->GetSetting()->PosId : 0;
}

void CVideoTaggerContainer::AddVideoTagger(IVideoTagger* tagger) {
  if (tagger == nullptr) return;
  // Nothing here sets the counter back, so a deleted device's number is not given out again:
  // starting at 70000, two additions get 70000 and 70001.
  tagger->GetSetting()->PosId = m_dwNextID++;
  m_aVideoTagger.push_back(tagger);
}

void CVideoTaggerContainer::EnableVideoTagger(int index, int value, int connect) {
  if (!InList(index) || index > kMaxIndex) return;
  IVideoTagger* t = m_aVideoTagger[static_cast<size_t>(index)];
  if (t == nullptr) return;
  t->GetSetting()->bActive = value;
  if (value && connect) {
    // Loading a rule set can rewrite TagFilterName, so the call gets the characters of a copy.
    const QvString name = t->GetSetting()->TagFilterName;
    t->BuildFilterRule(name.c_str(), kRuleVersion, 0);
    t->PosConnect(nullptr, nullptr, 0);
  }
}

void CVideoTaggerContainer::DeleteVideoTagger(int index) {
  if (!InList(index) || index > kMaxIndex) return;
  IVideoTagger* t = m_aVideoTagger[static_cast<size_t>(index)];
  if (t) {
    t->OnDisconnect();
    {
      clientkit::CCritSecLock lock(m_csPosOSD);
      // The associations are read from the tagger's own settings, so this loop must run before the
      // tagger is released.
      for (const ECamera_Association& a : t->GetSetting()->vAssociation) {
        for (ETextDataForDraw& d : m_vDrawTextData) {
          if (d.dwCameraID == a.CameraId) d.Reset();
        }
      }
    }
    VideoTagger_Release(t);
  }
  m_aVideoTagger.erase(m_aVideoTagger.begin() + index);
}

void CVideoTaggerContainer::ReleaseAllVideoTagger() {
  for (IVideoTagger* t : m_aVideoTagger) VideoTagger_Release(t);
  for (IVideoTagger* t : m_aDeletedVideoTagger) VideoTagger_Release(t);
  m_aVideoTagger.clear();
  m_aDeletedVideoTagger.clear();
}

}  // namespace vistel
