// platform_ui.h -- the program's own dialogs: a control model keyed by
// resource id and control id, whose behaviour belongs to each dialog's
// procedure and whose look is drawn by the platform over the window's GL
// picture. Upper floors see only this model; the drawing library stays
// inside platform/.
//
// Conventions
// - Texts handed in and out are Shift-JIS, as the engine's texts are; the
//   layer converts them for drawing.
// - A dialog's layout is a resource: "dialog ID" blocks of the resource text
//   (resources/ui_resources.txt, built in; LoadUiResources adds more). Every
//   control keeps its own state (text, check, items, selection, enabled);
//   the procedure reads and writes it through the calls below.
// - Everything runs on the main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct Window;
struct Dialog;  // one open dialog; opaque outside platform/

enum class ControlKind {
  kEdit,       // one line of text
  kNumber,     // one line of text meant as a whole number
  kCombo,      // text with a drop-down list of suggestions (a history)
  kDropList,   // a choice of one item; its text is the chosen item's
  kList,       // a list of items, one selected
  kMultiList,  // a list of items, any number selected
  kCheck,      // a check box
  kRadio,      // a radio button; the radios next to each other form a group
  kButton,     // a push button
  kGroup,      // a group box: a caption over the controls after it
  kLabel,      // static text
  kPicture,    // a small picture the procedure hands in as pixels
};

// What a procedure is told. `control` is the control's id for the command
// kinds, 0 otherwise.
enum class DialogMessage {
  kInit,        // the dialog is open and its controls hold their resource
                // state; posted commands wait until this returns
  kCommand,     // a button pressed, a check or radio clicked
  kSelChange,   // the user changed the selection of a list or drop list
  kEditChange,  // the user changed the text of an edit, number or combo
                // (a combo's item chosen sends kSelChange instead)
  kClose,       // the close box: a procedure that returns 0 for it has the
                // dialog ended with 0
  kDoubleClick, // a list's row double-clicked, after the kSelChange that
                // selected it: the row's own action (open it, take it)
  kEditDone,    // the user left a text field he changed (the focus moved
                // on): the procedure may show the text as it will be read
};

// A dialog procedure: returns 1 when it handled the message, else 0.
using DialogProc = int (*)(Dialog* dialog, DialogMessage message, int control);

// The result of RunModalDialog when the dialog was never shown: no display,
// or an input script that says nothing to it. The caller confirms its
// settings as a run without a display does.
constexpr int kDialogNotShown = -1;

// --- Resources --------------------------------------------------------------
// Adds the dialogs of a resource text (UTF-8; format in platform_ui.cpp). A
// dialog id already known is replaced. False with the line's fault in
// `error` (Shift-JIS), nothing added.
bool LoadUiResources(const char* text, std::string* error);
// Whether a dialog resource is known.
bool HasDialogResource(int resource);

// --- Opening and ending -------------------------------------------------------
// A modeless dialog: made, drawn over `owner` from its next frame, sent
// kInit. Null when the resource is unknown. DestroyDialog closes it.
Dialog* CreateDialog(int resource, DialogProc proc, void* user, Window* owner);
void DestroyDialog(Dialog* dialog);
// A modal dialog: runs until EndDialog and returns its result. Drawn over
// `owner`, or in a window of its own when `owner` is null. Under an input
// script (TKW4_INPUT_SCRIPT) it never waits: the file's dialog statements
// for this resource that are due are applied in order, and a dialog they
// leave open is pressed its default button 1; with no statement for it, and
// without a display, it is not shown at all: kDialogNotShown.
int RunModalDialog(int resource, DialogProc proc, void* user, Window* owner);
// Ends the dialog with a result. A modal dialog returns it; a modeless one
// stops being drawn and takes no further commands (DestroyDialog frees it).
void EndDialog(Dialog* dialog, int result);
bool IsDialogEnded(const Dialog* dialog);
int GetDialogResult(const Dialog* dialog);
// The open (not ended) dialog of a resource, the latest one; null when none.
Dialog* FindOpenDialog(int resource);
void* GetDialogUser(const Dialog* dialog);
void SetDialogCaption(Dialog* dialog, const char* caption);
std::string GetDialogCaption(const Dialog* dialog);
// Where a modeless dialog's top-left corner goes in its owner's picture
// (pixels, counted from below the owner's menu bar) when it is first drawn;
// without a position it is centred. A negative x places its right edge -x
// pixels left of the picture's right edge, a negative y its bottom edge -y
// pixels above the picture's bottom edge, so a tool window keeps to a
// corner whatever its size and the picture's. False (nothing kept) for a
// null dialog.
bool SetDialogPosition(Dialog* dialog, int x, int y);
bool GetDialogPosition(const Dialog* dialog, int* x, int* y);
// Every dialog stands wholly inside its owner's picture, below the menu
// bar: one placed or centred partly outside is moved in, and one taller or
// wider than the room is cut to it and scrolls. Where it was last drawn
// (pixels from the owner's top-left corner, bar included); false before
// its first shown frame.
bool GetDialogShownRect(const Dialog* dialog, int* x, int* y, int* width, int* height);
// A modeless dialog can be hidden: it is neither drawn nor takes the
// pointer or keys, and keeps its state, its place and whether the user
// folded it; shown again, it is back as it was. Dialogs start shown.
void ShowDialog(Dialog* dialog, bool shown);
bool IsDialogShown(const Dialog* dialog);

