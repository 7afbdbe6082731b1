// platform_imgui.cpp -- the dialogs drawn with Dear ImGui inside the
// window they belong to, over its GL picture (no windows of their own but
// the modal dialog that comes before the main window), and the modal loop.

#include <SDL2/SDL.h>
#include <epoxy/gl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_internal.h>
#include <imgui_impl_sdl.h>

#include <algorithm>
#include <string_view>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform_local.h"
#include "platform/platform_ui_local.h"

namespace platform {

namespace {

// A picture control's pixels as a GL texture of the overlay's context.
struct PictureTexture {
  const Dialog* dialog = nullptr;
  int control = 0;
  GLuint texture = 0;
  uint32_t serial = 0;  // the control's picture serial it holds
  bool used = false;    // drawn in the frame being made
};

// The drawing's state of one window: ImGui's context, made on the first
// frame that has something to draw, with the window's GL context current.
struct Overlay {
  Window* window = nullptr;
  SDL_Window* sdl = nullptr;
  ImGuiContext* context = nullptr;
  std::vector<PictureTexture> pictures;
  // What the next frame shows: a dialog filling its own window, and a bar
  // that takes choices (not under a modal dialog). Set by whoever drew last.
  bool fill = false;
  bool menuEnabled = true;
  // The pointer and buttons as the events handed in so far tell them.
  // ImGui is told these, not SDL's state now: SDL's state is already ahead
  // of the event being handled (it has read the events after it), and a
  // window without the desktop's focus has no pointer at all in SDL's eyes.
  ImVec2 pointer = ImVec2(-FLT_MAX, -FLT_MAX);
  bool buttons[3] = {};
  // The left button's last press was the second of a double click, as the
  // desktop counts them (its time and distance, from the events, whatever
  // the frame rate).
  bool leftDoubled = false;
  // As the last frame left them: whether ImGui wants the pointer, whether
  // a text field is being typed into (a many-line one in particular),
  // whether a menu or popup is open, and the dialog with the keyboard's
  // focus (the one the user last clicked into; null once a click went to
  // the picture). The keys' routing reads these (see TakeKey).
  bool wantsPointer = false;
  bool typing = false;
  bool manyLinesActive = false;
  bool popupOpen = false;
  Dialog* focused = nullptr;
};

// Which side a press went to; its release, and the moves of a drag, go to
// the same side.
enum class Side : uint8_t { kNone, kEngine, kUi };

// A user action seen while drawing, applied once the frame is drawn: the
// procedure it reaches may change or close the dialogs being drawn.
struct PendingAction {
  Dialog* dialog = nullptr;
  DialogStatement statement;
  bool close = false;
  Window* menuWindow = nullptr;  // a menu item chosen in this window's bar
  uint32_t command = 0;
};

// Process-wide drawing state (main thread only), beside the model's.
struct Drawing {
  std::vector<Overlay> overlays;
  std::vector<PendingAction> actions;
  // What draws a window's picture again under a modal dialog (the device's
  // last frame), null when nothing does.
  UiBackdrop backdrop = nullptr;
  void* backdropUser = nullptr;
  // The side each mouse button (left, right, middle) and each key (by scan
  // code) was pressed on.
  Side buttonSide[3] = {};
  Side keySide[SDL_NUM_SCANCODES] = {};
  // Keys ImGui took a press of since the keyboard was last read: the
  // keyboard device does not see them (a letter typed into a field fires
  // nothing in a running game).
  bool keyTakenSinceRead[SDL_NUM_SCANCODES] = {};
  // Keys held down whose press went to the dialogs (see TakeKey): a
  // field being typed into, a menu, a modal dialog.
  bool keyTyped[SDL_NUM_SCANCODES] = {};
  // Releases kept for the engine while a modal dialog waits (see
  // TakeModalEvents), handed back when it ends.
  std::vector<SDL_Event> afterWait;
  // The overlay whose frame is being built, for the drawing's notes.
  Overlay* building = nullptr;
  // The frame being built is drawn (else it only takes an event in).
  bool rendering = false;
  // The capture asked for (RequestUiCapture) and the one taken.
  Window* capture = nullptr;
  std::vector<uint32_t> captured;
  int capturedWidth = 0, capturedHeight = 0;
};

Drawing& Draw() {
  static Drawing* drawing = new Drawing;
  return *drawing;
}

// The face Japanese texts are drawn with, as the text renderer finds it.
const char* const kGothicFaces[] = {"/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",
                                    "/usr/share/fonts/truetype/fonts-japanese-gothic.ttf"};
constexpr float kFontPixels = 16.0f;

void LoadFont(ImGuiIO& io) {
  // Japanese's common ranges, and every character of the dialogs' own texts
  // (a few of their kanji lie outside them).
  ImFontGlyphRangesBuilder builder;
  builder.AddRanges(io.Fonts->GetGlyphRangesJapanese());
  std::string all;
  for (const DialogResource* r : KnownResources()) {
    all += Cp932ToUtf8(r->caption);
    for (const Control& c : r->controls) all += Cp932ToUtf8(c.text);
  }
  for (const MenuResource* m : KnownMenus())
    for (const MenuItem& item : m->items) all += Cp932ToUtf8(item.text);
  builder.AddText(all.c_str());
  static ImVector<ImWchar> ranges;  // must outlive the atlas's build
  ranges.clear();
  builder.BuildRanges(&ranges);
  for (const char* face : kGothicFaces) {
    if (SDL_RWops* f = SDL_RWFromFile(face, "rb")) {
      SDL_RWclose(f);
      if (io.Fonts->AddFontFromFileTTF(face, kFontPixels, nullptr, ranges.Data)) return;
    }
  }
  UiDiagnostic("dialogs: no Japanese face found (fonts-ipafont-gothic); Japanese texts show as boxes");
  io.Fonts->AddFontDefault();
}

// The dark style's backgrounds let the scene through (a window's by 6%, a
// list's or field's frame by half over that): a long list over a bright
// scene showed the scene's lines and texts among its rows. Each is made
// opaque as it looked over the window's own background.
void MakeBackgroundsOpaque(ImGuiStyle& style) {
  ImVec4* colours = style.Colors;
  ImVec4& window = colours[ImGuiCol_WindowBg];
  window.w = 1.0f;
  for (ImGuiCol c : {ImGuiCol_FrameBg, ImGuiCol_FrameBgHovered, ImGuiCol_FrameBgActive}) {
    ImVec4& frame = colours[c];
    const float a = frame.w;
    frame = ImVec4(frame.x * a + window.x * (1 - a), frame.y * a + window.y * (1 - a), frame.z * a + window.z * (1 - a),
                   1.0f);
  }
  colours[ImGuiCol_PopupBg].w = 1.0f;
  colours[ImGuiCol_MenuBarBg].w = 1.0f;
  colours[ImGuiCol_TitleBg].w = 1.0f;
  colours[ImGuiCol_TitleBgActive].w = 1.0f;
  colours[ImGuiCol_TitleBgCollapsed].w = 1.0f;
}

Overlay* FindOverlay(Window* window) {
  for (Overlay& o : Draw().overlays)
    if (o.window == window) return &o;
  return nullptr;
}

// Makes the window's overlay with its GL context current.
Overlay* MakeOverlay(Window* window, SDL_Window* sdl) {
  if (Overlay* o = FindOverlay(window); o && window) return o;
  ImGuiContext* previous = ImGui::GetCurrentContext();
  Overlay o;
  o.window = window;
  o.sdl = sdl;
  o.context = ImGui::CreateContext();
  ImGui::SetCurrentContext(o.context);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // nothing written beside the program
  io.LogFilename = nullptr;
  // Keys repeat at the desktop's rate, as its repeated presses come in
  // (see TakeKey); ImGui's own repeat would count per drawn frame.
  io.KeyRepeatDelay = 1e9f;
  ImGui::StyleColorsDark();
  MakeBackgroundsOpaque(ImGui::GetStyle());
  LoadFont(io);
  ImGui_ImplSDL2_InitForOpenGL(sdl, SDL_GL_GetCurrentContext());
  ImGui_ImplOpenGL3_Init("#version 330 core");
  ImGui::SetCurrentContext(previous);
  Draw().overlays.push_back(o);
  return &Draw().overlays.back();
}

void FreeOverlay(Overlay& o) {
  for (PictureTexture& p : o.pictures) glDeleteTextures(1, &p.texture);
  o.pictures.clear();
  ImGui::SetCurrentContext(o.context);
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext(o.context);
}

void Queue(Dialog* d, int control, DialogStatement::Action action) {
  PendingAction a;
  a.dialog = d;
  a.statement.control = control;
  a.statement.action = action;
  Draw().actions.push_back(a);
}

// The list-like controls' rows; a click selects the row, Ctrl+click adds
// or removes it in a multi-select list. The rows sit in a frame that
// scrolls both ways: a row wider than the list (the unit list's
// coordinates) gets a scroll bar along the bottom instead of being cut.
void DrawList(Dialog* d, const Control& c) {
  float rows = float(c.rows > 0 ? c.rows : 6);
  ImVec2 size(c.width > 0 ? float(c.width) : -FLT_MIN,
              rows * ImGui::GetTextLineHeightWithSpacing() + ImGui::GetStyle().ScrollbarSize + 4.0f);
  bool open = ImGui::BeginChildFrame(ImGui::GetID("##list"), size, ImGuiWindowFlags_HorizontalScrollbar);
  c.firstRowShown = c.lastRowShown = -1;
  for (size_t i = 0; open && i < c.items.size(); i++) {
    ImGui::PushID(int(i));
    bool selected = c.kind == ControlKind::kMultiList ? bool(c.selected[i]) : c.selection == int(i);
    if (ImGui::Selectable(Cp932ToUtf8(c.items[i]).c_str(), selected)) {
      std::vector<int> rows = {int(i)};
      const bool adding = c.kind == ControlKind::kMultiList && ImGui::GetIO().KeyCtrl;
      if (!adding && Draw().building && Draw().building->leftDoubled) {
        // The second click of a double click: the row selected as a click
        // selects it, then its own action.
        Queue(d, c.id, DialogStatement::Action::kDoubleClick);
        Draw().actions.back().statement.rows = rows;
        rows.clear();
      }
      if (adding) {
        rows.clear();
        for (size_t k = 0; k < c.items.size(); k++)
          if (k == i ? !c.selected[k] : bool(c.selected[k])) rows.push_back(int(k));
      }
      if (!rows.empty()) {
        Queue(d, c.id, DialogStatement::Action::kSelect);
        Draw().actions.back().statement.rows = rows;
      }
    }
    if (selected && c.kind != ControlKind::kMultiList) ImGui::SetItemDefaultFocus();
    // Wholly in sight: a row cut by the frame's edge is not (a new log line
    // below the last one shown peeks in by a few pixels).
    const ImRect& view = ImGui::GetCurrentWindow()->InnerClipRect;
    bool whole = ImGui::GetItemRectMin().y >= view.Min.y - 0.5f && ImGui::GetItemRectMax().y <= view.Max.y + 0.5f;
    if (whole) {
      if (c.firstRowShown < 0) c.firstRowShown = int(i);
      c.lastRowShown = int(i);
    }
    if (selected && c.scrollToSelection) {
      // Only a row out of sight moves the list: a click on a shown row
      // leaves it where it is.
      if (!whole) ImGui::SetScrollHereY(ImGui::GetItemRectMin().y < view.Min.y ? 0.0f : 1.0f);
      c.scrollToSelection = false;
    }
    ImGui::PopID();
  }
  ImGui::EndChildFrame();
}

// The rows of a combo's history or a drop list's popup: a click selects
// one, as the user's select statement would.
void SelectableItems(Dialog* d, const Control& c) {
  for (size_t i = 0; i < c.items.size(); i++) {
    ImGui::PushID(int(i));
    if (ImGui::Selectable(Cp932ToUtf8(c.items[i]).c_str(), c.selection == int(i))) {
      Queue(d, c.id, DialogStatement::Action::kSelect);
      Draw().actions.back().statement.rows = {int(i)};
    }
    ImGui::PopID();
  }
}

// A many-line edit: the whole text, however long (a fixed buffer would cut
// a long script at the first keystroke). Lines end in CR LF in the control,
// as the engine's texts do, and in LF while drawn.
int GrowString(ImGuiInputTextCallbackData* data) {
  if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
    auto* text = static_cast<std::string*>(data->UserData);
    text->resize(size_t(data->BufTextLen));
    data->Buf = text->data();
  }
  return 0;
}

// The text is edited in the control's shown form itself, converted only
// when the control's text changed (a 20 MB script costs its conversion once,
// not every frame).
void DrawManyLines(Dialog* d, const Control& c) {
  std::string& text = const_cast<std::string&>(ShownText(c));
  float rows = float(c.rows > 0 ? c.rows : 4);
  ImVec2 size(c.width > 0 ? float(c.width) : -FLT_MIN, rows * ImGui::GetTextLineHeight() + 8.0f);
  bool changed = ImGui::InputTextMultiline("##lines", text.data(), text.capacity() + 1, size,
                                           ImGuiInputTextFlags_CallbackResize, GrowString, &text);
  // Enter belongs to the text while it is typed into, not to the dialog.
  if (ImGui::IsItemActive() && Draw().building) Draw().building->manyLinesActive = true;
  if (changed) {
    std::string typed;
    typed.reserve(text.size() + text.size() / 16);
    for (char ch : std::string_view(text.c_str())) {
      if (ch == '\n') typed += '\r';
      typed += ch;
    }
    Queue(d, c.id, DialogStatement::Action::kText);
    Draw().actions.back().statement.text = Utf8ToCp932(typed);
    // Shown again from the control's text once the typing is taken (or
    // refused).
    c.shownSerial = ~0u;
  }
}

// A picture control: its pixels as a texture of this overlay, uploaded
// again when they change; a frame of its size without pixels.
void DrawPicture(Overlay& o, const Dialog* d, const Control& c) {
  float w = float(c.width > 0 ? c.width : 64), h = float(c.height > 0 ? c.height : (c.width > 0 ? c.width : 64));
  PictureTexture* p = nullptr;
  for (PictureTexture& t : o.pictures)
    if (t.dialog == d && t.control == c.id) p = &t;
  if (c.picture.empty() || !Draw().rendering) {
    ImGui::Dummy(ImVec2(w, h));
  } else {
    if (!p) {
      o.pictures.push_back(PictureTexture{d, c.id, 0, 0, false});
      p = &o.pictures.back();
      glGenTextures(1, &p->texture);
    }
    if (p->serial != c.pictureSerial) {
      // 0xAARRGGBB words are B, G, R, A bytes in memory.
      GLint bound = 0;
      glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
      glBindTexture(GL_TEXTURE_2D, p->texture);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, c.pictureWidth, c.pictureHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                   c.picture.data());
      glBindTexture(GL_TEXTURE_2D, GLuint(bound));
      p->serial = c.pictureSerial;
    }
    p->used = true;
    ImGui::Image(ImTextureID(intptr_t(p->texture)), ImVec2(w, h));
  }
  ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  ImGui::GetWindowDrawList()->AddRect(min, max, ImGui::GetColorU32(ImGuiCol_Border));
}

