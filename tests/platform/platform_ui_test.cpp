// platform_ui_test.cpp -- the dialogs' control model without a display
// (messages reach the procedure, state reads back, disabled controls and
// ended dialogs refuse the user), their layouts, the input script's dialog
// statements, the file choosers' scripted answers, and a dialog drawn over
// a window's picture.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/platform_public.h"
#include "platform/platform_ui_local.h"  // the shown texts' conversion count
#include "test_support.h"

namespace {

using platform::Dialog;
using platform::DialogMessage;
using test::ScopedEnv;

// A dialog of every control kind, loaded beside the built-in ones.
constexpr const char* kTestLayout =
    "dialog 900 \"テスト\" width 300\n"
    "  group \"グループ\"\n"
    "  edit 10 \"start\"\n"
    "  number 11\n"
    "  combo 12\n"
    "  droplist 13\n"
    "  list 14 rows 4\n"
    "  multilist 15\n"
    "  check 16 \"チェック\"\n"
    "  radio 17 \"A\"\n"
    "  radio 18 \"B\" same\n"
    "  radio 19 \"C\" same\n"
    "  label 20 \"label\"\n"
    "  button 21 \"go\" disabled\n"
    "  button 1 \"OK\" default\n"
    "  button 2 \"Cancel\" same\n"
    "end\n";

// What the procedure was told, in order, and what it does on its commands.
struct Seen {
  std::vector<std::pair<DialogMessage, int>> messages;
  bool handleClose = false;
};

int Recorder(Dialog* d, DialogMessage message, int control) {
  auto* seen = static_cast<Seen*>(platform::GetDialogUser(d));
  seen->messages.push_back({message, control});
  if (message == DialogMessage::kInit) {
    platform::AddItem(d, 13, "one");
    platform::AddItem(d, 13, "two");
    for (const char* row : {"a", "b", "c"}) platform::AddItem(d, 14, row);
    for (const char* row : {"x", "y", "z"}) platform::AddItem(d, 15, row);
    platform::AddItem(d, 12, "history0");
    platform::AddItem(d, 12, "history1");
    // Delivered after kInit, as a posted window message is.
    platform::PostDialogCommand(d, 16);
    return 1;
  }
  if (message == DialogMessage::kCommand && (control == 1 || control == 2)) {
    // The result says what the dialog held when OK was pressed.
    int result = control == 1 ? 100 + platform::GetSelectedItem(d, 14) : 0;
    platform::EndDialog(d, result);
    return 1;
  }
  if (message == DialogMessage::kClose) return seen->handleClose ? 1 : 0;
  return 1;
}

class DialogModel : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(platform::LoadUiResources(kTestLayout, &error)) << error;
  }
  void TearDown() override {
    if (dialog) platform::DestroyDialog(dialog);
  }
  Dialog* Open() {
    dialog = platform::CreateDialog(900, Recorder, &seen, nullptr);
    return dialog;
  }
  Seen seen;
  Dialog* dialog = nullptr;
};

TEST_F(DialogModel, MessagesReachTheProcedureAndStateReadsBack) {
  Dialog* d = Open();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(platform::FindOpenDialog(900), d);
  EXPECT_EQ(platform::GetDialogCaption(d), test::Sjis("テスト"));
  // kInit first, then the command it posted.
  ASSERT_EQ(seen.messages.size(), 2u);
  EXPECT_EQ(seen.messages[0].first, DialogMessage::kInit);
  EXPECT_EQ(seen.messages[1], std::make_pair(DialogMessage::kCommand, 16));
  seen.messages.clear();

  // The resource's texts and states.
  EXPECT_EQ(platform::GetControlText(d, 10), "start");
  EXPECT_TRUE(platform::IsControlEnabled(d, 1));
  EXPECT_FALSE(platform::IsControlEnabled(d, 21));
  EXPECT_FALSE(platform::HasControl(d, 99));

  // Each user action: its state, and the message it sends.
  EXPECT_TRUE(platform::UserTypeText(d, 10, test::Sjis("名前").c_str()));
  EXPECT_EQ(platform::GetControlText(d, 10), test::Sjis("名前"));
  EXPECT_TRUE(platform::UserTypeText(d, 11, " 17328 "));
  bool ok = false;
  EXPECT_EQ(platform::GetControlInt(d, 11, &ok), 17328);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(platform::UserSelectRows(d, 12, {1}));  // a combo's history entry becomes its text
  EXPECT_EQ(platform::GetControlText(d, 12), "history1");
  EXPECT_TRUE(platform::UserSelectRows(d, 13, {1}));
  EXPECT_EQ(platform::GetControlText(d, 13), "two");
  EXPECT_TRUE(platform::UserSelectRows(d, 15, {0, 2}));
  EXPECT_TRUE(platform::IsItemSelected(d, 15, 0));
  EXPECT_FALSE(platform::IsItemSelected(d, 15, 1));
  EXPECT_TRUE(platform::IsItemSelected(d, 15, 2));
  EXPECT_TRUE(platform::UserSetCheck(d, 16, true));
  EXPECT_TRUE(platform::IsChecked(d, 16));
  EXPECT_TRUE(platform::UserPress(d, 16));  // pressing a check box toggles it
  EXPECT_FALSE(platform::IsChecked(d, 16));
  EXPECT_TRUE(platform::UserSetCheck(d, 17, true));
  EXPECT_TRUE(platform::UserSetCheck(d, 19, true));  // the group keeps one radio
  EXPECT_FALSE(platform::IsChecked(d, 17));
  EXPECT_TRUE(platform::IsChecked(d, 19));
  std::vector<std::pair<DialogMessage, int>> expected = {
      {DialogMessage::kEditChange, 10}, {DialogMessage::kEditChange, 11}, {DialogMessage::kSelChange, 12},
      {DialogMessage::kSelChange, 13},  {DialogMessage::kSelChange, 15},  {DialogMessage::kCommand, 16},
      {DialogMessage::kCommand, 16},    {DialogMessage::kCommand, 17},    {DialogMessage::kCommand, 19}};
  EXPECT_EQ(seen.messages, expected);

  // OK ends the dialog with what it read; an ended dialog takes nothing more.
  EXPECT_TRUE(platform::UserSelectRows(d, 14, {2}));
  EXPECT_TRUE(platform::UserPress(d, 1));
  EXPECT_TRUE(platform::IsDialogEnded(d));
  EXPECT_EQ(platform::GetDialogResult(d), 102);
  EXPECT_EQ(platform::FindOpenDialog(900), nullptr);
  size_t count = seen.messages.size();
  EXPECT_FALSE(platform::UserPress(d, 2));
  EXPECT_FALSE(platform::UserTypeText(d, 10, "late"));
  EXPECT_EQ(seen.messages.size(), count);
}

