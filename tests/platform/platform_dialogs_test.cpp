// platform_dialogs_test.cpp -- the file and folder choosers: nothing shown
// without a desktop, the desktop chooser (a stand-in zenity on the search
// path) given the title, the filter and the folder, its choice taken and
// its cancel read as "", and the engine's own chooser driven as a user
// would through the input script's dialog statements.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/platform_public.h"
#include "platform/platform_ui.h"
#include "test_support.h"

namespace {

using test::ScopedEnv;

TEST(FileDialogs, NothingIsShownWithoutADesktop) {
  // The tests run with offscreen video and TKW4_MSGBOX set.
  EXPECT_EQ(platform::ShowFileDialog(platform::FileDialogKind::kOpen, "t", "All\0*.*\0\0", nullptr), "");
  EXPECT_EQ(platform::ShowFileDialog(platform::FileDialogKind::kFolder, "t", nullptr, "/"), "");
}

// A stand-in desktop chooser, bin/zenity under `folder` running the shell
// lines `body`, first on the search path, with a display and no recorded
// boxes, for the object's life.
struct StandInChooser {
  StandInChooser(const std::string& folder, const std::string& body)
      : written(Write(folder, body)),
        searchPath("PATH", (folder + "/bin:" + (std::getenv("PATH") ? std::getenv("PATH") : "")).c_str()) {}
  static bool Write(const std::string& folder, const std::string& body) {
    test::WriteFile(folder + "/bin/zenity", "#!/bin/sh\n" + body);
    return chmod((folder + "/bin/zenity").c_str(), 0755) == 0;
  }
  bool written;
  ScopedEnv searchPath;
  ScopedEnv video{"SDL_VIDEODRIVER", nullptr};
  ScopedEnv boxes{"TKW4_MSGBOX", nullptr};
  ScopedEnv display{"DISPLAY", ":99"};
};

TEST(FileDialogs, TheDesktopChooserIsAskedAndItsChoiceTaken) {
  test::ScopedWorkFolder work;
  // A chooser that notes its arguments and answers as the test asks.
  StandInChooser chooser(work.Path(),
                         "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$TKW4_TEST_ARGS\"\n"
                         "[ -f cancel ] && exit 1\n"
                         "printf '%s\\n' \"$TKW4_TEST_CHOICE\"\n");
  ASSERT_TRUE(chooser.written);
  std::string argsFile = work.Path() + "/args.txt";
  ScopedEnv args("TKW4_TEST_ARGS", argsFile.c_str());
  ScopedEnv choice("TKW4_TEST_CHOICE", "/games/\xE8\xA1\xA8.txt");  // 表 in UTF-8

  // Every chooser is given where it starts (else it opens on the desktop's
  // "Recent" list): the working folder when nothing else is asked.
  const std::string wd = std::filesystem::current_path().string();
  // The filter list "description\0pattern\0...": "*.*" is every file.
  std::string chosen = platform::ShowFileDialog(platform::FileDialogKind::kSave, test::Sjis("保存").c_str(),
                                                "Text (*.txt)\0*.txt\0All\0*.*\0\0", nullptr);
  EXPECT_EQ(chosen, test::Sjis("/games/表.txt"));
  EXPECT_EQ(test::ReadFile("args.txt"),
            "--file-selection\n--title=保存\n--save\n--confirm-overwrite\n--filename=" + wd +
                "/\n--file-filter=Text (*.txt) | *.txt\n--file-filter=All | *\n");

  ASSERT_TRUE(platform::MakeDirectories("data"));
  chosen = platform::ShowFileDialog(platform::FileDialogKind::kFolder, "Folder", nullptr, "data\\");
  EXPECT_EQ(chosen, test::Sjis("/games/表.txt"));
  EXPECT_EQ(test::ReadFile("args.txt"), "--file-selection\n--title=Folder\n--directory\n--filename=" + wd + "/data/\n");

  // An open chooser starts in the folder of the file it is given, a save
  // chooser with the file itself; a folder that is not there is the
  // working folder (the name kept for a save).
  test::WriteFile("Demo/Map/demo.map", "");
  struct Start {
    platform::FileDialogKind kind;
    const char* initial;
    std::string filename;
  } starts[] = {{platform::FileDialogKind::kOpen, "Demo/Map/demo.map", wd + "/Demo/Map/"},
                {platform::FileDialogKind::kOpen, "Demo\\Map", wd + "/Demo/Map/"},
                {platform::FileDialogKind::kOpen, "", wd + "/"},
                {platform::FileDialogKind::kSave, "Demo/Map/demo.map", wd + "/Demo/Map/demo.map"},
                {platform::FileDialogKind::kSave, "Demo/Map/new.map", wd + "/Demo/Map/new.map"},
                {platform::FileDialogKind::kSave, "gone/x.map", wd + "/x.map"}};
  for (const Start& start : starts) {
    SCOPED_TRACE(start.initial);
    platform::ShowFileDialog(start.kind, "t", nullptr, start.initial);
    std::string all = test::ReadFile("args.txt");
    EXPECT_NE(all.find("\n--filename=" + start.filename + "\n"), std::string::npos) << all;
  }

  // A choice too long for a path field is no choice.
  {
    std::string longPath = "/" + std::string(259, 'x');
    ScopedEnv tooLong("TKW4_TEST_CHOICE", longPath.c_str());
    EXPECT_EQ(platform::ShowFileDialog(platform::FileDialogKind::kOpen, "t", nullptr, nullptr), "");
  }
  // Cancel.
  test::WriteFile("cancel", "");
  EXPECT_EQ(platform::ShowFileDialog(platform::FileDialogKind::kOpen, "t", nullptr, nullptr), "");
  EXPECT_EQ(test::ReadFile("args.txt"), "--file-selection\n--title=t\n--filename=" + wd + "/\n");
}

// A desktop chooser sees a name as the disk spells it, the engine as its
// files name it: a "\\" is a letter to the one, a separator to the other, and
// Shift-JIS gives some letters one code ("〜" and "～" are both 81 60). An
// answer is handed on with its backslashes (the editor asks before such a
// name replaces the file it reaches). A save answer that Shift-JIS makes the
// name of another existing file than the one the chooser saw (a new file:
// it asked nothing) is asked about first, naming that file: No chooses
// nothing, Yes chooses it. The file's own spelling, a new file, and an
// open, are taken without a question; the scripted answers likewise.
TEST(FileDialogs, ADesktopAnswerThatReachesAnotherExistingFileIsAskedAbout) {
  test::ScopedWorkFolder work;
  StandInChooser chooser(work.Path(), "printf '%s\\n' \"$TKW4_TEST_CHOICE\"\n");
  ASSERT_TRUE(chooser.written);
  const std::string wd = std::filesystem::current_path().string();
  test::WriteFile("Demo/Unit/demo.plc", "keep");
  {
    ScopedEnv choice("TKW4_TEST_CHOICE", (wd + "/Demo\\Unit\\demo.plc").c_str());
    test::MessageBoxRecorder boxes(platform::kIdNo);
    EXPECT_EQ(platform::ShowFileDialog(platform::FileDialogKind::kSave, "t", nullptr, nullptr),
              "Demo\\Unit\\demo.plc");
    EXPECT_TRUE(boxes.Boxes().empty());
  }
  // Every pair of letters the conversion gives one code, and a letter it
  // has none for ("?" a byte).
  const char* letters[] = {"〜", "—", "−", "‖", "¢", "£", "¬", "\xF0\x9F\x98\x80"};
  for (const char* letter : letters) {
    const std::string other = platform::Cp932ToUtf8(test::Sjis(letter));  // what the engine writes
    SCOPED_TRACE(other);
    ASSERT_NE(other, letter);
    for (const char* extension : {".plc", ".map"}) {
      const std::string existing = "Demo/Unit/x" + other + extension;
      const std::string seen = "Demo/Unit/x" + std::string(letter) + extension;
      test::WriteFile(existing, "keep");
      struct Case {
        platform::FileDialogKind kind;
        std::string answer;
        bool scripted;
        int reply;
        std::string chosen;
        size_t boxes;
      } cases[] = {
          {platform::FileDialogKind::kSave, wd + "/" + seen, false, platform::kIdNo, "", 1},
          {platform::FileDialogKind::kSave, wd + "/" + seen, false, platform::kIdYes, test::Sjis(existing), 1},
          {platform::FileDialogKind::kSave, seen, true, platform::kIdNo, "", 1},
          {platform::FileDialogKind::kSave, wd + "/" + seen, true, platform::kIdNo, "", 1},
          {platform::FileDialogKind::kSave, seen, true, platform::kIdYes, test::Sjis(existing), 1},
          {platform::FileDialogKind::kSave, wd + "/" + existing, false, platform::kIdNo, test::Sjis(existing), 0},
          {platform::FileDialogKind::kSave, existing, true, platform::kIdNo, test::Sjis(existing), 0},
          {platform::FileDialogKind::kSave, "Demo/Unit/y" + std::string(letter) + extension, true, platform::kIdNo,
           test::Sjis("Demo/Unit/y" + other + extension), 0},
          {platform::FileDialogKind::kOpen, seen, true, platform::kIdNo, test::Sjis(existing), 0},
      };
      for (const Case& c : cases) {
        SCOPED_TRACE(c.answer + (c.scripted ? " scripted" : " desktop"));
        ScopedEnv choice("TKW4_TEST_CHOICE", c.answer.c_str());
        ScopedEnv answers("TKW4_FILEDIALOG_ANSWERS", c.scripted ? c.answer.c_str() : nullptr);
        test::MessageBoxRecorder boxes(c.reply);
        EXPECT_EQ(platform::ShowFileDialog(c.kind, "t", nullptr, nullptr), c.chosen);
        ASSERT_EQ(boxes.Boxes().size(), c.boxes);
        if (c.boxes) {
          EXPECT_EQ(boxes.Boxes()[0].text,
                    test::Sjis(wd + "/" + existing + "\nこのファイルは既に存在します。置き換えますか？"));
        }
      }
      EXPECT_EQ(test::ReadFile(existing), "keep");
    }
  }
}

// The engine's own chooser (dialog 130): its rows are "../", the
// sub-folders ("name/") and the files of the chosen kind, hidden names left
// out; a click on a folder's row selects it, on a file's row names it; a
// double click or OK (Enter) opens the folder, a double click on a file
// takes it; OK on a folder's name opens it too. An open chooser takes only a file that
// exists; a save chooser adds the kind's extension and replaces a file
// only after a Yes; a folder chooser takes the folder it shows. What is
// chosen in the working folder is named from there, as the engine's files
// are, however it was typed.
TEST(FileDialogs, TheEnginesOwnChooserOpensFoldersAndTakesTheFileAsTheKindAllows) {
  test::ScopedWorkFolder work;
  test::WriteFile("games/a.plc", "");
  test::WriteFile("games/a.txt", "");
  test::WriteFile("games/.hidden.plc", "");
  test::WriteFile("games/sub/c.plc", "");
  const std::string games = std::filesystem::canonical("games").string();
  test::MessageBoxRecorder boxes(platform::kIdNo);
  ScopedEnv answers("TKW4_FILEDIALOG_ANSWERS", nullptr);
  const std::string script = work.Path() + "/input.txt";
  ScopedEnv input("TKW4_INPUT_SCRIPT", script.c_str());
  using platform::FileDialogKind;
  const char* kPlc = ".plc Files (*.plc)\0*.plc\0";
  struct Case {
    const char* what;
    FileDialogKind kind;
    const char* initialFolder;
    std::string statements;  // the user's hand on dialog 130
    std::string chosen;
    size_t boxes;            // boxes asked on the way
  } cases[] = {
      // Where it starts: in the folder of the file it is given, a save
      // with that file's name; a name typed with a folder in it is taken
      // from the working folder.
      {"an open chooser starts in its file's folder", FileDialogKind::kOpen, "games/sub/c.plc",
       "select 1503 1\npress 1\n", "games/sub/c.plc", 0},
      {"a save chooser starts with its file's name", FileDialogKind::kSave, "games/sub/new.plc", "press 1\n",
       "games/sub/new.plc", 0},
      {"a relative name typed is taken from the working folder", FileDialogKind::kOpen, nullptr,
       "text 1505 \"" + games + "/sub\"\npress 1\ntext 1505 \"games/a.plc\"\npress 1\n", "games/a.plc", 0},
      {"a folder typed opens, a file's row names it", FileDialogKind::kOpen, nullptr,
       "text 1505 \"" + games + "\"\npress 1\nselect 1503 2\npress 1\n", "games/a.plc", 0},
      {"a row beyond the files of the kind is no row", FileDialogKind::kOpen, nullptr,
       "text 1505 \"" + games + "\"\npress 1\nselect 1503 3\n", "", 0},
      {"a folder's row opens at a double click, and ../ goes back", FileDialogKind::kOpen, nullptr,
       "text 1505 \"" + games + "\"\npress 1\ndouble 1503 1\ndouble 1503 0\ndouble 1503 1\nselect 1503 1\npress 1\n",
       "games/sub/c.plc", 0},
      // One click selects a folder without opening it (a double click's
      // first click once went a level down, and its second one further).
      {"a click on a folder's row only selects it", FileDialogKind::kOpen, nullptr,
       "text 1505 \"" + games + "\"\npress 1\nselect 1503 1\nselect 1503 2\npress 1\n", "games/a.plc", 0},
      {"OK (or Enter) opens the folder selected", FileDialogKind::kOpen, nullptr,
       "text 1505 \"" + games + "\"\npress 1\nselect 1503 1\npress 1\nselect 1503 1\npress 1\n", "games/sub/c.plc",
       0},
      {"a double click on a file's row takes it", FileDialogKind::kOpen, nullptr,
       "text 1505 \"" + games + "\"\npress 1\ndouble 1503 2\n", "games/a.plc", 0},
      {"a name typed after a folder's click is taken", FileDialogKind::kOpen, nullptr,
       "text 1505 \"" + games + "\"\npress 1\nselect 1503 1\ntext 1505 \"a.plc\"\npress 1\n", "games/a.plc", 0},
      {"a save keeps its name in a folder opened by its row", FileDialogKind::kSave, "games/new.plc",
       "double 1503 1\npress 1\n", "games/sub/new.plc", 0},
      {"a save keeps its name in a folder opened by OK", FileDialogKind::kSave, "games/new.plc",
       "select 1503 1\npress 1\npress 1\n", "games/sub/new.plc", 0},
      {"an open chooser refuses a missing file", FileDialogKind::kOpen, nullptr,
       "text 1505 \"" + games + "/missing.plc\"\npress 1\n", "", 2},
      {"a save chooser adds the extension", FileDialogKind::kSave, nullptr,
       "text 1505 \"" + games + "/sub\"\npress 1\ntext 1505 \"new\"\npress 1\n", "games/sub/new.plc", 0},
      {"a save chooser replaces a file only after a Yes", FileDialogKind::kSave, nullptr,
       "text 1505 \"" + games + "/a\"\npress 1\ntext 1505 \"" + games + "/b\"\npress 1\n", "games/b.plc", 1},
      {"a folder chooser takes the folder selected", FileDialogKind::kFolder, "games",
       "select 1503 1\npress 1\n", "games/sub", 0},
      {"a folder chooser takes the folder it shows", FileDialogKind::kFolder, "games",
       "double 1503 1\npress 1\n", "games/sub", 0},
      {"a folder chooser takes the parent selected", FileDialogKind::kFolder, "games/sub",
       "select 1503 0\npress 1\n", "games", 0},
      {"Cancel", FileDialogKind::kOpen, nullptr, "text 1505 \"" + games + "/a.plc\"\npress 2\n", "", 0},
  };
  size_t asked = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string file;
    for (size_t pos = 0; pos < c.statements.size();) {
      size_t end = c.statements.find('\n', pos);
      std::string line = c.statements.substr(pos, end - pos);
      // "verb ..." or "control verb ..." as the statement has them.
      size_t blank = line.find(' ');
      std::string head = line.substr(0, blank), rest = blank == std::string::npos ? "" : line.substr(blank + 1);
      if (head == "text" || head == "select" || head == "double") {
        size_t second = rest.find(' ');
        file += "at 0 dialog 130 " + rest.substr(0, second) + " " + head + " " + rest.substr(second + 1) + "\n";
      } else {
        file += "at 0 dialog 130 " + rest + " press\n";
      }
      pos = end + 1;
    }
    test::WriteFile("input.txt", file);
    platform::ForgetDialogStatements();
    const char* filter = c.kind == FileDialogKind::kFolder ? nullptr : kPlc;
    EXPECT_EQ(platform::ShowFileDialog(c.kind, "Chooser", filter, c.initialFolder), c.chosen);
    EXPECT_EQ(boxes.Boxes().size() - asked, c.boxes);
    asked = boxes.Boxes().size();
  }
  platform::ForgetDialogStatements();
}