// Text fields: the control's text in a buffer of the engine's usual 256.
void DrawText(Dialog* d, const Control& c) {
  if (c.kind == ControlKind::kEdit && c.rows > 0) return DrawManyLines(d, c);
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, "%s", ShownText(c).c_str());
  if (c.width > 0) ImGui::SetNextItemWidth(float(c.width));
  ImGuiInputTextFlags flags = c.kind == ControlKind::kNumber ? ImGuiInputTextFlags_CharsDecimal : 0;
  if (ImGui::InputText("##text", buffer, sizeof buffer, flags)) {
    Queue(d, c.id, DialogStatement::Action::kText);
    Draw().actions.back().statement.text = Utf8ToCp932(buffer);
  }
  // Leaving a field typed in (a click elsewhere, Tab, Enter) lets the
  // dialog show the text as it will be read.
  if (ImGui::IsItemDeactivatedAfterEdit()) Queue(d, c.id, DialogStatement::Action::kLeave);
  if (c.kind != ControlKind::kCombo || c.items.empty()) return;
  // A combo's history opens under a small arrow beside its text.
  ImGui::SameLine(0, 2);
  if (ImGui::ArrowButton("##open", ImGuiDir_Down)) ImGui::OpenPopup("##history");
  if (ImGui::BeginPopup("##history")) {
    SelectableItems(d, c);
    ImGui::EndPopup();
  }
}

