// platform_ui_input_test.cpp -- the window system's events reaching the
// dialogs and the menu bar drawn over a window: what they take never reaches
// the engine, whatever the frame rate; keys follow the focus, not the
// pointer; quick keys reach a text field; Enter and Esc press a dialog's
// buttons; lists scroll and tell a double click; a combo's field shows the
// row picked from its drop-down; what the hand does while a box or modal
// dialog waits never reaches the engine.
//
// The events are SDL's, posted into its queue and read by PollEvent as a
// real mouse and keyboard's are, with several of them between two frames as
// on a slow machine. The window has no desktop focus (SDL's offscreen
// video): the dialogs follow the events' own positions, not the desktop's
// pointer, so no focus is needed.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform_public.h"
#include "test_support.h"

namespace {

using platform::Dialog;
using platform::DialogMessage;
using platform::EventKind;

constexpr const char* kInputLayout =
    "dialog 906 \"入力\" width 220\n"
    "  edit 10 \"40\"\n"
    "  list 11 rows 4 width 150\n"
    "  edit 12 rows 3\n"
    "  button 1 \"OK\" default\n"
    "  button 2 \"Cancel\" same\n"
    "end\n"
    "dialog 908 \"選択\" width 220\n"
    "  combo 20 width 120\n"
    "  button 1 \"OK\" default\n"
    "end\n"
    "dialog 909 \"Wait\" width 160\n"
    "  button 1 \"OK\" default\n"
    "  button 2 \"Cancel\" same\n"
    "end\n"
    "menu 907\n"
    "  popup \"File\"\n"
    "  item 41001 \"Open\"\n"
    "  item 41002 \"Save\"\n"
    "end\n";

constexpr uint32_t kBackdrop = 0xFF204060u;

struct Commands {
  std::vector<int> pressed;
  // "select ROW" and "double ROW", for the list's rows.
  std::vector<std::string> rows;
};

int RecordCommands(Dialog* d, DialogMessage message, int control) {
  auto* c = static_cast<Commands*>(platform::GetDialogUser(d));
  if (message == DialogMessage::kCommand) c->pressed.push_back(control);
  if (message == DialogMessage::kSelChange || message == DialogMessage::kDoubleClick)
    c->rows.push_back(std::string(message == DialogMessage::kSelChange ? "select " : "double ") +
                      std::to_string(platform::GetSelectedItem(d, control)));
  return 1;
}

// The window's client size: room for dialog 906 beside a bare spot of
// picture (a dialog is kept wholly inside its window).
constexpr int kWidth = 480, kHeight = 360;

// A 480 x 360 window with the editor's bar, a device presenting a plain
// picture, and dialog 906 placed at (100, 40) of its client area.
class DialogInput : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::InitVideo());
    std::string error;
    ASSERT_TRUE(platform::LoadUiResources(kInputLayout, &error)) << error;
    platform::WindowDesc desc;
    desc.width = kWidth;
    desc.height = kHeight;
    window = platform::CreateWindow(desc);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(platform::SetWindowMenu(window, 907));
    platform::GfxPresentParams params{kWidth, kHeight, platform::kFmtX8R8G8B8, true, false, 0};
    ASSERT_EQ(api.CreateDevice(window, params, &dev), 0u);
    dialog = platform::CreateDialog(906, RecordCommands, &commands, window);
    ASSERT_NE(dialog, nullptr);
    platform::SetDialogPosition(dialog, 100, 40);
    for (int i = 0; i < 3; i++) Frame();  // ImGui lays a new window out on its first frames
    FindDialog();
    Engine();
  }
  void TearDown() override {
    if (dialog) platform::DestroyDialog(dialog);
    if (dev) api.ReleaseDevice(dev);
    if (window) platform::DestroyWindow(window);
  }

  // One presented frame; the window's pixels (client area and bar, top row
  // first) when `keep`.
  std::vector<uint32_t> Frame(bool keep = false) {
    if (keep) platform::RequestUiCapture(window);
    api.Clear(dev, platform::kClearTarget, kBackdrop, 1.0f);
    EXPECT_EQ(api.Present(dev), 0u);
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    if (keep) {
      EXPECT_TRUE(platform::TakeUiCapture(&pixels, &w, &h));
    }
    return pixels;
  }

  // The dialog's box in client coordinates, from the pixels it covers
  // below the bar.
  void FindDialog() {
    std::vector<uint32_t> shown = Frame(true);
    bar = platform::MenuBarHeight(window);
    left = kWidth, top = kHeight + bar, right = -1, bottom = -1;
    for (int y = bar; y < kHeight + bar; y++)
      for (int x = 0; x < kWidth; x++)
        if ((shown[size_t(y * kWidth + x)] & 0xFFFFFFu) != (kBackdrop & 0xFFFFFFu)) {
          left = std::min(left, x), right = std::max(right, x);
          top = std::min(top, y - bar), bottom = std::max(bottom, y - bar);
        }
    ASSERT_GT(right, left);
    ASSERT_GT(bottom, top);
  }

  // The input events that reached the engine since the last call, as
  // "down", "up" ("up cut" for a cut-short release), "move", "wheel",
  // "key down", "key up".
  std::vector<std::string> EngineEvents() {
    std::vector<std::string> seen;
    platform::Event ev;
    while (platform::PollEvent(&ev)) {
      switch (ev.kind) {
        case EventKind::MouseDown: seen.push_back("down"); break;
        case EventKind::MouseUp: seen.push_back(ev.cutShort ? "up cut" : "up"); break;
        case EventKind::MouseMove: seen.push_back("move"); break;
        case EventKind::MouseWheel: seen.push_back("wheel"); break;
        case EventKind::KeyDown: seen.push_back("key down"); break;
        case EventKind::KeyUp: seen.push_back("key up"); break;
        default: break;
      }
    }
    return seen;
  }

  // The input kinds that reached the engine since the last call.
  std::vector<EventKind> Engine() {
    std::vector<EventKind> seen;
    platform::Event ev;
    while (platform::PollEvent(&ev))
      if (ev.kind == EventKind::MouseMove || ev.kind == EventKind::MouseDown || ev.kind == EventKind::MouseUp ||
          ev.kind == EventKind::MouseWheel || ev.kind == EventKind::KeyDown || ev.kind == EventKind::KeyUp)
        seen.push_back(ev.kind);
    return seen;
  }

  void Click(int x, int y) {
    platform::PostMouseMove(window, x, y, 0, 0);
    platform::PostMouseButton(window, platform::kMouseLeft, true, false, x, y);
    platform::PostMouseButton(window, platform::kMouseLeft, false, false, x, y);
  }
  void Tap(int vk, bool ctrl = false) {
    platform::PostKeyEvent(window, true, vk, ctrl, false);
    platform::PostKeyEvent(window, false, vk, ctrl, false);
  }

  // Places in client coordinates: the line edit, the list, the many-line
  // edit, a spot of bare picture.
  int FieldX() const { return left + 40; }
  int OkX() const { return left + 20; }
  int OkY() const { return LinesY() + 37; }  // the row under the many-line edit
  int FieldY() const { return top + 22 + 8 + 11; }
  int ListX() const { return left + 60; }
  int ListY() const { return top + 22 + 8 + 22 + 4 + 30; }
  int LinesY() const { return top + 22 + 8 + 22 + 4 + 112 + 4 + 20; }
  static constexpr int kSceneX = 20, kSceneY = 200;

  // Clicks the line edit (after a click on the picture, which ends any
  // typing) with `text` in it, the cursor at its end.
  void TypeInto(const char* text) {
    Click(kSceneX, kSceneY);
    Engine();
    platform::SetControlText(dialog, 10, text);
    Click(FieldX(), FieldY());
    Tap(platform::kVkEnd);
    Engine();
  }

  const platform::GfxApi& api = platform::Gl33Api();
  platform::Window* window = nullptr;
  platform::GfxDevice* dev = nullptr;
  Dialog* dialog = nullptr;
  Commands commands;
  int bar = 0, left = 0, top = 0, right = 0, bottom = 0;
};