// --- Control state (what the procedure does) -----------------------------------
// Calls on a control the dialog does not have do nothing and read empty.
bool HasControl(const Dialog* dialog, int control);
// Edit, number, combo and label texts; for a drop list or a list, the
// selected item's text ("" without one).
void SetControlText(Dialog* dialog, int control, const char* text);
std::string GetControlText(const Dialog* dialog, int control);
// The text read as a whole number; `ok` (when given) false when it is none.
int GetControlInt(const Dialog* dialog, int control, bool* ok = nullptr);
void SetControlInt(Dialog* dialog, int control, int value);
void SetCheck(Dialog* dialog, int control, bool checked);
bool IsChecked(const Dialog* dialog, int control);
// A disabled control takes no user action and is drawn greyed.
void EnableControl(Dialog* dialog, int control, bool enabled);
bool IsControlEnabled(const Dialog* dialog, int control);
// A hidden control is neither drawn nor takes user actions; it keeps its
// state. Controls start shown.
void ShowControl(Dialog* dialog, int control, bool shown);
bool IsControlShown(const Dialog* dialog, int control);
// A picture control's pixels (0xAARRGGBB, top row first, w x h). A call
// with no pixels, a size of 0 or less, or fewer pixels than the size asks
// for, empties the picture (drawn as a blank frame). False when the control
// is missing or not a picture.
bool SetControlPicture(Dialog* dialog, int control, const std::vector<uint32_t>& argb, int w, int h);
// The pixels held (empty when none) and their size.
bool GetControlPicture(const Dialog* dialog, int control, std::vector<uint32_t>* argb, int* w, int* h);
// Items of combos, drop lists and lists.
void ClearItems(Dialog* dialog, int control);
int AddItem(Dialog* dialog, int control, const char* text);  // its row, -1 when not a list kind
void DeleteItem(Dialog* dialog, int control, int row);
int GetItemCount(const Dialog* dialog, int control);
std::string GetItemText(const Dialog* dialog, int control, int row);
// The first row whose text equals `text` exactly; -1 when none.
int FindItem(const Dialog* dialog, int control, const char* text);
// The one selected row (-1 for none); a combo's text follows its choice.
// A list scrolls the row the program selects into view when next drawn.
void SelectItem(Dialog* dialog, int control, int row);
int GetSelectedItem(const Dialog* dialog, int control);
// Whether a list's row was wholly in sight (not scrolled away, not cut by
// the list's edge) when the list was last drawn; false before that.
bool IsRowInSight(const Dialog* dialog, int control, int row);
// Multi-select lists: one row's selection.
void SetItemSelected(Dialog* dialog, int control, int row, bool selected);
bool IsItemSelected(const Dialog* dialog, int control, int row);
// Sends the dialog kCommand for `control` after the message being handled
// (during kInit: after kInit), as a posted window message would.
void PostDialogCommand(Dialog* dialog, int control);