void DrawControl(Overlay& o, Dialog* d, const Control& c) {
  const std::string& text = ShownText(c);
  switch (c.kind) {
    case ControlKind::kPicture: DrawPicture(o, d, c); break;
    case ControlKind::kGroup:
      ImGui::Spacing();
      if (!text.empty()) ImGui::TextUnformatted(text.c_str());
      ImGui::Separator();
      break;
    case ControlKind::kLabel:
      ImGui::AlignTextToFramePadding();
      ImGui::TextUnformatted(text.c_str());
      break;
    case ControlKind::kEdit:
    case ControlKind::kNumber:
    case ControlKind::kCombo: DrawText(d, c); break;
    case ControlKind::kDropList: {
      std::string shown = c.selection >= 0 ? Cp932ToUtf8(c.items[size_t(c.selection)]) : std::string();
      if (c.width > 0) ImGui::SetNextItemWidth(float(c.width));
      if (ImGui::BeginCombo("##drop", shown.c_str())) {
        SelectableItems(d, c);
        ImGui::EndCombo();
      }
      break;
    }
    case ControlKind::kList:
    case ControlKind::kMultiList: DrawList(d, c); break;
    case ControlKind::kCheck: {
      bool checked = c.checked;
      if (ImGui::Checkbox(text.c_str(), &checked)) {
        Queue(d, c.id, DialogStatement::Action::kCheck);
        Draw().actions.back().statement.checked = checked;
      }
      break;
    }
    case ControlKind::kRadio:
      if (ImGui::RadioButton(text.c_str(), c.checked)) {
        Queue(d, c.id, DialogStatement::Action::kCheck);
        Draw().actions.back().statement.checked = true;
      }
      break;
    case ControlKind::kButton:
      if (ImGui::Button(text.c_str(), ImVec2(c.width > 0 ? float(c.width) : 0.0f, 0.0f)))
        Queue(d, c.id, DialogStatement::Action::kPress);
      break;
  }
}