// Several events between two frames, as a slow frame sees them: each goes
// to the side the pointer's place chose when it came, and a drag's moves and
// release go where its press went.
TEST_F(DialogInput, EachEventGoesWhereItHappenedAndADragStaysWithItsPress) {
  using K = EventKind;
  struct Step {
    enum { kMove, kDown, kUp, kWheel, kKey } what;
    bool onDialog;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<K> engine;
  };
  const Case cases[] = {
      {"move onto the dialog and click", {{Step::kMove, true}, {Step::kDown, true}, {Step::kUp, true}}, {}},
      {"click on the picture", {{Step::kMove, false}, {Step::kDown, false}, {Step::kUp, false}},
       {K::MouseMove, K::MouseDown, K::MouseUp}},
      {"drag from the picture over the dialog", {{Step::kDown, false}, {Step::kMove, true}, {Step::kUp, true}},
       {K::MouseDown, K::MouseMove, K::MouseUp}},
      {"drag from the field out to the picture", {{Step::kDown, true}, {Step::kMove, false}, {Step::kUp, false}},
       {}},
      {"wheel over the dialog", {{Step::kMove, true}, {Step::kWheel, true}}, {}},
      {"wheel over the picture", {{Step::kMove, false}, {Step::kWheel, false}}, {K::MouseMove, K::MouseWheel}},
      // Keys follow the focus, not the pointer (see KeysFollowTheFocus...).
      {"key over the dialog", {{Step::kMove, true}, {Step::kKey, true}}, {K::KeyDown, K::KeyUp}},
      {"key over the picture", {{Step::kMove, false}, {Step::kKey, false}}, {K::MouseMove, K::KeyDown, K::KeyUp}},
  };
  for (const Case& c : cases) {
    // Start from the picture with nothing being typed.
    Click(kSceneX, kSceneY);
    Frame();
    Engine();
    for (const Step& s : c.steps) {
      int x = s.onDialog ? FieldX() : kSceneX + 30, y = s.onDialog ? FieldY() : kSceneY - 20;
      switch (s.what) {
        case Step::kMove: platform::PostMouseMove(window, x, y, 5, 5); break;
        case Step::kDown: platform::PostMouseButton(window, platform::kMouseLeft, true, false, x, y); break;
        case Step::kUp: platform::PostMouseButton(window, platform::kMouseLeft, false, false, x, y); break;
        case Step::kWheel: platform::PostMouseWheel(window, -1); break;
        case Step::kKey: Tap(platform::kVkDelete); break;
      }
    }
    EXPECT_EQ(Engine(), c.engine) << c.name;
    Frame();
  }
}