TEST_F(DialogModel, RefusedActionsChangeNothingAndSendNothing) {
  Dialog* d = Open();
  ASSERT_NE(d, nullptr);
  seen.messages.clear();
  platform::EnableControl(d, 10, false);
  struct Case {
    const char* what;
    bool done;
  } cases[] = {
      {"disabled button", platform::UserPress(d, 21)},
      {"disabled edit", platform::UserTypeText(d, 10, "x")},
      {"missing control", platform::UserPress(d, 99)},
      {"text into a check box", platform::UserTypeText(d, 16, "x")},
      {"check on a button", platform::UserSetCheck(d, 1, true)},
      {"row past the end", platform::UserSelectRows(d, 14, {3})},
      {"negative row", platform::UserSelectRows(d, 14, {-1})},
      {"two rows in a one-row list", platform::UserSelectRows(d, 14, {0, 1})},
      {"no rows", platform::UserSelectRows(d, 15, {})},
      {"a radio cleared by hand", platform::UserSetCheck(d, 17, false)},
      {"press on a label", platform::UserPress(d, 20)},
  };
  for (const Case& c : cases) EXPECT_FALSE(c.done) << c.what;
  EXPECT_TRUE(seen.messages.empty());
  EXPECT_EQ(platform::GetControlText(d, 10), "start");
  EXPECT_EQ(platform::GetSelectedItem(d, 14), -1);
  // The procedure itself may still change a disabled control.
  platform::SetControlText(d, 10, "by the procedure");
  EXPECT_EQ(platform::GetControlText(d, 10), "by the procedure");
}

TEST_F(DialogModel, ItemsDeleteAndFindByExactText) {
  Dialog* d = Open();
  ASSERT_NE(d, nullptr);
  platform::SelectItem(d, 14, 2);
  platform::DeleteItem(d, 14, 0);  // the selection follows its row
  EXPECT_EQ(platform::GetSelectedItem(d, 14), 1);
  EXPECT_EQ(platform::GetControlText(d, 14), "c");
  platform::DeleteItem(d, 14, 1);
  EXPECT_EQ(platform::GetSelectedItem(d, 14), -1);
  EXPECT_EQ(platform::GetControlText(d, 14), "");
  EXPECT_EQ(platform::FindItem(d, 14, "b"), 0);
  EXPECT_EQ(platform::FindItem(d, 14, "B"), -1);
  EXPECT_EQ(platform::AddItem(d, 16, "not a list"), -1);
  platform::ClearItems(d, 13);
  EXPECT_EQ(platform::GetItemCount(d, 13), 0);
  EXPECT_EQ(platform::GetControlText(d, 13), "");
}

TEST_F(DialogModel, TheCloseBoxEndsWithZeroUnlessTheProcedureTakesIt) {
  Dialog* d = Open();
  ASSERT_NE(d, nullptr);
  seen.handleClose = true;
  EXPECT_TRUE(platform::UserClose(d));
  EXPECT_FALSE(platform::IsDialogEnded(d));
  seen.handleClose = false;
  EXPECT_TRUE(platform::UserClose(d));
  EXPECT_TRUE(platform::IsDialogEnded(d));
  EXPECT_EQ(platform::GetDialogResult(d), 0);
}