// One dialog as an ImGui window, centred on its first frame unless it was
// given a place, and always wholly inside the owner's picture below its
// bar: moved in when it would stand partly outside, cut to the room (and
// scrolled) when it is larger.
void DrawDialog(Overlay& o, Dialog* d, bool fill) {
  ImGuiIO& io = ImGui::GetIO();
  // A modeless tool window folds to its title bar at a click on its arrow;
  // a modal dialog waits for its answer and stays open.
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoSavedSettings;
  if (d->modal) flags |= ImGuiWindowFlags_NoCollapse;
  // The title's text, with the dialog's serial as its ImGui id: two dialogs
  // of one caption stay apart, a new caption keeps the window, and a new
  // dialog never takes over the size and place of one closed before it.
  char id[32];
  std::snprintf(id, sizeof id, "###dialog%u", d->serial);
  std::string title = Cp932ToUtf8(d->caption) + id;
  const float top = fill ? 0.0f : float(MenuBarHeight(d->owner));
  const ImVec2 room(std::max(io.DisplaySize.x, 1.0f), std::max(io.DisplaySize.y - top, 1.0f));
  if (fill) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    flags |= ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoTitleBar;
  } else if (d->placed) {
    // Placed in the owner's client area, below its menu bar, once: from
    // then on it stays where the user drags it by its title bar, also
    // after it was hidden for a while. A negative coordinate counts from
    // the far edge to the dialog's own far edge (ImGui places it by that
    // corner once it has measured the window).
    const ImVec2 at(d->x < 0 ? room.x + float(d->x) : float(d->x),
                    d->y < 0 ? top + room.y + float(d->y) : float(d->y) + top);
    const ImVec2 pivot(d->x < 0 ? 1.0f : 0.0f, d->y < 0 ? 1.0f : 0.0f);
    ImGui::SetNextWindowPos(at, d->modal ? ImGuiCond_Appearing : ImGuiCond_FirstUseEver, pivot);
  } else {
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, top + room.y * 0.5f), ImGuiCond_Appearing,
                            ImVec2(0.5f, 0.5f));
  }
  if (!fill) {
    // Once ImGui knows its size (a new window is measured on a hidden first
    // frame, and centred on the next), it is kept inside: the place asked
    // for, or where the user dragged it, moved in by what sticks out.
    ImGuiWindow* known = ImGui::FindWindowByName(title.c_str());
    if (known && known->HiddenFramesCannotSkipItems == 0 && known->SetWindowPosVal.x == FLT_MAX) {
      const ImVec2 size(std::min(known->Size.x, room.x), std::min(known->Size.y, room.y));
      ImVec2 at = known->Pos;
      at.x = std::clamp(at.x, 0.0f, room.x - size.x);
      at.y = std::clamp(at.y, top, top + room.y - size.y);
      if (at.x != known->Pos.x || at.y != known->Pos.y) ImGui::SetNextWindowPos(at, ImGuiCond_Always);
    }
    const float least = d->width > 0 ? std::min(float(d->width), room.x) : 0.0f;
    ImGui::SetNextWindowSizeConstraints(ImVec2(least, 0), room);
    flags |= ImGuiWindowFlags_AlwaysAutoResize;
  }
  bool open = true;
  bool shown = ImGui::Begin(title.c_str(), fill ? nullptr : &open, flags);
  if (Draw().rendering && !ImGui::GetCurrentWindow()->Hidden) {
    const ImVec2 at = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    d->shownX = int(at.x + 0.5f);
    d->shownY = int(at.y + 0.5f);
    d->shownWidth = int(size.x + 0.5f);
    d->shownHeight = int(size.y + 0.5f);
  }
  if (Draw().building && ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows))
    Draw().building->focused = d;
  if (shown) {
    // A row is a control and the "same" ones after it; hidden controls are
    // left out, and one shown after a hidden row start opens a row itself.
    bool rowDrawn = false;
    for (size_t i = 0; i < d->controls.size(); i++) {
      const Control& c = d->controls[i];
      if (!c.sameLine) rowDrawn = false;
      if (!c.shown) continue;
      if (c.sameLine && rowDrawn) ImGui::SameLine();
      rowDrawn = true;
      ImGui::PushID(int(i));
      ImGui::BeginDisabled(!c.enabled);
      DrawControl(o, d, c);
      ImGui::EndDisabled();
      ImGui::PopID();
    }
    d->drawnHeight = ImGui::GetCursorPosY() + ImGui::GetStyle().WindowPadding.y;
  }
  ImGui::End();
  if (!open) {
    PendingAction a;
    a.dialog = d;
    a.close = true;
    Draw().actions.push_back(a);
  }
}

// An item's text as the bar shows it: the access key's "&" dropped ("&&"
// is one "&"), and the key shown split off after the tab.
std::string MenuLabel(const std::string& text, std::string* shortcut) {
  std::string utf8 = Cp932ToUtf8(text), label;
  size_t tab = utf8.find('\t');
  *shortcut = tab == std::string::npos ? std::string() : utf8.substr(tab + 1);
  utf8 = utf8.substr(0, tab);
  for (size_t i = 0; i < utf8.size(); i++) {
    if (utf8[i] == '&' && i + 1 < utf8.size()) i++;
    label += utf8[i];
  }
  return label;
}

// The window's menu bar along the top of its picture; greyed under a modal
// dialog, as the bar of a window that waits on one takes no choice.
void DrawMenuBar(Window* window, bool enabled) {
  WindowMenu* menu = MenuOf(window);
  if (!menu) return;
  // The bar's height is the one the window keeps above its client area.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(4.0f, kMenuBarPadding));
  bool bar = ImGui::BeginMainMenuBar();
  ImGui::PopStyleVar();
  if (!bar) return;
  ImGui::BeginDisabled(!enabled);
  bool open = false;  // the popup being drawn is open
  std::string shortcut;
  // Ids in the labels, not on the id stack: a popup begun between a push
  // and its pop would take the pop.
  for (size_t i = 0; i < menu->items.size(); i++) {
    const MenuItem& item = menu->items[i];
    std::string label = MenuLabel(item.text, &shortcut) + "##" + std::to_string(i);
    if (item.popup) {
      if (open) ImGui::EndMenu();
      open = ImGui::BeginMenu(label.c_str(), item.enabled);
    } else if (open && item.id == 0) {
      ImGui::Separator();
    } else if (open) {
      if (ImGui::MenuItem(label.c_str(), shortcut.empty() ? nullptr : shortcut.c_str(), item.checked, item.enabled)) {
        PendingAction a;
        a.menuWindow = window;
        a.command = item.id;
        Draw().actions.push_back(a);
      }
    }
  }
  if (open) ImGui::EndMenu();
  ImGui::EndDisabled();
  ImGui::EndMainMenuBar();
}

// The actions of the frame just drawn, for dialogs still open.
void ApplyActions() {
  std::vector<PendingAction> actions;
  actions.swap(Draw().actions);
  for (const PendingAction& a : actions) {
    if (a.menuWindow) {
      UserChooseMenuItem(a.menuWindow, a.command);
      continue;
    }
    const std::vector<Dialog*>& open = OpenDialogs();
    if (std::find(open.begin(), open.end(), a.dialog) == open.end()) continue;
    if (a.close) UserClose(a.dialog);
    else ApplyDialogStatement(a.dialog, a.statement);
  }
}

// One ImGui frame of the dialogs and the bar, with the pointer, buttons and
// keys as the events handed in so far left them; the frame is left open
// for the caller to render or end. Notes what the frame reports for the
// input: whether ImGui wants the pointer and keys, and where the focus is.
void BuildFrame(Overlay& o, const std::vector<Dialog*>& dialogs, bool rendering) {
  ImGui_ImplSDL2_NewFrame();
  ImGuiIO& io = ImGui::GetIO();
  // Frames of events in quick succession: ImGui wants time to pass.
  if (io.DeltaTime <= 0.0f) io.DeltaTime = 1e-6f;
  io.MousePos = o.pointer;
  for (int b = 0; b < 3; b++) io.MouseDown[b] = o.buttons[b];
  ImGui::NewFrame();
  o.wantsPointer = io.WantCaptureMouse;
  o.popupOpen = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
  o.focused = nullptr;
  o.manyLinesActive = false;
  Drawing& draw = Draw();
  draw.building = &o;
  draw.rendering = rendering;
  if (!o.fill) DrawMenuBar(o.window, o.menuEnabled);
  if (rendering)
    for (PictureTexture& p : o.pictures) p.used = false;
  for (Dialog* d : dialogs) DrawDialog(o, d, o.fill);
  // A field is being typed into when the item ImGui holds active, and
  // kept alive in this very frame, is a text input: a button held down or
  // a title bar dragged is not, nor a field of a dialog no longer drawn.
  ImGuiContext& g = *GImGui;
  o.typing = g.ActiveId != 0 && g.ActiveIdIsAlive == g.ActiveId && ImGui::GetInputTextState(g.ActiveId) != nullptr;
  draw.building = nullptr;
  draw.rendering = false;
}

