// platform_ui.cpp -- the dialogs' control model: resources, open dialogs,
// control state, user actions and the procedure's messages. Nothing here
// draws; platform_imgui.cpp does.
//
// The resource text (UTF-8), one statement a line, "#" starts a comment:
//
//   dialog ID "CAPTION" [width N]      opens a dialog's layout
//   KIND [ID] ["TEXT"] [OPTION...]     one control, in drawing order
//   end                                closes it
//
//   KIND: edit number combo droplist list multilist check radio button
//         group label picture (group boxes and labels may go without an id)
//   OPTION: same        on the line of the control before
//           width N     width in pixels (default: the drawing's own)
//           height N    a picture's height in pixels (default: its width)
//           rows N      rows shown by a list (default 6); an edit with
//                       rows holds many lines
//           disabled    starts disabled
//           default     the button Enter presses
//
// A group box's caption heads the controls after it, up to the next group.
//
// A window's menu bar:
//
//   menu ID                            opens a menu's layout
//   popup "TEXT"                       a heading of the bar; its items follow
//   item ID "TEXT" [checked] [disabled] one command ("\t" before the key shown)
//   separator                          a line between items
//   end                                closes it
//
// Index
//  [SECTION] Resources
//  [SECTION] Opening and ending
//  [SECTION] Control state
//  [SECTION] User actions
//  [SECTION] Driving from an input script
//  [SECTION] Menu bars

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "platform/platform_local.h"
#include "platform/platform_ui_local.h"