TEST(DialogResources, BrokenLayoutsAreRefusedWithTheirLine) {
  struct Case {
    const char* text;
    const char* says;
  } cases[] = {
      {"dialog 901 \"x\"\n  button 1 \"a\"\n", "has no end"},
      {"dialog 901\nend\n", "line 1: dialog needs an id"},
      {"dialog 901 \"x\"\n  button \"a\"\nend\n", "line 2: button needs an id"},
      {"dialog 901 \"x\"\n  button 1 \"a\"\n  check 1 \"b\"\nend\n", "line 3: control id 1 used twice"},
      {"dialog 901 \"x\"\n  slider 3\nend\n", "unknown statement \"slider\""},
      {"dialog 901 \"x\"\n  list 3 rows\nend\n", "unknown option \"rows\""},
      {"button 1 \"a\"\n", "a control outside a dialog"},
      {"dialog 901 \"x\n", "unclosed double quote"},
      {"end\n", "end without a dialog"},
      {"menu 902\n  popup \"a\"\n  item 5 \"b\"\n", "menu 902 has no end"},
      {"menu 902\n  item 5 \"b\"\nend\n", "line 2: an item before the first popup"},
      {"menu 902\n  separator\nend\n", "a separator before the first popup"},
      {"menu 902\n  popup \"a\"\n  item 5 \"b\"\n  item 5 \"c\"\nend\n", "line 4: menu item id 5 used twice"},
      {"menu 902\n  popup \"a\"\n  item 5\nend\n", "item needs a text"},
      {"menu 902\n  popup \"a\"\n  button 1 \"b\"\nend\n", "unknown menu statement \"button\""},
      {"menu 902\n  popup \"a\"\n  item 5 \"b\" ticked\nend\n", "unknown option \"ticked\""},
      {"dialog 901 \"x\"\n  menu 902\nend\n", "menu inside a dialog"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(platform::LoadUiResources(c.text, &error)) << c.text;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
  EXPECT_FALSE(platform::HasDialogResource(901));
  EXPECT_FALSE(platform::HasMenuResource(902));
}

TEST(DialogResources, BuiltInDialogsHoldTheirControls) {
  // The start-up dialog in both editions and the server console, with the
  // ids their procedures use.
  for (int resource : {101, 102}) {
    ASSERT_TRUE(platform::HasDialogResource(resource));
    Dialog* d = platform::CreateDialog(resource, nullptr, nullptr, nullptr);
    ASSERT_NE(d, nullptr);
    for (int id : {1, 2, 1000, 1012, 1006, 1007, 1016, 1017, 1003, 1008, 1009, 1010, 1011, 1018, 1019, 1020,
                   1021, 1022})
      EXPECT_TRUE(platform::HasControl(d, id)) << resource << " " << id;
    platform::DestroyDialog(d);
  }
  Dialog* d = platform::CreateDialog(101, nullptr, nullptr, nullptr);
  EXPECT_EQ(platform::GetDialogCaption(d), test::Sjis("Tarnwick起動設定 [Ver,4.22]"));
  EXPECT_EQ(platform::GetControlText(d, 1), test::Sjis("起動"));
  platform::DestroyDialog(d);
  d = platform::CreateDialog(112, nullptr, nullptr, nullptr);
  ASSERT_NE(d, nullptr);
  for (int id : {1400, 1401, 1402, 1403, 1404}) EXPECT_TRUE(platform::HasControl(d, id)) << id;
  platform::DestroyDialog(d);
  EXPECT_EQ(platform::CreateDialog(4242, nullptr, nullptr, nullptr), nullptr);
}

TEST(DialogResources, TheEditDialogHoldsItsControls) {
  Dialog* d = platform::CreateDialog(104, nullptr, nullptr, nullptr);
  ASSERT_NE(d, nullptr);
  for (int id : {1, 2, 1011, 1100, 1101, 1102, 1103, 1104, 1105, 1106, 1107, 1108, 1109, 1110, 1111, 1112, 1113,
                 1114, 1115, 1116, 1117, 1118, 1119, 1120, 1121, 1122, 1123, 1130, 1131, 1132, 1219, 1229, 1260})
    EXPECT_TRUE(platform::HasControl(d, id)) << id;
  EXPECT_EQ(platform::GetDialogCaption(d), test::Sjis("編集ダイアログ"));
  EXPECT_EQ(platform::GetControlText(d, 1100), "Unit Editor");
  EXPECT_EQ(platform::GetControlText(d, 1132), "Scale Valiation");
  EXPECT_EQ(platform::GetControlText(d, 1229), test::Sjis("外部エディタで編集"));
  platform::DestroyDialog(d);
}

// A dialog with a picture, a many-line edit and a button.
constexpr const char* kPictureLayout =
    "dialog 904 \"picture\" width 100\n"
    "  picture 5 width 64\n"
    "  picture height 8\n"
    "  edit 6 rows 3\n"
    "  button 7 \"go\"\n"
    "end\n";

TEST(DialogModelExtras, PicturesPositionsAndHiddenControls) {
  std::string error;
  ASSERT_TRUE(platform::LoadUiResources(kPictureLayout, &error)) << error;
  Seen seen;
  Dialog* d = platform::CreateDialog(904, Recorder, &seen, nullptr);
  ASSERT_NE(d, nullptr);
  // Pictures: pixels back as given; too few for the size, or no size, empty it.
  std::vector<uint32_t> red(4 * 2, 0xFFFF0000u), got;
  int w = -1, h = -1;
  ASSERT_TRUE(platform::SetControlPicture(d, 5, red, 4, 2));
  ASSERT_TRUE(platform::GetControlPicture(d, 5, &got, &w, &h));
  EXPECT_EQ(got, red);
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 2);
  const struct {
    size_t pixels;
    int w, h;
  } kEmptying[] = {{7, 4, 2}, {8, 0, 2}, {8, 4, -1}, {0, 0, 0}};
  for (const auto& c : kEmptying) {
    ASSERT_TRUE(platform::SetControlPicture(d, 5, red, 4, 2));
    ASSERT_TRUE(platform::SetControlPicture(d, 5, std::vector<uint32_t>(c.pixels, 1u), c.w, c.h));
    ASSERT_TRUE(platform::GetControlPicture(d, 5, &got, &w, &h));
    EXPECT_TRUE(got.empty()) << c.pixels << " " << c.w << " " << c.h;
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
  }
  // More pixels than the size: the size's worth is kept.
  ASSERT_TRUE(platform::SetControlPicture(d, 5, std::vector<uint32_t>(10, 2u), 2, 2));
  ASSERT_TRUE(platform::GetControlPicture(d, 5, &got, &w, &h));
  EXPECT_EQ(got.size(), 4u);
  // Only pictures hold pixels.
  EXPECT_FALSE(platform::SetControlPicture(d, 7, red, 4, 2));
  EXPECT_FALSE(platform::GetControlPicture(d, 7, &got, &w, &h));
  EXPECT_FALSE(platform::SetControlPicture(d, 99, red, 4, 2));

  // A position is kept once given.
  int x = -1, y = -1;
  EXPECT_FALSE(platform::GetDialogPosition(d, &x, &y));
  EXPECT_TRUE(platform::SetDialogPosition(d, 10, 12));
  ASSERT_TRUE(platform::GetDialogPosition(d, &x, &y));
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 12);
  EXPECT_FALSE(platform::SetDialogPosition(nullptr, 1, 1));

  // A hidden control keeps its state and takes no user action.
  platform::SetControlText(d, 6, "line1\r\nline2");
  platform::ShowControl(d, 6, false);
  platform::ShowControl(d, 7, false);
  EXPECT_FALSE(platform::IsControlShown(d, 6));
  size_t before = seen.messages.size();
  EXPECT_FALSE(platform::UserTypeText(d, 6, "typed"));
  EXPECT_FALSE(platform::UserPress(d, 7));
  EXPECT_EQ(seen.messages.size(), before);
  EXPECT_EQ(platform::GetControlText(d, 6), "line1\r\nline2");
  platform::ShowControl(d, 7, true);
  EXPECT_TRUE(platform::UserPress(d, 7));
  EXPECT_EQ(seen.messages.back(), std::make_pair(DialogMessage::kCommand, 7));
  EXPECT_FALSE(platform::IsControlShown(d, 99));
  platform::DestroyDialog(d);
}