// One ImGui frame of the given dialogs onto framebuffer 0.
void DrawFrame(Overlay& o, const std::vector<Dialog*>& dialogs, int width, int height) {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(o.context);
  ImGui_ImplOpenGL3_NewFrame();
  BuildFrame(o, dialogs, true);
  // Pictures not drawn this frame (their dialog gone or the control hidden)
  // give their textures back.
  for (auto p = o.pictures.begin(); p != o.pictures.end();) {
    if (p->used) {
      ++p;
      continue;
    }
    glDeleteTextures(1, &p->texture);
    p = o.pictures.erase(p);
  }
  ImGui::Render();
  GLint framebuffer = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glViewport(0, 0, width, height);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(framebuffer));
  ImGui::SetCurrentContext(previous);
}

std::vector<Dialog*> DialogsOf(Window* window) {
  std::vector<Dialog*> out;
  for (Dialog* d : OpenDialogs())
    if (d->owner == window && !d->ended && !d->hidden) out.push_back(d);
  return out;
}

// Whether anything is drawn over the window: a dialog or a menu bar.
bool ShowsUi(Window* window) { return !DialogsOf(window).empty() || HasWindowMenu(window); }

// [SECTION] Input: every event a frame of its own

// ImGui 1.86 reads the pointer, buttons and keys once a frame: a key
// pressed and let go between two frames never reaches a text field, and
// whether a click belongs to a dialog is known only from a frame that saw
// the pointer where the click was. So each event of a window with dialogs
// or a bar is handed to ImGui in a frame of its own (built, not drawn),
// and that frame's verdict says whether the engine gets the event too: a
// press, release, move or wheel turn over a dialog, the bar, an open menu
// or under a modal dialog is ImGui's alone; keys follow the keyboard's
// focus instead (see TakeKey). A press's release and a drag's moves go to
// the side the press went to.

Overlay* OverlayOfWindowId(uint32_t id) {
  for (Overlay& o : Draw().overlays)
    if (o.sdl && SDL_GetWindowID(o.sdl) == id) return &o;
  return nullptr;
}

uint32_t WindowIdOf(const SDL_Event& e) {
  switch (e.type) {
    case SDL_MOUSEMOTION: return e.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return e.button.windowID;
    case SDL_MOUSEWHEEL: return e.wheel.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP: return e.key.windowID;
    case SDL_TEXTINPUT: return e.text.windowID;
    default: return 0;
  }
}

// ImGui's index of an SDL button (left, right, middle), -1 for the others.
int ButtonIndex(uint8_t button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    default: return -1;
  }
}

bool AnyButtonOn(Side side) {
  for (Side s : Draw().buttonSide)
    if (s == side) return true;
  return false;
}

// The side a button's or key's press went to; null for other events.
Side* SideOf(const SDL_Event& e) {
  Drawing& draw = Draw();
  if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) {
    int b = ButtonIndex(e.button.button);
    return b >= 0 ? &draw.buttonSide[b] : nullptr;
  }
  if ((e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) && e.key.keysym.scancode < SDL_NUM_SCANCODES)
    return &draw.keySide[e.key.keysym.scancode];
  return nullptr;
}

// A window without anything drawn over it: the engine's, but for the
// release of a press the dialogs took (a dialog closed by its press, a
// message box's).
bool PassBesideUi(const SDL_Event& e) {
  Side* side = SideOf(e);
  if (!side) return false;
  if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_KEYDOWN) {
    *side = Side::kEngine;
    return false;
  }
  bool ui = *side == Side::kUi;
  *side = Side::kNone;
  return ui;
}

// Builds one frame of the overlay for the input just handed to ImGui, then
// applies what the user did in it.
void RunInputFrame(Overlay& o) {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(o.context);
  if (!ImGui::GetIO().Fonts->IsBuilt()) {
    // Nothing drawn yet (the font is made with the first drawn frame):
    // nothing can take the event.
    o.wantsPointer = o.typing = o.manyLinesActive = o.popupOpen = false;
    o.focused = nullptr;
    ImGui::SetCurrentContext(previous);
    return;
  }
  std::vector<Dialog*> dialogs = DialogsOf(o.window);
  if (o.fill && dialogs.size() > 1) dialogs.erase(dialogs.begin(), dialogs.end() - 1);
  BuildFrame(o, dialogs, false);
  ImGui::EndFrame();
  ImGui::SetCurrentContext(previous);
  ApplyActions();
}

// The topmost modal dialog of the window; null when none is shown.
Dialog* ModalOf(const Overlay& o) {
  std::vector<Dialog*> dialogs = DialogsOf(o.window);
  for (auto d = dialogs.rbegin(); d != dialogs.rend(); ++d)
    if ((*d)->modal) return *d;
  return nullptr;
}

// The dialog with the keyboard's focus, while it is still shown.
Dialog* FocusedOf(const Overlay& o) {
  std::vector<Dialog*> dialogs = DialogsOf(o.window);
  return std::find(dialogs.begin(), dialogs.end(), o.focused) != dialogs.end() ? o.focused : nullptr;
}

// Presses the dialog's default button (Enter) or its cancel button, id 2
// (Esc), when it has one that may be pressed.
void PressKeyButton(Dialog* d, bool enter) {
  for (const Control& c : d->controls)
    if (c.kind == ControlKind::kButton && (enter ? c.isDefault : c.id == kIdCancel)) {
      UserPress(d, c.id);
      return;
    }
}

// The modifiers from the event's word and from the modifier keys' own
// events seen so far (a key's word does not always carry a modifier whose
// press came just before it).
void SetModifiers(ImGuiIO& io, uint16_t mod) {
  const bool* down = io.KeysDown;
  io.KeyCtrl = (mod & KMOD_CTRL) != 0 || down[SDL_SCANCODE_LCTRL] || down[SDL_SCANCODE_RCTRL];
  io.KeyShift = (mod & KMOD_SHIFT) != 0 || down[SDL_SCANCODE_LSHIFT] || down[SDL_SCANCODE_RSHIFT];
  io.KeyAlt = (mod & KMOD_ALT) != 0 || down[SDL_SCANCODE_LALT] || down[SDL_SCANCODE_RALT];
  io.KeySuper = (mod & KMOD_GUI) != 0 || down[SDL_SCANCODE_LGUI] || down[SDL_SCANCODE_RGUI];
}

