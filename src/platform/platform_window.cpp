// platform_window.cpp -- SDL windows, display listing and the translation of
// SDL events into the engine's window events.

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/platform_local.h"
#include "platform/platform_ui_local.h"

namespace platform {

// The engine's handle for one SDL window. CreateWindow stores a pointer to it as SDL window data
// under kWindowDataKey, so WindowOfId and FocusedWindow can map an SDL window back to it, and
// DestroyWindow deletes it after destroying the SDL window.
struct Window {
  SDL_Window* sdl = nullptr;
};

namespace {

// Key under which each SDL window carries its Window; SDL windows made elsewhere lack it and map
// to null.
constexpr const char* kWindowDataKey = "tkw4.window";

// The mouse id, and a key's second padding byte, of the events the input
// script posts (see PlatformState::postingScripted), and of the releases
// kept for the engine over a wait (see UiSwallowQueuedInput).
constexpr uint32_t kScriptedMouseId = 0x74536372u;
constexpr uint8_t kScriptedKey = 1;
// The two mouse ids must differ, and so must the two key bytes, so that no event reads as both
// scripted input and a release kept over a wait. Posted events start zeroed, so an unmarked one
// carries neither mark.
constexpr uint32_t kLetGoMouseId = 0x744C6574u;
constexpr uint8_t kLetGoKey = 2;

// Registered once; every posted event is of this SDL type, with the event
// kind in `code`.
uint32_t UserEventType() {
  // The function-local static registers the type on the first call only; PostUser and the default
  // branch of PollEvent must see the same number.
  static uint32_t type = SDL_RegisterEvents(1);
  return type;
}

// Maps an SDL key to its Windows virtual-key number, or 0 for keys the engine has no number for;
// PollEvent drops those. It relies on SDL numbering a..z, 0..9, F1..F12 and keypad 1..9 in runs.
// Keypad 0 sits outside its run and is handled in the switch. Examples: SDLK_c gives 'C' (0x43),
// SDLK_F3 gives 0x70 + 2 = 0x72, and SDLK_KP_5 gives 0x60 + 1 + 4 = 0x65.
int VirtualKeyOf(SDL_Keycode key) {
  if (key >= SDLK_a && key <= SDLK_z) return 'A' + int(key - SDLK_a);
  if (key >= SDLK_0 && key <= SDLK_9) return '0' + int(key - SDLK_0);
  if (key >= SDLK_F1 && key <= SDLK_F12) return kVkF1 + int(key - SDLK_F1);
  if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return kVkNumpad0 + 1 + int(key - SDLK_KP_1);
  switch (key) {
    case SDLK_KP_0: return kVkNumpad0;
    case SDLK_BACKSPACE: return kVkBack;
    case SDLK_TAB: return kVkTab;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return kVkReturn;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return kVkShift;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return kVkControl;
    case SDLK_LALT:
    case SDLK_RALT: return kVkMenu;
    case SDLK_PAUSE: return kVkPause;
    case SDLK_CAPSLOCK: return kVkCapital;
    case SDLK_ESCAPE: return kVkEscape;
    case SDLK_SPACE: return kVkSpace;
    case SDLK_PAGEUP: return kVkPrior;
    case SDLK_PAGEDOWN: return kVkNext;
    case SDLK_END: return kVkEnd;
    case SDLK_HOME: return kVkHome;
    case SDLK_LEFT: return kVkLeft;
    case SDLK_UP: return kVkUp;
    case SDLK_RIGHT: return kVkRight;
    case SDLK_DOWN: return kVkDown;
    case SDLK_PRINTSCREEN: return kVkSnapshot;
    case SDLK_INSERT: return kVkInsert;
    case SDLK_DELETE: return kVkDelete;
    case SDLK_KP_MULTIPLY: return kVkMultiply;
    case SDLK_KP_PLUS: return kVkAdd;
    case SDLK_KP_MINUS: return kVkSubtract;
    case SDLK_KP_PERIOD: return kVkDecimal;
    case SDLK_KP_DIVIDE: return kVkDivide;
    default: return 0;
  }
}

// The SDL key of a virtual key, for the keys posted as typed (0 for none).
SDL_Keycode KeycodeOfVirtualKey(int vk) {
  // A narrower inverse of VirtualKeyOf. Keypad keys, Pause, Caps Lock, Insert and Print Screen
  // give 0, so PostKeyEvent posts nothing for them. Left Shift, Ctrl and Alt stand for both sides.
  if (vk >= 'A' && vk <= 'Z') return SDL_Keycode(SDLK_a + (vk - 'A'));
  if (vk >= '0' && vk <= '9') return SDL_Keycode(SDLK_0 + (vk - '0'));
  if (vk >= kVkF1 && vk <= kVkF12) return SDL_Keycode(SDLK_F1 + (vk - kVkF1));
  switch (vk) {
    case kVkShift: return SDLK_LSHIFT;
    case kVkControl: return SDLK_LCTRL;
    case kVkMenu: return SDLK_LALT;
    case kVkTab: return SDLK_TAB;
    case kVkBack: return SDLK_BACKSPACE;
    case kVkHome: return SDLK_HOME;
    case kVkEnd: return SDLK_END;
    case kVkReturn: return SDLK_RETURN;
    case kVkEscape: return SDLK_ESCAPE;
    case kVkSpace: return SDLK_SPACE;
    case kVkPrior: return SDLK_PAGEUP;
    case kVkNext: return SDLK_PAGEDOWN;
    case kVkLeft: return SDLK_LEFT;
    case kVkUp: return SDLK_UP;
    case kVkRight: return SDLK_RIGHT;
    case kVkDown: return SDLK_DOWN;
    case kVkDelete: return SDLK_DELETE;
    default: return 0;
  }
}

// Null when no SDL window has the id, or when that window carries no Window under kWindowDataKey.
Window* WindowOfId(uint32_t id) {
  SDL_Window* sdl = SDL_GetWindowFromID(id);
  return sdl ? static_cast<Window*>(SDL_GetWindowData(sdl, kWindowDataKey)) : nullptr;
}

// Every button other than right and middle reads as left; PollEvent discards the extra buttons
// before it uses this value.
int MouseButtonOf(uint8_t sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_RIGHT: return kMouseRight;
    case SDL_BUTTON_MIDDLE: return kMouseMiddle;
    default: return kMouseLeft;
  }
}

// Packs an engine event into an SDL user event: the kind goes in `code`, the payload in data1, and
// the 32-bit code widened through uintptr_t in data2. The default branch of PollEvent unpacks it.
// A null window posts window id 0, which PollEvent turns back into a null window. Video is started
// on demand so the push has a queue to go to.
void PostUser(Window* window, EventKind kind, uint32_t code, void* param) {
  if (!EnsureVideo()) return;
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = UserEventType();
  e.user.windowID = window ? SDL_GetWindowID(window->sdl) : 0;
  e.user.code = int(kind);
  e.user.data1 = param;
  e.user.data2 = reinterpret_cast<void*>(uintptr_t(code));
  SDL_PushEvent(&e);
}

}  // namespace