// [SECTION] Driving from an input script

TEST_F(DialogModel, AModalDialogTakesTheFrameZeroStatementsOfItsResource) {
  test::ScopedWorkFolder work;
  test::WriteFile("input.txt",
                  "keyboard\n"
                  "at 0 dialog 900 10 text \"東京 tower\"\n"
                  "at 0 dialog 901 1 press   # another dialog's: left alone\n"
                  "at 0 dialog 900 15 select 0,2\n"
                  "at 0 dialog 900 16 check 1\n"
                  "at 0 dialog 900 14 select 2\n"
                  "at 0 dialog 900 14 select \"東\"  # no row is this text: refused\n"
                  "at 0 dialog 900 14 select \"東京\"\n"
                  "at 0 dialog 900 1 press\n"
                  "at 5 dialog 900 14 select 0  # a later frame's: not yet\n");
  std::string path = work.Path() + "/input.txt";
  ScopedEnv script("TKW4_INPUT_SCRIPT", path.c_str());
  struct Held {
    std::string text;
    bool checked = false, rows02 = false;
  } held;
  auto proc = [](Dialog* d, DialogMessage message, int control) -> int {
    if (message == DialogMessage::kCommand && control == 1) {
      auto* h = static_cast<Held*>(platform::GetDialogUser(d));
      h->text = platform::GetControlText(d, 10);
      h->checked = platform::IsChecked(d, 16);
      h->rows02 = platform::IsItemSelected(d, 15, 0) && platform::IsItemSelected(d, 15, 2);
      platform::EndDialog(d, 10 + platform::GetSelectedItem(d, 14));
    }
    if (message == DialogMessage::kInit) {
      for (std::string row : {std::string("a"), test::Sjis("東京"), std::string("c")})
        platform::AddItem(d, 14, row.c_str());
      for (const char* row : {"x", "y", "z"}) platform::AddItem(d, 15, row);
    }
    return 1;
  };
  EXPECT_EQ(platform::RunModalDialog(900, proc, &held, nullptr), 11);
  EXPECT_EQ(held.text, test::Sjis("東京 tower"));
  EXPECT_TRUE(held.checked);
  EXPECT_TRUE(held.rows02);
}

TEST_F(DialogModel, AModalDialogWithoutStatementsIsNotShownAndOneLeftOpenIsConfirmed) {
  test::ScopedWorkFolder work;
  test::WriteFile("none.txt", "keyboard\nat 3 close\n");
  test::WriteFile("open.txt", "at 0 dialog 900 14 select 2\n");
  std::string none = work.Path() + "/none.txt", open = work.Path() + "/open.txt";
  {
    ScopedEnv script("TKW4_INPUT_SCRIPT", none.c_str());
    EXPECT_EQ(platform::RunModalDialog(900, Recorder, &seen, nullptr), platform::kDialogNotShown);
    EXPECT_TRUE(seen.messages.empty());  // never opened
  }
  {
    // Statements that leave it open: the default button confirms it.
    ScopedEnv script("TKW4_INPUT_SCRIPT", open.c_str());
    EXPECT_EQ(platform::RunModalDialog(900, Recorder, &seen, nullptr), 102);
  }
  // No script and no display: not shown either.
  ScopedEnv script("TKW4_INPUT_SCRIPT", nullptr);
  EXPECT_EQ(platform::RunModalDialog(900, Recorder, &seen, nullptr), platform::kDialogNotShown);
}

TEST_F(DialogModel, LaterFramesDriveTheOpenModelessDialog) {
  test::ScopedWorkFolder work;
  test::WriteFile("input.txt",
                  "at 2 dialog 900 10 text \"typed\"\n"
                  "at 3 dialog 900 21 press      # disabled: refused, nothing sent\n"
                  "at 3 dialog 900 2 press\n");
  std::string path = work.Path() + "/input.txt";
  ScopedEnv script("TKW4_INPUT_SCRIPT", path.c_str());
  Dialog* d = Open();
  ASSERT_NE(d, nullptr);
  std::string error;
  platform::InputBackend* b = platform::OpenInputBackend(nullptr, &error);
  ASSERT_NE(b, nullptr) << error;
  platform::UpdateInputBackend(b);  // frame 1
  EXPECT_EQ(platform::GetControlText(d, 10), "start");
  platform::UpdateInputBackend(b);  // frame 2
  EXPECT_EQ(platform::GetControlText(d, 10), "typed");
  EXPECT_FALSE(platform::IsDialogEnded(d));
  platform::UpdateInputBackend(b);  // frame 3
  EXPECT_TRUE(platform::IsDialogEnded(d));
  EXPECT_EQ(platform::GetDialogResult(d), 0);
  platform::CloseInputBackend(b);
}

TEST_F(DialogModel, FrameZeroStatementsReachAModelessDialogOpenedAfterTheModalOneReadThem) {
  test::ScopedWorkFolder work;
  test::WriteFile("input.txt",
                  "at 0 dialog 900 10 text \"early\"\n"
                  "at 0 dialog 900 14 select 1\n"
                  "at 2 dialog 900 10 text \"later\"\n");
  std::string path = work.Path() + "/input.txt";
  ScopedEnv script("TKW4_INPUT_SCRIPT", path.c_str());
  // A modal dialog before the input begins reads frame 0's statements; none
  // is its own, so it is not shown.
  EXPECT_EQ(platform::RunModalDialog(901, Recorder, &seen, nullptr), platform::kDialogNotShown);
  std::string error;
  platform::InputBackend* b = platform::OpenInputBackend(nullptr, &error);  // frame 0
  ASSERT_NE(b, nullptr) << error;
  // The modeless dialog opens after the input began, as a tool window of
  // the start-up does; the next frame hands it frame 0's statements in order.
  dialog = Open();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(platform::GetControlText(dialog, 10), "start");
  platform::UpdateInputBackend(b);  // frame 1
  EXPECT_EQ(platform::GetControlText(dialog, 10), "early");
  EXPECT_EQ(platform::GetSelectedItem(dialog, 14), 1);
  platform::UpdateInputBackend(b);  // frame 2
  EXPECT_EQ(platform::GetControlText(dialog, 10), "later");
  platform::CloseInputBackend(b);
}