// The key state the event's modifiers say, the key itself included (SDL
// gives a modifier key's own press without its bit).
uint16_t ModifiersOf(const SDL_KeyboardEvent& k) {
  uint16_t mod = k.keysym.mod;
  uint16_t own = 0;
  switch (k.keysym.scancode) {
    case SDL_SCANCODE_LCTRL: own = KMOD_LCTRL; break;
    case SDL_SCANCODE_RCTRL: own = KMOD_RCTRL; break;
    case SDL_SCANCODE_LSHIFT: own = KMOD_LSHIFT; break;
    case SDL_SCANCODE_RSHIFT: own = KMOD_RSHIFT; break;
    case SDL_SCANCODE_LALT: own = KMOD_LALT; break;
    case SDL_SCANCODE_RALT: own = KMOD_RALT; break;
    default: break;
  }
  return k.type == SDL_KEYDOWN ? uint16_t(mod | own) : uint16_t(mod & ~own);
}

Side PointerVerdict(const Overlay& o) {
  if (AnyButtonOn(Side::kEngine)) return Side::kEngine;
  if (AnyButtonOn(Side::kUi)) return Side::kUi;
  return o.wantsPointer ? Side::kUi : Side::kEngine;
}

bool IsModifierKey(SDL_Scancode sc) {
  switch (sc) {
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT:
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT:
    case SDL_SCANCODE_LGUI:
    case SDL_SCANCODE_RGUI: return true;
    default: return false;
  }
}

// A key's first press (not a repeat, not a modifier key), with the
// overlay's context current: the side it goes to, by the rules at TakeKey.
Side TakeKeyPress(Overlay& o, SDL_Scancode sc) {
  Drawing& draw = Draw();
  Dialog* modal = ModalOf(o);
  auto taken = [&] {
    draw.keySide[sc] = Side::kUi;
    draw.keyTakenSinceRead[sc] = true;
    draw.keyTyped[sc] = true;
    return Side::kUi;
  };
  if (sc == SDL_SCANCODE_ESCAPE && o.popupOpen) {
    // Esc closes an open menu or popup and does nothing else.
    if (GImGui->OpenPopupStack.Size > 0) ImGui::ClosePopupToLevel(0, true);
    o.popupOpen = false;
    return taken();
  }
  if (sc == SDL_SCANCODE_ESCAPE && (modal || o.typing)) {
    // A field being typed into gives up; the dialog's cancel button is
    // pressed.
    Dialog* d = modal ? modal : FocusedOf(o);
    ImGui::ClearActiveID();
    o.typing = o.manyLinesActive = false;
    taken();
    if (d) PressKeyButton(d, false);
    return Side::kUi;
  }
  const bool enter = sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER;
  Dialog* enterTarget = enter && !o.manyLinesActive && !o.popupOpen ? (modal ? modal : FocusedOf(o)) : nullptr;
  if (!enterTarget && !o.typing && !o.popupOpen && !modal) {
    draw.keySide[sc] = Side::kEngine;
    return Side::kEngine;
  }
  taken();
  ImGui::GetIO().KeysDown[sc] = true;
  RunInputFrame(o);
  // Enter presses the default button once the field it was typed in has
  // handed in its text (the frame just run).
  const std::vector<Dialog*>& open = OpenDialogs();
  if (enterTarget && std::find(open.begin(), open.end(), enterTarget) != open.end())
    PressKeyButton(enterTarget, true);
  return Side::kUi;
}

// Where a key goes. Keys follow the keyboard's focus, as in any desktop
// program, and never the pointer: wherever the pointer rests (the picture,
// a dialog, the bar), the engine's window has the keys, except
// - while a text field is being typed into (clicked into, or reached by
//   Tab from the field before): every key is the field's. Tab moves on to
//   the next field, Enter hands the text in and presses the dialog's
//   default button, Esc gives up the typing and presses its cancel button
//   (id 2);
// - while a menu or a popup (a drop list, a combo's history) is open: its
//   keys are its own, Esc closes it, the others go nowhere;
// - while a modal dialog is shown: the window waits for its answer, and
//   Enter and Esc press the default and the cancel button;
// - Enter, while a modeless dialog holds the focus (the user's last click
//   went into it, and none into the picture since): it presses the
//   dialog's default button. The engine has no use for Enter.
// A click into a modeless dialog that does not start typing (a button
// such as Apply, a check box, a list row, the title bar) keeps no other key
// from the engine: Delete, Ctrl+Z, Ctrl+Y, the arrows, Tab, Ctrl+S, F5 and
// Esc right after it are the editor's, as are keys after a menu's choice.
// The modifier keys (Shift, Ctrl, Alt, the logo key) are state, not
// action: both sides see them, so Ctrl held while typing still makes the
// next click on the picture a Ctrl+click, and Ctrl+A in a field still
// selects its text.
// The place is decided from what the frames before the key left, before
// ImGui sees the key: a key that would make ImGui move its focus (Tab into
// the focused window's first field) belongs to where the focus was when
// it was pressed. A key the engine gets is never shown to ImGui at all,
// so none of ImGui's own uses of keys can take it. A key's auto-repeats
// and its release go where its press went.
bool TakeKey(Overlay& o, const SDL_KeyboardEvent& k) {
  Drawing& draw = Draw();
  const SDL_Scancode sc = k.keysym.scancode;
  if (sc >= SDL_NUM_SCANCODES) return false;
  const bool down = k.type == SDL_KEYDOWN;
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(o.context);
  ImGuiIO& io = ImGui::GetIO();
  Side side = Side::kNone;
  if (IsModifierKey(sc)) io.KeysDown[sc] = down;
  SetModifiers(io, ModifiersOf(k));
  if (IsModifierKey(sc)) {
    if (!k.repeat) RunInputFrame(o);
    draw.keySide[sc] = down ? Side::kEngine : Side::kNone;
    side = Side::kEngine;
  } else if (!down) {
    side = draw.keySide[sc];
    draw.keySide[sc] = Side::kNone;
    draw.keyTyped[sc] = false;
    if (side == Side::kUi) {
      io.KeysDown[sc] = false;
      RunInputFrame(o);
    }
  } else if (k.repeat) {
    // The desktop's repeat: one more press for a key ImGui holds (its own
    // repeat is off, so a field repeats at the desktop's rate whatever the
    // frame rate); the engine keeps its own word for the others.
    side = draw.keySide[sc];
    if (side == Side::kUi) {
      io.KeysDown[sc] = false;
      RunInputFrame(o);
      ImGui::SetCurrentContext(o.context);
      io.KeysDown[sc] = true;
      RunInputFrame(o);
    }
  } else {
    side = TakeKeyPress(o, sc);
  }
  ImGui::SetCurrentContext(previous);
  return side == Side::kUi;
}

