// app_main_window_words_test.cpp -- the main window in edit mode: the
// editor's key and mouse words from a table of events, undo and redo only
// in the edit state, the Close request's questions with their answers, and
// the editor menu's check marks and commands.

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/app_local.h"
#include "test_support.h"
#include "world/world_environment.h"

namespace {

using platform::EventKind;

// Answers message boxes from a list, in order, and keeps what they said.
class BoxAnswers {
 public:
  explicit BoxAnswers(std::vector<int> answers) : answers_(answers.begin(), answers.end()) {
    platform::SetMessageBoxHook(&BoxAnswers::Hook, this);
  }
  ~BoxAnswers() { platform::SetMessageBoxHook(nullptr, nullptr); }
  std::vector<test::RecordedBox> boxes;

 private:
  static int Hook(void* user, const char* text, const char* caption, unsigned flags) {
    auto* self = static_cast<BoxAnswers*>(user);
    self->boxes.push_back({text, caption, flags});
    if (self->answers_.empty()) return platform::kIdOk;
    int answer = self->answers_.front();
    self->answers_.pop_front();
    return answer;
  }
  std::deque<int> answers_;
};

platform::Event Key(EventKind kind, int key, bool ctrl = false) {
  platform::Event ev;
  ev.kind = kind;
  ev.key = key;
  ev.ctrl = ctrl;
  return ev;
}

platform::Event Mouse(EventKind kind, int button, int x, int y, bool doubleClick = false) {
  platform::Event ev;
  ev.kind = kind;
  ev.button = button;
  ev.x = x;
  ev.y = y;
  ev.doubleClick = doubleClick;
  return ev;
}

platform::Event CutShort(int button, int x, int y) {
  platform::Event ev = Mouse(EventKind::MouseUp, button, x, y);
  ev.cutShort = true;
  return ev;
}

platform::Event Move(int x, int y, int dx, int dy) {
  platform::Event ev;
  ev.kind = EventKind::MouseMove;
  ev.x = x;
  ev.y = y;
  ev.dx = dx;
  ev.dy = dy;
  return ev;
}

platform::Event Wheel(int notches) {
  platform::Event ev;
  ev.kind = EventKind::MouseWheel;
  ev.wheel = notches;
  return ev;
}

// An event of kind None stands for the end of a world step (the words age).
platform::Event Age() { return platform::Event{}; }

TEST(MainWindowWords, KeysAndMouseFromATableOfEvents) {
  using editor::EditorKey;
  constexpr int L = platform::kMouseLeft, R = platform::kMouseRight, M = platform::kMouseMiddle;
  struct Row {
    platform::Event event;
    EditorKey word;  // the word looked at after the event
    int32_t value;
    int32_t wheel, x, y, drag;
  };
  const Row rows[] = {
      {Key(EventKind::KeyDown, platform::kVkShift), editor::EditorKey::Shift, 3, 0, 0, 0, 0},
      {Key(EventKind::KeyUp, platform::kVkShift), editor::EditorKey::Shift, 5, 0, 0, 0, 0},  // the press kept
      {Age(), editor::EditorKey::Shift, 0, 0, 0, 0, 0},
      {Key(EventKind::KeyDown, platform::kVkEscape), editor::EditorKey::Esc, 3, 0, 0, 0, 0},
      {Key(EventKind::KeyDown, platform::kVkNext), editor::EditorKey::PageDown, 3, 0, 0, 0, 0},
      {Key(EventKind::KeyDown, 'O'), editor::EditorKey::O, 3, 0, 0, 0, 0},
      // A press keeps the Ctrl of its own event (16), however soon Ctrl is
      // let go; Ctrl's own word does not carry it.
      {Key(EventKind::KeyDown, platform::kVkControl, true), editor::EditorKey::Ctrl, 3, 0, 0, 0, 0},
      {Key(EventKind::KeyDown, 'S', true), editor::EditorKey::S, 19, 0, 0, 0, 0},
      {Key(EventKind::KeyUp, 'S', true), editor::EditorKey::S, 21, 0, 0, 0, 0},
      {Key(EventKind::KeyUp, platform::kVkControl), editor::EditorKey::Ctrl, 5, 0, 0, 0, 0},
      {Age(), editor::EditorKey::S, 0, 0, 0, 0, 0},
      {Mouse(EventKind::MouseDown, L, 10, 20), editor::EditorKey::MouseLeft, 3, 0, 10, 20, 0},
      {Move(13, 16, 3, -4), editor::EditorKey::MouseLeft, 3, 0, 13, 16, 7},
      {Mouse(EventKind::MouseDown, R, 13, 16, true), editor::EditorKey::MouseRight, 11, 0, 13, 16, 7},
      {Mouse(EventKind::MouseUp, L, 13, 16), editor::EditorKey::MouseLeft, 5, 0, 13, 16, 7},
      {Move(14, 17, 1, 1), editor::EditorKey::MouseRight, 11, 0, 14, 17, 9},  // the right button drags on
      {Mouse(EventKind::MouseUp, R, 14, 17), editor::EditorKey::MouseRight, 13, 0, 14, 17, 9},
      {Move(19, 17, 5, 0), editor::EditorKey::MouseRight, 13, 0, 19, 17, 9},  // no button: no drag
      {Mouse(EventKind::MouseDown, M, 19, 17), editor::EditorKey::MouseMiddle, 3, 0, 19, 17, 9},
      {Move(21, 17, 2, 0), editor::EditorKey::MouseMiddle, 3, 0, 21, 17, 9},  // the middle button does not drag
      {Mouse(EventKind::MouseUp, M, 21, 17), editor::EditorKey::MouseMiddle, 5, 0, 21, 17, 9},
      {Wheel(1), editor::EditorKey::MouseMiddle, 5, 1, 21, 17, 9},
      {Wheel(-3), editor::EditorKey::MouseMiddle, 5, -2, 21, 17, 9},
      // Both dragging buttons let go and aged: the next drag starts from 0.
      {Age(), editor::EditorKey::MouseRight, 0, -2, 21, 17, 0},
      {Mouse(EventKind::MouseDown, M, 21, 17, true), editor::EditorKey::MouseMiddle, 3, -2, 21, 17, 0},
      {Mouse(EventKind::MouseDown, L, 21, 17), editor::EditorKey::MouseLeft, 3, -2, 21, 17, 0},
      {Move(23, 18, 2, 1), editor::EditorKey::MouseLeft, 3, -2, 23, 18, 3},
      {Age(), editor::EditorKey::MouseLeft, 2, -2, 23, 18, 3},  // held: the drag goes on
      // Let go while a box held the user: released where the engine last
      // saw the pointer, and as a drag, so that it is no click.
      {CutShort(L, 400, 300), editor::EditorKey::MouseLeft, 4, -2, 23, 18, 1 << 20},
  };
  auto engine = std::make_unique<app::Engine>();
  engine->app.EditorMode = 1;
  for (size_t i = 0; i < std::size(rows); i++) {
    const Row& r = rows[i];
    if (r.event.kind == EventKind::None) app::AgeKeyWords(engine->app);
    else app::MainWndProc(*engine, r.event);
    EXPECT_EQ(engine->app.keyWords[int(r.word)], r.value) << "row " << i;
    EXPECT_EQ(engine->app.mouse.wheel, r.wheel) << "row " << i;
    EXPECT_EQ(engine->app.mouse.x, r.x) << "row " << i;
    EXPECT_EQ(engine->app.mouse.y, r.y) << "row " << i;
    EXPECT_EQ(engine->app.mouse.drag, r.drag) << "row " << i;
  }
  // Esc is an editor key only in edit mode.
  auto play = std::make_unique<app::Engine>();
  app::MainWndProc(*play, Key(EventKind::KeyDown, platform::kVkEscape));
  EXPECT_EQ(play->app.keyWords[int(editor::EditorKey::Esc)], 0);
}

// Undo and redo change the scene being edited: never a running test game,
// never in the middle of a drag.
TEST(MainWindowWords, UndoAndRedoActOnlyInTheEditStateWithNoButtonHeld) {
  struct Case {
    int editorMode;
    world::WorldState state;
    bool buttonHeld;
    int expected;  // undo calls after Ctrl+Z
  };
  const Case cases[] = {
      {1, world::WorldState::Edit, false, 1},
      {1, world::WorldState::Run, false, 0},
      {1, world::WorldState::Start, false, 0},
      {1, world::WorldState::Edit, true, 0},
      {0, world::WorldState::Run, false, 0},
  };
  for (const Case& c : cases) {
    auto engine = std::make_unique<app::Engine>();
    engine->app.EditorMode = c.editorMode;
    engine->world.state = c.state;
    int undo = 0, redo = 0;
    engine->app.editor.undo = [&] { undo++; };
    engine->app.editor.redo = [&] { redo++; };
    if (c.buttonHeld) app::MainWndProc(*engine, Mouse(EventKind::MouseDown, platform::kMouseLeft, 1, 1));
    app::MainWndProc(*engine, Key(EventKind::KeyDown, 'Z', true));
    app::MainWndProc(*engine, Key(EventKind::KeyDown, 'Z', false));  // Z alone is no undo
    app::MainWndProc(*engine, Key(EventKind::KeyDown, 'Y', true));
    EXPECT_EQ(undo, c.expected) << int(c.state) << " " << c.buttonHeld;
    EXPECT_EQ(redo, c.expected) << int(c.state) << " " << c.buttonHeld;
  }
}

// The Close request, as each answer leaves the window and the run.
TEST(MainWindowClose, TheQuestionsAndTheirAnswers) {
  constexpr int kYes = platform::kIdYes, kNo = platform::kIdNo, kCancel = platform::kIdCancel;
  struct Case {
    const char* what;
    int editorMode;
    world::WorldState state;
    bool unitChanged, mapChanged;
    std::vector<int> answers;  // the boxes' and the save prompts' answers, in order
    bool closed;
    int finishRequested;
    int prompts;               // save prompts shown
  };
  const Case cases[] = {
      {"a game, not edit mode", 0, world::WorldState::Run, false, false, {}, true, 0, 0},
      {"test run, cancel: debugging goes on", 1, world::WorldState::Run, false, false, {kCancel}, false, 0, 0},
      {"test run, no: back to editing", 1, world::WorldState::Run, false, false, {kNo}, false, 1, 0},
      {"test run, yes: quit", 1, world::WorldState::Run, false, false, {kYes}, true, 0, 0},
      {"edit mode before its first step", 1, world::WorldState::Start, false, false, {}, true, 0, 0},
      {"edit, nothing changed", 1, world::WorldState::Edit, false, false, {}, true, 0, 0},
      {"edit, placement prompt cancelled", 1, world::WorldState::Edit, true, true, {kCancel}, false, 0, 1},
      {"edit, placement saved, map cancelled", 1, world::WorldState::Edit, true, true, {kYes, kCancel}, false, 0, 2},
      {"edit, both not saved", 1, world::WorldState::Edit, true, true, {kNo, kNo}, true, 0, 2},
  };
  for (const Case& c : cases) {
    test::ScopedWorkFolder work;
    auto engine = std::make_unique<app::Engine>();
    ASSERT_EQ(engine->graphics.CreateDirect3D(), 1);
    ASSERT_NE(engine->graphics.CreateMainWindow("test", c.editorMode == 1, 0, 0, 64, 48), nullptr);
    engine->app.EditorMode = c.editorMode;
    engine->world.state = c.state;
    std::deque<int> answers(c.answers.begin(), c.answers.end());
    bool test = c.state == world::WorldState::Run && c.editorMode == 1;
    BoxAnswers boxes(test ? std::vector<int>{answers.front()} : std::vector<int>{});
    if (test) answers.pop_front();
    int prompts = 0;
    auto prompt = [&](const char*, platform::Window*) {
      prompts++;
      int a = answers.empty() ? kNo : answers.front();
      if (!answers.empty()) answers.pop_front();
      return a;
    };
    engine->app.editor.unitPlacementChanged = [&] { return c.unitChanged; };
    engine->app.editor.mapChanged = [&] { return c.mapChanged; };
    engine->app.editor.confirmSaveUnitPlacement = prompt;
    engine->app.editor.confirmSaveMapPlacement = prompt;
    int deleted = 0;
    engine->app.editor.deletePathScripts = [&] { deleted++; };

    platform::Event close;
    close.kind = EventKind::Close;
    app::MainWndProc(*engine, close);
    EXPECT_EQ(engine->graphics.MainWindow() == nullptr, c.closed) << c.what;
    EXPECT_EQ(engine->app.QuitRequested, c.closed ? 1 : 0) << c.what;
    EXPECT_EQ(deleted, c.closed ? 1 : 0) << c.what;  // the path scripts go with the window
    EXPECT_EQ(engine->world.finishRequested, c.finishRequested) << c.what;
    EXPECT_EQ(prompts, c.prompts) << c.what;
    ASSERT_EQ(boxes.boxes.size(), test ? 1u : 0u) << c.what;
    if (test) {
      EXPECT_EQ(boxes.boxes[0].caption, "Tarnwick");
      EXPECT_EQ(boxes.boxes[0].flags & platform::kMbButtonMask, unsigned(platform::kMbYesNoCancel));
    }
    // The edit state writes the settings before it asks.
    EXPECT_EQ(platform::PathExists("tkw4.dat"), c.editorMode == 1 && c.state == world::WorldState::Edit) << c.what;
    if (engine->graphics.MainWindow()) app::DestroyMainWindow(*engine);
  }
}

TEST(MainWindowKeys, F12EndsOnlyATestRunAndF5AsksForOne) {
  struct Case {
    int editorMode;
    world::WorldState state;
    int finish;
  };
  // A test run asked for in the edit state has not begun: F12 leaves it be
  // (a finish noted now would end the run at its first step).
  for (const Case& c : {Case{1, world::WorldState::Run, 1}, Case{1, world::WorldState::Edit, 0},
                        Case{0, world::WorldState::Run, 0}}) {
    auto engine = std::make_unique<app::Engine>();
    engine->app.EditorMode = c.editorMode;
    engine->world.state = c.state;
    engine->world.testRunRequested = c.state == world::WorldState::Edit ? 1 : 0;
    app::MainWndProc(*engine, Key(EventKind::KeyDown, platform::kVkF12));
    EXPECT_EQ(engine->world.finishRequested, c.finish) << c.editorMode << " " << int(c.state);
  }
  // F5 posts the test run's menu command to the window.
  auto engine = std::make_unique<app::Engine>();
  ASSERT_EQ(engine->graphics.CreateDirect3D(), 1);
  platform::Window* window = engine->graphics.CreateMainWindow("test", true, 0, 0, 64, 48);
  ASSERT_NE(window, nullptr);
  engine->app.EditorMode = 1;
  platform::Event ev;
  while (platform::PollEvent(&ev)) {
  }
  app::MainWndProc(*engine, Key(EventKind::KeyDown, platform::kVkF5));
  bool posted = false;
  while (platform::PollEvent(&ev))
    if (ev.kind == EventKind::Command && ev.code == editor::kCmdTestRun) posted = true;
  EXPECT_TRUE(posted);
  app::DestroyMainWindow(*engine);
}

TEST(EditorMenu, TheFifteenCommandsWithTheirChecksAndStates) {
  std::vector<uint32_t> ids;
  for (const platform::MenuItem& m : platform::GetMenuResource(app::kEditorMenuResource))
    if (m.id) ids.push_back(m.id);
  EXPECT_EQ(ids.size(), 15u);
  for (uint32_t id = 32771; id <= 32784; id++) EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << id;
  EXPECT_NE(std::find(ids.begin(), ids.end(), 32790u), ids.end());

  test::ScopedWorkFolder work;
  auto engine = std::make_unique<app::Engine>();
  engine->app.EditorMode = 1;
  engine->world.state = world::WorldState::Edit;
  engine->settings.editorVRotRev = 1;
  app::InitEditorMenu(*engine);
  EXPECT_TRUE(app::IsMenuItemChecked(*engine, editor::kCmdReverseVertical));
  EXPECT_FALSE(app::IsMenuItemChecked(*engine, editor::kCmdReverseHorizontal));
  app::EditorMenuCommand(*engine, editor::kCmdReverseVertical);
  app::EditorMenuCommand(*engine, editor::kCmdReverseHorizontal);
  EXPECT_FALSE(app::IsMenuItemChecked(*engine, editor::kCmdReverseVertical));
  EXPECT_TRUE(app::IsMenuItemChecked(*engine, editor::kCmdReverseHorizontal));
  EXPECT_EQ(engine->settings.editorVRotRev, 0);
  EXPECT_EQ(engine->settings.editorHRotRev, 1);

  // The editor's dialogs: in the edit state with no button held only.
  std::vector<int> opened;
  engine->app.editor.openDialog = [&](int resource, platform::Window*) { opened.push_back(resource); };
  app::EditorMenuCommand(*engine, editor::kCmdMoveRotateAll);
  app::MainWndProc(*engine, Mouse(EventKind::MouseDown, platform::kMouseRight, 0, 0));
  app::EditorMenuCommand(*engine, editor::kCmdPathList);  // a button is held: nothing
  app::MainWndProc(*engine, Mouse(EventKind::MouseUp, platform::kMouseRight, 0, 0));
  app::EditorMenuCommand(*engine, editor::kCmdUnitList);
  EXPECT_EQ(opened, (std::vector<int>{105, 111}));

  // The file commands and the test run do nothing during a test run.
  int saves = 0;
  engine->app.editor.saveUnitPlacementAs = [&](const char*, platform::Window*) { return ++saves; };
  engine->world.state = world::WorldState::Run;
  EXPECT_FALSE(app::IsMenuItemEnabled(*engine, editor::kCmdSaveUnitPlacement));
  EXPECT_FALSE(app::IsMenuItemEnabled(*engine, editor::kCmdTestRun));
  app::EditorMenuCommand(*engine, editor::kCmdSaveUnitPlacement);
  app::EditorMenuCommand(*engine, editor::kCmdMoveRotateAll);
  EXPECT_EQ(saves, 0);
  EXPECT_EQ(opened.size(), 2u);
  engine->world.state = world::WorldState::Edit;
  app::EditorMenuCommand(*engine, editor::kCmdSaveUnitPlacement);
  EXPECT_EQ(saves, 1);

  // The usage text in its own box.
  BoxAnswers boxes({});
  app::EditorMenuCommand(*engine, editor::kCmdUsage);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].caption, test::Sjis("Tarnwick使い方"));
  EXPECT_EQ(boxes.boxes[0].text.rfind(test::Sjis("＜共通＞\nカメラ移動"), 0), 0u);
}