TEST(DialogStatements, MistakesFailTheScriptWithTheirLine) {
  test::ScopedWorkFolder work;
  struct Case {
    const char* line;
    const char* says;
  } cases[] = {
      {"at 0 dialog 101\n", "needs a resource id, a control id and an action"},
      {"at 0 dialog 0 1 press\n", "needs a resource id"},
      {"at 0 dialog 101 1 push\n", "must be text, check, select, double, leave or press"},
      {"at 0 dialog 101 1007 double\n", "double needs a row"},
      {"at 0 dialog 101 1007 double 1,2\n", "double needs a row"},
      {"at 0 dialog 101 1 press now\n", "press takes nothing more"},
      {"at 0 dialog 101 1008 text bare\n", "text in double quotes"},
      {"at 0 dialog 101 1000 check 2\n", "check needs 0 or 1"},
      {"at 0 dialog 101 1007 select 1,,2\n", "rows 0 or more"},
      {"at 0 dialog 101 1007 select -1\n", "rows 0 or more"},
      {"at 0 dialog 101 1007 select \"a\" 1\n", "select takes nothing more"},
  };
  for (const Case& c : cases) {
    test::WriteFile("bad.txt", std::string("keyboard\n") + c.line);
    std::string path = work.Path() + "/bad.txt";
    ScopedEnv script("TKW4_INPUT_SCRIPT", path.c_str());
    std::string error;
    EXPECT_EQ(platform::OpenInputBackend(nullptr, &error), nullptr) << c.line;
    EXPECT_NE(error.find("line 2: "), std::string::npos) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

// [SECTION] File choosers

TEST(FileDialogAnswers, ChoosersTakeTheAnswersInOrderEvenWithADesktop) {
  ScopedEnv boxes("TKW4_MSGBOX", nullptr);
  ScopedEnv display("DISPLAY", ":99");  // no chooser is run while answers are given
  ScopedEnv answers("TKW4_FILEDIALOG_ANSWERS", "games/a.plc,,games/\xE8\xA1\xA8.map");
  using platform::FileDialogKind;
  EXPECT_EQ(platform::ShowFileDialog(FileDialogKind::kOpen, "Load Place-File", ".plc Files (*.plc)\0*.plc\0\0",
                                     nullptr),
            "games/a.plc");
  EXPECT_EQ(platform::ShowFileDialog(FileDialogKind::kSave, "Save Place-File", nullptr, nullptr), "");
  EXPECT_EQ(platform::ShowFileDialog(FileDialogKind::kOpen, "Load Map-File", nullptr, nullptr),
            test::Sjis("games/表.map"));
  // Past the list every chooser is cancelled.
  EXPECT_EQ(platform::ShowFileDialog(FileDialogKind::kOpen, "t", nullptr, nullptr), "");
}

TEST(FileDialogAnswers, AnAnswerTooLongForAPathFieldIsNoAnswer) {
  std::string longPath = "/" + std::string(259, 'x') + ",ok";
  ScopedEnv answers("TKW4_FILEDIALOG_ANSWERS", longPath.c_str());
  EXPECT_EQ(platform::ShowFileDialog(platform::FileDialogKind::kOpen, "t", nullptr, nullptr), "");
  EXPECT_EQ(platform::ShowFileDialog(platform::FileDialogKind::kOpen, "t", nullptr, nullptr), "ok");
}

// [SECTION] Menu bars

constexpr const char* kTestMenu =
    "menu 903\n"
    "  popup \"ファイル(&F)\"\n"
    "  item 40001 \"開く(&O)\"\n"
    "  separator\n"
    "  item 40002 \"実行(&D)\\tF5\" checked\n"
    "  popup \"表示\"\n"
    "  item 40003 \"表t\\tX\" disabled\n"
    "end\n";

TEST(MenuBars, ResourceItemsInOrderWithTheirState) {
  std::string error;
  ASSERT_TRUE(platform::LoadUiResources(kTestMenu, &error)) << error;
  std::vector<platform::MenuItem> items = platform::GetMenuResource(903);
  ASSERT_EQ(items.size(), 6u);
  EXPECT_TRUE(items[0].popup);
  EXPECT_EQ(items[0].text, test::Sjis("ファイル(&F)"));
  EXPECT_EQ(items[1].id, 40001u);
  EXPECT_EQ(items[2].id, 0u);  // the separator
  EXPECT_TRUE(items[2].text.empty());
  EXPECT_EQ(items[3].text, test::Sjis("実行(&D)") + "\tF5");
  EXPECT_TRUE(items[3].checked);
  // "表" ends in a 0x5C trail byte: with the "t" after it, it is no tab.
  EXPECT_EQ(items[5].text, test::Sjis("表t") + "\tX");
  EXPECT_FALSE(items[5].enabled);
  EXPECT_TRUE(platform::GetMenuResource(904).empty());

  // The editor's menu: fifteen commands under five popups.
  std::vector<platform::MenuItem> editor = platform::GetMenuResource(108);
  int popups = 0, commands = 0;
  for (const platform::MenuItem& item : editor) {
    popups += item.popup;
    commands += item.id != 0;
  }
  EXPECT_EQ(popups, 5);
  EXPECT_EQ(commands, 15);
}

TEST(MenuBars, AWindowsBarKeepsMarksAndPostsOnlyItsEnabledItems) {
  ASSERT_TRUE(platform::InitVideo());
  std::string error;
  ASSERT_TRUE(platform::LoadUiResources(kTestMenu, &error)) << error;
  platform::WindowDesc desc;
  desc.width = 320;
  desc.height = 240;
  platform::Window* window = platform::CreateWindow(desc);
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(platform::SetWindowMenu(window, 904));  // unknown: no bar
  EXPECT_FALSE(platform::HasWindowMenu(window));
  ASSERT_TRUE(platform::SetWindowMenu(window, 903));
  EXPECT_TRUE(platform::IsMenuItemChecked(window, 40002));
  platform::CheckMenuItem(window, 40002, false);
  platform::CheckMenuItem(window, 40001, true);
  EXPECT_FALSE(platform::IsMenuItemChecked(window, 40002));
  EXPECT_TRUE(platform::IsMenuItemChecked(window, 40001));
  EXPECT_FALSE(platform::IsMenuItemChecked(window, 0));  // separators and headings are no items
  // The resource keeps its own state for the next window.
  EXPECT_TRUE(platform::GetMenuResource(903)[3].checked);

  platform::Event ev;
  while (platform::PollEvent(&ev)) {
  }
  EXPECT_FALSE(platform::UserChooseMenuItem(window, 40003));  // greyed
  EXPECT_FALSE(platform::UserChooseMenuItem(window, 49999));  // not on the bar
  platform::EnableMenuItem(window, 40003, true);
  platform::EnableMenuItem(window, 40001, false);
  EXPECT_FALSE(platform::UserChooseMenuItem(window, 40001));
  EXPECT_TRUE(platform::UserChooseMenuItem(window, 40003));
  std::vector<uint32_t> commands;
  while (platform::PollEvent(&ev))
    if (ev.kind == platform::EventKind::Command) commands.push_back(ev.code);
  EXPECT_EQ(commands, std::vector<uint32_t>{40003});

  // The bar goes with its window; a new window at that address has none.
  platform::DestroyWindow(window);
  platform::Window* next = platform::CreateWindow(desc);
  EXPECT_FALSE(platform::HasWindowMenu(next));
  platform::DestroyWindow(next);
}

// [SECTION] Drawing

// The window's pixels as presented, dialogs included.
std::vector<uint32_t> Presented(const platform::GfxApi& api, platform::GfxDevice* dev, platform::Window* window) {
  platform::RequestUiCapture(window);
  api.Clear(dev, platform::kClearTarget, 0xFF204060u, 1.0f);
  EXPECT_EQ(api.Present(dev), 0u);
  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  EXPECT_TRUE(platform::TakeUiCapture(&pixels, &w, &h));
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
  return pixels;
}

// A 320 x 240 window with a device that presents a plain picture.
class DialogDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::InitVideo());
    platform::WindowDesc desc;
    desc.width = 320;
    desc.height = 240;
    window = platform::CreateWindow(desc);
    ASSERT_NE(window, nullptr);
    platform::GfxPresentParams params{320, 240, platform::kFmtX8R8G8B8, true, false, 0};
    ASSERT_EQ(api.CreateDevice(window, params, &dev), 0u);
  }
  void TearDown() override {
    if (dev) api.ReleaseDevice(dev);
    if (window) platform::DestroyWindow(window);
  }
  std::vector<uint32_t> Shown() { return Presented(api, dev, window); }
  // Where the dialog was last drawn lies wholly inside the 320 x 240
  // window.
  void ExpectWhollyInside(const Dialog* d) {
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(platform::GetDialogShownRect(d, &x, &y, &w, &h));
    EXPECT_GE(x, 0);
    EXPECT_GE(y, 0);
    EXPECT_LE(x + w, 320);
    EXPECT_LE(y + h, 240);
    EXPECT_GT(h, 40);
  }
  const platform::GfxApi& api = platform::Gl33Api();
  platform::Window* window = nullptr;
  platform::GfxDevice* dev = nullptr;
};

