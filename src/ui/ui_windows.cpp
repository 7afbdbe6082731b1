// ui_windows.cpp -- the message windows: texts, the typing reveal, menus
// with their cursor, the opening and closing animation, and the window
// manager that opens, steps and draws the 256 windows with their skins.

#include "ui/ui_public.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/core_public.h"
#include "input/input_public.h"
#include "sound/sound_public.h"

namespace ui {

namespace {

// Bytes of the character at `p` (a Shift-JIS lead byte takes its trail).
size_t CharBytes(const char* p) {
  // A lead byte whose next byte is the terminator counts as one byte, so a string that ends on a
  // lone lead byte is never read past its end.
  return core::IsSjisLeadByte(static_cast<unsigned char>(p[0])) && p[1] ? 2 : 1;
}

// Copies at most size - 1 bytes of `text`, never half a character.
void CopyBounded(char* out, size_t size, const char* text) {
  // A null buffer or a size of 0 writes nothing; a null text gives an empty string, since the loop
  // never runs and only the terminator is written.
  if (!out || size == 0) return;
  size_t length = 0;
  while (text && text[length]) {
    size_t piece = CharBytes(text + length);
    // Example: size 4 and the text "ab" followed by a two-byte character. "a" and "b" take 2
    // bytes, and the pair would make 4, which is more than 3, so the copy stops at "ab" and drops
    // the whole character rather than keeping its lead byte.
    if (length + piece > size - 1) break;
    length += piece;
  }
  if (length) std::memmove(out, text, length);
  out[length] = 0;
}

// The count is the line breaks plus one. An empty text counts 1 line, "A\nB" counts 2, and a text
// ending in a break counts an empty last line.
int CountLines(const std::string& text) { return 1 + int(std::count(text.begin(), text.end(), '\n')); }

// Texts the window layer draws with: white with shadow, or grey for a menu
// that does not take input.
struct TextLook {
  uint32_t colour;
  int shadow;
};
TextLook LookOf(const MessageWindow& w) {
  // Plane windows, and select windows whose input is active, draw white with a shadow; an inactive
  // select window draws grey with no shadow.
  if (w.kind == kPlaneWindow || w.IsWindowInputActive()) return {0xFFFFFF, 1};
  return {0x808080, 0};
}

}  // namespace

const char* DefaultWindowFace() { return core::Sjis(core::kEdition.windowFace); }

// [SECTION] MessageWindow: life cycle

MessageWindow::MessageWindow() {
  // ResetWindow leaves the state at widening (0), so HideWindow is needed to release the display
  // object and set state -1; a new window therefore starts free.
  ResetWindow();
  HideWindow();
}

void MessageWindow::ResetWindow() {
  InitObject();
  // Assigning a fresh WindowWords restores texts, flags, cursor, line counts, margins, colours,
  // sprites and draw order in one step. It leaves the fields outside WindowWords alone, so serial
  // survives and keeps counting across reuses.
  static_cast<WindowWords&>(*this) = WindowWords{};
  // Size 20 with -1 elsewhere keeps the WindowWords spacing and margins. As every SetWindowFont
  // call does, it also sets state 0 with counter 0. The kind was just reset to plane, so no menu
  // height is computed here.
  SetWindowFont(20, -1, -1.0f, -1.0f, -1.0f, -1.0f);
  CopyBounded(fontFace, sizeof fontFace, DefaultWindowFace());
  CopyBounded(subFontFace, sizeof subFontFace, DefaultWindowFace());
}

void MessageWindow::HideWindow() {
  ResetWindow();
  // State -1 is set last, because ResetWindow has just left it at widening.
  ReleaseObject();
  state = kWindowHidden;
}

// [SECTION] MessageWindow: texts

void MessageWindow::SetWindowText(const char* sub, const char* newText) {
  if (sub) CopyBounded(subText, sizeof subText, sub);
  if (!sub && !newText) {
    HideWindow();
    return;
  }
  if (newText) {
    // Scripts write line breaks as backslash and n; the second byte of a
    // two-byte character is never taken for the backslash.
    text.clear();
    // A two-byte character is copied whole and its trail byte skipped, so a trail byte equal to a
    // backslash never starts an escape. A backslash not followed by n is kept as it is.
    for (const char* p = newText; *p; p++) {
      if (CharBytes(p) == 2) {
        text += p[0];
        text += p[1];
        p++;
      } else if (p[0] == '\\' && p[1] == 'n') {
        text += '\n';
        p++;
      } else {
        text += *p;
      }
    }
    lineCount = CountLines(text);
    // The visible lines are set only while still 0, that is, for the first text after a reset. A
    // later, longer text keeps the earlier count, so the menu scrolls instead of growing.
    if (visibleLines == 0) visibleLines = lineCount;
  }
  SetObjectVisible(1);
  // A shown window gets counter 0, which restarts the typing reveal and the display-time count. A
  // hidden one opens again. A window that is opening or closing keeps its state.
  if (state == kWindowShown) counter = 0;
  else if (state < 0) SetWindowState(kWindowWidening);
}

void MessageWindow::SetWindowTextsPlain(const char* sub, const char* newText) {
  if (sub) CopyBounded(subText, sizeof subText, sub);
  // Unlike SetWindowText, this never changes the line count, the visible lines, the visibility or
  // the state.
  if (newText) text = newText;
}

const char* MessageWindow::GetWindowText(char* subOut, size_t subSize, char* textOut, size_t textSize) const {
  if (subOut) CopyBounded(subOut, subSize, subText);
  if (textOut) CopyBounded(textOut, textSize, text.c_str());
  return text.c_str();
}

const char* MessageWindow::GetWindowCursorString(char* out, size_t len) const {
  if (!out || len == 0) return nullptr;
  // The output is emptied before any null return, so a caller always sees a terminated string.
  out[0] = 0;
  if (cursor < 0) return nullptr;
  size_t at = 0;
  // Skips one line break per cursor line. Example: for "A\nB\n", cursor 1 gives "B", while cursor
  // 2 lands on the empty last line and gives null, as does any cursor past the last break.
  for (int line = 0; line < cursor; line++) {
    size_t next = text.find('\n', at);
    if (next == std::string::npos) return nullptr;
    at = next + 1;
  }
  size_t end = text.find('\n', at);
  if (end == std::string::npos) {
    if (at >= text.size()) return nullptr;
    end = text.size();
  }
  std::string line = text.substr(at, end - at);
  CopyBounded(out, len, line.c_str());
  return out;
}

int MessageWindow::GetWindowStatus(int mode) {
  // Bit 1 wins over the others. Then moved, decided and cancelled are tried in that order, and
  // only the first requested one is read and cleared. Example: mode 6 with both flags set returns
  // 2 and leaves cancelled set.
  if (mode & 0x1) return cursor;
  for (int32_t bit : {kWindowMoved, kWindowDecided, kWindowCancelled}) {
    if (!(mode & bit)) continue;
    int answer = windowFlags & bit;
    windowFlags &= ~bit;
    return answer;
  }
  return 0;
}

// [SECTION] MessageWindow: input, cursor, fonts

int MessageWindow::SetWindowActive(int on) {
  int previous = (windowFlags & kWindowActive) ? 1 : 0;
  if (on) {
    windowFlags |= kWindowActive;
  } else {
    // Turning input off also clears decided, cancelled and moved, so a later GetWindowStatus reads
    // 0 for each of them.
    windowFlags &= ~(kWindowActive | kWindowDecided | kWindowCancelled | kWindowMoved);
  }
  return previous;
}

// kind & 3 is 0 for a plane window, so only select kinds can take pad input, and only while the
// active bit is set.
int MessageWindow::IsWindowInputActive() const { return (kind & 3) && (windowFlags & kWindowActive) ? 1 : 0; }

int MessageWindow::SetWindowCursor(int line) {
  int previous = cursor;
  cursor = line;
  if (line < firstLine) firstLine = line;
  else if (line >= firstLine + visibleLines) firstLine = line - visibleLines + 1;
  return previous;
}

void MessageWindow::SetWindowFontName(const char* face) { CopyBounded(fontFace, sizeof fontFace, face ? face : ""); }

void MessageWindow::SetWindowSubFontName(const char* face) {
  CopyBounded(subFontFace, sizeof subFontFace, face ? face : "");
}

int MessageWindow::SetWindowFont(int size, int spacing, float left, float top, float right, float bottom) {
  int previous = fontSize;
  if (size > 0) fontSize = size;
  if (spacing >= 0) lineSpacing = spacing;
  if (left >= 0.0f) marginLeft = left;
  if (top >= 0.0f) marginTop = top;
  if (right >= 0.0f) marginRight = right;
  if (bottom >= 0.0f) marginBottom = bottom;
  // Every font change restarts the opening. Menu height example: margins 8 and 8, 3 visible lines,
  // size 20 and spacing 4 give 16 + 3 × 24 + 5 = 93.
  SetWindowState(kWindowWidening);
  // A menu holds each line with the gap under it, and a quarter of the
  // font's height more for the last line's descenders and shadow: without
  // it the last line sat on the frame's bottom edge.
  if (kind & 3)
    height = int(marginBottom + marginTop) + visibleLines * (fontSize + lineSpacing) + fontSize / 4;
  return previous;
}

int MessageWindow::SetWindowSubFont(int size) {
  int previous = subFontSize;
  if (size > 0) subFontSize = size;
  return previous;
}

int MessageWindow::SetWindowSkinStyle(int newStyle) {
  int previous = style;
  style = newStyle;
  switch (newStyle) {
    case 0:
    case 1:
    case 2:
    // Size 0 keeps the font size, so each style changes only the spacing and margins, and this
    // also restarts the opening. Styles 6 and 7 also set the sub font size directly. Any style
    // other than 0 to 7 zeroes the spacing and all margins.
    case 3: SetWindowFont(0, 4, 8, 8, 8, 8); break;
    case 4: SetWindowFont(0, 4, 36, 8, 8, 8); break;
    case 5: SetWindowFont(0, 4, 20, 8, 8, 8); break;
    case 6:
      SetWindowFont(0, 4, 8, 36, 8, 8);
      subFontSize = 16;
      break;
    case 7:
      SetWindowFont(0, 4, 122, 8, 4, 8);
      subFontSize = 24;
      break;
    default: SetWindowFont(0, 0, 0, 0, 0, 0); break;
  }
  return previous;
}

void MessageWindow::SetWindowColors(uint32_t newText, uint32_t sub) {
  textColor = newText;
  subTextColor = sub;
}

int MessageWindow::SetWindowKind(int newKind) {
  int previous = kind;
  kind = newKind;
  return previous;
}

void MessageWindow::SetWindowState(int newState) {
  state = newState;
  // The counter restarts at each state change, so the first step of a state sees 1. Only widening
  // flattens the vertical scale to 0, so a window that is just opening is not drawn at full size
  // before its first step.
  counter = 0;
  if (newState == kWindowWidening) SetObjectScale(1.0f, 0.0f, 1.0f);
}

void MessageWindow::LimitWindowLines(int n) {
  // The first line always goes back to 0. The visible lines can only shrink: with 10 lines, n = 4
  // gives 4, while n = 12 or n ≤ 0 keeps 10.
  firstLine = 0;
  if (n > 0 && n < visibleLines) visibleLines = n;
}

void MessageWindow::SetWindowAnchor(int anchorFlags) {
  // Right wins when both Right and Left are set, and neither gives the middle. Example: width 200
  // with kAnchorRight gives x 200; with neither flag, x 100. The width and height must be set
  // before this call.
  float x = (anchorFlags & kAnchorRight) ? float(width) : (anchorFlags & kAnchorLeft) ? 0.0f : float(width) / 2.0f;
  float y = (anchorFlags & kAnchorBottom) ? float(height) : (anchorFlags & kAnchorTop) ? 0.0f : float(height) / 2.0f;
  SetWindowAnchorPoint(x, y);
}

void MessageWindow::SetWindowAnchorPoint(float x, float y) {
  anchorX = x;
  anchorY = y;
}

// [SECTION] MessageWindow: sprites

int MessageWindow::AddWindowSprite(render::DisplayObject* object) {
  if (!object) return 0;
  // The first sprite makes 4 empty slots. A null slot left by a deletion is reused. A full list
  // doubles: with 4 slots full, the list grows to 8 and the object goes into slot 4.
  if (sprites.empty()) sprites.assign(4, nullptr);
  auto free = std::find(sprites.begin(), sprites.end(), nullptr);
  if (free == sprites.end()) {
    size_t used = sprites.size();
    sprites.resize(used * 2, nullptr);
    free = sprites.begin() + ptrdiff_t(used);
  }
  *free = object;
  // The window draws it itself.
  object->SetObjectVisible(0);
  // The object is hidden from the normal drawing; DrawWindow makes it visible only while drawing
  // it at the window.
  return 1;
}

int MessageWindow::DeleteWindowSprite(render::DisplayObject* object) {
  if (!object) {
    // A null object clears the whole list. A single deletion leaves a null hole for
    // AddWindowSprite to reuse.
    sprites.clear();
    return 1;
  }
  auto found = std::find(sprites.begin(), sprites.end(), object);
  if (found == sprites.end()) return 0;
  *found = nullptr;
  return 1;
}

// [SECTION] MessageWindow: steps

int MessageWindow::CloseWindow() {
  // Closing also drops input and its flags. The window then takes 4 shrinking steps and 3
  // narrowing steps before it is hidden.
  int previous = SetWindowActive(0);
  SetWindowState(kWindowShrinking);
  return previous;
}

int MessageWindow::StepWindow(const int32_t* held, const int32_t* trigger, const int32_t* repeat) {
  (void)held;
  // The counter is advanced before the switch, so the scale of a step is worked out from the new
  // count, even on the step whose state change resets it.
  int c = ++counter;
  float sx = 1.0f, sy = 1.0f;
  switch (state) {
    case kWindowWidening:
      // Widening sets the horizontal scale to 1/3, 2/3 and then 1 at height 0.1. Growing then sets
      // the vertical scale to 0.25, 0.5, 0.75 and 1, so the opening takes 7 steps in all.
      sx = float(c) / 3.0f;
      sy = 0.1f;
      if (c >= 3) SetWindowState(kWindowGrowing);
      break;
    case kWindowGrowing:
      sy = float(c) * 0.25f;
      if (c >= 4) SetWindowState(kWindowShown);
      break;
    case kWindowShown:
      // A positive display time closes the window after that many shown steps; 0 or -1 keeps it
      // shown. Example: 60 starts shrinking on step 61, and a new text in the shown state restarts
      // the count.
      if (displayTime > 0 && c > displayTime) SetWindowState(kWindowShrinking);
      break;
    case kWindowShrinking:
      // Shrinking sets the vertical scale to 0.75, 0.5, 0.25 and 0. Narrowing sets the horizontal
      // scale to 2/3 and 1/3, then hides the window on its third step without setting the scale.
      sy = 1.0f - float(c) * 0.25f;
      if (c >= 4) SetWindowState(kWindowNarrowing);
      break;
    case kWindowNarrowing:
      sx = 1.0f - float(c) / 3.0f;
      sy = 0.1f;
      if (c >= 3) {
        HideWindow();
        return 0;
      }
      break;
    // Hidden windows, and any state number not listed, take no input and keep their scale.
    default: return -1;
  }

  // 3. A menu that takes input: the cursor, decided and cancelled.
  if (IsWindowInputActive()) {
    // Each move sets the moved flag and plays the cursor sound, unless the window is silent or has
    // no sound system. Down and up together cancel out but still play twice.
    auto move = [&](int by) {
      cursor += by;
      windowFlags |= kWindowMoved;
      if (!(windowFlags & kWindowSilent) && sound) sound->PlaySoundSlot({kCursorSoundSlot}, 0, 0, 0, 0);
    };
    if (repeat) {
      if (repeat[input::kButtonDown]) move(1);
      if (repeat[input::kButtonUp]) move(-1);
    }
    // The cursor wraps. Example: with 5 lines, -1 becomes 4 and 5 becomes 0. This also catches an
    // out-of-range cursor set through SetWindowCursor. The view then scrolls to the cursor.
    if (cursor < 0) cursor = lineCount - 1;
    if (cursor >= lineCount) cursor = 0;
    if (cursor < firstLine) firstLine = cursor;
    if (cursor >= firstLine + visibleLines) firstLine = cursor - visibleLines + 1;
    if (trigger) {
      // Decided and cancelled stay set until GetWindowStatus reads them or SetWindowActive(0)
      // clears them.
      if (trigger[input::kButtonDecide] || trigger[input::kButtonDecide2]) windowFlags |= kWindowDecided;
      if (trigger[input::kButtonCancel] || trigger[input::kButtonCancel2]) windowFlags |= kWindowCancelled;
    }
  }
  SetObjectScale(sx, sy, 1.0f);
  return 0;
}

std::string MessageWindow::ShapeWindowText() const {
  std::string out;
  const char* p = text.c_str();
  const int c = counter;
  if (!(kind & 3)) {
    // Two characters a step, a typing mark while text remains.
    int characters = 0;
    // A plane window reveals two characters per step. Example: "ABCDE" at counter 1 gives "AB_"
    // and at counter 3 gives "ABCDE". When the text would pass kShapedTextBytes, the whole text is
    // returned without the reveal.
    while (*p && characters < 2 * c) {
      size_t n = CharBytes(p);
      if (out.size() + n + 2 > kShapedTextBytes) return text;
      out.append(p, n);
      p += n;
      characters++;
    }
    if (*p) out += '_';
    return out;
  }
  // A menu: only the visible lines, each revealed a character a step.
  int line = 0;
  // Lines outside the view are walked and counted but not copied.
  while (*p) {
    bool visible = line >= firstLine && line < firstLine + visibleLines;
    int column = 0;
    bool cut = false;
    while (*p && *p != '\n') {
      size_t n = CharBytes(p);
      if (visible && !cut) {
        // A visible line keeps the characters at columns 0 to counter + 1. The first hidden
        // character adds "_\n" and drops the rest of the line. Example: "YES" at counter 0 gives
        // "YE_\n".
        if (column <= c + 1) {
          // The check keeps room for a later "_\n".
          if (out.size() + n + 3 > kShapedTextBytes) return text;
          out.append(p, n);
        } else {
          out += "_\n";
          cut = true;
        }
      }
      column++;
      p += n;
    }
    if (*p == '\n') {
      if (visible && !cut) out += '\n';
      p++;
    }
    line++;
  }
  return out;
}

// [SECTION] Frame geometry

FrameStyle GetFrameStyle(int style) {
  switch (style) {
    case 0:
    case 1:
    case 2:
    case 3:
    // Styles 0 to 3 and 5 share a 16 by 16 corner. A negative sub offset, as in style 7's -25, is
    // measured from the far edge when DrawWindow places the sub text.
    case 5: return {16, 16, 0, 0};
    case 4: return {34, 64, 0, 0};
    case 6: return {96, 32, 9, 9};
    case 7: return {124, 112, 8, -25};
    default: return {0, 0, 0, 0};
  }
}

std::array<FramePiece, 9> ComputeFramePieces(MessageWindow& window, int tw, int th, float dx, float dy,
                                             float* originX, float* originY) {
  const float sx = window.scale.x, sy = window.scale.y;
  // The origin is the window position less the anchor at the current scale, plus the draw offset.
  const float ox = window.position.x - window.anchorX * sx + dx;
  const float oy = window.position.y - window.anchorY * sy + dy;
  if (originX) *originX = ox;
  if (originY) *originY = oy;
  const float W = float(window.width), H = float(window.height);
  const float twf = float(tw), thf = float(th);
  // A one-texel band around each cut is stretched to fill the middle. Example: W 300, a 64-wide
  // skin and cut 16 give mx 237, so 15.5 + 237 + 47.5 = 300.
  const float mx = std::max(0.0f, W - twf + 1.0f), my = std::max(0.0f, H - thf + 1.0f);
  // When the skin is wider than the scaled window, for example while opening, the corners shrink
  // with it. Example: W 150 at scale 1/3 against a 64-wide skin gives fx 50/64.
  const float fx = tw > 0 && twf > W * sx ? W * sx / twf : 1.0f;
  const float fy = th > 0 && thf > H * sy ? H * sy / thf : 1.0f;
  const FrameStyle cut = GetFrameStyle(window.style);
  const float c0x = float(cut.cutX) - 0.5f, c1x = float(cut.cutX) + 0.5f;
  const float c0y = float(cut.cutY) - 0.5f, c1y = float(cut.cutY) + 0.5f;
  using render::kAlignBottom;
  using render::kAlignLeft;
  using render::kAlignRight;
  using render::kAlignTop;
  const uint32_t tl = kAlignLeft | kAlignTop, tr = kAlignRight | kAlignTop;
  const uint32_t bl = kAlignLeft | kAlignBottom, br = kAlignRight | kAlignBottom;
  // The centre is drawn first. The right and bottom pieces are aligned by their right and bottom
  // edges to the scaled far edges.
  return {{
      {c0x, c0y, c1x, c1y, tl, mx * sx, my * sy, ox + c0x, oy + c0y},        // centre
      {0, 0, c0x, c0y, tl, fx, fy, ox, oy},                                   // top-left
      {c1x, 0, twf, c0y, tr, fx, fy, ox + W * sx, oy},                        // top-right
      {0, c1y, c0x, thf, bl, fx, fy, ox, oy + H * sy},                        // bottom-left
      {c1x, c1y, twf, thf, br, fx, fy, ox + W * sx, oy + H * sy},             // bottom-right
      {c0x, 0, c1x, c0y, tl, mx * sx, fy, ox + c0x, oy},                      // top edge
      {c1x, c0y, twf, c1y, tr, fx, my * sy, ox + W * sx, oy + c0y},           // right edge
      {0, c0y, c0x, c1y, tl, fx, my * sy, ox, oy + c0y},                      // left edge
      {c0x, c1y, c1x, thf, bl, mx * sx, fy, ox + c0x, oy + H * sy},           // bottom edge
  }};
}

// [SECTION] WindowManager

WindowManager::WindowManager() = default;

WindowManager::~WindowManager() {
  // The renderer outlives the manager (it is built first in the engine
  // record); the textures go back to it.
  for (MessageWindow& w : windows_) w.HideWindow();
  // Without a renderer there is nothing to release here.
  if (!graphics) return;
  for (render::TextureHolder& skin : skins_) skin.ReleaseTexture(*graphics);
  white_.ReleaseTexture(*graphics);
}

int WindowManager::LoadWindowSkins(int n, const char* file) {
  if (n >= 0) {
    // Only the 16 skins of the table: a number outside it loads nothing.
    if (n >= kSkinCount) return -1;
    windows_[size_t(n)].ResetWindow();
    if (graphics && file) {
      render::TextureHolder& skin = skins_[size_t(n)];
      if (skin.texture) skin.ReleaseTexture(*graphics);
      // A skin loads without a colour key and gets mirrored addressing. A failed load leaves the
      // skin empty, and AttachSurface then uses the clear texture instead.
      if (skin.LoadTextureFile(*graphics, file, render::kTexNoColorKey)) skin.SetTextureFlags(render::kTexAddressMirror);
    }
    return 0;
  }
  // The whole set is loaded once, until ReleaseWindows clears the mark.
  if (skinsLoaded_) return -1;
  if (!graphics || !graphics->GetDevice()) return 0;  // tried again once a device exists
  for (int i = 0; i < kSkinCount; i++) {
    char name[64];
    std::snprintf(name, sizeof name, "ZadAzorad\\Window\\window%02d.png", i);
    render::TextureHolder& skin = skins_[size_t(i)];
    // Skins already loaded one at a time are kept.
    if (!skin.texture && skin.LoadTextureFile(*graphics, name, render::kTexNoColorKey))
      skin.SetTextureFlags(render::kTexAddressMirror);
  }
  // The 1 by 1 white texture is used for the scroll bar and the cursor bar.
  if (white_.width <= 0) white_.CreateFilledTexture(*graphics, 1, 1, 0xFFFFFFFFu, render::kTexAdditive);
  skinsLoaded_ = 1;
  return 0;
}

void WindowManager::ReleaseWindows() {
  for (MessageWindow& w : windows_) w.HideWindow();
  for (render::TextureHolder& skin : skins_) {
    if (graphics && skin.texture) skin.ReleaseTexture(*graphics);
    else skin = render::TextureHolder{};
  }
  // The next create or draw with a renderer loads the skins again.
  skinsLoaded_ = 0;
}

MessageWindow* WindowManager::FindFreeWindow() {
  for (MessageWindow& w : windows_) {
    if (!w.IsFree()) continue;
    // The window stays free until a surface is attached, so two calls in a row return the same
    // window, with its serial advanced twice.
    w.ResetWindow();
    w.serial++;
    return &w;
  }
  return nullptr;
}

void WindowManager::AttachSurface(MessageWindow& w, int skin) {
  // A skin outside the table, or one that did not load, draws no frame.
  render::TextureHolder* texture = Skin(skin);
  if (!texture || texture->width <= 0 || !texture->texture)
    texture = graphics ? graphics->GetClearTexture() : &noSkin_;
  if (graphics) {
    w.SetObjectTexture(*graphics, texture);
  } else {
    // Without a renderer, the surface is set directly to the empty noSkin_ holder.
    w.surface = texture;
    w.surfaceShape = 0;
  }
  w.SetObjectVisible(1);
  w.sound = sound;
}

MessageWindow* WindowManager::CreatePlaneWindow(int skin, float x, float y, float z, int width, int height,
                                                int displayTime) {
  // Skins are loaded on first use.
  if (graphics && !skinsLoaded_) LoadWindowSkins(-1, nullptr);
  MessageWindow* w = FindFreeWindow();
  if (!w) return nullptr;
  w->kind = kPlaneWindow;
  AttachSurface(*w, skin);
  w->SetObjectPosition(x, y, z);
  w->displayTime = displayTime;
  w->width = width;
  w->height = height;
  w->drawOrder = 8;
  // The state is set before the text: SetWindowText leaves state 0 alone, so the window opens from
  // its first step. The empty text gives 1 line.
  w->SetWindowState(kWindowWidening);
  // Skin number and frame style share the number here.
  w->style = skin;
  w->SetWindowText("", "");
  w->cursorTexture = &white_;
  // The width and height are set beforehand, so the anchor point is (0, 0).
  w->SetWindowAnchor(kAnchorLeft | kAnchorTop);
  // A plane window still takes no pad input, since its kind is 0.
  w->SetWindowActive(1);
  return w;
}

MessageWindow* WindowManager::CreateSelectWindow(int skin, float x, float y, float z, int width, const char* text,
                                                 int lineLimit) {
  if (graphics && !skinsLoaded_) LoadWindowSkins(-1, nullptr);
  MessageWindow* w = FindFreeWindow();
  if (!w) return nullptr;
  w->kind = kSelectWindow;
  AttachSurface(*w, skin);
  w->SetObjectPosition(x, y, z);
  // -1 never closes the window on its own.
  w->displayTime = -1;
  w->drawOrder = 8;
  w->width = width;
  w->SetWindowState(kWindowWidening);
  w->style = skin;
  w->SetWindowText("", text ? text : "");
  if (lineLimit) w->LimitWindowLines(lineLimit);
  w->cursorTexture = &white_;
  // This must follow the text and the line limit, because the height comes from the visible lines.
  // Example: 3 lines give a height of 93. The anchor then follows the height.
  w->SetWindowFont(20, -1, -1.0f, -1.0f, -1.0f, -1.0f);
  w->SetWindowAnchor(kAnchorLeft | kAnchorTop);
  w->SetWindowActive(1);
  return w;
}

void WindowManager::ForgetWindowSprite(render::DisplayObject* object) {
  if (!object) return;
  // Every reference becomes a null hole; no list shrinks.
  for (MessageWindow& w : windows_)
    for (render::DisplayObject*& sprite : w.sprites)
      if (sprite == object) sprite = nullptr;
}

void WindowManager::CloseWindows(int n) {
  if (n < 0) {
    for (MessageWindow& w : windows_) w.HideWindow();
    return;
  }
  // A number outside 0 to 255 does nothing.
  if (MessageWindow* w = Window(n)) w->CloseWindow();
}

void WindowManager::StepWindows(const int32_t* held, const int32_t* trigger, const int32_t* repeat) {
  // Hidden windows return -1 and are left unchanged.
  for (MessageWindow& w : windows_) w.StepWindow(held, trigger, repeat);
}

std::vector<MessageWindow*> WindowManager::DrawingOrder() {
  std::vector<MessageWindow*> order;
  for (MessageWindow& w : windows_)
    if (!w.IsFree()) order.push_back(&w);
  // The stable sort keeps index order among equal draw orders.
  std::stable_sort(order.begin(), order.end(),
                   [](const MessageWindow* a, const MessageWindow* b) { return a->drawOrder < b->drawOrder; });
  return order;
}

void WindowManager::DrawWindows() {
  if (graphics && !skinsLoaded_) LoadWindowSkins(-1, nullptr);
  for (MessageWindow* w : DrawingOrder()) DrawWindow(w, 0.0f, 0.0f);
}

void WindowManager::DrawFrame(MessageWindow& w, render::TextureHolder* skin, float dx, float dy) {
  render::GraphicsSystem& gs = *graphics;
  piece_.SetObjectTexture(gs, skin);
  // The frame takes the window's own colour.
  piece_.SetObjectColor(w.color[0], w.color[1], w.color[2], w.color[3]);
  for (const FramePiece& p : ComputeFramePieces(w, skin->width, skin->height, dx, dy)) {
    // Empty texel rectangles and zero scales are skipped. For example, style 0 cuts the top-left
    // corner at -0.5, and at the start of widening the vertical scale is 0.
    if (p.right <= p.left || p.bottom <= p.top || p.scaleX <= 0.0f || p.scaleY <= 0.0f) continue;
    piece_.BuildSurfaceGeometry(gs, p.left, p.top, p.right, p.bottom);
    piece_.AlignObjectSurface(p.align);
    piece_.SetObjectScale(p.scaleX, p.scaleY, 1.0f);
    piece_.SetObjectPosition(p.x, p.y, w.position.z);
    piece_.DrawObject(gs);
  }
}

int WindowManager::DrawWindow(MessageWindow* w, float dx, float dy) {
  // Returns -1 for null, free or hidden windows, and 0 when there is no device.
  if (!w || w->IsFree() || !w->IsObjectShown()) return -1;
  if (!graphics || !graphics->GetDevice()) return 0;
  render::GraphicsSystem& gs = *graphics;
  render::TextureHolder* skin = w->surface;
  if (skin != &noSkin_ && skin != gs.GetClearTexture() && skin->texture && skin->width > 0 && skin->height > 0)
    DrawFrame(*w, skin, dx, dy);

  float ox = 0, oy = 0;
  // Called here only for the origin.
  ComputeFramePieces(*w, skin->width, skin->height, dx, dy, &ox, &oy);
  const float W = float(w->width), H = float(w->height);
  const bool shownState = w->state == kWindowShown;
  const bool menu = (w->kind & 3) != 0;
  const float z = w->position.z;
  auto bar = [&](render::TextureHolder* texture, uint32_t align, float sx, float sy, float x, float y, float r,
                 float g, float b, float a) {
    piece_.SetObjectTexture(gs, texture);
    piece_.AlignObjectSurface(align);
    piece_.SetObjectScale(sx, sy, 1.0f);
    piece_.SetObjectPosition(x, y, z);
    piece_.SetObjectColor(r, g, b, a);
    piece_.DrawObject(gs);
  };

  // 4. The scroll bar of a menu with more lines than it shows.
  if (menu && shownState && w->lineCount > w->visibleLines && white_.texture) {
    bar(&white_, 0, 2.0f, H - 16.0f, ox + W - 8.0f, oy + float(w->height / 2), 1, 1, 1, 0.75f);
    bar(&white_, render::kAlignTop, 4.0f, (H - 16.0f) * float(w->visibleLines) / float(w->lineCount),
        ox + W - 8.0f, oy + float(w->firstLine) * (H - 16.0f) / float(w->lineCount) + 8.0f, 1, 1, 1, 0.5f);
  }

  // 5. The attached sprites, drawn at the window's position only.
  if (shownState) {
    // Sprites go at the window position, without the anchor, the scale or the margins.
    for (render::DisplayObject* sprite : w->sprites) {
      if (!sprite) continue;
      sprite->SetObjectVisible(1);
      sprite->DrawObjectAt(gs, w->position.x + dx, w->position.y + dy, z);
      sprite->SetObjectVisible(0);
    }
  }

  // 6. The text origin at full scale.
  const float tx = w->position.x - w->anchorX + dx + w->marginLeft;
  const float ty = w->position.y - w->anchorY + dy + w->marginTop;
  const float textWidth = W - w->marginRight - w->marginLeft;

  // 7. The cursor bar: a dark band, then an additive glow that pulses while
  // the menu takes input.
  render::TextureHolder* cursorTexture = w->cursorTexture;
  if (menu && shownState && cursorTexture && cursorTexture->texture) {
    // Leaves 16 units for the scroll bar whenever the line count differs from the visible lines.
    // Example: W 200 with margins 8 gives 186, or 170 with a scroll bar.
    float barWidth = W - w->marginLeft - w->marginRight + 2.0f - (w->lineCount != w->visibleLines ? 16.0f : 0.0f);
    float barX = tx - 1.0f;
    float barY = ty - 1.0f + float(w->cursor - w->firstLine) * float(w->fontSize + w->lineSpacing);
    const uint32_t tl = render::kAlignLeft | render::kAlignTop;
    bar(cursorTexture, tl, barWidth, float(w->fontSize + 2), barX, barY, 0, 0, 0, 0.5f);
    cursorTexture->SetTextureFlags(render::kTexAdditive | render::kTexNoColorKey);
    // While input is active, the glow's alpha pulses between 0.5 and 0.7 with the step counter;
    // otherwise it is fixed at 0.4.
    float a = w->IsWindowInputActive() ? 0.6f + std::sin(float(w->counter) / 7.0f) / 10.0f : 0.4f;
    bar(cursorTexture, tl, barWidth, float(w->fontSize + 2), barX, barY, 0.75f, 0.75f, 1.0f, a);
  }

  const TextLook look = LookOf(*w);
  // 8. The main text.
  if (shownState && !w->text.empty()) {
    gs.SetFont(w->fontFace, w->fontSize, look.colour, look.shadow);
    // The spacing is saved and restored, so other text keeps its own. Plane windows pass the inner
    // width to DrawText, menus pass 0.
    float previous = gs.SetTextLineSpacing(float(w->lineSpacing));
    std::string shaped = w->ShapeWindowText();
    gs.DrawText(tx, ty, shaped.c_str(), menu ? 0 : int(textWidth));
    gs.SetTextLineSpacing(previous);
  }

  // 9. The sub text at the style's offset (negative: from the far edge).
  if (shownState && w->subText[0]) {
    const FrameStyle style = GetFrameStyle(w->style);
    // Example: style 7 places the sub text at ox + 8 and oy + H - 25 at full scale.
    float sx = style.subX >= 0 ? ox + float(style.subX) : ox + W * w->scale.x + float(style.subX);
    float sy = style.subY >= 0 ? oy + float(style.subY) : oy + H * w->scale.y + float(style.subY);
    gs.SetFont(w->subFontFace, w->subFontSize, look.colour, look.shadow);
    gs.DrawText(sx, sy, w->subText, 0);
  }
  return 0;
}

void WindowManager::ShowErrorWindow(void* user, const char* text) {
  // `user` must point to a WindowManager.
  static_cast<WindowManager*>(user)->OpenErrorWindow(0, text);
}

MessageWindow* WindowManager::OpenErrorWindow(int skin, const char* text) {
  // The window covers the whole 2D layer, anchored at its top-left, and has no display time. The
  // text set afterwards leaves the opening running.
  MessageWindow* window = CreatePlaneWindow(skin, -512.0f, -384.0f, 0.0f, 1024, 768, -1);
  if (window) {
    window->SetWindowText("", text);
    window->SetWindowColors(0xFFFFFF, 0xFF8080);
  }
  return window;
}

int WindowManager::IndexOf(const MessageWindow* window) const {
  // Returns -1 for any pointer that is not one of the manager's windows.
  for (int i = 0; i < kWindowCount; i++)
    if (&windows_[size_t(i)] == window) return i;
  return -1;
}

int WindowManager::CountOpen() const {
  int count = 0;
  // Windows that are closing still count until they are hidden.
  for (const MessageWindow& w : windows_) count += w.IsFree() ? 0 : 1;
  return count;
}

}  // namespace ui
