// CPictureSlot: the newest picture of one channel, and one more that came
// before it was drawn. The one more is drawn right after it, so a picture
// early or late by a few milliseconds is not passed over; a third replaces
// the one more (live shows the newest) and is counted.
//
// It has no lock of its own: its owner's lock guards it, with whatever goes
// with the pictures (their size, the scene drawn over them). A picture is
// written in place (Incoming, then Put), so a steady stream reuses the two
// pictures' storage. Stamp is the owner's mark of a picture: when it is due,
// or its number.
#pragma once

#include <cstdint>
#include <utility>

namespace clientkit {

template <class Picture, class Stamp>
class CPictureSlot {
 public:
  // Where a picture that comes now goes: over the current one when that was
  // drawn (or there is none), else into the one more.
  Picture& Incoming() { return m_bUndrawn ? m_next : m_current; }
  // The picture written into Incoming is in, marked stamp. A picture never
  // waits behind a newer one: one that comes while the one more waits
  // behind a drawn current goes after it (the one more moves up).
  void Put(Stamp stamp) {
    if (!m_bUndrawn) {
      m_bUndrawn = true;
      m_stamp = stamp;
      if (m_bHasNext) {
        std::swap(m_current, m_next);
        std::swap(m_stamp, m_nextStamp);
      }
      return;
    }
    if (m_bHasNext) ++m_nReplaced;
    m_bHasNext = true;
    m_nextStamp = stamp;
  }
  void Put(Picture&& picture, Stamp stamp) {
    Incoming() = std::move(picture);
    Put(stamp);
  }

  bool Undrawn() const { return m_bUndrawn; }
  bool HasNext() const { return m_bHasNext; }
  // The current picture (drawn or not) and its stamp.
  Picture& Current() { return m_current; }
  const Picture& Current() const { return m_current; }
  const Stamp& CurrentStamp() const { return m_stamp; }
  // The one more when there is one, else the current picture.
  const Picture& Newest() const { return m_bHasNext ? m_next : m_current; }

  // The current picture was drawn.
  void Drawn() { m_bUndrawn = false; }
  // The one more becomes the current picture, undrawn (the current one is
  // passed over if it was not drawn). Its storage stays as Spare. False
  // when no one more waits.
  bool MoveUp() {
    if (!m_bHasNext) return false;
    if (m_bUndrawn) ++m_nReplaced;
    std::swap(m_current, m_next);
    m_stamp = m_nextStamp;
    m_bHasNext = false;
    m_bUndrawn = true;
    return true;
  }
  // The storage of the picture moved over, while no one more waits: an
  // owner that must let go of it (a picture shared with its maker) does so
  // here.
  Picture& Spare() { return m_next; }
  // Nothing waits to be drawn any more (a new size, a cleared channel); the
  // storage stays.
  void Forget() { m_bUndrawn = m_bHasNext = false; }
  // The pictures replaced before they were drawn.
  uint64_t Replaced() const { return m_nReplaced; }

 private:
  Picture m_current{}, m_next{};
  Stamp m_stamp{}, m_nextStamp{};
  bool m_bUndrawn = false, m_bHasNext = false;
  uint64_t m_nReplaced = 0;
};

}  // namespace clientkit