TEST_F(DialogDrawing, AModelessDialogIsDrawnInsideItsWindow) {
  std::vector<uint32_t> bare = Shown();
  ASSERT_EQ(bare.size(), 320u * 240u);
  EXPECT_EQ(bare[0] & 0xFFFFFFu, 0x204060u);  // the picture alone

  std::string error;
  ASSERT_TRUE(platform::LoadUiResources(kTestLayout, &error)) << error;
  Dialog* d = platform::CreateDialog(900, nullptr, nullptr, window);
  ASSERT_NE(d, nullptr);
  Shown();  // ImGui sizes a new window on its first frames
  std::vector<uint32_t> shown = Shown();
  size_t changed = 0;
  for (size_t i = 0; i < shown.size(); i++) changed += (shown[i] & 0xFFFFFFu) != (bare[i] & 0xFFFFFFu);
  // A centred dialog covers much of the middle and leaves the corners.
  EXPECT_GT(changed, shown.size() / 10);
  EXPECT_EQ(shown[0] & 0xFFFFFFu, 0x204060u);
  EXPECT_NE(shown[120 * 320 + 160] & 0xFFFFFFu, 0x204060u);

  // Ended, it is no longer drawn.
  platform::EndDialog(d, 0);
  std::vector<uint32_t> after = Shown();
  EXPECT_EQ(after, bare);
  platform::DestroyDialog(d);

  // One placed near the bottom-right corner is drawn there, moved in so
  // that it stands wholly inside the window.
  d = platform::CreateDialog(900, nullptr, nullptr, window);
  ASSERT_NE(d, nullptr);
  platform::SetDialogPosition(d, 300, 220);
  for (int frame = 0; frame < 3; frame++) Shown();
  std::vector<uint32_t> placed = Shown();
  EXPECT_NE(placed[230 * 320 + 310] & 0xFFFFFFu, 0x204060u);
  ExpectWhollyInside(d);
  platform::DestroyDialog(d);
}