bool TakeIntoFrame(Overlay& o, const SDL_Event& e) {
  Drawing& draw = Draw();
  if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) return TakeKey(o, e.key);
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(o.context);
  ImGuiIO& io = ImGui::GetIO();
  bool taken = false;
  switch (e.type) {
    case SDL_TEXTINPUT:
      // The engine reads no typed text: a field that wants it has it.
      io.AddInputCharactersUTF8(e.text.text);
      RunInputFrame(o);
      taken = true;
      break;
    case SDL_MOUSEMOTION:
      o.pointer = ImVec2(float(e.motion.x), float(e.motion.y));
      RunInputFrame(o);
      taken = PointerVerdict(o) == Side::kUi;
      break;
    case SDL_MOUSEWHEEL: {
      int y = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
      int x = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.x : e.wheel.x;
      io.MouseWheel += float(y);
      io.MouseWheelH += float(x);
      RunInputFrame(o);
      taken = PointerVerdict(o) == Side::kUi;
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const int b = ButtonIndex(e.button.button);
      const bool down = e.type == SDL_MOUSEBUTTONDOWN;
      o.pointer = ImVec2(float(e.button.x), float(e.button.y));
      if (b < 0) {
        taken = o.wantsPointer;
        break;
      }
      o.buttons[b] = down;
      if (down && b == 0) o.leftDoubled = e.button.clicks >= 2 && e.button.clicks % 2 == 0;
      RunInputFrame(o);
      Side side = draw.buttonSide[b];
      if (down) {
        // Under a modal dialog every press is the dialog's (the engine
        // waits for its answer, and its release is no click of the
        // engine's either); else a second button during a drag goes with
        // the drag.
        side = ModalOf(o)                    ? Side::kUi
               : AnyButtonOn(Side::kEngine) ? Side::kEngine
               : o.wantsPointer             ? Side::kUi
                                            : Side::kEngine;
        draw.buttonSide[b] = side;
      } else {
        if (side == Side::kNone) side = o.wantsPointer ? Side::kUi : Side::kEngine;
        draw.buttonSide[b] = Side::kNone;
      }
      taken = side == Side::kUi;
      break;
    }
    default: break;
  }
  ImGui::SetCurrentContext(previous);
  return taken;
}

// A release seen while the user was held by a wait: the dialogs learn of
// it as of any (ImGui's button or key is up, the press's side forgotten),
// and when its press went to the engine, a marked copy goes to `kept` for
// the engine once the wait is over.
void KeepEnginesRelease(const SDL_Event& e, std::vector<SDL_Event>* kept) {
  const Side* side = SideOf(e);
  const bool engines = side && *side == Side::kEngine;
  UiTakeEvent(e);
  if (engines) kept->push_back(LetGoInWait(e));
}

}  // namespace

namespace {

// Keeps framebuffer 0 of `window` for TakeUiCapture when a capture of it
// was asked for.
void CaptureIfAsked(Window* window, int width, int height) {
  Drawing& draw = Draw();
  if (draw.capture == window && width > 0 && height > 0) {
    // Bottom row first, as GL reads it; the caller turns it over.
    draw.captured.assign(size_t(width) * size_t(height), 0);
    GLint read = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, draw.captured.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read));
    draw.capturedWidth = width;
    draw.capturedHeight = height;
    draw.capture = nullptr;
  }
}

}  // namespace

void DrawUiOverlay(Window* window, int width, int height) {
  std::vector<Dialog*> dialogs = DialogsOf(window);
  Overlay* o = FindOverlay(window);
  if (!o && (!dialogs.empty() || HasWindowMenu(window))) o = MakeOverlay(window, SdlWindowOf(window));
  if (o) {
    o->fill = false;
    o->menuEnabled = true;
    DrawFrame(*o, dialogs, width, height);
  }
  CaptureIfAsked(window, width, height);
  ApplyActions();
}

void RedrawUnderBox(Window* window) {
  SDL_Window* sdl = SdlWindowOf(window);
  // Only on the thread that draws the window (its GL context current).
  if (!sdl || SDL_GL_GetCurrentWindow() != sdl || !SDL_GL_GetCurrentContext() || !Draw().backdrop) return;
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(sdl, &w, &h);
  if (w <= 0 || h <= 0) return;
  GLint framebuffer = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  Draw().backdrop(Draw().backdropUser, window);
  if (Overlay* o = FindOverlay(window)) {
    // The menu that chose the command asking, and any popup, are closed:
    // the box answers for them.
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(o->context);
    if (GImGui->OpenPopupStack.Size > 0) ImGui::ClosePopupToLevel(0, true);
    ImGui::SetCurrentContext(previous);
    o->fill = false;
    o->menuEnabled = false;
    DrawFrame(*o, DialogsOf(window), w, h);
    // What the user did meanwhile waits for the next frame.
  }
  CaptureIfAsked(window, w, h);
  SDL_GL_SwapWindow(sdl);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(framebuffer));
}

bool UiTakeEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_WINDOWEVENT:
      if (Overlay* o = OverlayOfWindowId(event.window.windowID)) {
        ImGuiContext* previous = ImGui::GetCurrentContext();
        ImGui::SetCurrentContext(o->context);
        ImGui_ImplSDL2_ProcessEvent(&event);  // the focus
        ImGui::SetCurrentContext(previous);
        if (event.window.event == SDL_WINDOWEVENT_LEAVE) o->pointer = ImVec2(-FLT_MAX, -FLT_MAX);
      }
      return false;
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT: break;
    default: return false;
  }
  Overlay* o = OverlayOfWindowId(WindowIdOf(event));
  if (!o || !ShowsUi(o->window)) return PassBesideUi(event);
  return TakeIntoFrame(*o, event);
}

bool UiHoldsKey(int scancode) {
  Drawing& draw = Draw();
  if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return false;
  bool held = draw.keyTyped[scancode] || draw.keyTakenSinceRead[scancode];
  draw.keyTakenSinceRead[scancode] = false;
  return held;
}

void UiSwallowQueuedInput() {
  if (!SDL_WasInit(SDL_INIT_EVENTS)) return;
  Drawing& draw = Draw();
  SDL_PumpEvents();
  // The releases kept over a modal dialog came first.
  std::vector<SDL_Event> kept;
  kept.swap(draw.afterWait);
  SDL_Event e;
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_KEYDOWN, SDL_MOUSEWHEEL) == 1) {
    // The input script's statements are no hand on the box.
    if (IsScriptedInput(e) || IsLetGoInWait(e)) {
      kept.push_back(e);
      continue;
    }
    switch (e.type) {
      case SDL_KEYDOWN:
        // A key held since before the wait repeats: still the engine's.
        if (!e.key.repeat && e.key.keysym.scancode < SDL_NUM_SCANCODES)
          draw.keySide[e.key.keysym.scancode] = Side::kUi;
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (int b = ButtonIndex(e.button.button); b >= 0) draw.buttonSide[b] = Side::kUi;
        break;
      case SDL_KEYUP:
      case SDL_MOUSEBUTTONUP: KeepEnginesRelease(e, &kept); break;
      default: break;  // moves, wheel turns and typed text: gone
    }
  }
  for (SDL_Event& k : kept) SDL_PushEvent(&k);
}