// The bar's titles and an open menu take their clicks; a click beside an
// open menu closes it and nothing else, as Esc does.
TEST_F(DialogInput, TheBarAndAnOpenMenuKeepTheirClicksAndEscClosesTheMenu) {
  using K = EventKind;
  const std::vector<K> click = {K::MouseMove, K::MouseDown, K::MouseUp};
  const int titleX = 12, titleY = -bar / 2;
  Click(titleX, titleY);  // opens File
  EXPECT_EQ(Engine(), std::vector<K>{}) << "the title's click";
  Frame();
  Click(kSceneX, kSceneY);  // closes it
  EXPECT_EQ(Engine(), std::vector<K>{}) << "the click that closes the menu";
  Frame();
  Click(kSceneX, kSceneY);
  EXPECT_EQ(Engine(), click) << "a click with the menu closed";
  Frame();

  Click(titleX, titleY);
  Frame();
  Engine();
  Tap(platform::kVkEscape);
  EXPECT_EQ(Engine(), std::vector<K>{}) << "Esc with the menu open";
  Frame();
  Click(kSceneX, kSceneY);
  EXPECT_EQ(Engine(), click) << "the menu was closed by Esc";
}

// Keys go where the keyboard's focus is, wherever the pointer rests: to a
// field being typed into and to an open menu, else to the engine, also
// right after a click on a button or on a dialog's title. Tab reaches the
// engine unless a field is being typed into, and never puts a caret into a
// field by itself.
TEST_F(DialogInput, KeysFollowTheFocusNotThePointer) {
  enum Last { kScene, kTitle, kButton, kField, kMenu, kMenuClosed, kMenuChosen };
  enum Rest { kOnScene, kOnDialog, kOnBar };
  struct Case {
    Last last;
    bool engine;  // the keys reach the engine
  };
  const Case cases[] = {
      {kScene, true}, {kTitle, true}, {kButton, true}, {kField, false},
      {kMenu, false}, {kMenuClosed, true}, {kMenuChosen, true},
  };
  const char* lastNames[] = {"scene", "title", "button", "field", "menu open", "menu closed by Esc", "menu item chosen"};
  const char* restNames[] = {"scene", "dialog", "bar"};
  struct Key {
    int vk;
    bool ctrl;
  };
  const Key keys[] = {{platform::kVkDelete, false}, {'Z', true}, {'Y', true},         {platform::kVkUp, false},
                      {platform::kVkTab, false},    {'S', true}, {platform::kVkF5, false}, {platform::kVkEscape, false}};
  for (const Case& c : cases) {
    for (Rest rest : {kOnScene, kOnDialog, kOnBar}) {
      for (const Key& key : keys) {
        const std::string name = std::string(lastNames[c.last]) + ", resting on the " + restNames[rest] + ", key " +
                                 std::to_string(key.vk) + (key.ctrl ? " with Ctrl" : "");
        // From the picture, nothing typed, no menu open.
        Click(kSceneX, kSceneY);
        Frame();
        Engine();
        commands.pressed.clear();
        switch (c.last) {
          case kScene: break;
          case kTitle: Click(left + 100, top + 8); break;
          case kButton: Click(OkX(), OkY()); break;
          case kField: Click(FieldX(), FieldY()); break;
          case kMenu: Click(12, -bar / 2); break;
          case kMenuClosed:
            Click(12, -bar / 2);
            Frame();
            Tap(platform::kVkEscape);
            break;
          case kMenuChosen:
            Click(12, -bar / 2);
            Frame();
            Click(30, 10);  // Open, the first item
            break;
        }
        Frame();
        Engine();
        if (c.last == kButton) {
          ASSERT_EQ(commands.pressed, std::vector<int>{1}) << "the click missed OK";
        }
        const int x = rest == kOnDialog ? right - 5 : rest == kOnBar ? 150 : kSceneX + 40;
        const int y = rest == kOnDialog ? bottom - 5 : rest == kOnBar ? -bar / 2 : kSceneY;
        platform::PostMouseMove(window, x, y, 0, 0);
        Engine();
        // An instant chord: all four events before the next frame.
        if (key.ctrl) platform::PostKeyEvent(window, true, platform::kVkControl, true, false);
        Tap(key.vk, key.ctrl);
        if (key.ctrl) platform::PostKeyEvent(window, false, platform::kVkControl, false, false);
        std::vector<int> seen;  // the engine's key presses, Ctrl's own always among them
        platform::Event ev;
        while (platform::PollEvent(&ev)) {
          if (ev.kind == EventKind::KeyDown && ev.key != platform::kVkControl) {
            seen.push_back(ev.key);
          } else if (ev.kind == EventKind::KeyDown) {
            EXPECT_TRUE(key.ctrl) << name;
          }
        }
        EXPECT_EQ(seen, c.engine ? std::vector<int>{key.vk} : std::vector<int>{}) << name;
        Frame();
        // Tab typed nothing into a field it reached by itself; Esc in a
        // field is the dialog's Cancel, elsewhere nothing of the dialog's.
        platform::PostTypedText(window, "9");
        Engine();
        Frame();
        if (c.last != kField) {
          EXPECT_EQ(platform::GetControlText(dialog, 10), "40") << name;
        }
        if (c.last != kButton) {
          EXPECT_EQ(commands.pressed, c.last == kField && key.vk == platform::kVkEscape ? std::vector<int>{2}
                                                                                        : std::vector<int>{})
              << name;
        }
        platform::SetControlText(dialog, 10, "40");
        platform::SetControlText(dialog, 12, "");
      }
    }
  }
}