// The engine finds a file without regard to case, so a name typed in the
// save chooser that reaches an existing file under another spelling is that
// file: the chooser asks before it replaces it, naming it as the disk does
// and in the edition's language; No keeps the chooser open (and chooses
// nothing here), Yes chooses the file by its own name.
TEST(FileDialogs, TheEnginesOwnSaveChooserAsksOfAFileUnderAnotherSpelling) {
  test::ScopedWorkFolder work;
  test::WriteFile("Demo/Unit/demo.plc", "");
  const std::string unit = std::filesystem::canonical("Demo/Unit").string();
  ScopedEnv answers("TKW4_FILEDIALOG_ANSWERS", nullptr);
  const std::string script = work.Path() + "/input.txt";
  ScopedEnv input("TKW4_INPUT_SCRIPT", script.c_str());
  struct Case {
    const char* typed;
    int answer;
    const char* chosen;
    size_t boxes;
  } cases[] = {
      {"DEMO", platform::kIdNo, "", 1},
      {"DEMO.plc", platform::kIdNo, "", 1},
      {"Demo.PLC", platform::kIdYes, "Demo/Unit/demo.plc", 1},
      {"DEMO", platform::kIdYes, "Demo/Unit/demo.plc", 1},
      {"demo", platform::kIdYes, "Demo/Unit/demo.plc", 1},
      {"new", platform::kIdYes, "Demo/Unit/new.plc", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    test::MessageBoxRecorder boxes(c.answer);
    // After a No the chooser stays open: Cancel closes it.
    test::WriteFile("input.txt", "at 0 dialog 130 1505 text \"" + unit + "/" + c.typed + "\"\nat 0 dialog 130 1 press\n" +
                                     (c.answer == platform::kIdNo ? "at 0 dialog 130 2 press\n" : ""));
    platform::ForgetDialogStatements();
    EXPECT_EQ(platform::ShowFileDialog(platform::FileDialogKind::kSave, "Save Place-File", ".plc Files (*.plc)\0*.plc\0",
                                       nullptr),
              c.chosen);
    ASSERT_EQ(boxes.Boxes().size(), c.boxes);
    if (c.boxes) {
      EXPECT_EQ(boxes.Boxes()[0].text, test::Sjis(unit + "/demo.plc\nこのファイルは既に存在します。置き換えますか？"));
      EXPECT_EQ(boxes.Boxes()[0].flags & platform::kMbButtonMask, platform::kMbYesNo);
    }
  }
  EXPECT_EQ(test::ReadFile("Demo/Unit/demo.plc"), "");
  platform::ForgetDialogStatements();
}

}  // namespace