void ReleaseUiOverlay(Window* window) {
  Drawing& draw = Draw();
  for (auto o = draw.overlays.begin(); o != draw.overlays.end(); ++o) {
    if (o->window != window) continue;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    FreeOverlay(*o);
    ImGui::SetCurrentContext(previous == o->context ? nullptr : previous);
    draw.overlays.erase(o);
    return;
  }
}

void SetUiBackdrop(UiBackdrop backdrop, void* user) {
  Draw().backdrop = backdrop;
  Draw().backdropUser = user;
}

void RequestUiCapture(Window* window) {
  Draw().capture = window;
  Draw().captured.clear();
}

bool TakeUiCapture(std::vector<uint32_t>* pixels, int* width, int* height) {
  Drawing& draw = Draw();
  if (draw.captured.empty()) return false;
  int w = draw.capturedWidth, h = draw.capturedHeight;
  pixels->resize(draw.captured.size());
  for (int y = 0; y < h; y++)
    std::memcpy(pixels->data() + size_t(y) * size_t(w), draw.captured.data() + size_t(h - 1 - y) * size_t(w),
                size_t(w) * 4);
  *width = w;
  *height = h;
  draw.captured.clear();
  return true;
}

namespace {

// A height kept within the first monitor's usable height, with room for the
// window's frame.
int WithinMonitor(int height) {
  SDL_Rect bounds;
  if (SDL_GetDisplayUsableBounds(0, &bounds) == 0 && bounds.h > 100) height = std::min(height, bounds.h - 40);
  return height;
}

// A window of its own for a dialog with no owner, its GL context current.
// False, with nothing left open, when either cannot be made.
bool OpenOwnDialogWindow(const Dialog* d, SDL_Window** sdl, SDL_GLContext* own) {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  // Tall enough for the start-up dialog whole, within the first monitor,
  // until its first frame tells its height.
  int width = d->width > 0 ? d->width + 16 : 560, height = WithinMonitor(800);
  *sdl = SDL_CreateWindow(Cp932ToUtf8(d->caption).c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                          height, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
  *own = *sdl ? SDL_GL_CreateContext(*sdl) : nullptr;
  if (!*own) {
    if (*sdl) SDL_DestroyWindow(*sdl);
    UiDiagnostic("dialogs: no GL window for a dialog");
    return false;
  }
  SDL_GL_MakeCurrent(*sdl, *own);
  SDL_GL_SetSwapInterval(1);
  return true;
}

void CloseOwnDialogWindow(SDL_Window* sdl, SDL_GLContext own) {
  ReleaseUiOverlay(nullptr);
  SDL_GL_MakeCurrent(sdl, nullptr);
  SDL_GL_DeleteContext(own);
  SDL_DestroyWindow(sdl);
}

// The events since the last frame. Quitting, or the close box of the
// dialog's window, is the user closing the dialog; the rest go to the
// dialogs as any frame's do, and nothing to the engine: a button or key
// whose press the engine had is let go for it once the dialog is over.
void TakeModalEvents(Dialog* d, SDL_Window* sdl) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE &&
                               e.window.windowID == SDL_GetWindowID(sdl)))
      UserClose(d);
    else if (IsLetGoInWait(e))  // kept over a box opened from the dialog
      Draw().afterWait.push_back(e);
    else if ((e.type == SDL_MOUSEBUTTONUP || e.type == SDL_KEYUP) && !IsScriptedInput(e))
      KeepEnginesRelease(e, &Draw().afterWait);
    else
      UiTakeEvent(e);
  }
}

// One frame of the modal loop: under the dialogs the owner's picture (its
// backdrop) or, in a window of their own, a plain fill; then the dialogs,
// their actions applied, and the frame shown.
void DrawModalFrame(Dialog* d, Window* window, SDL_Window* sdl, Overlay* o, bool ownWindow) {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(sdl, &w, &h);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  if (!ownWindow && Draw().backdrop) {
    Draw().backdrop(Draw().backdropUser, window);
  } else {
    glViewport(0, 0, w, h);
    glClearColor(0.12f, 0.12f, 0.14f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  // The owner's other dialogs stay on screen under the modal one.
  std::vector<Dialog*> shown = ownWindow ? std::vector<Dialog*>{d} : DialogsOf(window);
  o->fill = ownWindow;
  o->menuEnabled = false;
  DrawFrame(*o, shown, w, h);
  ApplyActions();
  SDL_GL_SwapWindow(sdl);
}

// A window of its own fits the controls once they were drawn (within the
// monitor); the user may still resize it. False while nothing was drawn.
bool FitOwnDialogWindow(const Dialog* d, SDL_Window* sdl) {
  if (!(d->drawnHeight > 0.0f)) return false;
  int height = WithinMonitor(int(d->drawnHeight + 0.5f)), width = 0, shownHeight = 0;
  SDL_GetWindowSize(sdl, &width, &shownHeight);
  if (height > 100 && height != shownHeight) {
    SDL_SetWindowSize(sdl, width, height);
    SDL_SetWindowPosition(sdl, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  }
  return true;
}

}  // namespace

int RunModalLoop(Dialog* d) {
  // Over its owner the dialog is drawn on the owner's last picture; with no
  // owner (the start-up dialog, before the main window) in a window of its
  // own that it fills.
  if (!EnsureVideo()) {
    UiDiagnostic("dialogs: no video to show a dialog on");
    return kDialogNotShown;
  }
  SDL_Window* sdl = nullptr;
  SDL_GLContext own = nullptr;
  // A dialog of its own window has an overlay keyed by no window.
  Window* window = d->owner;
  if (!window) {
    if (!OpenOwnDialogWindow(d, &sdl, &own)) return kDialogNotShown;
  } else {
    sdl = SdlWindowOf(window);
  }
  Overlay* o = MakeOverlay(window, sdl);
  o->fill = own != nullptr;
  o->menuEnabled = false;
  bool fitted = false;
  while (!d->ended) {
    TakeModalEvents(d, sdl);
    if (StopSignal()) EndDialog(d, 0);
    if (d->ended) break;
    DrawModalFrame(d, window, sdl, o, own != nullptr);
    if (own && !fitted) fitted = FitOwnDialogWindow(d, sdl);
  }
  if (own) CloseOwnDialogWindow(sdl, own);
  // What came meanwhile was the dialog's; the engine's releases now reach it.
  UiSwallowQueuedInput();
  return d->result;
}

}  // namespace platform