bool EnsureVideo() { return InitVideo(nullptr); }

// Recognises the marks that the Post functions set while PostingScripted is on. PollEvent uses
// this to keep the dialogs' UiTakeEvent away from scripted events.
bool IsScriptedInput(const SDL_Event& e) {
  switch (e.type) {
    case SDL_MOUSEMOTION: return e.motion.which == kScriptedMouseId;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return e.button.which == kScriptedMouseId;
    case SDL_MOUSEWHEEL: return e.wheel.which == kScriptedMouseId;
    case SDL_KEYDOWN:
    case SDL_KEYUP: return e.key.padding2 == kScriptedKey;
    default: return false;
  }
}

// Works on a copy. Only button and key releases are marked; any other event comes back unchanged.
SDL_Event LetGoInWait(SDL_Event e) {
  if (e.type == SDL_MOUSEBUTTONUP) e.button.which = kLetGoMouseId;
  if (e.type == SDL_KEYUP) e.key.padding2 = kLetGoKey;
  return e;
}

bool IsLetGoInWait(const SDL_Event& e) {
  return (e.type == SDL_MOUSEBUTTONUP && e.button.which == kLetGoMouseId) ||
         (e.type == SDL_KEYUP && e.key.padding2 == kLetGoKey);
}

namespace {

// Has the shape that PlatformState::desktopBox takes. SDL is given at most three buttons, and any
// past the third are dropped. The first button answers Return. Escape goes to the button whose id
// ClosedAnswer picks. The result is the id of the pressed button, or kDesktopBoxRefused when SDL
// cannot show a box.
int ShowSdlBox(const char* text, const char* caption, unsigned flags, const int* ids, const char* const* labels,
               int count, Window* owner) {
  SDL_MessageBoxButtonData data[3];
  if (count > 3) count = 3;
  // Esc lets the box go as its close box does: Cancel, else No.
  const int escape = ClosedAnswer(ids, count);
  for (int i = 0; i < count; i++) {
    data[i].flags = 0;
    if (i == 0) data[i].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    if (ids[i] == escape) data[i].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    data[i].buttonid = ids[i];
    data[i].text = labels[i];
  }
  SDL_MessageBoxData box{};
  // Only the error and warning icons have SDL counterparts; every other icon value, including
  // none, shows as information.
  unsigned icon = flags & kMbIconMask;
  box.flags = icon == kMbIconError     ? SDL_MESSAGEBOX_ERROR
              : icon == kMbIconWarning ? SDL_MESSAGEBOX_WARNING
                                       : SDL_MESSAGEBOX_INFORMATION;
  box.window = owner ? owner->sdl : nullptr;
  box.title = caption;
  box.message = text;
  box.numbuttons = count;
  box.buttons = data;
  int pressed = -1;
  if (SDL_ShowMessageBox(&box, &pressed) != 0) return kDesktopBoxRefused;
  return pressed;
}

}  // namespace

