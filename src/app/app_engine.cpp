// app_engine.cpp -- the engine record: each owner is handed the owners it
// calls, once, before start-up.

#include <cstdio>

#include "app/app_local.h"
#include "units/units_public.h"

namespace app {

namespace {

// Boxes that cannot be shown go to the log as well as to stderr.
void LogUnshownBox(void* user, const char* text) {
  static_cast<core::LogSystem*>(user)->WriteLog(text, core::kLogError);
}

// What the world asks of the owners above it.
void RegisterCallsForWorld(void* user) {
  Engine& e = *static_cast<Engine*>(user);
  api::RegisterSystemCalls(e.world, e.graphics.MainWindow());
}

// Without a display nobody sees an error window: its text goes to stderr
// as well, as an unshown box's does (the log is left as it is).
void SayErrorWindowWithoutDisplay(const char* text) {
  if (platform::IsHeadless()) std::fprintf(stderr, "[error window] %s\n", platform::Cp932ToUtf8(text).c_str());
}

// The world's own error texts open in skin 1; the script engine's run-time
// error window keeps skin 0.
void ShowWorldErrorWindow(void* user, const char* text) {
  SayErrorWindowWithoutDisplay(text);
  static_cast<Engine*>(user)->windows.OpenErrorWindow(1, text);
}
void ShowScriptErrorWindow(void* user, const char* text) {
  SayErrorWindowWithoutDisplay(text);
  static_cast<Engine*>(user)->windows.OpenErrorWindow(0, text);
}

void CloseWorldWindows(void* user) { static_cast<Engine*>(user)->windows.CloseWindows(-1); }

void ReleaseWorldWindows(void* user) { static_cast<Engine*>(user)->windows.ReleaseWindows(); }

void StepWorldWindows(void* user, const int32_t* held, const int32_t* trigger, const int32_t* repeat) {
  static_cast<Engine*>(user)->windows.StepWindows(held, trigger, repeat);
}

void DrawWorldWindows(void* user) { static_cast<Engine*>(user)->windows.DrawWindows(); }
void ForgetUnitInWindows(void* user, render::DisplayObject* object) {
  static_cast<Engine*>(user)->windows.ForgetWindowSprite(object);
}

// The world reset, before the start file runs: the HUD's images (and every
// unit type's HUD images) additive again, whatever `set_hud_light` left, and
// the radar back to its widest range.
void ResetHudForWorld(void* user) { static_cast<Engine*>(user)->hud.ResetHudForRun(); }

// The flight HUD's step, alarms and drawing.
void UpdateHudForWorld(void* user) { static_cast<Engine*>(user)->hud.UpdateFlightHud(); }
void UpdateHudAlarmsForWorld(void* user) { static_cast<Engine*>(user)->hud.UpdateHudAlarms(); }
void ToggleHudForWorld(void* user, int on) { static_cast<Engine*>(user)->hud.ToggleHudSprites(on); }
void DrawHudForWorld(void* user) { static_cast<Engine*>(user)->hud.DrawHud(); }

void SaveSettingsForWorld(void* user) { SaveSettings(*static_cast<Engine*>(user), nullptr); }
void AgeKeyWordsForWorld(void* user) { AgeKeyWords(static_cast<Engine*>(user)->app); }

// The editor's path lines and overlay in the render pass (once the editor
// is set up).
void DrawEditorPathsForWorld(void* user) {
  Engine& e = *static_cast<Engine*>(user);
  if (e.editor) editor::DrawEditorPaths(*e.editor, e.world.stepCounter);
}
void DrawEditorOverlayForWorld(void* user) {
  Engine& e = *static_cast<Engine*>(user);
  if (e.editor) editor::DrawEditorOverlay(*e.editor, e.world.stepCounter);
}

}  // namespace

Engine::Engine() {
  packages.log = &log;
  graphics.log = &log;
  graphics.clock = &clock;
  graphics.packages = &packages;
  input.log = &log;
  network.log = &log;
  sound.log = &log;
  sound.packages = &packages;
  world.log = &log;
  world.settings = &settings;
  world.input = &input;
  world.sound = &sound;
  world.network = &network;
  world.recorder = &recorder;
  world.clock = &clock;
  world.editorMode = &app.EditorMode;
  world.frameRate = &app.pacer.frameRate;
  world.graphics = &graphics;
  world.unitDatabase->graphics = &graphics;
  world.host.user = this;
  world.host.registerSystemCalls = RegisterCallsForWorld;
  world.host.showErrorWindow = ShowWorldErrorWindow;
  world.host.closeAllWindows = CloseWorldWindows;
  world.host.resetHud = ResetHudForWorld;
  world.host.releaseWindows = ReleaseWorldWindows;
  world.host.stepWindows = StepWorldWindows;
  world.host.drawWindows = DrawWorldWindows;
  world.host.unitReleased = ForgetUnitInWindows;
  windows.graphics = &graphics;
  windows.sound = &sound;
  world.windows = &windows;
  world.host.saveSettings = SaveSettingsForWorld;
  world.host.ageEditorKeys = AgeKeyWordsForWorld;
  world.host.drawEditorPaths = DrawEditorPathsForWorld;
  world.host.drawEditorOverlay = DrawEditorOverlayForWorld;
  hud.world = &world;
  world.host.updateFlightHud = UpdateHudForWorld;
  world.host.updateHudAlarms = UpdateHudAlarmsForWorld;
  world.host.toggleHudSprites = ToggleHudForWorld;
  world.host.drawHud = DrawHudForWorld;
  world.scriptEngine.log = &log;
  world.scriptEngine.pools.log = &log;
  world.scriptEngine.files = &packages;
  world.scriptEngine.errorWindow = {ShowScriptErrorWindow, this};
  world.scriptEngine.editorMode = &app.EditorMode;
  // A script's exit goes down the engine's own shutdown, not the runtime's
  // exit in the middle of a script step: the owners are released in order
  // and the log writes its closing line.
  world.scriptEngine.run.exitApplication = [this](int code) {
    app.exitRequested = true;
    app.exitCode = code;
  };
  platform::SetDiagnosticSink(LogUnshownBox, &log);
}

Engine::~Engine() { platform::SetDiagnosticSink(nullptr, nullptr); }

}  // namespace app