// Tab in a field being typed into moves on to the next field, as in any
// dialog; the engine does not see it.
TEST_F(DialogInput, TabInAFieldMovesToTheNextField) {
  platform::SetControlText(dialog, 12, "");
  TypeInto("40");
  Frame();
  Tap(platform::kVkTab);
  EXPECT_EQ(Engine(), std::vector<EventKind>{});
  Frame();
  platform::PostTypedText(window, "7");
  EXPECT_EQ(Engine(), std::vector<EventKind>{});
  Frame();
  EXPECT_EQ(platform::GetControlText(dialog, 10), "40");
  EXPECT_EQ(platform::GetControlText(dialog, 12), "7");
}

// A tap shorter than a frame still edits the text: every press and release
// reaches the field, in order with the typed characters.
TEST_F(DialogInput, QuickKeysBetweenTwoFramesAllReachTheField) {
  struct Case {
    const char* before;
    std::vector<std::pair<int, bool>> taps;  // key, with Ctrl
    const char* typed;
    const char* after;
  };
  const Case cases[] = {
      {"40", {{platform::kVkBack, false}}, "2", "42"},
      {"-409", {{'A', true}}, "120", "120"},
      {"40", {{platform::kVkHome, false}, {platform::kVkDelete, false}}, "", "0"},
      {"40", {{platform::kVkBack, false}, {platform::kVkBack, false}}, "7", "7"},
  };
  for (const Case& c : cases) {
    TypeInto(c.before);
    Frame();
    Engine();
    bool ctrlUsed = false;
    for (const auto& [vk, ctrl] : c.taps) {
      if (ctrl) platform::PostKeyEvent(window, true, platform::kVkControl, true, false);
      Tap(vk, ctrl);
      if (ctrl) platform::PostKeyEvent(window, false, platform::kVkControl, false, false);
      ctrlUsed = ctrlUsed || ctrl;
    }
    platform::PostTypedText(window, c.typed);
    // Ctrl's own press and release reach the engine too: a modifier is
    // state, not action.
    const std::vector<EventKind> ctrlOwn = {EventKind::KeyDown, EventKind::KeyUp};
    EXPECT_EQ(Engine(), ctrlUsed ? ctrlOwn : std::vector<EventKind>{}) << c.before;
    Frame();
    EXPECT_EQ(platform::GetControlText(dialog, 10), c.after) << c.before;
  }
}