namespace platform {

namespace {

// Process-wide like SDL itself: the open dialogs and the known layouts. The
// one mutable record of this file; main thread only.
UiState& Ui() {
  static UiState* ui = new UiState;
  return *ui;
}

bool Number(const std::string& w, long lo, long hi, long* out) { return ParseWordNumber(w, lo, hi, out, 10); }

bool KindOf(const std::string& w, ControlKind* kind) {
  static const struct {
    const char* name;
    ControlKind kind;
  } kKinds[] = {{"edit", ControlKind::kEdit},       {"number", ControlKind::kNumber},
                {"combo", ControlKind::kCombo},     {"droplist", ControlKind::kDropList},
                {"list", ControlKind::kList},       {"multilist", ControlKind::kMultiList},
                {"check", ControlKind::kCheck},     {"radio", ControlKind::kRadio},
                {"button", ControlKind::kButton},   {"group", ControlKind::kGroup},
                {"label", ControlKind::kLabel},     {"picture", ControlKind::kPicture}};
  for (const auto& k : kKinds)
    if (w == k.name) {
      *kind = k.kind;
      return true;
    }
  return false;
}

bool HasItems(ControlKind k) {
  return k == ControlKind::kCombo || k == ControlKind::kDropList || k == ControlKind::kList ||
         k == ControlKind::kMultiList;
}

bool HasText(ControlKind k) {
  return k == ControlKind::kEdit || k == ControlKind::kNumber || k == ControlKind::kCombo;
}

Control* Find(Dialog* d, int id) {
  if (!d) return nullptr;
  for (Control& c : d->controls)
    if (c.id == id) return &c;
  return nullptr;
}

const Control* Find(const Dialog* d, int id) { return Find(const_cast<Dialog*>(d), id); }

// Every change of a control's text, by the program or the user, goes
// through here: the text and its serial change together, so the drawing
// (which converts the text again only when the serial is new) shows what a
// read returns. The same text again is no change.
void SetText(Control& c, const std::string& text) {
  if (c.text == text) return;
  c.text = text;
  c.textSerial = ++Ui().textStamp;
}

// Sends one message, then, once the outermost message is handled, the
// commands posted meanwhile in order. A dialog that ends stops taking them.
int Send(Dialog* d, DialogMessage message, int control) {
  d->depth++;
  int handled = d->proc ? d->proc(d, message, control) : 0;
  d->depth--;
  if (message == DialogMessage::kClose && !handled && !d->ended) EndDialog(d, 0);
  if (d->depth == 0) {
    while (!d->posted.empty() && !d->ended) {
      int id = d->posted.front();
      d->posted.erase(d->posted.begin());
      d->depth++;
      if (d->proc) d->proc(d, DialogMessage::kCommand, id);
      d->depth--;
    }
    d->posted.clear();
  }
  return handled;
}

// A control the user may act on: there, enabled, in a dialog still open.
Control* Actionable(Dialog* d, int id) {
  if (!d || d->ended) return nullptr;
  Control* c = Find(d, id);
  return c && c->enabled && c->shown ? c : nullptr;
}

// One line inside a "menu" block: popup "TEXT", item ID "TEXT" [checked]
// [disabled], separator, or end (which closes the block: *open becomes
// null). False after `fail` was told the fault.
template <typename Fail>
bool ParseMenuLine(const std::vector<std::string>& w, MenuResource* menu, MenuResource** open, Fail* fail) {
  if (w[0] == "end") {
    *open = nullptr;
    return true;
  }
  MenuItem item;
  size_t i = 1;
  if (w[0] == "separator") {
    if (w.size() != 1) return (*fail)("separator takes nothing");
    if (menu->items.empty()) return (*fail)("a separator before the first popup");
    menu->items.push_back(item);
    return true;
  }
  if (w[0] == "popup") {
    item.popup = true;
  } else if (w[0] == "item") {
    long id = 0;
    if (w.size() < 2 || !Number(w[1], 1, 65535, &id)) return (*fail)("item needs an id 1..65535");
    for (const MenuItem& other : menu->items)
      if (other.id == uint32_t(id)) return (*fail)("menu item id " + std::to_string(id) + " used twice");
    if (menu->items.empty()) return (*fail)("an item before the first popup");
    item.id = uint32_t(id);
    i = 2;
  } else {
    return (*fail)("unknown menu statement \"" + w[0] + "\"");
  }
  if (i >= w.size() || !IsQuotedWord(w[i])) return (*fail)(w[0] + " needs a text");
  // The resource writes the key shown beside an item as "\t", found in the
  // UTF-8 text: in Shift-JIS a trail byte may be a backslash.
  std::string text = w[i].substr(1, w[i].size() - 2);
  for (size_t t = text.find("\\t"); t != std::string::npos; t = text.find("\\t", t + 1)) text.replace(t, 2, "\t");
  item.text = Utf8ToCp932(text);
  for (i++; i < w.size(); i++) {
    if (w[i] == "checked" && !item.popup) item.checked = true;
    else if (w[i] == "disabled") item.enabled = false;
    else return (*fail)("unknown option \"" + w[i] + "\"");
  }
  menu->items.push_back(item);
  return true;
}

// A "dialog" statement, the head of a layout: dialog ID "CAPTION" [width N].
// False after `fail` was told the fault.
template <typename Fail>
bool ParseDialogLine(const std::vector<std::string>& w, DialogResource* r, Fail* fail) {
  long id = 0;
  if (w.size() < 3 || !Number(w[1], 1, 65535, &id) || !IsQuotedWord(w[2]))
    return (*fail)("dialog needs an id 1..65535 and a caption");
  r->id = int(id);
  r->caption = Utf8ToCp932(w[2].substr(1, w[2].size() - 2));
  for (size_t i = 3; i < w.size(); i += 2) {
    long v = 0;
    if (w[i] != "width" || i + 1 >= w.size() || !Number(w[i + 1], 1, 4096, &v))
      return (*fail)("dialog takes only width N");
    r->width = int(v);
  }
  return true;
}

// A control's options after its id and text: same, disabled, default, and
// width, rows or height with a number. False after `fail` was told the
// fault.
template <typename Fail>
bool ParseControlOptions(const std::vector<std::string>& w, size_t i, Control* c, Fail* fail) {
  for (; i < w.size(); i++) {
    long v = 0;
    if (w[i] == "same") {
      c->sameLine = true;
    } else if (w[i] == "disabled") {
      c->enabled = false;
    } else if (w[i] == "default") {
      c->isDefault = true;
    } else if ((w[i] == "width" || w[i] == "rows" || w[i] == "height") && i + 1 < w.size() &&
               Number(w[i + 1], 1, 4096, &v)) {
      (w[i] == "width" ? c->width : w[i] == "rows" ? c->rows : c->height) = int(v);
      i++;
    } else {
      return (*fail)("unknown option \"" + w[i] + "\"");
    }
  }
  return true;
}

// Any other statement is a control of the open dialog (null: none is
// open): KIND [ID] ["TEXT"] [OPTION...]. Group boxes, labels and pictures
// may go without an id (kept as -1); an id is used once a dialog. False
// after `fail` was told the fault.
template <typename Fail>
bool ParseControlLine(const std::vector<std::string>& w, DialogResource* dialog, Fail* fail) {
  Control c;
  if (!KindOf(w[0], &c.kind)) return (*fail)("unknown statement \"" + w[0] + "\"");
  if (!dialog) return (*fail)("a control outside a dialog");
  size_t i = 1;
  long id = 0;
  if (i < w.size() && Number(w[i], -1, 65535, &id)) {
    c.id = int(id);
    i++;
  } else if (c.kind != ControlKind::kGroup && c.kind != ControlKind::kLabel && c.kind != ControlKind::kPicture) {
    return (*fail)(w[0] + " needs an id");
  } else {
    c.id = -1;
  }
  if (c.id >= 0)
    for (const Control& other : dialog->controls)
      if (other.id == c.id) return (*fail)("control id " + std::to_string(c.id) + " used twice");
  if (i < w.size() && IsQuotedWord(w[i])) {
    c.text = Utf8ToCp932(w[i].substr(1, w[i].size() - 2));
    i++;
  }
  if (!ParseControlOptions(w, i, &c, fail)) return false;
  dialog->controls.push_back(c);
  return true;
}

}  // namespace

// [SECTION] Resources

bool ParseUiResources(const char* text, std::vector<DialogResource>* out, std::string* error,
                      std::vector<MenuResource>* menus) {
  std::istringstream lines(text ? text : "");
  std::string line;
  int number = 0;
  DialogResource* open = nullptr;
  std::vector<DialogResource> made;
  MenuResource* openMenu = nullptr;
  std::vector<MenuResource> madeMenus;
  auto fail = [&](const std::string& why) {
    if (error) *error = Utf8ToCp932("ui resources line " + std::to_string(number) + ": " + why);
    return false;
  };
  while (std::getline(lines, line)) {
    number++;
    std::vector<std::string> w;
    if (!SplitLineWords(line, &w)) return fail("unclosed double quote");
    if (w.empty()) continue;
    // Inside a menu block every line is the menu's, up to its end.
    if (openMenu) {
      if (!ParseMenuLine(w, openMenu, &openMenu, &fail)) return false;
      continue;
    }
    if (w[0] == "menu") {
      if (open) return fail("menu inside a dialog");
      long id = 0;
      if (w.size() != 2 || !Number(w[1], 1, 65535, &id)) return fail("menu needs an id 1..65535");
      madeMenus.push_back(MenuResource{int(id), {}});
      openMenu = &madeMenus.back();
      continue;
    }
    if (w[0] == "dialog") {
      if (open) return fail("dialog inside a dialog");
      DialogResource r;
      if (!ParseDialogLine(w, &r, &fail)) return false;
      made.push_back(r);
      open = &made.back();
      continue;
    }
    if (w[0] == "end") {
      if (!open) return fail("end without a dialog");
      open = nullptr;
      continue;
    }
    if (!ParseControlLine(w, open, &fail)) return false;
  }
  if (open) return fail("dialog " + std::to_string(open->id) + " has no end");
  if (openMenu) return fail("menu " + std::to_string(openMenu->id) + " has no end");
  // Only a text read whole to its end adds its layouts: one with a fault
  // adds none.
  out->insert(out->end(), made.begin(), made.end());
  if (menus) menus->insert(menus->end(), madeMenus.begin(), madeMenus.end());
  return true;
}

const DialogResource* FindResource(int id) {
  UiState& ui = Ui();
  if (!ui.builtInLoaded) {
    ui.builtInLoaded = true;
    std::vector<DialogResource> builtIn;
    std::vector<MenuResource> builtInMenus;
    std::string error;
    if (ParseUiResources(kUiResources, &builtIn, &error, &builtInMenus)) {
      ui.resources.insert(ui.resources.begin(), builtIn.begin(), builtIn.end());
      ui.menus.insert(ui.menus.begin(), builtInMenus.begin(), builtInMenus.end());
    } else
      UiDiagnostic(error.c_str());
  }
  // The latest loaded wins.
  for (auto r = ui.resources.rbegin(); r != ui.resources.rend(); ++r)
    if (r->id == id) return &*r;
  return nullptr;
}

bool LoadUiResources(const char* text, std::string* error) {
  std::vector<DialogResource> made;
  std::vector<MenuResource> menus;
  if (!ParseUiResources(text, &made, error, &menus)) return false;
  FindResource(0);  // the built-in ones first, so these replace them
  UiState& ui = Ui();
  ui.resources.insert(ui.resources.end(), made.begin(), made.end());
  ui.menus.insert(ui.menus.end(), menus.begin(), menus.end());
  return true;
}

std::vector<const MenuResource*> KnownMenus() {
  FindResource(0);
  std::vector<const MenuResource*> out;
  for (const MenuResource& m : Ui().menus) out.push_back(&m);
  return out;
}

std::vector<const DialogResource*> KnownResources() {
  FindResource(0);
  std::vector<const DialogResource*> out;
  for (const DialogResource& r : Ui().resources) out.push_back(&r);
  return out;
}

bool HasDialogResource(int resource) { return FindResource(resource) != nullptr; }

void UiDiagnostic(const char* text) {
  PlatformState& st = State();
  DiagnosticSink sink;
  void* user;
  {
    std::lock_guard<std::mutex> lock(st.mutex);
    sink = st.sink;
    user = st.sinkUser;
  }
  std::string line = std::string(text) + "\n";
  std::fputs(Cp932ToUtf8(line).c_str(), stderr);
  if (sink) sink(user, line.c_str());
}

// [SECTION] Opening and ending

Dialog* OpenDialog(int resource, DialogProc proc, void* user, Window* owner, bool modal) {
  const DialogResource* r = FindResource(resource);
  if (!r) {
    UiDiagnostic(("dialog resource " + std::to_string(resource) + " is not known").c_str());
    return nullptr;
  }
  Dialog* d = new Dialog;
  d->resource = resource;
  d->caption = r->caption;
  d->width = r->width;
  d->controls = r->controls;
  d->proc = proc;
  d->user = user;
  d->owner = owner;
  d->modal = modal;
  d->serial = ++Ui().dialogStamp;
  Ui().open.push_back(d);
  Send(d, DialogMessage::kInit, 0);
  return d;
}

Dialog* CreateDialog(int resource, DialogProc proc, void* user, Window* owner) {
  return OpenDialog(resource, proc, user, owner, false);
}

void DestroyDialog(Dialog* dialog) {
  if (!dialog) return;
  UiState& ui = Ui();
  ui.open.erase(std::remove(ui.open.begin(), ui.open.end(), dialog), ui.open.end());
  delete dialog;
}

const std::vector<Dialog*>& OpenDialogs() { return Ui().open; }

int RunModalDialog(int resource, DialogProc proc, void* user, Window* owner) {
  UiState& ui = Ui();
  const char* script = std::getenv("TKW4_INPUT_SCRIPT");
  bool scripted = script && *script;
  if (scripted && ui.statementsFrom != script) {
    // Before the input backend exists (the start-up dialog), the file's
    // frame-0 statements are read here; the backend hands over the rest.
    ui.statementsFrom = script;
    std::string error;
    std::vector<DialogStatement> all;
    if (!ReadDialogStatements(script, &all, &error)) {
      UiDiagnostic(error.c_str());
    } else {
      for (const DialogStatement& s : all)
        if (s.frame == 0) ui.pending.push_back(s);
    }
  }
  // The statements due for this resource, in file order.
  std::vector<DialogStatement> mine;
  for (auto s = ui.pending.begin(); s != ui.pending.end();) {
    if (s->resource == resource && s->frame <= ui.frame) {
      mine.push_back(*s);
      s = ui.pending.erase(s);
    } else {
      ++s;
    }
  }
  if (scripted ? mine.empty() : IsHeadless()) return kDialogNotShown;

  Dialog* d = OpenDialog(resource, proc, user, owner, true);
  if (!d) return kDialogNotShown;
  int result = kDialogNotShown;
  if (scripted) {
    for (const DialogStatement& s : mine) {
      if (d->ended) break;
      if (!ApplyDialogStatement(d, s))
        UiDiagnostic(("input script: dialog " + std::to_string(resource) + " control " +
                      std::to_string(s.control) + " refused the action")
                         .c_str());
    }
    if (!d->ended) UserPress(d, 1);
    if (d->ended) result = d->result;
  } else {
    result = RunModalLoop(d);
  }
  DestroyDialog(d);
  return result;
}

void EndDialog(Dialog* dialog, int result) {
  if (!dialog || dialog->ended) return;
  dialog->ended = true;
  dialog->result = result;
}

bool IsDialogEnded(const Dialog* dialog) { return !dialog || dialog->ended; }
int GetDialogResult(const Dialog* dialog) { return dialog ? dialog->result : 0; }

Dialog* FindOpenDialog(int resource) {
  UiState& ui = Ui();
  for (auto d = ui.open.rbegin(); d != ui.open.rend(); ++d)
    if ((*d)->resource == resource && !(*d)->ended) return *d;
  return nullptr;
}

void* GetDialogUser(const Dialog* dialog) { return dialog ? dialog->user : nullptr; }
void SetDialogCaption(Dialog* dialog, const char* caption) {
  if (dialog) dialog->caption = caption ? caption : "";
}
std::string GetDialogCaption(const Dialog* dialog) { return dialog ? dialog->caption : std::string(); }
bool SetDialogPosition(Dialog* dialog, int x, int y) {
  if (!dialog) return false;
  dialog->placed = true;
  dialog->x = x;
  dialog->y = y;
  return true;
}

bool GetDialogPosition(const Dialog* dialog, int* x, int* y) {
  if (!dialog || !dialog->placed) return false;
  if (x) *x = dialog->x;
  if (y) *y = dialog->y;
  return true;
}

bool GetDialogShownRect(const Dialog* dialog, int* x, int* y, int* width, int* height) {
  if (!dialog || dialog->shownWidth <= 0) return false;
  if (x) *x = dialog->shownX;
  if (y) *y = dialog->shownY;
  if (width) *width = dialog->shownWidth;
  if (height) *height = dialog->shownHeight;
  return true;
}

void ShowDialog(Dialog* dialog, bool shown) {
  if (dialog) dialog->hidden = !shown;
}

bool IsDialogShown(const Dialog* dialog) { return dialog && !dialog->hidden; }

// [SECTION] Control state

bool HasControl(const Dialog* dialog, int control) { return Find(dialog, control) != nullptr; }

void SetControlText(Dialog* dialog, int control, const char* text) {
  Control* c = Find(dialog, control);
  if (!c) return;
  // The same text again (a dialog refilled every frame of a drag) is no
  // change: what is shown of it stays converted.
  SetText(*c, text ? text : "");
}

const std::string& ShownText(const Control& c) {
  if (c.shownSerial == c.textSerial) return c.shownText;
  c.shownText = Cp932ToUtf8(c.text);
  if (c.kind == ControlKind::kEdit && c.rows > 0)
    c.shownText.erase(std::remove(c.shownText.begin(), c.shownText.end(), '\r'), c.shownText.end());
  c.shownSerial = c.textSerial;
  Ui().shownConversions++;
  return c.shownText;
}

uint64_t CountShownTextConversions() { return Ui().shownConversions; }

std::string GetControlText(const Dialog* dialog, int control) {
  const Control* c = Find(dialog, control);
  if (!c) return {};
  if (c->kind == ControlKind::kDropList || c->kind == ControlKind::kList)
    return c->selection >= 0 && size_t(c->selection) < c->items.size() ? c->items[size_t(c->selection)] : "";
  return c->text;
}

int GetControlInt(const Dialog* dialog, int control, bool* ok) {
  std::string text = GetControlText(dialog, control);
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  while (end && (*end == ' ' || *end == '\t')) end++;
  bool good = !text.empty() && end && !*end && !errno && v >= INT32_MIN && v <= INT32_MAX;
  if (ok) *ok = good;
  return good ? int(v) : 0;
}

void SetControlInt(Dialog* dialog, int control, int value) {
  SetControlText(dialog, control, std::to_string(value).c_str());
}

void SetCheck(Dialog* dialog, int control, bool checked) {
  if (Control* c = Find(dialog, control)) c->checked = checked;
}

bool IsChecked(const Dialog* dialog, int control) {
  const Control* c = Find(dialog, control);
  return c && c->checked;
}

void EnableControl(Dialog* dialog, int control, bool enabled) {
  if (Control* c = Find(dialog, control)) c->enabled = enabled;
}

bool IsControlEnabled(const Dialog* dialog, int control) {
  const Control* c = Find(dialog, control);
  return c && c->enabled;
}

void ShowControl(Dialog* dialog, int control, bool shown) {
  if (Control* c = Find(dialog, control)) c->shown = shown;
}

bool IsControlShown(const Dialog* dialog, int control) {
  const Control* c = Find(dialog, control);
  return c && c->shown;
}

bool SetControlPicture(Dialog* dialog, int control, const std::vector<uint32_t>& argb, int w, int h) {
  Control* c = Find(dialog, control);
  if (!c || c->kind != ControlKind::kPicture) return false;
  bool whole = w > 0 && h > 0 && argb.size() / size_t(w) >= size_t(h);
  c->picture.assign(argb.begin(), whole ? argb.begin() + ptrdiff_t(size_t(w) * size_t(h)) : argb.begin());
  c->pictureWidth = whole ? w : 0;
  c->pictureHeight = whole ? h : 0;
  c->pictureSerial = ++Ui().pictureStamp;  // unique among all pictures, ever
  return true;
}

bool GetControlPicture(const Dialog* dialog, int control, std::vector<uint32_t>* argb, int* w, int* h) {
  const Control* c = Find(dialog, control);
  if (!c || c->kind != ControlKind::kPicture) return false;
  if (argb) *argb = c->picture;
  if (w) *w = c->pictureWidth;
  if (h) *h = c->pictureHeight;
  return true;
}

void ClearItems(Dialog* dialog, int control) {
  Control* c = Find(dialog, control);
  if (!c) return;
  c->items.clear();
  c->selected.clear();
  c->selection = -1;
}

int AddItem(Dialog* dialog, int control, const char* text) {
  Control* c = Find(dialog, control);
  if (!c || !HasItems(c->kind)) return -1;
  c->items.push_back(text ? text : "");
  c->selected.push_back(false);
  return int(c->items.size()) - 1;
}

void DeleteItem(Dialog* dialog, int control, int row) {
  Control* c = Find(dialog, control);
  if (!c || row < 0 || size_t(row) >= c->items.size()) return;
  c->items.erase(c->items.begin() + row);
  c->selected.erase(c->selected.begin() + row);
  if (c->selection == row) c->selection = -1;
  else if (c->selection > row) c->selection--;
}

int GetItemCount(const Dialog* dialog, int control) {
  const Control* c = Find(dialog, control);
  return c ? int(c->items.size()) : 0;
}

std::string GetItemText(const Dialog* dialog, int control, int row) {
  const Control* c = Find(dialog, control);
  if (!c || row < 0 || size_t(row) >= c->items.size()) return {};
  return c->items[size_t(row)];
}

int FindItem(const Dialog* dialog, int control, const char* text) {
  const Control* c = Find(dialog, control);
  if (!c || !text) return -1;
  for (size_t i = 0; i < c->items.size(); i++)
    if (c->items[i] == text) return int(i);
  return -1;
}

void SelectItem(Dialog* dialog, int control, int row) {
  Control* c = Find(dialog, control);
  if (!c || !HasItems(c->kind)) return;
  if (row < 0 || size_t(row) >= c->items.size()) row = -1;
  c->selection = row;
  c->scrollToSelection = row >= 0;
  std::fill(c->selected.begin(), c->selected.end(), false);
  if (row >= 0) {
    c->selected[size_t(row)] = true;
    if (c->kind == ControlKind::kCombo) SetText(*c, c->items[size_t(row)]);
  }
}

int GetSelectedItem(const Dialog* dialog, int control) {
  const Control* c = Find(dialog, control);
  return c ? c->selection : -1;
}

bool IsRowInSight(const Dialog* dialog, int control, int row) {
  const Control* c = Find(dialog, control);
  return c && HasItems(c->kind) && c->firstRowShown >= 0 && row >= c->firstRowShown && row <= c->lastRowShown;
}

void SetItemSelected(Dialog* dialog, int control, int row, bool selected) {
  Control* c = Find(dialog, control);
  if (!c || c->kind != ControlKind::kMultiList || row < 0 || size_t(row) >= c->items.size()) return;
  c->selected[size_t(row)] = selected;
}

bool IsItemSelected(const Dialog* dialog, int control, int row) {
  const Control* c = Find(dialog, control);
  return c && row >= 0 && size_t(row) < c->selected.size() && c->selected[size_t(row)];
}

void PostDialogCommand(Dialog* dialog, int control) {
  if (dialog) dialog->posted.push_back(control);
}

// [SECTION] User actions

bool UserTypeText(Dialog* dialog, int control, const char* text) {
  Control* c = Actionable(dialog, control);
  if (!c || !HasText(c->kind)) return false;
  SetText(*c, text ? text : "");
  Send(dialog, DialogMessage::kEditChange, control);
  return true;
}

bool UserSetCheck(Dialog* dialog, int control, bool checked) {
  Control* c = Actionable(dialog, control);
  if (!c || (c->kind != ControlKind::kCheck && c->kind != ControlKind::kRadio)) return false;
  if (c->kind == ControlKind::kRadio) {
    if (!checked) return false;  // a radio is cleared only by choosing another
    // The group: the run of radios around this one.
    size_t at = size_t(c - dialog->controls.data());
    size_t first = at, last = at;
    while (first > 0 && dialog->controls[first - 1].kind == ControlKind::kRadio) first--;
    while (last + 1 < dialog->controls.size() && dialog->controls[last + 1].kind == ControlKind::kRadio) last++;
    for (size_t i = first; i <= last; i++) dialog->controls[i].checked = i == at;
  } else {
    c->checked = checked;
  }
  Send(dialog, DialogMessage::kCommand, control);
  return true;
}

bool UserSelectRows(Dialog* dialog, int control, const std::vector<int>& rows) {
  Control* c = Actionable(dialog, control);
  if (!c || !HasItems(c->kind) || rows.empty()) return false;
  for (int row : rows)
    if (row < 0 || size_t(row) >= c->items.size()) return false;
  if (c->kind == ControlKind::kMultiList) {
    std::fill(c->selected.begin(), c->selected.end(), false);
    for (int row : rows) c->selected[size_t(row)] = true;
    c->selection = rows.back();
  } else {
    if (rows.size() != 1) return false;
    SelectItem(dialog, control, rows[0]);
  }
  Send(dialog, DialogMessage::kSelChange, control);
  return true;
}

bool UserPress(Dialog* dialog, int control) {
  Control* c = Actionable(dialog, control);
  if (!c) return false;
  if (c->kind == ControlKind::kCheck) return UserSetCheck(dialog, control, !c->checked);
  if (c->kind == ControlKind::kRadio) return UserSetCheck(dialog, control, true);
  if (c->kind != ControlKind::kButton) return false;
  Send(dialog, DialogMessage::kCommand, control);
  return true;
}

bool UserDoubleClickRow(Dialog* dialog, int control, int row) {
  if (!UserSelectRows(dialog, control, {row})) return false;
  if (!dialog->ended) Send(dialog, DialogMessage::kDoubleClick, control);
  return true;
}

bool UserLeaveText(Dialog* dialog, int control) {
  Control* c = Actionable(dialog, control);
  if (!c || !HasText(c->kind)) return false;
  Send(dialog, DialogMessage::kEditDone, control);
  return true;
}

bool UserClose(Dialog* dialog) {
  if (!dialog || dialog->ended) return false;
  Send(dialog, DialogMessage::kClose, 0);
  return true;
}

// [SECTION] Driving from an input script

bool ApplyDialogStatement(Dialog* dialog, const DialogStatement& s) {
  switch (s.action) {
    case DialogStatement::Action::kText: return UserTypeText(dialog, s.control, s.text.c_str());
    case DialogStatement::Action::kCheck: return UserSetCheck(dialog, s.control, s.checked);
    case DialogStatement::Action::kSelect:
      // A row named by its text is refused when no row bears it.
      if (s.rows.empty()) {
        int row = FindItem(dialog, s.control, s.text.c_str());
        return row >= 0 && UserSelectRows(dialog, s.control, {row});
      }
      return UserSelectRows(dialog, s.control, s.rows);
    case DialogStatement::Action::kPress: return UserPress(dialog, s.control);
    case DialogStatement::Action::kDoubleClick:
      return s.rows.size() == 1 && UserDoubleClickRow(dialog, s.control, s.rows[0]);
    case DialogStatement::Action::kLeave: return UserLeaveText(dialog, s.control);
  }
  return false;
}

void ForgetDialogStatements() {
  UiState& ui = Ui();
  ui.pending.clear();
  ui.statementsFrom.clear();
  ui.frame = 0;
}

void TakeDialogStatements(const char* path, const std::vector<DialogStatement>& statements, long frame) {
  UiState& ui = Ui();
  // Frame 0's were read already when a modal dialog came before the input.
  bool frameZeroTaken = ui.statementsFrom == path;
  ui.statementsFrom = path;
  ui.frame = frame;
  auto apply = [](Dialog* d, const DialogStatement& s) {
    if (!ApplyDialogStatement(d, s))
      UiDiagnostic(("input script: dialog " + std::to_string(s.resource) + " control " +
                    std::to_string(s.control) + " refused the action")
                       .c_str());
  };
  // Frame 0's statements read before the input began wait for their modal
  // dialog; those for a modeless one (opened since, as the server's is
  // after the start-up dialog) go to it now, in file order.
  std::vector<DialogStatement> waiting;
  waiting.swap(ui.pending);
  for (const DialogStatement& s : waiting) {
    Dialog* d = FindOpenDialog(s.resource);
    if (d && !d->modal) apply(d, s);
    else ui.pending.push_back(s);
  }
  for (const DialogStatement& s : statements) {
    if (s.frame == 0 && frameZeroTaken) continue;
    Dialog* d = FindOpenDialog(s.resource);
    if (d && !d->modal) {
      apply(d, s);
    } else {
      // For a modal dialog that opens at this frame.
      ui.pending.push_back(s);
    }
  }
}

// [SECTION] Menu bars

namespace {

const MenuResource* FindMenu(int id) {
  FindResource(0);
  const std::vector<MenuResource>& menus = Ui().menus;
  for (auto m = menus.rbegin(); m != menus.rend(); ++m)  // the latest loaded wins
    if (m->id == id) return &*m;
  return nullptr;
}

MenuItem* FindItem(Window* window, uint32_t id) {
  WindowMenu* menu = MenuOf(window);
  if (!menu || id == 0) return nullptr;
  for (MenuItem& item : menu->items)
    if (item.id == id) return &item;
  return nullptr;
}

}  // namespace

bool HasMenuResource(int resource) { return FindMenu(resource) != nullptr; }

std::vector<MenuItem> GetMenuResource(int resource) {
  const MenuResource* m = FindMenu(resource);
  return m ? m->items : std::vector<MenuItem>();
}

WindowMenu* MenuOf(const Window* window) {
  if (!window) return nullptr;
  for (WindowMenu& m : Ui().windowMenus)
    if (m.window == window) return &m;
  return nullptr;
}

bool SetWindowMenu(Window* window, int resource) {
  const MenuResource* m = FindMenu(resource);
  if (!window || !m) {
    if (!m) UiDiagnostic(("menu resource " + std::to_string(resource) + " is not known").c_str());
    return false;
  }
  // The client area keeps its size; the window grows to hold the bar.
  int width = 0, height = 0;
  GetWindowClientSize(window, &width, &height);
  DropWindowMenu(window);
  Ui().windowMenus.push_back(WindowMenu{window, m->items});
  if (height > 0) SetWindowClientSize(window, width, height);
  return true;
}

bool HasWindowMenu(const Window* window) { return MenuOf(window) != nullptr; }

int MenuBarHeight(const Window* window) { return HasWindowMenu(window) ? kMenuBarPixels : 0; }

void DropWindowMenu(Window* window) {
  std::vector<WindowMenu>& menus = Ui().windowMenus;
  menus.erase(std::remove_if(menus.begin(), menus.end(), [window](const WindowMenu& m) { return m.window == window; }),
              menus.end());
}

void CheckMenuItem(Window* window, uint32_t id, bool checked) {
  if (MenuItem* item = FindItem(window, id)) item->checked = checked;
}

bool IsMenuItemChecked(const Window* window, uint32_t id) {
  const MenuItem* item = FindItem(const_cast<Window*>(window), id);
  return item && item->checked;
}

void EnableMenuItem(Window* window, uint32_t id, bool enabled) {
  if (MenuItem* item = FindItem(window, id)) item->enabled = enabled;
}

bool IsMenuItemEnabled(const Window* window, uint32_t id) {
  const MenuItem* item = FindItem(const_cast<Window*>(window), id);
  return item && item->enabled;
}

bool UserChooseMenuItem(Window* window, uint32_t id) {
  const MenuItem* item = FindItem(window, id);
  if (!item || !item->enabled) return false;
  PostCommandEvent(window, id);
  return true;
}

}  // namespace platform
