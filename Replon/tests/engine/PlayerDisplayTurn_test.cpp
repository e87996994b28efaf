// The display turn: whatever a tick shows, of however many channels and
// by whichever of its steps, it ends in at most one turn; what a command
// changes on screen while nothing ticks still gets its turn.
#include <functional>

#include "PlayerFixture.h"
#include "Replon/engine/PlayerOutput.h"

using namespace playertest;

namespace {

// Counts the turns; pictures are only counted.
class CCountingOutput : public replon::IPlayerOutput {
 public:
  bool IsInitialised() const override { return true; }
  void QueueFrame(int, const BYTE*, int, BOOL) override { ++queued; }
  void QueueFrame(int, const clientkit::CDecodedPicture&) override { ++queued; }
  void Render(BOOL) override { ++turns; }
  int queued = 0;
  int turns = 0;
};

class PlayerDisplayTurnTest : public PlayerTest {
 protected:
  PlayerDisplayTurnTest() { m_player->SetOutput(&m_output); }
  ~PlayerDisplayTurnTest() override { m_player->SetOutput(nullptr); }

  // One tick after the queued commands; returns the tick's own turns.
  int TurnsOfATick() {
    m_player->RunCommands();
    const int before = m_output.turns;
    m_clock.Advance(33);
    m_player->OnTick();
    return m_output.turns - before;
  }

  CCountingOutput m_output;
};

// Paused, a tick may show the picture a seek reached and redraw what is
// on screen: both channels' pictures in one turn.
TEST_F(PlayerDisplayTurnTest, APausedTickShowingTwoChannelsTakesOneTurn) {
  Attach(0, WriteFile("a", Frames(200, 10, 0, 40)), 8000);
  Attach(1, WriteFile("b", Frames(200, 10, 1000, 40)), 8000);
  TurnsOfATick();
  for (const int32_t at : {1010, 2020, 3030, 4040}) {
    SCOPED_TRACE(at);
    m_player->Seek(at, TRUE);
    int turns = 0;
    for (int i = 0; i < 4; ++i) {
      m_player->ResetZoom(0);  // asks a redraw
      const int queuedBefore = m_output.queued;
      const int tick = TurnsOfATick();
      EXPECT_LE(tick, 1) << "tick " << i;
      if (m_output.queued > queuedBefore) EXPECT_GE(tick, 1) << "tick " << i << ": its pictures were not shown";
      turns += tick;
    }
    EXPECT_GT(turns, 0);
  }
}

// Not ticking, a change of layout, of the selected channel, a repaint or
// a closed channel is drawn at once: no tick may come to draw it.
TEST_F(PlayerDisplayTurnTest, ACommandWhileStoppedIsDrawnOnce) {
  const struct {
    const char* name;
    std::function<void(replon::CH264Player&)> ask;
  } cases[] = {
      {"layout", [](replon::CH264Player& p) { p.SetLayout(4); }},
      {"selection", [](replon::CH264Player& p) { p.SelectChannel(1); }},
      {"repaint", [](replon::CH264Player& p) { p.Repaint(); }},
      {"close", [](replon::CH264Player& p) { p.CloseChannel(1); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Attach(0, WriteFile("a", Frames(20, 10, 0, 40)), 800);
    Attach(1, WriteFile("b", Frames(20, 10, 0, 40)), 800);
    m_player->RunCommands();
    const int before = m_output.turns;
    c.ask(*m_player);
    m_player->RunCommands();
    EXPECT_EQ(m_output.turns - before, 1);
  }
}

}  // namespace
