// The rules a camera change leaves in "eventaction.ini" are what the engine
// then loads: the old camera's motion rule, input rule and output entry gone,
// the rest whole.
#include <gtest/gtest.h>

#include "EventTestEnv.h"
#include "cgi/CgiCameraCleanUp.h"

using eventtest::EngineTest;

TEST_F(EngineTest, RulesLeftByTheCameraCleanUpLoad) {
  ASSERT_TRUE(m_engine.Initialize());
  g_InputPinEnable[1] = 0xF;
  vigiltest::WriteFile(m_root.Path("/etc/nvr/camera.ini"), "[Camera01]\nBrand=0\n[Camera02]\nBrand=0\n");
  WriteRules(
      "[Camera01]\nEventCount=1\n[Camera01Event00]\nType=400\nEnable=1\n"
      "[Camera02]\nEventCount=1\n[Camera02Event00]\nType=400\nEnable=1\nActionCount=1\nActionType00=1\n"
      "ActionOption00=(Camera 1)DO0 (Output 1);(Camera 2)DO1 (Output 2)\n"
      "[DigitalInput]\nEventCount=2\n[DigitalInputEvent00]\nType=200\nEnable=1\nModule=Camera 1\nPin=0\n"
      "[DigitalInputEvent01]\nType=200\nEnable=1\nModule=Camera 2\nPin=1\n");
  bool eventChanged = false, scheduleChanged = false;
  CheckEventAndSchedule(0, eventChanged, scheduleChanged, true, true, true, true);
  ASSERT_TRUE(eventChanged);

  ASSERT_TRUE(m_engine.LoadEventAction("eventaction.ini"));
  EXPECT_TRUE(m_engine.GetChannelRules(0).empty());
  const std::vector<EventItem> camera2 = m_engine.GetChannelRules(1);
  ASSERT_EQ(1u, camera2.size());
  ASSERT_EQ(1u, camera2[0].action.size());
  EXPECT_EQ("(Camera 2)DO1 (Output 2)", std::string(camera2[0].action[0].option));
  const std::vector<EventItem> inputs = m_engine.GetDigitalInputRules();
  ASSERT_EQ(1u, inputs.size());
  EXPECT_EQ("Camera 2", std::string(inputs[0].param_di.szName));
  EXPECT_EQ(1, inputs[0].param_di.iPin);
}
