// platform_ui_local.h -- the dialogs' records, shared by the model
// (platform_ui.cpp), its drawing (platform_imgui.cpp) and the input script.
#pragma once

#include <string>
#include <vector>

#include "platform/platform_ui.h"

union SDL_Event;

namespace platform {

// One control: its layout from the resource and its state since the dialog
// opened. Texts are Shift-JIS.
struct Control {
  int id = -1;  // -1: a group box or label without one
  ControlKind kind = ControlKind::kLabel;
  std::string text;  // caption, or the text typed
  bool sameLine = false;
  bool isDefault = false;
  int width = 0;  // pixels, 0 for the drawing's own
  int height = 0; // a picture's pixels, 0 for its width
  int rows = 0;   // rows a list or a many-line edit shows, 0 for the default
  bool enabled = true;
  bool shown = true;
  bool checked = false;
  std::vector<std::string> items;
  std::vector<bool> selected;  // per item; a multi-select list's selection
  int selection = -1;          // the selected row, -1 for none
  // The program selected a row the drawing has not scrolled to yet (a log
  // list follows its newest line); the drawing clears it.
  mutable bool scrollToSelection = false;
  // The first and last rows of a list wholly in sight when last drawn (-1:
  // none, or not drawn yet); the drawing keeps them.
  mutable int firstRowShown = -1, lastRowShown = -1;
  // A picture's pixels (0xAARRGGBB, top row first) and size; `pictureSerial`
  // is new with every change (unique in the process), so the drawing knows
  // when to upload again.
  std::vector<uint32_t> picture;
  int pictureWidth = 0, pictureHeight = 0;
  uint32_t pictureSerial = 0;
  // `textSerial` is new with every change of `text` (unique in the
  // process, 0 for a resource's own). `shownText` is the text as the drawing
  // shows it (ShownText), made again only when `shownSerial` differs: a
  // script of many megabytes is converted once a change, not once a frame.
  uint32_t textSerial = 0;
  mutable std::string shownText;
  mutable uint32_t shownSerial = ~0u;
};

struct DialogResource {
  int id = 0;
  std::string caption;
  int width = 0;
  std::vector<Control> controls;  // their resource state
};

struct Dialog {
  int resource = 0;
  std::string caption;
  int width = 0;
  std::vector<Control> controls;
  DialogProc proc = nullptr;
  void* user = nullptr;
  Window* owner = nullptr;
  bool modal = false;
  bool ended = false;
  int result = 0;
  int depth = 0;            // messages being handled (nested sends)
  float drawnHeight = 0.0f; // pixels its controls took when last drawn (0: not yet)
  bool placed = false;      // drawn first at (x, y), else centred
  bool hidden = false;      // ShowDialog(false): kept but not drawn
  int x = 0, y = 0;
  std::vector<int> posted;  // commands posted, sent after the message in hand
  // Unique in the process: the drawing's window for this dialog, never one
  // an earlier dialog left (a dialog made where a closed one stood would
  // otherwise open with that one's size and place).
  uint32_t serial = 0;
  // Where it was last drawn in its owner's picture (pixels from the
  // picture's top-left corner, menu bar included); width 0 before its first
  // shown frame.
  int shownX = 0, shownY = 0, shownWidth = 0, shownHeight = 0;
};

// The menu bar's height: the 16-pixel face and 3 pixels above and below.
constexpr int kMenuBarPixels = 22;
constexpr float kMenuBarPadding = 3.0f;

struct MenuResource {
  int id = 0;
  std::vector<MenuItem> items;
};

// A window's menu bar in its current state.
struct WindowMenu {
  Window* window = nullptr;
  std::vector<MenuItem> items;
};

// The open dialogs and the known layouts, one record for the process (main
// thread only), as SDL's own state is.
struct UiState {
  std::vector<DialogResource> resources;  // built-in first, later loads after
  std::vector<MenuResource> menus;        // the same way
  std::vector<WindowMenu> windowMenus;
  bool builtInLoaded = false;
  std::vector<Dialog*> open;              // oldest first
  // Input-script statements waiting for the modal dialog they name.
  std::vector<DialogStatement> pending;
  std::string statementsFrom;  // the input script whose statements were read
  long frame = 0;                 // the input script's frame now
  uint32_t pictureStamp = 0;      // the last picture serial handed out
  uint32_t textStamp = 0;         // the last text serial handed out
  uint32_t dialogStamp = 0;       // the last dialog serial handed out
  uint64_t shownConversions = 0;  // texts converted for showing, ever
};

// platform_ui.cpp
// The built-in resource text (resources/ui_resources.txt, embedded).
extern const char kUiResources[];
// Every dialog layout known, the built-in ones loaded on first use.
std::vector<const DialogResource*> KnownResources();
bool ParseUiResources(const char* text, std::vector<DialogResource>* out, std::string* error,
                      std::vector<MenuResource>* menus = nullptr);
// Every menu layout known.
std::vector<const MenuResource*> KnownMenus();
// A window's menu bar, null when it has none.
WindowMenu* MenuOf(const Window* window);
// Forgets a window's menu bar (the window is going).
void DropWindowMenu(Window* window);
// Writes a line to stderr and the diagnostic sink (the engine's log).
void UiDiagnostic(const char* text);
// The open dialogs, oldest first.
const std::vector<Dialog*>& OpenDialogs();
// A control's text as the drawing shows it: UTF-8, a many-line edit's
// "\r" left out. Converted when the text changed since the last call, else
// the kept form. CountShownTextConversions tells how many were made.
const std::string& ShownText(const Control& control);
uint64_t CountShownTextConversions();
// The input backend hands over the dialog statements of a frame it reached
// (`frame`): applied to the open modeless dialog of their resource, else
// kept for a modal one that opens later.
// `path` names the input script they come from.
void TakeDialogStatements(const char* path, const std::vector<DialogStatement>& statements, long frame);

// platform_window.cpp
// The input script's own window events (see PlatformState::postingScripted).
bool IsScriptedInput(const SDL_Event& e);
// A release marked as kept for the engine over a wait, and the mark:
// PollEvent hands it to the engine, past the dialogs (a button's as a
// cut-short release).
SDL_Event LetGoInWait(SDL_Event e);
bool IsLetGoInWait(const SDL_Event& e);

// platform_input_script.cpp
// Reads an input script's dialog statements (the whole file is checked).
bool ReadDialogStatements(const char* path, std::vector<DialogStatement>* out, std::string* error);

// platform_imgui.cpp
// Runs a modal dialog on screen until it ends; returns its result.
int RunModalLoop(Dialog* dialog);
// Draws the dialogs of `window` over its picture (framebuffer 0, `width` x
// `height`), before the swap. Called by the device's Present.
void DrawUiOverlay(Window* window, int width, int height);
// Shows the window's current picture again before a message box comes up
// over it: the scene as last presented (without what was drawn over it),
// its open dialogs, and its bar with every menu closed. A box shown right
// after a menu was used, or after another box, then stands over the scene
// as it is, not over the menu or the earlier box. Nothing when the window's
// GL context is not current on this thread.
void RedrawUnderBox(Window* window);
// Hands a window event to the drawing's input; true when the drawn
// dialogs took it (the engine then ignores it).
bool UiTakeEvent(const SDL_Event& event);
// Whether the dialogs hold a key (by SDL scan code) or took a press of it
// since the last call: the keyboard device reads it up. Called once a key
// by each read of the keyboard.
bool UiHoldsKey(int scancode);
// Called when a wait on the user ends (a message box, the desktop's file
// chooser, a modal dialog): the input that reached the queue meanwhile was
// meant for the box, never for the picture, and is thrown away: presses,
// moves, wheel turns and typed text, and later the releases of the presses
// thrown away. A button or key whose press reached the engine before the
// wait and was let go during it is let go for the engine too (a cut-short
// release, no click); the dialogs learn of every release.
void UiSwallowQueuedInput();
// Frees a window's drawing state before its GL context goes.
void ReleaseUiOverlay(Window* window);
// The device's hook that draws its last picture onto a window's
// framebuffer 0 again (under a modal dialog); null clears it.
using UiBackdrop = void (*)(void* user, Window* window);
void SetUiBackdrop(UiBackdrop backdrop, void* user);

}  // namespace platform
