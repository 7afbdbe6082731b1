// platform_clicks.cpp -- double clicks counted by the X server's own time
// of each press.
//
// SDL counts a press as the second of a double click by when it reads it,
// once a frame: at a few frames a second two presses a quarter of a second
// apart could be read more than its half second apart, and a double click
// (the chooser's open, the editor's own) went unseen. An event watch sees
// each X press as the window system's own event just before SDL's press for
// it, and gives SDL's press the count by the server's times.

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/platform_local.h"
#include "platform/platform_ui_local.h"

// Last: the X headers define words such as None that the engine's own
// headers use.
#include <SDL2/SDL_syswm.h>

namespace platform {

namespace {

struct ClickCount {
  uint32_t time = 0;  // the X server's time of the last press, ms
  unsigned button = 0;
  int x = 0, y = 0;   // its place on the screen
  int clicks = 0;     // the presses of the last run, that one included
  int pending = 0;    // the count for the SDL press that follows, 0 for none
};

// As SDL's own defaults.
constexpr uint32_t kDoubleClickMs = 500;
constexpr int kDoubleClickRadius = 32;

// Process-wide like SDL's own queue, which the watch runs beside (main
// thread, while SDL reads the window system's events).
ClickCount& Clicks() {
  static ClickCount* clicks = new ClickCount;
  return *clicks;
}

int SDLCALL CountClicks(void* user, SDL_Event* e) {
  auto* c = static_cast<ClickCount*>(user);
  if (e->type == SDL_SYSWMEVENT) {
    const SDL_SysWMmsg* m = e->syswm.msg;
    if (!m || m->subsystem != SDL_SYSWM_X11 || m->msg.x11.event.type != ButtonPress) return 1;
    const XButtonEvent& b = m->msg.x11.event.xbutton;
    if (b.button < Button1 || b.button > Button3) return 1;  // the wheel's notches are no clicks
    const bool again = c->clicks > 0 && b.button == c->button && uint32_t(b.time - c->time) <= kDoubleClickMs &&
                       std::abs(b.x_root - c->x) <= kDoubleClickRadius &&
                       std::abs(b.y_root - c->y) <= kDoubleClickRadius;
    c->clicks = again ? c->clicks + 1 : 1;
    c->time = uint32_t(b.time);
    c->button = b.button;
    c->x = b.x_root;
    c->y = b.y_root;
    c->pending = c->clicks;
  } else if (e->type == SDL_MOUSEBUTTONDOWN && c->pending > 0 && !IsScriptedInput(*e)) {
    e->button.clicks = Uint8(std::min(c->pending, 255));
    c->pending = 0;
  }
  return 1;
}

}  // namespace

void WatchClickTimes() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "x11") != 0) return;
  Clicks() = ClickCount{};
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  SDL_AddEventWatch(CountClicks, &Clicks());
}

}  // namespace platform