// Enter presses the default button and Esc the cancel button, from a field
// being typed into as from the dialog; in a many-line edit Enter is a line
// break. The engine sees none of these keys.
TEST_F(DialogInput, EnterPressesTheDefaultButtonEscTheCancelButton) {
  TypeInto("5");
  Frame();
  Tap(platform::kVkReturn);
  EXPECT_EQ(Engine(), std::vector<EventKind>{});
  EXPECT_EQ(commands.pressed, std::vector<int>{1});
  TypeInto("6");
  Frame();
  Tap(platform::kVkEscape);
  EXPECT_EQ(Engine(), std::vector<EventKind>{});
  EXPECT_EQ(commands.pressed, (std::vector<int>{1, 2}));

  // The dialog holds the focus (its title clicked), nothing is being
  // typed, the pointer rests on the picture: Enter is still the dialog's,
  // Esc the engine's (the engine has use for Esc, none for Enter).
  Click(kSceneX, kSceneY);
  Click(left + 100, top + 8);
  Engine();
  platform::PostMouseMove(window, kSceneX, kSceneY, 0, 0);
  Tap(platform::kVkReturn);
  EXPECT_EQ(Engine(), std::vector<EventKind>{EventKind::MouseMove});
  EXPECT_EQ(commands.pressed, (std::vector<int>{1, 2, 1}));
  Tap(platform::kVkEscape);
  EXPECT_EQ(Engine(), (std::vector<EventKind>{EventKind::KeyDown, EventKind::KeyUp}));
  EXPECT_EQ(commands.pressed, (std::vector<int>{1, 2, 1}));
  // Over the dialog without its focus, Enter is the engine's.
  Click(kSceneX, kSceneY);
  platform::PostMouseMove(window, right - 5, bottom - 5, 0, 0);
  Engine();
  Tap(platform::kVkReturn);
  EXPECT_EQ(Engine(), (std::vector<EventKind>{EventKind::KeyDown, EventKind::KeyUp}));
  EXPECT_EQ(commands.pressed, (std::vector<int>{1, 2, 1}));

  Click(kSceneX, kSceneY);
  Click(FieldX(), LinesY());
  platform::PostTypedText(window, "a");
  Tap(platform::kVkReturn);
  platform::PostTypedText(window, "b");
  Engine();
  Frame();
  EXPECT_EQ(commands.pressed, (std::vector<int>{1, 2, 1}));
  EXPECT_EQ(platform::GetControlText(dialog, 12), "a\r\nb");

  // Over the picture with nothing typed, Esc is the engine's.
  Click(kSceneX, kSceneY);
  Frame();
  Engine();
  Tap(platform::kVkEscape);
  EXPECT_EQ(Engine(), (std::vector<EventKind>{EventKind::KeyDown, EventKind::KeyUp}));
  EXPECT_EQ(commands.pressed, (std::vector<int>{1, 2, 1}));
}