// A dialog placed by negative coordinates keeps to the far corner: its
// right and bottom edges stand that far in from the picture's, whatever its
// size.
TEST_F(DialogDrawing, ADialogPlacedFromTheFarEdgesKeepsToThatCorner) {
  std::string error;
  ASSERT_TRUE(platform::LoadUiResources("dialog 908 \"corner\" width 100\n  label \"a\"\n"
                                        "  button 1 \"OK\" default\nend\n",
                                        &error))
      << error;
  struct Case {
    int x, y;
  } cases[] = {{-8, -6}, {-8, 10}, {12, -6}};
  for (const Case& c : cases) {
    Dialog* d = platform::CreateDialog(908, nullptr, nullptr, window);
    ASSERT_NE(d, nullptr);
    platform::SetDialogPosition(d, c.x, c.y);
    for (int frame = 0; frame < 4; frame++) Shown();
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(platform::GetDialogShownRect(d, &x, &y, &w, &h));
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    EXPECT_LT(w, 200);
    EXPECT_LT(h, 150);
    // Within the rounding of a place and a size in fractions of a pixel.
    EXPECT_NEAR(c.x < 0 ? x + w : x, c.x < 0 ? 320 + c.x : c.x, 1);
    EXPECT_NEAR(c.y < 0 ? y + h : y, c.y < 0 ? 240 + c.y : c.y, 1);
    platform::DestroyDialog(d);
  }
}

// Every dialog opens wholly inside its window, whatever was open before:
// a tall one opened where a short one was just closed (the path list after
// the move-all dialog), one placed past the window's corner, and one
// taller than the window (cut to it, its rows scrolled).
TEST_F(DialogDrawing, EveryDialogOpensWhollyInsideTheWindow) {
  std::string error;
  ASSERT_TRUE(platform::LoadUiResources("dialog 905 \"short\"\n  label \"a\"\n  button 1 \"OK\" default\nend\n"
                                        "dialog 906 \"tall\" width 120\n  list 3 rows 7\n  button 1 \"OK\" default\n"
                                        "  button 2 \"Cancel\" same\nend\n"
                                        "dialog 907 \"taller than the window\" width 120\n  list 3 rows 30\n"
                                        "  button 1 \"OK\" default\nend\n",
                                        &error))
      << error;
  struct Case {
    const char* what;
    int resource;
    bool placed;
  } cases[] = {{"tall, after a short one", 906, false},
               {"tall, placed past the corner", 906, true},
               {"taller than the window", 907, false}};
  for (const Case& c : cases) {
    Dialog* before = platform::CreateDialog(905, nullptr, nullptr, window);
    ASSERT_NE(before, nullptr);
    for (int frame = 0; frame < 3; frame++) Shown();
    platform::DestroyDialog(before);
    Dialog* d = platform::CreateDialog(c.resource, nullptr, nullptr, window);
    ASSERT_NE(d, nullptr);
    if (c.placed) platform::SetDialogPosition(d, 310, 230);
    SCOPED_TRACE(c.what);
    for (int frame = 0; frame < 4; frame++) Shown();
    ExpectWhollyInside(d);
    platform::DestroyDialog(d);
  }
}

// A placed dialog is drawn where it was placed, its picture with it; a
// hidden picture is not drawn.
TEST_F(DialogDrawing, APlacedDialogShowsItsPictureThere) {
  std::string error;
  ASSERT_TRUE(platform::LoadUiResources(kPictureLayout, &error)) << error;
  Dialog* d = platform::CreateDialog(904, nullptr, nullptr, window);
  ASSERT_NE(d, nullptr);
  platform::SetDialogPosition(d, 200, 100);
  ASSERT_TRUE(platform::SetControlPicture(d, 5, std::vector<uint32_t>(16 * 16, 0xFFFF0000u), 16, 16));
  Shown();
  std::vector<uint32_t> shown = Shown();
  // Red only right of and below the corner, and 64 pixels of it across (its
  // frame drawn over the outer ones).
  int minX = 320, minY = 240, maxX = -1;
  for (int y = 0; y < 240; y++)
    for (int x = 0; x < 320; x++)
      if ((shown[size_t(y * 320 + x)] & 0xFFFFFFu) == 0xFF0000u) {
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x);
      }
  EXPECT_GE(minX, 200);
  EXPECT_GE(minY, 100);
  EXPECT_LT(minX, 230);
  EXPECT_NEAR(maxX - minX + 1, 64, 2);
  // A new picture replaces the old; hidden, none is drawn.
  ASSERT_TRUE(platform::SetControlPicture(d, 5, std::vector<uint32_t>(4, 0xFF00FF00u), 2, 2));
  shown = Shown();
  size_t red = 0, green = 0;
  for (uint32_t p : shown) {
    red += (p & 0xFFFFFFu) == 0xFF0000u;
    green += (p & 0xFFFFFFu) == 0x00FF00u;
  }
  EXPECT_EQ(red, 0u);
  EXPECT_GT(green, 60u * 60u);
  platform::ShowControl(d, 5, false);
  shown = Shown();
  green = 0;
  for (uint32_t p : shown) green += (p & 0xFFFFFFu) == 0x00FF00u;
  EXPECT_EQ(green, 0u);
  platform::DestroyDialog(d);
  Shown();  // its texture given back with the dialog gone
}

// A many-line text is converted for showing when it changes, not every
// frame: a script of 20 MB in the edit dialog keeps frames quick.
TEST_F(DialogDrawing, ALargeTextIsConvertedWhenItChangesNotEveryFrame) {
  std::string error;
  ASSERT_TRUE(platform::LoadUiResources(kPictureLayout, &error)) << error;
  Dialog* d = platform::CreateDialog(904, nullptr, nullptr, window);
  ASSERT_NE(d, nullptr);
  std::string line = test::Sjis("敵機出現 = 1;") + "\r\n";
  std::string script;
  while (script.size() < (20u << 20)) script += line;
  platform::SetControlText(d, 6, script.c_str());
  double once = test::SecondsTaken([&] { (void)platform::Cp932ToUtf8(script); });
  Shown();
  uint64_t converted = platform::CountShownTextConversions();
  double frames = test::SecondsTaken([&] {
    for (int i = 0; i < 10; i++) Shown();
  });
  EXPECT_EQ(platform::CountShownTextConversions(), converted);
  // Ten frames cost far less than converting the text every frame would.
  EXPECT_LT(frames, 5 * once + 0.5) << "one conversion: " << once << " s";
  // The same text set again is no change; a new one is shown once.
  platform::SetControlText(d, 6, script.c_str());
  Shown();
  EXPECT_EQ(platform::CountShownTextConversions(), converted);
  platform::SetControlText(d, 6, "a\r\nb");
  Shown();
  Shown();
  EXPECT_EQ(platform::CountShownTextConversions(), converted + 1);
  platform::DestroyDialog(d);
}