// --- User actions (what the drawn dialog and the input script do) ----------------
// Each changes the control as the user would and tells the procedure; false
// (nothing done) when the control is missing, disabled, of another kind, or
// the dialog has ended. Radios set themselves and clear their group.
bool UserTypeText(Dialog* dialog, int control, const char* text);
bool UserSetCheck(Dialog* dialog, int control, bool checked);
// Lists select exactly the rows given (one row for the single-choice kinds);
// rows out of range refuse the action.
bool UserSelectRows(Dialog* dialog, int control, const std::vector<int>& rows);
bool UserPress(Dialog* dialog, int control);
// A list's row double-clicked: selected as a click selects it, then the
// procedure hears kDoubleClick.
bool UserDoubleClickRow(Dialog* dialog, int control, int row);
// The focus leaves a text field that was typed in: the procedure hears
// kEditDone.
bool UserLeaveText(Dialog* dialog, int control);
bool UserClose(Dialog* dialog);

// --- Driving from an input script --------------------------------------------------
// One "at FRAME dialog RES CTRL ..." statement of an input script.
struct DialogStatement {
  enum class Action { kText, kCheck, kSelect, kPress, kDoubleClick, kLeave };
  long frame = 0;
  int resource = 0;
  int control = 0;
  Action action = Action::kPress;
  std::string text;       // kText, Shift-JIS; kSelect: the row of this text when no rows
  bool checked = false;   // kCheck
  std::vector<int> rows;  // kSelect; kDoubleClick: its one row
};
// Forgets the input script's dialog statements read so far, so that a new
// run of the program in this process (a test's next engine) reads its file
// again from frame 0, even under the same name.
void ForgetDialogStatements();
// Applies one statement to a dialog: the user action it names. False when
// the action was refused (see the User calls).
bool ApplyDialogStatement(Dialog* dialog, const DialogStatement& statement);

// --- Menu bars ---------------------------------------------------------------------
// A window's menu bar comes from a "menu ID" block of the resource text: its
// popups, their items and separators. A chosen item reaches the window as a
// Command event with the item's id, as the input script's `window command`
// does. The bar is drawn over the top of the window's picture.
struct MenuItem {
  uint32_t id = 0;     // 0: a popup heading (with text) or a separator (none)
  std::string text;    // Shift-JIS; "&" marks the access key, "\t" begins the key shown
  bool popup = false;  // a heading of the bar; the items up to the next belong to it
  bool checked = false;
  bool enabled = true;
};
bool HasMenuResource(int resource);
// The items of a menu resource in order, in their resource state; empty when
// the resource is unknown.
std::vector<MenuItem> GetMenuResource(int resource);
// Gives the window the menu bar of a resource; false (and no bar) when the
// resource is unknown. A window's bar goes with the window.
bool SetWindowMenu(Window* window, int resource);
bool HasWindowMenu(const Window* window);
// A window's bar sits above its client area, as a desktop window's menu
// does: the window grows by the bar's height when it gets one, and its
// client size, mouse positions and picture leave the bar out. The bar's
// height in pixels; 0 without one.
int MenuBarHeight(const Window* window);
// Check marks and greying of a window's items; calls for an id the bar does
// not have do nothing and read false.
void CheckMenuItem(Window* window, uint32_t id, bool checked);
bool IsMenuItemChecked(const Window* window, uint32_t id);
void EnableMenuItem(Window* window, uint32_t id, bool enabled);
bool IsMenuItemEnabled(const Window* window, uint32_t id);
// The user's choice of an item as the drawn bar takes it: the item's Command
// event posted to the window; false (nothing posted) when the window has no
// such item or it is greyed.
bool UserChooseMenuItem(Window* window, uint32_t id);

// --- Drawing -------------------------------------------------------------------------
// The dialogs are drawn over their owner's picture when its device presents
// a frame, and take the pointer and keys of its events first: an event they
// take never reaches PollEvent.
// Screenshots of the window as shown, dialogs included: the next frame
// presented on `window` is kept, and TakeUiCapture hands it out once (top
// row first, 0xAARRGGBB); false when none was taken since the request.
void RequestUiCapture(Window* window);
bool TakeUiCapture(std::vector<uint32_t>* pixels, int* width, int* height);

}  // namespace platform