TEST(EditorMenu, TheWindowsBarShowsTheMarksAndGreysWhatWouldDoNothing) {
  test::ScopedWorkFolder work;
  auto engine = std::make_unique<app::Engine>();
  ASSERT_EQ(engine->graphics.CreateDirect3D(), 1);
  platform::Window* window = engine->graphics.CreateMainWindow("test", true, 0, 0, 64, 48);
  ASSERT_NE(window, nullptr);
  engine->app.EditorMode = 1;
  engine->world.state = world::WorldState::Edit;
  engine->settings.editorHRotRev = 1;
  app::InitEditorMenu(*engine);
  ASSERT_TRUE(platform::HasWindowMenu(window));
  EXPECT_FALSE(platform::IsMenuItemChecked(window, editor::kCmdReverseVertical));
  EXPECT_TRUE(platform::IsMenuItemChecked(window, editor::kCmdReverseHorizontal));
  app::EditorMenuCommand(*engine, editor::kCmdReverseVertical);
  EXPECT_TRUE(platform::IsMenuItemChecked(window, editor::kCmdReverseVertical));
  EXPECT_TRUE(platform::IsMenuItemEnabled(window, editor::kCmdOpenUnitPlacement));

  // During a test run the file commands and the test run are greyed; the
  // camera's items stay.
  engine->world.state = world::WorldState::Run;
  app::SyncEditorMenu(*engine);
  for (uint32_t id : {editor::kCmdOpenUnitPlacement, editor::kCmdSaveTerrain, editor::kCmdOverwriteAll, editor::kCmdTestRun})
    EXPECT_FALSE(platform::IsMenuItemEnabled(window, id)) << id;
  EXPECT_TRUE(platform::IsMenuItemEnabled(window, editor::kCmdResetCamera));
  EXPECT_TRUE(platform::IsMenuItemEnabled(window, editor::kCmdUsage));
  engine->world.state = world::WorldState::Edit;
  app::SyncEditorMenu(*engine);
  EXPECT_TRUE(platform::IsMenuItemEnabled(window, editor::kCmdTestRun));
  app::DestroyMainWindow(*engine);
}