// A row picked from a combo's drop-down by the mouse is what its field
// shows from the next frame on, as it is what the dialog reads: drawn as
// the program's own setting of that text is drawn.
TEST_F(DialogInput, AComboShowsTheRowPickedFromItsDropDown) {
  platform::ShowDialog(dialog, false);
  Dialog* combo = platform::CreateDialog(908, RecordCommands, &commands, window);
  ASSERT_NE(combo, nullptr);
  platform::SetDialogPosition(combo, 100, 40);
  for (const char* row : {"Friend", "Enemy", "Neutral"}) platform::AddItem(combo, 20, row);
  platform::SetControlText(combo, 20, "Friend");
  for (int i = 0; i < 3; i++) Frame();
  int x = 0, y = 0, w = 0, h = 0;
  ASSERT_TRUE(platform::GetDialogShownRect(combo, &x, &y, &w, &h));
  // The field's middle row (client coordinates) and its arrow beside it.
  const int fieldY = y - bar + 22 + 8 + 11, arrowX = x + 8 + 120 + 2 + 11;
  auto field = [&] {
    std::vector<uint32_t> shown = Frame(true);
    std::vector<uint32_t> cut;
    for (int row = fieldY - 8; row <= fieldY + 8; row++)
      for (int col = x + 10; col < x + 126; col++) cut.push_back(shown[size_t((row + bar) * kWidth + col)]);
    return cut;
  };

  Click(arrowX, fieldY);
  EXPECT_EQ(Engine(), std::vector<EventKind>{});
  Frame();
  Frame();
  // The drop-down opens at the pointer: its second row.
  Click(arrowX + 20, fieldY + 8 + 20 + 8);
  EXPECT_EQ(Engine(), std::vector<EventKind>{});
  Frame();
  ASSERT_EQ(platform::GetControlText(combo, 20), "Enemy") << "the click missed the row";
  const std::vector<uint32_t> picked = field();

  platform::SetControlText(combo, 20, "Friend");
  const std::vector<uint32_t> friendShown = field();
  platform::SetControlText(combo, 20, "Enemy");
  const std::vector<uint32_t> enemyShown = field();
  ASSERT_TRUE(friendShown != enemyShown) << "the two texts look alike";
  EXPECT_TRUE(picked == enemyShown) << "the field shows another text than the one picked";
  platform::DestroyDialog(combo);
}

// A log list that follows its newest line shows it wholly, line after line.
TEST_F(DialogInput, TheNewestLineOfAFollowedListIsInSight) {
  for (int line = 0; line < 12; line++) {
    int row = platform::AddItem(dialog, 11, ("line " + std::to_string(line)).c_str());
    platform::SelectItem(dialog, 11, row);
    Frame();
    Frame();
    EXPECT_TRUE(platform::IsRowInSight(dialog, 11, row)) << line;
  }
  EXPECT_FALSE(platform::IsRowInSight(dialog, 11, 0));
}

