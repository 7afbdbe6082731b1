// world_frame_test.cpp -- the world's frame alone: steps per frame, the
// states and their first steps, the reset with its start script, scripts
// living across frames, finish, run-time errors, pause, the hit pause, the
// step's eye with the recorder and the on-screen message lines.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/api_world_fixture.h"

namespace {

struct WorldFixture : apitest::RegisteredWorld {
  // Starts the world on a script file holding `text`.
  void Start(const std::string& text, const char* name = "start.rsp") {
    test::WriteFile(name, text);
    ASSERT_EQ(world.SetNextScriptPath(name), 1);
  }

  int Global(const char* name) {
    script::CScriptValue* v = world.FindScriptGlobal(name);
    return v ? int(script::ScriptEngine::ValueToFloat(v)) : -12345;
  }

  // Runs frames until the world says the game ended; the frame count.
  int RunUntilEnd(int limit) {
    for (int frame = 1; frame <= limit; frame++)
      if (world.RunWorldFrame(nullptr)) return frame;
    return -1;
  }
};

// A script whose one thread counts the steps it has run in `steps`.
const char* kCounter =
    "int steps = 0;\r\n"
    "function main() {\r\n"
    "  while (1) { steps++; __system_interrupt__(1, \"wait\"); }\r\n"
    "}\r\n";

TEST(WorldFrame, RunsTheStepsThatCoverTheFrame) {
  struct Case {
    int frameRate;
    int stepsPerFrame;
  };
  for (Case c : {Case{60, 1}, Case{30, 2}, Case{20, 3}, Case{15, 4}}) {
    WorldFixture f;
    f.frameRate = c.frameRate;
    f.Start(kCounter);
    // Frame 1 opens with the start state's step (the reset), whose run step
    // follows in the same step; every step is then a run step with one
    // script slice, and the counter runs on from the reset's step.
    f.world.RunWorldFrame(nullptr);
    EXPECT_EQ(f.world.state, world::WorldState::Run);
    int before = f.Global("steps");
    EXPECT_EQ(before, c.stepsPerFrame) << c.frameRate;
    for (int i = 0; i < 10; i++) f.world.RunWorldFrame(nullptr);
    EXPECT_EQ(f.Global("steps") - before, 10 * c.stepsPerFrame) << c.frameRate;
    EXPECT_EQ(f.world.stepCounter, 11 * c.stepsPerFrame) << c.frameRate;
  }
}

TEST(WorldFrame, ResetRunsTheStartFileAndReseedsTheGenerator) {
  WorldFixture f;
  f.Start(kCounter);
  // Whatever was drawn before, the game's sequence starts from seed 0.
  for (int i = 0; i < 17; i++) world::Rand(f.world);
  f.world.RunWorldFrame(nullptr);
  EXPECT_STREQ(f.world.GetLastStartFileName(), "start.rsp");
  EXPECT_EQ(world::Rand(f.world), 38);
  EXPECT_EQ(world::Rand(f.world), 7719);
  EXPECT_EQ(world::Rand(f.world), 21238);
  EXPECT_EQ(world::Rand(f.world), 2437);
  EXPECT_EQ(f.world.restCountdown, 18000 - 1);  // five minutes, less the first run step
  EXPECT_EQ(f.world.stallHeight, 3000);
  // The start state's step was the reset, and its run step gave the start
  // file's thread its first slice.
  EXPECT_EQ(f.world.stepCounter, 1);
  EXPECT_EQ(f.Global("steps"), 1);
  std::string log = test::ReadFile("system.log");
  size_t start = log.find(test::Sjis("ワールド初期化処理開始@Reset"));
  size_t end = log.find(test::Sjis("ワールドリセット処理終了@Reset"));
  ASSERT_NE(start, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  EXPECT_LT(start, log.find(test::Sjis("プレイヤー情報初期化@Reset")));
  EXPECT_LT(log.find(test::Sjis("プレイヤー情報初期化@Reset")), end);
}

TEST(WorldFrame, FinishRestartsWithTheNextFileOrEndsTheGame) {
  WorldFixture f;
  test::WriteFile("second.rsp",
                  "systemcall finish(string next, string replay);\r\n"
                  "int second = 1;\r\n"
                  "function main() {\r\n"
                  "  __system_interrupt__(3, \"wait\");\r\n"
                  "  finish(\"\", \"\");\r\n"
                  "}\r\n");
  f.Start("systemcall finish(string next, string replay);\r\n"
          "function main() {\r\n"
          "  __system_interrupt__(5, \"wait\");\r\n"
          "  finish(\"second.rsp\", \"\");\r\n"
          "}\r\n");
  int frames = f.RunUntilEnd(100);
  // The start step with the first slice, 5 more (the wait of 5 ends and
  // finish runs in the sixth slice); the start again with its first slice,
  // 3 more: the game ended in frame 10.
  EXPECT_EQ(frames, 10);
  EXPECT_TRUE(f.world.gameEnded == false);  // shutdown restored the defaults
  EXPECT_STREQ(f.world.GetStartFileName(), "");
  EXPECT_EQ(f.world.state, world::WorldState::Start);
  EXPECT_NE(test::ReadFile("system.log").find(test::Sjis("メインパート終了")), std::string::npos);
}

TEST(WorldFrame, HostOperationsDriveTheStatesAsFinishWould) {
  WorldFixture f;
  f.Start(kCounter);
  for (int i = 0; i < 5; i++) EXPECT_EQ(f.world.RunWorldFrame(nullptr), 0);
  EXPECT_EQ(f.Global("steps"), 5);
  // What `finish` does: the next script stored and the run asked to end.
  test::WriteFile("next.rsp", "int fresh = 7;\r\n");
  f.world.SetNextScriptPath("next.rsp");
  f.world.RequestFinish();
  EXPECT_EQ(f.world.RunWorldFrame(nullptr), 0);
  EXPECT_EQ(f.world.state, world::WorldState::Start);
  EXPECT_EQ(f.world.RunWorldFrame(nullptr), 0);
  EXPECT_EQ(f.world.state, world::WorldState::Run);
  EXPECT_EQ(f.Global("fresh"), 7);
  EXPECT_EQ(f.Global("steps"), -12345);  // the old script is gone
  f.world.SetNextScriptPath("");
  f.world.RequestFinish();
  EXPECT_EQ(f.world.RunWorldFrame(nullptr), 1);
}

TEST(WorldFrame, AnEditorTestRunStartsFromAFreshRegistry) {
  WorldFixture f;
  f.editorMode = 1;
  f.Start(kCounter);
  f.world.RunWorldFrame(nullptr);
  ASSERT_EQ(f.world.state, world::WorldState::Edit);
  // A call registered while editing must not survive into the test run:
  // every start of a script begins with the engine's own calls only.
  auto stray = [](script::SystemCallResult* r, script::SystemCallContext, script::SystemCallArgument*, char*) {
    return r;
  };
  f.world.scriptEngine.RegisterSystemCall("stray_call", stray);
  ASSERT_NE(f.world.scriptEngine.FindSystemCallHandler("stray_call"), nullptr);
  f.world.testRunRequested = 1;
  for (int i = 0; i < 3; i++) f.world.RunWorldFrame(nullptr);
  EXPECT_EQ(f.world.state, world::WorldState::Run);
  EXPECT_EQ(f.world.scriptEngine.FindSystemCallHandler("stray_call"), nullptr);
  EXPECT_NE(f.world.scriptEngine.FindSystemCallHandler("finish"), nullptr);
  EXPECT_GE(f.Global("steps"), 1);
}

TEST(WorldFrame, ARunTimeErrorEmptiesTheEngineAndTheWorldGoesOn) {
  WorldFixture f;
  f.Start("int steps = 0;\r\n"
          "function main() {\r\n"
          "  int zero = 0;\r\n"
          "  __system_interrupt__(3, \"wait\");\r\n"
          "  steps = 1 % zero;\r\n"
          "}\r\n");
  for (int i = 0; i < 10; i++) EXPECT_EQ(f.world.RunWorldFrame(nullptr), 0);
  EXPECT_NE(test::ReadFile("RuntimeError.txt").find(test::Sjis("ゼロによる除算")), std::string::npos);
  EXPECT_TRUE(platform::PathExists("RuntimeValue.txt"));
  EXPECT_TRUE(platform::PathExists("CompiledCode.txt"));
  EXPECT_EQ(f.world.FindScriptGlobal("steps"), nullptr);  // the engine was emptied
  EXPECT_EQ(f.world.state, world::WorldState::Run);
  EXPECT_EQ(f.world.stepCounter, 10);
}

// A path point whose event function cannot start (its name is a global
// that is no function) stores the error outside any slice: the run step
// ends the threads, writes the error files and opens the error window as
// for an error inside a slice.
TEST(WorldFrame, AnEventFunctionThatFailsToStartEndsTheRunLikeAnyError) {
  WorldFixture f;
  std::string shown;
  f.world.scriptEngine.errorWindow = {[](void* user, const char* text) { *static_cast<std::string*>(user) = text; },
                                      &shown};
  units::PathPoint point;
  point.label = "E";
  point.identity = 2;
  point.triggerCommand = world::kTriggerAuto;
  f.Start("int steps = 0;\r\nint " + units::EventFunctionName(point) +
          " = 0;\r\n"
          "function main() { while (1) { steps++; __system_interrupt__(1, \"wait\"); } }\r\n");
  for (int i = 0; i < 3; i++) f.world.RunWorldFrame(nullptr);
  ASSERT_EQ(f.Global("steps"), 3);
  ASSERT_EQ(world::SetPathPointListed(f.world, &point, 1), 1);
  f.world.RunWorldFrame(nullptr);
  EXPECT_FALSE(test::ReadFile("RuntimeError.txt").empty());
  EXPECT_TRUE(platform::PathExists("RuntimeValue.txt"));
  EXPECT_FALSE(shown.empty());
  EXPECT_EQ(f.world.FindScriptGlobal("steps"), nullptr);  // the engine was emptied
  EXPECT_FALSE(f.world.scriptEngine.run.error.stored);
  EXPECT_TRUE(f.world.triggerLists.lists[world::kTriggerAuto].empty() ||
              f.world.triggerLists.lists[world::kTriggerAuto][0] == nullptr);
  // The world goes on, and nothing of the error is shown again.
  shown.clear();
  for (int i = 0; i < 3; i++) EXPECT_EQ(f.world.RunWorldFrame(nullptr), 0);
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(f.world.state, world::WorldState::Run);
}

// A start file that does not compile (a world script, or a placement file
// whose path points' scripts do not) shows its errors in the error window
// once the reset has hidden every window, with the hint of the mode below
// them, and says them in the log.
TEST(WorldFrame, AStartFileThatFailsToCompileShowsItsErrorsAfterTheReset) {
  struct Case {
    const char* file;
    const char* text;
    int editorMode;
    const char* where;  // the error's place in the text shown
  };
  const Case cases[] = {
      {"w.script", "int steps = 0;\r\nint broken = ;\r\n", 0, "w.script(2"},
      {"w.script", "int steps = 0;\r\nint broken = ;\r\n", 1, "w.script(2"},
      {"scene.plc",
       "[{UNIT_PATH:[{POS:{x:0,y:0,z:0},LABEL:\"Bad\",SCRIPT:`\r\nint a = ;`,OPTION:[\"ACTIVE\"]}]}]\r\n", 0,
       "Bad("},
  };
  for (const Case& c : cases) {
    // What the world's hooks were asked to do; it outlives the world.
    struct Seen {
      world::GameWorld* world = nullptr;
      std::vector<std::string> events;
    } seen;
    WorldFixture f;
    seen.world = &f.world;
    test::WriteFile("zadazorad/script/system.inc", "// system\r\n");
    test::WriteFile("zadazorad/script/mission.inc", "// mission\r\n");
    f.world.host.user = &seen;
    f.world.host.registerSystemCalls = [](void* user) {
      api::RegisterSystemCalls(*static_cast<Seen*>(user)->world, nullptr);
    };
    f.world.host.closeAllWindows = [](void* user) { static_cast<Seen*>(user)->events.push_back("close"); };
    f.world.host.showErrorWindow = [](void* user, const char* text) {
      static_cast<Seen*>(user)->events.push_back(text);
    };
    f.editorMode = c.editorMode;
    f.world.testRunRequested = c.editorMode;  // the editor's test run of the file
    f.Start(c.text, c.file);
    f.world.RunWorldFrame(nullptr);
    ASSERT_EQ(f.world.state, world::WorldState::Run) << c.file;
    // The window comes after the reset hid every window, and only once.
    ASSERT_EQ(seen.events.size(), 2u) << c.file;
    EXPECT_EQ(seen.events[0], "close");
    const std::string& shown = seen.events[1];
    std::string errors = test::ReadFile("CompileError.txt");
    ASSERT_FALSE(errors.empty()) << c.file;
    EXPECT_NE(shown.find(c.where), std::string::npos) << shown;
    const char* hint = c.editorMode ? core::kEdition.backToEditorHint : core::kEdition.compileErrorHint;
    EXPECT_EQ(shown, errors + test::Sjis(hint));
    // The log has the errors as the file has them.
    std::string firstLine = errors.substr(0, errors.find("\r\n"));
    EXPECT_NE(test::ReadFile("system.log").find(firstLine), std::string::npos) << firstLine;
    // The following steps show nothing more.
    for (int i = 0; i < 3; i++) f.world.RunWorldFrame(nullptr);
    EXPECT_EQ(seen.events.size(), 2u) << c.file;
  }
}

// An error kept from the reset (a start placement whose paths failed) is
// shown at the next run step, once, with the return line of the edition.
TEST(WorldFrame, APendingErrorIsShownOnceWithTheEditionsReturnLine) {
  WorldFixture f;
  f.Start(kCounter);
  f.world.RunWorldFrame(nullptr);
  struct Shown {
    std::string text;
    int times = 0;
  } shown;
  f.world.host.user = &shown;
  f.world.host.showErrorWindow = [](void* user, const char* text) {
    static_cast<Shown*>(user)->text = text;
    static_cast<Shown*>(user)->times++;
  };
  f.world.pendingRunError = "too many path points";
  for (int i = 0; i < 3; i++) f.world.RunWorldFrame(nullptr);
  f.world.host.user = &f.world;
  EXPECT_EQ(shown.times, 1);
  EXPECT_EQ(shown.text, "too many path points" + test::Sjis(core::kEdition.backToEditorHint));
  EXPECT_TRUE(f.world.pendingRunError.empty());
}

// Lights of one step age out at the next, so a script that asks for one every
// step always gets a slot; a reset leaves none of the last run's lights.
TEST(WorldFrame, ShortSpotLightsAgeOutAndAResetClearsThePool) {
  WorldFixture f;
  const char* kLights =
      "systemcall create_spot_light(object p, object d, object c, float power, float cone, int life);\r\n"
      "int failed = 0; int highest = -1; int steps = 0;\r\n"
      "function main() {\r\n"
      "  create_spot_light({}, {y:-1}, {r:1}, 1.0, 1.0, 100000);\r\n"
      "  while (1) {\r\n"
      "    int s = create_spot_light({}, {y:-1}, {r:1}, 1.0, 1.0, 1);\r\n"
      "    if (s < 0) failed++;\r\n"
      "    if (s > highest) highest = s;\r\n"
      "    steps++; __system_interrupt__(1, \"wait\");\r\n"
      "  }\r\n"
      "}\r\n";
  f.Start(kLights);
  for (int i = 0; i < 300; i++) f.world.RunWorldFrame(nullptr);
  EXPECT_EQ(f.Global("steps"), 300);
  EXPECT_EQ(f.Global("failed"), 0);
  EXPECT_EQ(f.Global("highest"), 1);  // slot 0 holds the long light
  EXPECT_EQ(f.world.spotLights.lifetime[0], 100000);
  // finish restarts the same file: the long light goes with the old run.
  f.world.SetNextScriptPath("start.rsp");
  f.world.RequestFinish();
  f.world.RunWorldFrame(nullptr);  // the run ends
  ASSERT_EQ(f.world.state, world::WorldState::Start);
  // The reset's step: the pool emptied, then the new run's first slice
  // takes slots 0 and 1 again.
  f.world.RunWorldFrame(nullptr);
  EXPECT_EQ(f.world.spotLights.lifetime[0], 100000);
  EXPECT_EQ(f.world.spotLights.age[0], 0);
  EXPECT_EQ(f.world.spotLights.lifetime[1], 1);
  for (int slot = 2; slot < render::kSpotLightPoolSize; slot++)
    EXPECT_EQ(f.world.spotLights.lifetime[slot], 0) << slot;
}

// A light the full pool refuses is counted, and the first refusal of a run
// is logged (once, however many follow); the reset starts the count again.
TEST(WorldFrame, AFullSpotLightPoolRefusesAndSaysSoOnce) {
  WorldFixture f;
  f.Start(kCounter);
  f.world.RunWorldFrame(nullptr);
  for (int i = 0; i < render::kSpotLightPoolSize; i++)
    ASSERT_EQ(world::AddPointLight(f.world, {}, {0, -1, 0}, {1, 1, 1}, 1.0f, 1.0f, 1000), i);
  for (int i = 0; i < 3; i++) EXPECT_EQ(world::AddPointLight(f.world, {}, {0, -1, 0}, {1, 1, 1}, 1.0f, 1.0f, 1000), -1);
  EXPECT_EQ(f.world.refusedLights, 3);
  std::string log = test::ReadFile("system.log");
  const std::string line = "The spot-light pool is full (128 lights)";
  ASSERT_NE(log.find(line), std::string::npos);
  EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos);
  f.world.ResetWorld();
  EXPECT_EQ(f.world.refusedLights, 0);
  EXPECT_EQ(world::AddPointLight(f.world, {}, {0, -1, 0}, {1, 1, 1}, 1.0f, 1.0f, 1000), 0);
}

// Every word of a run goes back to its first value at the reset, the
// network words with them; the words that outlive a run stay.
TEST(WorldFrame, TheResetPutsEveryWordOfTheRunBack) {
  WorldFixture f;
  f.Start(kCounter);
  f.world.RunWorldFrame(nullptr);
  world::GameWorld& w = f.world;
  units::Unit* unit = world::AllocUnit(w);
  ASSERT_NE(unit, nullptr);
  w.eventMode = -1;
  w.eventHud = 3;
  w.speed = 4;
  w.fade = world::ScreenFade{0.5f, 1.0f, 0.25f};
  w.fadeColour[2] = 0.75f;
  w.playerUnit = w.focusUnit = w.targetUnit = unit;
  w.paused = w.replayAborted = w.inputPaused = w.finishRequested = 1;
  w.restCountdown = 5;
  w.gameTime = 999;
  w.timerStopped = 1;
  w.freezeCountdown = 12;
  w.heightOffset = 300;
  w.stallHeight = 1;
  w.hudFlags = 2;
  w.hudMapShown = 1;
  w.refusedLights = 7;
  w.reportedChildCycles.push_back(nullptr);
  w.networkUnitCounter = 41;
  w.networkData.entries[3][4] = 17;
  // Kept across resets.
  w.gameLevel = 2;
  w.networkGame = 1;
  w.networkOwnId = 5;
  w.recordedGameTime = 77;

  w.ResetWorld();
  const world::RunWords fresh;
  EXPECT_EQ(w.eventMode, fresh.eventMode);
  EXPECT_EQ(w.eventHud, fresh.eventHud);
  EXPECT_EQ(w.speed, 1);
  EXPECT_EQ(w.fade.value, 0.0f);
  EXPECT_EQ(w.fade.target, 0.0f);
  EXPECT_EQ(w.fade.step, 0.0f);
  EXPECT_EQ(w.fadeColour[2], 0.0f);
  EXPECT_EQ(w.playerUnit, nullptr);
  EXPECT_EQ(w.focusUnit, nullptr);
  EXPECT_EQ(w.targetUnit, nullptr);
  EXPECT_EQ(w.paused + w.replayAborted + w.inputPaused + w.finishRequested, 0);
  EXPECT_EQ(w.restCountdown, 18000);
  EXPECT_EQ(w.gameTime, 0);
  EXPECT_EQ(w.timerStopped, 0);
  EXPECT_EQ(w.freezeCountdown, 0);
  EXPECT_EQ(w.heightOffset, 0);
  EXPECT_EQ(w.stallHeight, 3000);
  EXPECT_EQ(w.hudFlags, 0);
  EXPECT_EQ(w.hudMapShown, 0);
  EXPECT_EQ(w.refusedLights, 0);
  EXPECT_TRUE(w.reportedChildCycles.empty());
  EXPECT_EQ(w.networkUnitCounter, 0);
  EXPECT_EQ(w.networkData.entries[3][4], 0);
  EXPECT_EQ(w.gameLevel, 2);
  EXPECT_EQ(w.networkGame, 1);
  EXPECT_EQ(w.networkOwnId, 5);
  EXPECT_EQ(w.recordedGameTime, 77);
}

// The HUD's words of a run are reset before the start file runs, so what a
// script sets at its load stands.
TEST(WorldFrame, TheHudIsResetBeforeTheStartFileRuns) {
  WorldFixture f;
  struct Seen {
    world::GameWorld* world;
    int calls = 0;
    bool scriptLoaded = false;
  } seen{&f.world};
  f.world.host.user = &seen;
  f.world.host.registerSystemCalls = [](void* user) {
    api::RegisterSystemCalls(*static_cast<Seen*>(user)->world, nullptr);
  };
  f.world.host.resetHud = [](void* user) {
    Seen& s = *static_cast<Seen*>(user);
    s.calls++;
    s.scriptLoaded = s.world->FindScriptGlobal("marker") != nullptr;
  };
  f.Start("int marker = 1;\r\n");
  f.world.RunWorldFrame(nullptr);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_FALSE(seen.scriptLoaded);
  EXPECT_EQ(f.Global("marker"), 1);
}

TEST(WorldFrame, AStartFileThatDoesNotCompileLeavesTheWorldRunning) {
  WorldFixture f;
  f.Start("int broken = ;\r\n");
  for (int i = 0; i < 3; i++) EXPECT_EQ(f.world.RunWorldFrame(nullptr), 0);
  EXPECT_NE(test::ReadFile("CompileError.txt").find("start.rsp"), std::string::npos);
  EXPECT_EQ(f.world.state, world::WorldState::Run);
}

TEST(WorldFrame, PauseHoldsTheCounterAndClocksButNotTheCameraCountdown) {
  WorldFixture f;
  f.Start(kCounter);
  for (int i = 0; i < 4; i++) f.world.RunWorldFrame(nullptr);
  int counter = f.world.stepCounter;
  int time = f.world.gameTime;
  int rest = f.world.restCountdown;
  f.world.paused = 1;
  f.world.camera.countdown = 48;
  for (int i = 0; i < 10; i++) f.world.RunWorldFrame(nullptr);
  EXPECT_EQ(f.world.stepCounter, counter);
  EXPECT_EQ(f.world.gameTime, time);
  EXPECT_EQ(f.world.restCountdown, rest);
  EXPECT_EQ(f.world.camera.countdown, 38);
  EXPECT_EQ(f.world.UpdateEngineSounds(0.0f), 1);
  f.world.paused = 0;
  f.world.timerStopped = 1;
  f.world.RunWorldFrame(nullptr);
  EXPECT_EQ(f.world.stepCounter, counter + 1);
  EXPECT_EQ(f.world.gameTime, time);  // the timer stands
}

TEST(WorldFrame, TheHitPauseCountsDownAndTakesTheLargest) {
  WorldFixture f;
  f.Start(kCounter);
  f.world.RunWorldFrame(nullptr);
  EXPECT_EQ(world::RaiseStoredMax(f.world, 5), 1);
  world::RaiseStoredMax(f.world, 3);
  EXPECT_EQ(f.world.freezeCountdown, 5);
  for (int i = 0; i < 2; i++) f.world.RunWorldFrame(nullptr);
  EXPECT_EQ(f.world.freezeCountdown, 3);
  world::RaiseStoredMax(f.world, -1);
  EXPECT_EQ(f.world.freezeCountdown, 0);
  f.world.RunWorldFrame(nullptr);
  EXPECT_EQ(f.world.freezeCountdown, 0);
}

TEST(WorldFrame, EventSkipRunsAtSpeed10000OnceFaded) {
  WorldFixture f;
  f.frameRate = 60;
  f.Start(kCounter);
  f.world.RunWorldFrame(nullptr);
  f.world.eventMode = -1;
  // The fade climbs 0.05 a step; until it is full the speed stays 1.
  int before = f.Global("steps");
  for (int i = 0; i < 20; i++) f.world.RunWorldFrame(nullptr);
  EXPECT_FLOAT_EQ(f.world.fade.value, 1.0f);
  EXPECT_EQ(f.Global("steps") - before, 20);
  before = f.Global("steps");
  f.world.RunWorldFrame(nullptr);
  // Speed 1 read at the frame's start, 10000 from its first step on: the
  // frame ran 10000 x 60 / 60 steps.
  EXPECT_EQ(f.Global("steps") - before, 10000);
}

// The eye a step's units steer by: the camera's eye as the step begins,
// recorded with the step; in a replay the recorded eye, whatever the camera
// shows; live again past the recording, after abort_replay and while
// pause_input takes the live pads (which plays nothing back).
TEST(StepInput, TheStepsEyeIsRecordedAndPlayedBackWhateverTheCamera) {
  WorldFixture f;
  auto recorder = std::make_unique<world::InputRecorder>();
  ASSERT_TRUE(recorder->Ready());
  world::GameWorld& w = f.world;
  w.recorder = recorder.get();
  const world::Vec3 a{1.25e-3f, -7.3f, 123456.78f}, b{-3.5f, 2.0f, 0.1f}, live{40.0f, 50.0f, 60.0f};
  auto same = [](const world::Vec3& p, const world::Vec3& q) { return p.x == q.x && p.y == q.y && p.z == q.z; };
  w.camera.view.eye = a;
  w.StepInput(10);
  EXPECT_TRUE(same(world::GetStepEye(w), a));
  w.camera.view.eye = b;
  w.StepInput(11);
  EXPECT_TRUE(same(world::GetStepEye(w), b));
  ASSERT_EQ(recorder->count, 2);

  // The replay: the camera stands elsewhere.
  recorder->RewindRecorder(true);
  w.playback = 1;
  w.camera.view.eye = live;
  w.inputPaused = 1;
  w.StepInput(0);
  EXPECT_TRUE(same(world::GetStepEye(w), live)) << "pause_input: live";
  EXPECT_EQ(recorder->playIndex, 0);
  w.inputPaused = 0;
  w.StepInput(0);
  EXPECT_TRUE(same(world::GetStepEye(w), a));
  w.StepInput(1);
  EXPECT_TRUE(same(world::GetStepEye(w), b));
  w.StepInput(2);
  EXPECT_TRUE(same(world::GetStepEye(w), live)) << "past the recording";
  recorder->RewindRecorder(true);
  w.replayAborted = 1;
  w.StepInput(0);
  EXPECT_TRUE(same(world::GetStepEye(w), live)) << "abort_replay";
  EXPECT_EQ(recorder->playIndex, 0);
  EXPECT_EQ(recorder->count, 2) << "nothing recorded during the replay";
  w.recorder = nullptr;
}

TEST(ScreenMessages, LinesAreCutShiftedAndTimed) {
  WorldFixture f;
  auto& lines = f.world.messages;
  std::string longText(200, 'a');
  EXPECT_EQ(world::PushScreenMessage(f.world, longText.c_str()), 127);
  EXPECT_EQ(std::string(lines[0].text), std::string(127, 'a'));
  EXPECT_EQ(lines[0].timer, 420);

  // A newline: the part after it is the newest line, kept whole, whatever
  // the length of the part before it.
  std::string before(150, 'b');
  std::string after(100, 'c');
  world::PushScreenMessage(f.world, (before + "\n" + after).c_str());
  EXPECT_EQ(std::string(lines[0].text), after);
  EXPECT_EQ(std::string(lines[1].text), std::string(127, 'b'));
  EXPECT_EQ(std::string(lines[2].text), std::string(127, 'a'));

  // A two-byte character is never split at the limit.
  std::string sjis = std::string(126, 'd') + test::Sjis("あ");
  world::PushScreenMessage(f.world, sjis.c_str());
  EXPECT_EQ(std::string(lines[0].text), std::string(126, 'd'));

  // The ninth line drops the oldest; timers run down by one a step.
  for (int i = 0; i < 8; i++) world::PushScreenMessage(f.world, std::to_string(i).c_str());
  EXPECT_STREQ(lines[0].text, "7");
  EXPECT_STREQ(lines[7].text, "0");
  f.Start(kCounter);
  for (int i = 0; i < 3; i++) f.world.RunWorldFrame(nullptr);
  EXPECT_EQ(lines[0].timer, 417);
}

}  // namespace