// Reset weather: the sky, light, fog, weather and shadow a script set go
// back to the world's defaults (fog as far as 3000 x the world's scale).
TEST(EditorMenu, ResetWeatherPutsTheEnvironmentBack) {
  test::ScopedWorkFolder work;
  auto engine = std::make_unique<app::Engine>();
  engine->app.EditorMode = 1;
  engine->world.state = world::WorldState::Edit;
  app::ConnectEditorHooks(*engine);
  world::GameWorld& w = engine->world;
  w.SetSystemScale(2.0f);
  world::EnvironmentRecord& env = world::GetEnvironment(w);
  world::set_sky_state(w, 0, "sky.png", "cloud.png", world::kWeatherRain);
  world::set_sky_state(w, 1, "night.png", "", world::kWeatherSnow);
  world::set_fog_state(w, 0, 10.0f, 200.0f, {0.5f, 0.5f, 0.5f});
  world::set_light_state(w, 1, {0, -1, 0}, {1, 0, 0}, {0, 1, 0});
  world::set_shadow_state(w, 0, 0);
  world::set_light_rate(w, 0.7f);
  env.SetEnvironmentBlend(0.25f);
  ASSERT_EQ(world::GetWeatherKind(w), world::kWeatherRain);

  app::EditorMenuCommand(*engine, editor::kCmdResetWeather);
  for (int i = 0; i < 4; i++) EXPECT_STREQ(env.skyFiles[i], "") << i;
  EXPECT_EQ(env.weather[0], 0);
  EXPECT_EQ(env.weather[1], 0);
  EXPECT_EQ(env.blend, 0.0f);
  EXPECT_EQ(env.fogNear[0], 0.0f);
  EXPECT_EQ(env.fogFar[0], 6000.0f);
  EXPECT_EQ(env.fogColour[0][0], 0.0f);
  const float length = std::sqrt(64.0f + 25.0f + 16.0f);
  EXPECT_NEAR(env.lightDirection[0][0], -8.0f / length, 1e-6f);
  EXPECT_NEAR(env.lightDirection[0][1], -5.0f / length, 1e-6f);
  EXPECT_NEAR(env.lightDirection[0][2], 4.0f / length, 1e-6f);
  EXPECT_EQ(env.lightColourA[0][1], 0.25f);
  EXPECT_EQ(env.lightColourB[0][2], 0.75f);
  EXPECT_EQ(env.lightDirection[1][1], 0.0f);
  EXPECT_EQ(env.lightColourA[1][0], 0.0f);
  EXPECT_EQ(env.shadow[0], 1);
  EXPECT_EQ(env.lightRate, 0.0f);
}