// Rows wider than the list get a scroll bar along its bottom; a long list
// scrolls under the wheel.
TEST_F(DialogInput, ListsScrollSidewaysAndDownward) {
  auto grabPixels = [&] {
    std::vector<uint32_t> shown = Frame(true);
    size_t n = 0;
    for (int y = ListY() - 30 + bar; y < ListY() + 90 + bar; y++)
      for (int x = left; x <= right; x++) n += (shown[size_t(y * kWidth + x)] & 0xFFFFFFu) == 0x4F4F4Fu;
    return n;
  };
  platform::AddItem(dialog, 11, "short");
  Frame();
  EXPECT_EQ(grabPixels(), 0u);
  platform::AddItem(dialog, 11, "7  Tank  X: -1234.5  Y: 12.0  Z: 5678.9  Friend  Group0");
  Frame();
  EXPECT_GT(grabPixels(), 40u) << "no scroll bar under a row wider than the list";

  for (int i = 0; i < 30; i++) platform::AddItem(dialog, 11, "row");
  Frame();
  Frame();
  EXPECT_FALSE(platform::IsRowInSight(dialog, 11, 20));
  platform::PostMouseMove(window, ListX(), ListY(), 0, 0);
  for (int i = 0; i < 6; i++) platform::PostMouseWheel(window, -1);
  EXPECT_EQ(Engine(), std::vector<EventKind>{});
  Frame();
  Frame();
  EXPECT_FALSE(platform::IsRowInSight(dialog, 11, 0));
  bool further = false;
  for (int row = 15; row < 34; row++) further |= platform::IsRowInSight(dialog, 11, row);
  EXPECT_TRUE(further) << "the wheel did not scroll the list";
}

// What a hand does while a box waits: run from the box's hook, as the user
// would while it stands over the window.
int DuringTheBox(void* user, const char*, const char*, unsigned) {
  (*static_cast<std::function<void()>*>(user))();
  return platform::kIdNo;
}

int EndOnCancel(Dialog* d, DialogMessage message, int control) {
  if (message == DialogMessage::kCommand && control == 2) platform::EndDialog(d, 0);
  return 1;
}

