// platform_imgui.cpp -- the dialogs drawn with Dear ImGui inside the
// window they belong to, over its GL picture (no windows of their own but
// the modal dialog that comes before the main window), and the modal loop.

#include <SDL2/SDL.h>
#include <epoxy/gl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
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

// The drawing's state of one window: ImGui's context, made on the first
// frame that has something to draw, with the window's GL context current.
// A picture control's pixels as a GL texture of the overlay's context.
struct PictureTexture {
  const Dialog* dialog = nullptr;
  int control = 0;
  GLuint texture = 0;
  uint32_t serial = 0;  // the control's picture serial it holds
  bool used = false;    // drawn in the frame being made
};

struct Overlay {
  Window* window = nullptr;
  SDL_Window* sdl = nullptr;
  ImGuiContext* context = nullptr;
  std::vector<PictureTexture> pictures;
};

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
  ImGui::StyleColorsDark();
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
// or removes it in a multi-select list.
void DrawList(Dialog* d, const Control& c) {
  float rows = float(c.rows > 0 ? c.rows : 6);
  ImVec2 size(c.width > 0 ? float(c.width) : -FLT_MIN, rows * ImGui::GetTextLineHeightWithSpacing() + 4.0f);
  if (!ImGui::BeginListBox("##list", size)) return;
  for (size_t i = 0; i < c.items.size(); i++) {
    ImGui::PushID(int(i));
    bool selected = c.kind == ControlKind::kMultiList ? bool(c.selected[i]) : c.selection == int(i);
    if (ImGui::Selectable(Cp932ToUtf8(c.items[i]).c_str(), selected)) {
      std::vector<int> rows = {int(i)};
      if (c.kind == ControlKind::kMultiList && ImGui::GetIO().KeyCtrl) {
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
    if (selected && c.scrollToSelection) {
      // Only a row out of sight moves the list: a click on a shown row
      // leaves it where it is.
      if (!ImGui::IsItemVisible()) ImGui::SetScrollHereY(1.0f);
      c.scrollToSelection = false;
    }
    ImGui::PopID();
  }
  ImGui::EndListBox();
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
  if (ImGui::InputTextMultiline("##lines", text.data(), text.capacity() + 1, size,
                                ImGuiInputTextFlags_CallbackResize, GrowString, &text)) {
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
  if (c.picture.empty()) {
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
// given a place.
void DrawDialog(Overlay& o, Dialog* d, bool fill) {
  ImGuiIO& io = ImGui::GetIO();
  // A modeless tool window folds to its title bar at a click on its arrow;
  // a modal dialog waits for its answer and stays open.
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoSavedSettings;
  if (d->modal) flags |= ImGuiWindowFlags_NoCollapse;
  if (fill) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    flags |= ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoTitleBar;
  } else if (d->placed) {
    // Placed in the owner's client area, below its menu bar, once: from
    // then on it stays where the user drags it by its title bar, also
    // after it was hidden for a while.
    ImGui::SetNextWindowPos(ImVec2(float(d->x), float(d->y + MenuBarHeight(d->owner))),
                            d->modal ? ImGuiCond_Appearing : ImGuiCond_FirstUseEver);
  } else {
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Appearing,
                            ImVec2(0.5f, 0.5f));
  }
  if (!fill) {
    if (d->width > 0) ImGui::SetNextWindowSizeConstraints(ImVec2(float(d->width), 0), ImVec2(FLT_MAX, FLT_MAX));
    flags |= ImGuiWindowFlags_AlwaysAutoResize;
  }
  // The title's text, with the dialog's address as its ImGui id, so two
  // dialogs of one caption stay apart and a new caption keeps the window.
  char id[32];
  std::snprintf(id, sizeof id, "###dialog%p", static_cast<void*>(d));
  std::string title = Cp932ToUtf8(d->caption) + id;
  bool open = true;
  if (ImGui::Begin(title.c_str(), fill ? nullptr : &open, flags)) {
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

// One ImGui frame of the given dialogs onto framebuffer 0.
void DrawFrame(Overlay& o, const std::vector<Dialog*>& dialogs, int width, int height, bool fill,
               bool menuEnabled = true) {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(o.context);
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGui::NewFrame();
  if (!fill) DrawMenuBar(o.window, menuEnabled);
  for (PictureTexture& p : o.pictures) p.used = false;
  for (Dialog* d : dialogs) DrawDialog(o, d, fill);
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

}  // namespace

void DrawUiOverlay(Window* window, int width, int height) {
  Drawing& draw = Draw();
  std::vector<Dialog*> dialogs = DialogsOf(window);
  Overlay* o = FindOverlay(window);
  if (!o && (!dialogs.empty() || HasWindowMenu(window))) o = MakeOverlay(window, SdlWindowOf(window));
  if (o) DrawFrame(*o, dialogs, width, height, false);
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
  ApplyActions();
}

bool UiTakeEvent(const SDL_Event& event) {
  Drawing& draw = Draw();
  bool wantsMouse = false, wantsKeys = false;
  for (Overlay& o : draw.overlays) {
    uint32_t id = SDL_GetWindowID(o.sdl);
    uint32_t eventWindow = event.type == SDL_MOUSEMOTION ? event.motion.windowID
                           : event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP
                               ? event.button.windowID
                           : event.type == SDL_MOUSEWHEEL ? event.wheel.windowID
                           : event.type == SDL_KEYDOWN || event.type == SDL_KEYUP ? event.key.windowID
                           : event.type == SDL_TEXTINPUT                          ? event.text.windowID
                                                                                  : id;
    if (eventWindow != id) continue;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(o.context);
    ImGui_ImplSDL2_ProcessEvent(&event);
    wantsMouse = ImGui::GetIO().WantCaptureMouse && ShowsUi(o.window);
    wantsKeys = ImGui::GetIO().WantCaptureKeyboard && ShowsUi(o.window);
    ImGui::SetCurrentContext(previous);
  }
  switch (event.type) {
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL: return wantsMouse;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT: return wantsKeys;
    default: return false;
  }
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
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // Tall enough for the start-up dialog whole, within the first monitor,
    // until its first frame tells its height.
    int width = d->width > 0 ? d->width + 16 : 560, height = 800;
    SDL_Rect bounds;
    if (SDL_GetDisplayUsableBounds(0, &bounds) == 0 && bounds.h > 100) height = std::min(height, bounds.h - 40);
    sdl = SDL_CreateWindow(Cp932ToUtf8(d->caption).c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                           height, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
    own = sdl ? SDL_GL_CreateContext(sdl) : nullptr;
    if (!own) {
      if (sdl) SDL_DestroyWindow(sdl);
      UiDiagnostic("dialogs: no GL window for a dialog");
      return kDialogNotShown;
    }
    SDL_GL_MakeCurrent(sdl, own);
    SDL_GL_SetSwapInterval(1);
  } else {
    sdl = SdlWindowOf(window);
  }
  Overlay* o = MakeOverlay(window, sdl);
  bool fitted = false;
  while (!d->ended) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE &&
                                 e.window.windowID == SDL_GetWindowID(sdl)))
        UserClose(d);
      else
        UiTakeEvent(e);
    }
    if (StopSignal()) EndDialog(d, 0);
    if (d->ended) break;
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(sdl, &w, &h);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    if (!own && Draw().backdrop) {
      Draw().backdrop(Draw().backdropUser, window);
    } else {
      glViewport(0, 0, w, h);
      glClearColor(0.12f, 0.12f, 0.14f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
    }
    // The owner's other dialogs stay on screen under the modal one.
    std::vector<Dialog*> shown = own ? std::vector<Dialog*>{d} : DialogsOf(window);
    DrawFrame(*o, shown, w, h, own != nullptr, false);
    ApplyActions();
    SDL_GL_SwapWindow(sdl);
    // A window of its own fits the controls once they were drawn (within
    // the monitor); the user may still resize it.
    if (own && !fitted && d->drawnHeight > 0.0f) {
      fitted = true;
      int height = int(d->drawnHeight + 0.5f), width = 0, shownHeight = 0;
      SDL_GetWindowSize(sdl, &width, &shownHeight);
      SDL_Rect bounds;
      if (SDL_GetDisplayUsableBounds(0, &bounds) == 0 && bounds.h > 100) height = std::min(height, bounds.h - 40);
      if (height > 100 && height != shownHeight) {
        SDL_SetWindowSize(sdl, width, height);
        SDL_SetWindowPosition(sdl, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
      }
    }
  }
  if (own) {
    ReleaseUiOverlay(nullptr);
    SDL_GL_MakeCurrent(sdl, nullptr);
    SDL_GL_DeleteContext(own);
    SDL_DestroyWindow(sdl);
  }
  return d->result;
}

}  // namespace platform