// The test run: the save prompts, then which script runs.
TEST(EditorMenu, TheTestRunAsksWhatToRun) {
  struct Case {
    const char* what;
    std::string unitFile;
    std::vector<int> answers;   // the "debug-run the current file" box
    int chooser;                // ChooseDebugScript's result (0: not expected)
    bool started;
    const char* next;
  };
  const Case cases[] = {
      {"the current file", "scene.plc", {platform::kIdYes}, 0, true, "scene.plc"},
      {"cancelled", "scene.plc", {platform::kIdCancel}, 0, false, ""},
      {"no: another file chosen", "scene.plc", {platform::kIdNo}, 1, true, "other.spt"},
      {"no: the chooser cancelled", "scene.plc", {platform::kIdNo}, 2, false, ""},
      {"no file yet: chosen", "", {}, 1, true, "other.spt"},
  };
  for (const Case& c : cases) {
    test::ScopedWorkFolder work;
    auto engine = std::make_unique<app::Engine>();
    engine->app.EditorMode = 1;
    engine->world.state = world::WorldState::Edit;
    engine->app.editor.unitFileName = [&] { return c.unitFile; };
    int chosen = 0, cleared = 0;
    engine->app.editor.chooseDebugScript = [&](platform::Window*) {
      chosen++;
      if (c.chooser == 1) engine->world.SetNextScriptPath("other.spt");
      return c.chooser;
    };
    engine->app.editor.clearChangedFlags = [&] { cleared++; };
    BoxAnswers boxes(c.answers);
    app::EditorMenuCommand(*engine, editor::kCmdTestRun);
    EXPECT_EQ(engine->world.testRunRequested, c.started ? 1 : 0) << c.what;
    EXPECT_STREQ(engine->world.GetStartFileName(), c.next) << c.what;
    EXPECT_EQ(chosen, c.chooser ? 1 : 0) << c.what;
    EXPECT_EQ(cleared, 1) << c.what;
    EXPECT_EQ(platform::PathExists("tkw4.dat"), c.started) << c.what;
  }
}

}  // namespace