// A message box holds the user: what the window queued while it waited was
// meant for the box and never reaches the engine, whatever it was (two
// clicks on the picture once placed a unit at the second one after the
// box's No: the second release got through). A button or key the engine
// had pressed before the box and that was let go during it is let go for
// the engine (a button's as a cut-short release, no click); one pressed
// during the box and let go after it goes nowhere.
TEST_F(DialogInput, InputWhileABoxWaitsIsDroppedNotQueued) {
  const int x = kSceneX, y = kSceneY;
  auto press = [&](int button, bool down) { platform::PostMouseButton(window, button, down, false, x, y); };
  struct Case {
    const char* what;
    std::function<void()> before, during, after;
    std::vector<std::string> engine;  // what reached the engine after the box
  } cases[] = {
      {"two clicks, a double click, a drag, the wheel and keys",
       [] {},
       [&] {
         Click(x, y);
         Click(x + 40, y);
         platform::PostMouseButton(window, platform::kMouseLeft, true, true, x + 40, y);
         platform::PostMouseButton(window, platform::kMouseLeft, false, false, x + 40, y);
         press(platform::kMouseRight, true);
         platform::PostMouseMove(window, x + 60, y, 20, 0);
         press(platform::kMouseRight, false);
         platform::PostMouseWheel(window, 2);
         Tap(platform::kVkDelete);
         Tap(platform::kVkTab);
         Tap(platform::kVkEscape);
       },
       [] {},
       {}},
      {"a press before, let go during", [&] { press(platform::kMouseLeft, true); },
       [&] { press(platform::kMouseLeft, false); }, [] {}, {"up cut"}},
      {"a right press before, let go during, clicks between", [&] { press(platform::kMouseRight, true); },
       [&] {
         Click(x, y);
         press(platform::kMouseRight, false);
         Click(x, y);
       },
       [] {}, {"up cut"}},
      {"a key before, let go during", [&] { platform::PostKeyEvent(window, true, platform::kVkLeft, false, false); },
       [&] {
         Click(x, y);
         platform::PostKeyEvent(window, false, platform::kVkLeft, false, false);
       },
       [] {}, {"key up"}},
      {"a press and a key during, let go after",
       [] {},
       [&] {
         press(platform::kMouseLeft, true);
         platform::PostKeyEvent(window, true, platform::kVkDelete, false, false);
       },
       [&] {
         press(platform::kMouseLeft, false);
         platform::PostKeyEvent(window, false, platform::kVkDelete, false, false);
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Click(kSceneX, kSceneY);
    Frame();
    Engine();
    c.before();
    EngineEvents();
    std::function<void()> during = c.during;
    platform::SetMessageBoxHook(DuringTheBox, &during);
    EXPECT_EQ(platform::ShowMessageBox("Overwrite?", "Tarnwick", platform::kMbYesNo, window), platform::kIdNo);
    platform::SetMessageBoxHook(nullptr, nullptr);
    c.after();
    EXPECT_EQ(EngineEvents(), c.engine);
    // The next click is the engine's as ever.
    Click(x, y);
    EXPECT_EQ(EngineEvents(), (std::vector<std::string>{"move", "down", "up"}));
  }
}

// A modal dialog holds the user the same way: a click on the picture
// beside it is its own (the engine waits for its answer), and a button
// the engine had before it opened is let go for the engine once it ends.
TEST_F(DialogInput, InputBesideAModalDialogIsItsOwn) {
  test::ScopedEnv video("SDL_VIDEODRIVER", nullptr);  // shown, on the window made already
  test::ScopedEnv display("DISPLAY", ":99");
  test::ScopedEnv script("TKW4_INPUT_SCRIPT", nullptr);
  const int x = kSceneX, y = kSceneY;
  platform::PostMouseButton(window, platform::kMouseLeft, true, false, x, y);
  EXPECT_EQ(EngineEvents(), std::vector<std::string>{"down"});
  // Queued before the dialog takes them: the press's release, clicks and a
  // wheel turn on the picture, a right press left held, and Esc, which
  // answers the dialog.
  platform::PostMouseButton(window, platform::kMouseLeft, false, false, x, y);
  Click(x, y);
  Click(x + 30, y);
  platform::PostMouseWheel(window, 1);
  platform::PostMouseButton(window, platform::kMouseRight, true, false, x, y);
  Tap(platform::kVkEscape);
  EXPECT_EQ(platform::RunModalDialog(909, EndOnCancel, nullptr, window), 0);
  EXPECT_EQ(EngineEvents(), std::vector<std::string>{"up cut"});
  platform::PostMouseButton(window, platform::kMouseRight, false, false, x, y);
  EXPECT_EQ(EngineEvents(), std::vector<std::string>{});
  Click(x, y);
  EXPECT_EQ(EngineEvents(), (std::vector<std::string>{"move", "down", "up"}));
}

// A list's row is selected by a click and acted on by a double click (as
// the desktop counts them): the procedure hears kSelChange, then, at the
// second click, kDoubleClick for that row.
TEST_F(DialogInput, ADoubleClickOnAListRowIsItsOwnMessage) {
  for (const char* row : {"../", "sub/", "a.plc"}) platform::AddItem(dialog, 11, row);
  Frame();
  Frame();
  Click(ListX(), ListY());
  EXPECT_EQ(Engine(), std::vector<EventKind>{});
  ASSERT_EQ(commands.rows.size(), 1u);
  const std::string row = commands.rows[0].substr(7);
  Frame();
  platform::PostMouseButton(window, platform::kMouseLeft, true, true, ListX(), ListY());
  platform::PostMouseButton(window, platform::kMouseLeft, false, false, ListX(), ListY());
  EXPECT_EQ(Engine(), std::vector<EventKind>{});
  EXPECT_EQ(commands.rows, (std::vector<std::string>{"select " + row, "select " + row, "double " + row}));
  // Two single clicks are two selections.
  commands.rows.clear();
  Frame();
  Click(ListX(), ListY());
  Engine();
  Frame();
  Click(ListX(), ListY());
  Engine();
  EXPECT_EQ(commands.rows, (std::vector<std::string>{"select " + row, "select " + row}));
}

}  // namespace