// Switched under the state mutex because other threads may read desktopBox while a box is being
// asked for.
void UseDesktopBoxes() {
  PlatformState& st = State();
  std::lock_guard<std::mutex> lock(st.mutex);
  st.desktopBox = ShowSdlBox;
}

bool InitVideo(const char** error) {
  // Runs before the early return, so every call, including the on-demand ones, leaves desktop
  // boxes on.
  UseDesktopBoxes();
  if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
  // The engine decides itself when the program ends: closing the last
  // window is a Close event, not a quit.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // With this hint at 0, SDL installs its own SIGINT and SIGTERM handlers, which turn those
  // signals into SDL_QUIT events.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "0");
  // Mesa can run the GL calls on a thread of its own: they are queued, and
  // the main thread goes on stepping the world and issuing draws while that
  // thread validates state and hands them to the rasteriser (the same calls
  // in the same order, so the same pixels). Mesa reads the switch when the
  // video system opens its display, so it is set here, unless the user's
  // environment says otherwise; other drivers ignore it.
  setenv("mesa_glthread", "true", 0);
  // The events subsystem starts with video so the Post functions have a queue. On failure, `error`
  // points at SDL's own message text.
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    if (error) *error = SDL_GetError();
    return false;
  }
  // Reached only once video has started, and only on the call that starts it.
  WatchClickTimes();
  return true;
}

int DisplayCount() {
  if (!EnsureVideo()) return 0;
  int n = SDL_GetNumVideoDisplays();
  // SDL reports failure as a negative count; callers see no displays instead.
  return n < 0 ? 0 : n;
}

bool GetDisplaySize(int display, int* width, int* height) {
  if (!EnsureVideo()) return false;
  SDL_Rect r;
  // Fails for an index SDL does not know, leaving the outputs untouched.
  if (SDL_GetDisplayBounds(display, &r) != 0) return false;
  if (width) *width = r.w;
  if (height) *height = r.h;
  return true;
}

Window* CreateWindow(const WindowDesc& desc) {
  if (!EnsureVideo()) return nullptr;
  // An index outside the displays falls back to the first. For example, display 3 on a two-monitor
  // desktop opens on display 0.
  int display = (desc.display >= 0 && desc.display < DisplayCount()) ? desc.display : 0;
  Uint32 flags = SDL_WINDOW_OPENGL | (desc.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
  if (desc.fullScreen) flags |= SDL_WINDOW_FULLSCREEN;
  // The title is Shift-JIS, and SDL wants UTF-8; a null title becomes empty.
  std::string title = Cp932ToUtf8(desc.title ? desc.title : "");
  SDL_Window* sdl = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                                     SDL_WINDOWPOS_CENTERED_DISPLAY(display), desc.width,
                                     desc.height, flags);
  if (!sdl) return nullptr;
  // Owned by the caller until DestroyWindow. The SDL window keeps only a pointer to it.
  Window* window = new Window;
  window->sdl = sdl;
  SDL_SetWindowData(sdl, kWindowDataKey, window);
  return window;
}

void DestroyWindow(Window* window) {
  if (!window) return;
  // The menu goes before the SDL window it belongs to, and the Window is deleted last, after SDL
  // no longer maps the window to it.
  DropWindowMenu(window);
  SDL_DestroyWindow(window->sdl);
  delete window;
}