// A dialog hides what lies under it: its list of rows, its fields and its
// own background look the same over a dark scene and a bright one.
TEST_F(DialogDrawing, ADialogAndItsListAreOpaque) {
  std::string error;
  ASSERT_TRUE(platform::LoadUiResources("dialog 908 \"list\" width 200\n  list 3 rows 5\n  edit 4\n"
                                        "  button 1 \"OK\" default\nend\n",
                                        &error))
      << error;
  Dialog* d = platform::CreateDialog(908, nullptr, nullptr, window);
  ASSERT_NE(d, nullptr);
  auto over = [&](uint32_t scene) {
    std::vector<uint32_t> pixels;
    for (int frame = 0; frame < 3; frame++) {
      platform::RequestUiCapture(window);
      api.Clear(dev, platform::kClearTarget, scene, 1.0f);
      EXPECT_EQ(api.Present(dev), 0u);
      int w = 0, h = 0;
      EXPECT_TRUE(platform::TakeUiCapture(&pixels, &w, &h));
    }
    return pixels;
  };
  const std::vector<uint32_t> dark = over(0xFF000000u), bright = over(0xFFFFFFFFu);
  int x = 0, y = 0, w = 0, h = 0;
  ASSERT_TRUE(platform::GetDialogShownRect(d, &x, &y, &w, &h));
  size_t inside = 0, through = 0;
  for (int py = y + 2; py < y + h - 2; py++)
    for (int px = x + 2; px < x + w - 2; px++) {
      inside++;
      through += (dark[size_t(py * 320 + px)] & 0xFFFFFFu) != (bright[size_t(py * 320 + px)] & 0xFFFFFFu);
    }
  EXPECT_GT(inside, 1000u);
  EXPECT_EQ(through, 0u);
  platform::DestroyDialog(d);
}

// The window draws nothing while a box waits for its answer: before the
// box comes up the window shows the scene as it is now, so a dialog (or a
// menu, or an earlier box) closed since the last frame is not left behind
// it.
TEST_F(DialogDrawing, AMessageBoxStandsOverTheSceneAsItIsNow) {
  const std::vector<uint32_t> bare = Shown();
  std::string error;
  ASSERT_TRUE(platform::LoadUiResources(kTestLayout, &error)) << error;
  Dialog* d = platform::CreateDialog(900, nullptr, nullptr, window);
  ASSERT_NE(d, nullptr);
  Shown();
  std::vector<uint32_t> withDialog = Shown();
  ASSERT_NE(withDialog, bare);
  platform::EndDialog(d, 0);  // closed; no frame shown since
  test::MessageBoxRecorder boxes(platform::kIdOk);
  platform::RequestUiCapture(window);
  EXPECT_EQ(platform::ShowMessageBox("text", "caption", platform::kMbOk, window), platform::kIdOk);
  std::vector<uint32_t> behind;
  int w = 0, h = 0;
  ASSERT_TRUE(platform::TakeUiCapture(&behind, &w, &h)) << "the window was not drawn again under the box";
  ASSERT_EQ(behind.size(), bare.size());
  size_t stale = 0;
  for (size_t i = 0; i < behind.size(); i++) stale += (behind[i] & 0xFFFFFFu) != (bare[i] & 0xFFFFFFu);
  EXPECT_EQ(stale, 0u);
  platform::DestroyDialog(d);
}

TEST_F(DialogDrawing, AMenuBarSitsAboveTheClientAreaAndThePicture) {
  std::string error;
  ASSERT_TRUE(platform::LoadUiResources(kTestMenu, &error)) << error;
  ASSERT_TRUE(platform::SetWindowMenu(window, 903));
  // The window grew by the bar; the client area kept its size.
  const int bar = platform::MenuBarHeight(window);
  EXPECT_GT(bar, 15);
  int w = 0, h = 0;
  platform::GetWindowClientSize(window, &w, &h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
  std::vector<uint32_t> shown;
  for (int frame = 0; frame < 2; frame++) {  // ImGui lays the bar out on its first frame
    platform::RequestUiCapture(window);
    api.Clear(dev, platform::kClearTarget, 0xFF204060u, 1.0f);
    ASSERT_EQ(api.Present(dev), 0u);
    ASSERT_TRUE(platform::TakeUiCapture(&shown, &w, &h));
  }
  ASSERT_EQ(w, 320);
  ASSERT_EQ(h, 240 + bar);
  // The top rows are the bar's, from edge to edge; below it the whole
  // picture, none of it under the bar.
  for (int x : {2, 160, 317}) EXPECT_NE(shown[size_t(4 * 320 + x)] & 0xFFFFFFu, 0x204060u) << x;
  for (size_t i = size_t(bar) * 320; i < shown.size(); i++) ASSERT_EQ(shown[i] & 0xFFFFFFu, 0x204060u) << i;
  // Mouse positions are the client area's: posted at client (5, 7), the
  // event says (5, 7).
  platform::Event ev;
  while (platform::PollEvent(&ev)) {
  }
  platform::PostMouseMove(window, 5, 7, 0, 0);
  bool seen = false;
  while (platform::PollEvent(&ev))
    if (ev.kind == platform::EventKind::MouseMove) {
      EXPECT_EQ(ev.x, 5);
      EXPECT_EQ(ev.y, 7);
      seen = true;
    }
  EXPECT_TRUE(seen);
}

}  // namespace
