// input_taps_test.cpp -- presses between two reads: a key or button pressed
// and let go before the next frame's read still counts once, through the
// input script and through SDL's own backend; and taps made alone, which
// a chord never is.

#include <string>
#include <vector>

#include "input_fixture.h"

namespace {

using inputtest::InputTest;
using inputtest::ScopedEnv;

// What one logical button of one slot did in one update.
struct Seen {
  int held, trigger, release;
  bool operator==(const Seen&) const = default;
};

Seen SeenOf(const input::InputSystem& in, int slot, int logical) {
  const input::InputDeviceSlot* s = in.Slot(slot);
  return {s->held[logical], s->trigger[logical], s->release[logical]};
}

// F1 (logical 68) tapped within frame 3; Z (logical 8) held from frame 3 to
// 7, let go and pressed again within frame 5, so it never goes up; a pad's
// button 1 (logical 8 of an "other device") tapped within frame 4.
TEST_F(InputTest, APressBetweenTwoReadsCountsForOneReadAndAHeldKeyAsBefore) {
  ASSERT_EQ(Open("keyboard\npad \"P\" type 5\n"
                 "at 3 0 key 59 down\nat 3 0 key 59 up\n"
                 "at 3 0 key 44 down\nat 5 0 key 44 up\nat 5 0 key 44 down\nat 7 0 key 44 up\n"
                 "at 4 1 button 0 down\nat 4 1 button 0 up\n"),
            0);
  Frames(2);  // frames 1 and 2: everything up (the calibration sees the rest)
  std::vector<Seen> f1, z, pad;
  for (int frame = 3; frame <= 8; frame++) {
    Frames(1);
    f1.push_back(SeenOf(input, 0, 68));
    z.push_back(SeenOf(input, 0, 8));
    pad.push_back(SeenOf(input, 1, 8));
  }
  const Seen up{0, 0, 0}, pressed{1, 1, 0}, held{1, 0, 0}, released{0, 0, 1};
  EXPECT_EQ(f1, (std::vector<Seen>{pressed, released, up, up, up, up}));
  EXPECT_EQ(pad, (std::vector<Seen>{up, pressed, released, up, up, up}));
  EXPECT_EQ(z, (std::vector<Seen>{pressed, held, held, held, released, up}));
}

// The frame's later world steps reuse its read: the tap is pressed in the
// first step only, and held (not pressed again) in the others.
TEST_F(InputTest, ATapIsPressedInTheFirstStepOfItsFrameOnly) {
  ASSERT_EQ(Open("keyboard\nat 2 0 key 59 down\nat 2 0 key 59 up\n"), 0);
  Frames(2);
  EXPECT_EQ(input.GetPadTrigger(0, 68), 1);
  input.UpdateInput(1);
  EXPECT_EQ(input.GetPadTrigger(0, 68), 0);
  EXPECT_EQ(input.GetPadNow(0, 68), 1);
  Frames(1);
  EXPECT_EQ(input.GetPadNow(0, 68), 0);
  EXPECT_EQ(input.Slot(0)->release[68], 1);
}

// A tap made alone is a press and release with no other control of the
// device down at any update in between. Ctrl is logical 67 (left Ctrl, 29)
// on the keyboard; P is 25, A (logical 12) is 30.
TEST_F(InputTest, ATapIsAPressMadeAloneAndNeverAChord) {
  struct Case {
    const char* what;
    const char* events;  // from frame 3 on, frame 12 at the latest
    int tapFrame;        // the frame whose update is the tap, 0 for none
  };
  const Case cases[] = {
      {"Ctrl alone", "at 3 0 key 29 down\nat 5 0 key 29 up\n", 5},
      {"Ctrl tapped within one frame", "at 3 0 key 29 down\nat 3 0 key 29 up\n", 4},
      {"Ctrl+P", "at 3 0 key 29 down\nat 4 0 key 25 down\nat 5 0 key 25 up\nat 6 0 key 29 up\n", 0},
      {"Ctrl let go before P", "at 3 0 key 29 down\nat 4 0 key 25 down\nat 5 0 key 29 up\nat 6 0 key 25 up\n", 0},
      {"Ctrl pressed while P is held", "at 3 0 key 25 down\nat 4 0 key 29 down\nat 5 0 key 29 up\n", 0},
      {"Ctrl+P within one frame", "at 3 0 key 29 down\nat 3 0 key 25 down\nat 3 0 key 25 up\nat 3 0 key 29 up\n", 0},
      {"a mapped key with Ctrl", "at 3 0 key 29 down\nat 4 0 key 30 down\nat 4 0 key 30 up\nat 6 0 key 29 up\n", 0},
      {"a chord, then Ctrl alone",
       "at 3 0 key 29 down\nat 4 0 key 25 down\nat 5 0 key 29 up\nat 5 0 key 25 up\n"
       "at 7 0 key 29 down\nat 8 0 key 29 up\n",
       8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    input::InputSystem in;
    test::WriteFile("input.txt", std::string("keyboard\npad \"P\"\nat 2 1 button 0 down\n") + c.events);
    ScopedEnv env("TKW4_INPUT_SCRIPT", "input.txt");
    ASSERT_EQ(in.InitDirectInput(nullptr), 0);
    std::vector<int> taps;
    for (int frame = 1; frame <= 12; frame++) {
      in.UpdateInput(0);
      if (in.GetPadTap(input::kGroupAll, 67)) taps.push_back(frame);
      // The frame's later steps never tap again.
      in.UpdateInput(1);
      EXPECT_EQ(in.GetPadTap(input::kGroupAll, 67), 0);
    }
    // A button held on another device makes no chord.
    EXPECT_EQ(in.GetPadNow(1, 8), 1);
    EXPECT_EQ(taps, c.tapFrame ? std::vector<int>{c.tapFrame} : std::vector<int>{});
  }
}

// SDL's backend: a key typed and let go between two reads (the events SDL
// takes in, as the window system would give them), and a controller's
// button pressed and let go between two of SDL's joystick updates.
class SdlTaps : public InputTest {
 protected:
  ~SdlTaps() override {
    input.DestroyInputSystem();
    if (pad >= 0) platform::DetachVirtualController(pad);
  }
  // Lets SDL take in what happened (the main loop's event polling).
  static void Pump() {
    platform::Event ev;
    while (platform::PollEvent(&ev)) {
    }
  }
  ScopedEnv noScript{"TKW4_INPUT_SCRIPT", nullptr};
  int pad = -1;
};

TEST_F(SdlTaps, KeysAndButtonsPressedBetweenTwoReadsCountOnce) {
  ASSERT_TRUE(platform::InitVideo());
  pad = platform::AttachVirtualController("Tap Pad", 2, 4, 0);
  ASSERT_GE(pad, 0);
  ASSERT_EQ(input.InitDirectInput(nullptr), 0);
  Pump();
  Frames(2);  // at rest: the calibration sees every key and button up
  EXPECT_EQ(Raw(0, 59), 0);

  platform::PostKeyEvent(nullptr, true, platform::kVkF1, false, false);
  platform::PostKeyEvent(nullptr, false, platform::kVkF1, false, false);
  platform::SetVirtualControllerButton(pad, 1, true);
  Pump();
  platform::SetVirtualControllerButton(pad, 1, false);
  Pump();
  Frames(1);
  EXPECT_EQ(Raw(0, 59), 1000);
  EXPECT_EQ(input.GetPadTrigger(0, 68), 1);
  EXPECT_EQ(Raw(1, 1), 1000);
  EXPECT_EQ(input.GetPadTrigger(1, 9), 1);  // button 2 is logical 9 of an "other device"
  Frames(1);
  EXPECT_EQ(Raw(0, 59), 0);
  EXPECT_EQ(input.Slot(0)->release[68], 1);
  EXPECT_EQ(Raw(1, 1), 0);
  EXPECT_EQ(input.Slot(1)->release[9], 1);
  Frames(1);
  EXPECT_EQ(input.GetPadTrigger(0, 68) + input.Slot(0)->release[68], 0);

  // A button held across frames reads as before: one press, then held.
  platform::SetVirtualControllerButton(pad, 1, true);
  Pump();
  Frames(1);
  EXPECT_EQ(input.GetPadTrigger(1, 9), 1);
  Frames(3);
  EXPECT_EQ(input.GetPadTrigger(1, 9), 0);
  EXPECT_EQ(input.GetPadNow(1, 9), 1);
  EXPECT_EQ(input.Slot(1)->holdCount[9], 4);
}

}  // namespace