SDL_Window* SdlWindowOf(Window* window) { return window ? window->sdl : nullptr; }

void GetWindowClientSize(Window* window, int* width, int* height) {
  int w = 0, h = 0;
  // The SDL size includes the menu bar drawn inside the window, so the bar's height comes off
  // below. For a 640 x 480 window with a 20-pixel bar, the client area is 640 x 460. The max keeps
  // the height at 0 when the bar is taller than the window or the window is minimised.
  if (window) SDL_GetWindowSize(window->sdl, &w, &h);
  // SDL keeps the size a minimised window had; the engine's windows report
  // no client area then, so that nothing is drawn into it.
  if (window && (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_MINIMIZED)) h = 0;
  h = std::max(h - MenuBarHeight(window), 0);
  if (width) *width = w;
  if (height) *height = h;
}

void ShowWindow(Window* window) {
  if (window) SDL_ShowWindow(window->sdl);
}

void SetWindowFullScreen(Window* window, bool fullScreen) {
  if (window) SDL_SetWindowFullscreen(window->sdl, fullScreen ? SDL_WINDOW_FULLSCREEN : 0);
}

bool IsWindowFullScreen(Window* window) {
  return window && (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_FULLSCREEN) != 0;
}

Window* FocusedWindow() {
  // Null before video starts and when no window of the program has the keyboard.
  SDL_Window* sdl = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetKeyboardFocus() : nullptr;
  return sdl ? static_cast<Window*>(SDL_GetWindowData(sdl, kWindowDataKey)) : nullptr;
}

void SetWindowClientSize(Window* window, int width, int height) {
  // Adds the menu bar back, the inverse of GetWindowClientSize, so the area reported afterwards is
  // the size asked for.
  if (window) SDL_SetWindowSize(window->sdl, width, height + MenuBarHeight(window));
}

void SetWindowPosition(Window* window, int x, int y) {
  if (!window) return;
  int left = 0, top = 0;
  GetWindowBorders(window, &left, &top, nullptr, nullptr);
  // SDL places a window by its client area, so the frame is added to reach the outer corner the
  // caller means. For (100, 100) with a 4-pixel left border and a 30-pixel title bar, SDL is told
  // (104, 130).
  SDL_SetWindowPosition(window->sdl, x + left, y + top);
}

void GetWindowBorders(Window* window, int* left, int* top, int* right, int* bottom) {
  int t = 0, l = 0, b = 0, r = 0;
  // SDL fails where the window system gives no frame sizes; all four sides then read 0.
  if (window && SDL_GetWindowBordersSize(window->sdl, &t, &l, &b, &r) != 0) t = l = b = r = 0;
  if (left) *left = l;
  if (top) *top = t;
  if (right) *right = r;
  if (bottom) *bottom = b;
}

void ShowPointer(bool show) {
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

bool PollEvent(Event* out) {
  // A stop request (SIGTERM, SIGINT) is the Quit event, before anything
  // else waiting.
  if (TakeStopQuit()) {
    *out = Event{};
    out->kind = EventKind::Quit;
    return true;
  }
  if (!SDL_WasInit(SDL_INIT_EVENTS)) return false;
  SDL_Event e;
  // Each pass either returns one translated event or drops the SDL event and takes the next.
  // Events the engine has no use for therefore never surface as None.
  while (SDL_PollEvent(&e)) {
    // The dialogs drawn in a window take the pointer and keys they want;
    // the input script's window statements are the window's own.
    // A release kept for the engine over a wait is the engine's too.
    const bool letGo = IsLetGoInWait(e);
    // Scripted input and releases marked by LetGoInWait go past the dialogs straight to the
    // translation below; everything else is offered to UiTakeEvent first.
    if (!IsScriptedInput(e) && !letGo && UiTakeEvent(e)) continue;
    Event ev;
    // These are the modifiers as they stand now; they are kept for every event that carries none
    // of its own.
    SDL_Keymod mods = SDL_GetModState();
    ev.ctrl = (mods & KMOD_CTRL) != 0;
    ev.shift = (mods & KMOD_SHIFT) != 0;
    switch (e.type) {
      case SDL_QUIT:
        ev.kind = EventKind::Quit;
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        ev.kind = e.type == SDL_KEYDOWN ? EventKind::KeyDown : EventKind::KeyUp;
        ev.window = WindowOfId(e.key.windowID);
        ev.key = VirtualKeyOf(e.key.keysym.sym);
        ev.repeat = e.key.repeat != 0;
        // The modifiers as they were when the key arose, not as they are
        // when the queue is read.
        ev.ctrl = (e.key.keysym.mod & KMOD_CTRL) != 0;
        ev.shift = (e.key.keysym.mod & KMOD_SHIFT) != 0;
        // Keys without a virtual-key number are dropped here, after the dialogs have had their
        // chance at them.
        if (ev.key == 0) continue;
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        ev.kind = e.type == SDL_MOUSEBUTTONDOWN ? EventKind::MouseDown : EventKind::MouseUp;
        ev.window = WindowOfId(e.button.windowID);
        ev.button = MouseButtonOf(e.button.button);
        // The side buttons are dropped, since MouseButtonOf would have made them left clicks.
        if (e.button.button != SDL_BUTTON_LEFT && e.button.button != SDL_BUTTON_RIGHT &&
            e.button.button != SDL_BUTTON_MIDDLE)
          continue;
        // A second click in quick succession is the double-click, as the
        // desktop's double-click time decides.
        ev.doubleClick = e.type == SDL_MOUSEBUTTONDOWN && e.button.clicks >= 2 && e.button.clicks % 2 == 0;
        ev.cutShort = letGo;
        ev.x = e.button.x;
        // Coordinates are made relative to the client area below the menu bar, so a press on the
        // bar itself has a negative y.
        ev.y = e.button.y - MenuBarHeight(ev.window);
        break;
      case SDL_MOUSEMOTION:
        ev.kind = EventKind::MouseMove;
        ev.window = WindowOfId(e.motion.windowID);
        ev.x = e.motion.x;
        ev.y = e.motion.y - MenuBarHeight(ev.window);
        ev.dx = e.motion.xrel;
        ev.dy = e.motion.yrel;
        break;
      case SDL_MOUSEWHEEL: {
        ev.kind = EventKind::MouseWheel;
        ev.window = WindowOfId(e.wheel.windowID);
        int y = e.wheel.y;
        // Normalised so that a positive value is always away from the user, whatever the desktop's
        // scroll setting.
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
        // A horizontal-only scroll has y of 0 and is dropped.
        if (y == 0) continue;
        ev.wheel = y;
        break;
      }
      case SDL_WINDOWEVENT:
        ev.window = WindowOfId(e.window.windowID);
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
          ev.kind = EventKind::Focus;
          ev.active = true;
        } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
          ev.kind = EventKind::Focus;
          ev.active = false;
        } else if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
          ev.kind = EventKind::Close;
        } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          ev.kind = EventKind::Resize;
          ev.x = e.window.data1;
          ev.y = std::max(e.window.data2 - MenuBarHeight(ev.window), 0);
        } else if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) {
          // SDL keeps the width; the client area has no height now.
          ev.kind = EventKind::Resize;
          // Only the width is read from SDL, because SDL still reports the old height for a
          // minimised window.
          if (ev.window) SDL_GetWindowSize(ev.window->sdl, &ev.x, nullptr);
          ev.y = 0;
        } else if (e.window.event == SDL_WINDOWEVENT_RESTORED || e.window.event == SDL_WINDOWEVENT_MAXIMIZED) {
          ev.kind = EventKind::Resize;
          // GetWindowClientSize gives the size without the menu bar, and gives height 0 while the
          // window is still minimised.
          if (ev.window) GetWindowClientSize(ev.window, &ev.x, &ev.y);
        } else {
          continue;
        }
        break;
      default:
        // Anything else, SDL_TEXTINPUT included, is dropped here when the dialogs have not taken
        // it.
        if (e.type != UserEventType()) continue;
        // The kind and code come back as PostUser packed them. A window id of 0 means the event
        // was posted without a window.
        ev.kind = EventKind(e.user.code);
        ev.window = e.user.windowID ? WindowOfId(e.user.windowID) : nullptr;
        ev.param = e.user.data1;
        ev.code = uint32_t(reinterpret_cast<uintptr_t>(e.user.data2));
        break;
    }
    *out = ev;
    return true;
  }
  return false;
}

void PostCloseEvent(Window* window) { PostUser(window, EventKind::Close, 0, nullptr); }

void PostCommandEvent(Window* window, uint32_t command) {
  PostUser(window, EventKind::Command, command, nullptr);
}

void PostAppEvent(Window* window, uint32_t code, void* param) {
  PostUser(window, EventKind::App, code, param);
}

// The Ctrl and Shift arguments travel in keysym.mod, which PollEvent reads for key events in place
// of the live modifier state. Keys that KeycodeOfVirtualKey cannot map are not posted.
void PostKeyEvent(Window* window, bool down, int vk, bool ctrl, bool shift) {
  SDL_Keycode key = KeycodeOfVirtualKey(vk);
  if (!key || !EnsureVideo()) return;
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.windowID = window ? SDL_GetWindowID(window->sdl) : 0;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.sym = key;
  e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
  e.key.keysym.mod = Uint16((ctrl ? KMOD_LCTRL : 0) | (shift ? KMOD_LSHIFT : 0));
  // The scripted mark sends the key past the dialogs in PollEvent.
  if (State().postingScripted) e.key.padding2 = kScriptedKey;
  SDL_PushEvent(&e);
}

// Nothing is posted for null or empty text. The text is converted to UTF-8 and split into SDL text
// events, in order.
void PostTypedText(Window* window, const char* text) {
  if (!text || !*text || !EnsureVideo()) return;
  std::string utf8 = Cp932ToUtf8(text);
  // SDL carries at most 31 bytes of text an event.
  for (size_t at = 0; at < utf8.size();) {
    // The text field holds 32 bytes, and the zeroed last byte ends the string. A chunk is backed
    // off so it never ends inside a UTF-8 character. With 40 bytes of three-byte characters, byte
    // 31 is a continuation byte, so the first chunk is 30 bytes (ten characters) and the second is
    // 10. The n > 1 guard stops the back-off at one byte.
    size_t n = std::min(utf8.size() - at, sizeof(SDL_TextInputEvent::text) - 1);
    while (n > 1 && at + n < utf8.size() && (uint8_t(utf8[at + n]) & 0xC0) == 0x80) n--;
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_TEXTINPUT;
    e.text.windowID = window ? SDL_GetWindowID(window->sdl) : 0;
    std::memcpy(e.text.text, utf8.data() + at, n);
    SDL_PushEvent(&e);
    at += n;
  }
}

void PostMouseMove(Window* window, int x, int y, int dx, int dy) {
  if (!EnsureVideo()) return;
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = window ? SDL_GetWindowID(window->sdl) : 0;
  e.motion.x = x;
  // The menu bar is added here and subtracted again in PollEvent, so (x, y) arrive back as client
  // coordinates.
  e.motion.y = y + MenuBarHeight(window);
  e.motion.xrel = dx;
  e.motion.yrel = dy;
  if (State().postingScripted) e.motion.which = kScriptedMouseId;
  SDL_PushEvent(&e);
}

void PostMouseButton(Window* window, int button, bool down, bool doubleClick, int x, int y) {
  if (!EnsureVideo()) return;
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.windowID = window ? SDL_GetWindowID(window->sdl) : 0;
  // The inverse of MouseButtonOf: any value other than right or middle posts the left button.
  e.button.button = Uint8(button == kMouseRight ? SDL_BUTTON_RIGHT : button == kMouseMiddle ? SDL_BUTTON_MIDDLE
                                                                                              : SDL_BUTTON_LEFT);
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  // A click count of 2 is what PollEvent reads as a double-click on a press.
  e.button.clicks = Uint8(doubleClick ? 2 : 1);
  e.button.x = x;
  e.button.y = y + MenuBarHeight(window);
  if (State().postingScripted) e.button.which = kScriptedMouseId;
  SDL_PushEvent(&e);
}

void PostMouseWheel(Window* window, int notches) {
  // A zero-notch wheel is not posted, because PollEvent would drop it anyway.
  if (!EnsureVideo() || notches == 0) return;
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = SDL_MOUSEWHEEL;
  e.wheel.windowID = window ? SDL_GetWindowID(window->sdl) : 0;
  e.wheel.y = notches;
  e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  if (State().postingScripted) e.wheel.which = kScriptedMouseId;
  SDL_PushEvent(&e);
}

// Shuts down every SDL subsystem at once, video and events included.
void Shutdown() { SDL_Quit(); }

void CapturePointer(bool capture) {
  // Does nothing before video has started.
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_CaptureMouse(capture ? SDL_TRUE : SDL_FALSE);
}

}  // namespace platform
