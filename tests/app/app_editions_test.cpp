// app_editions_test.cpp -- the two programs as a player starts them, run
// headless: tkw4 and tkw4-en each show the start-up dialog of their own
// edition (its rows chosen by their texts, so a row that is not the
// edition's is refused and the choice lost), answer get_language in their
// language, and add their edition's hint below a run-time error. The texts
// are written out here rather than read from the editions' tables, so a
// program linked with the wrong table, or a table with a wrong text, fails.

#include <gtest/gtest.h>

#include <string>

#include "platform/platform_public.h"
#include "test_support.h"

namespace {

struct Program {
  const char* file;  // in the build folder
  int dialog;        // the start-up dialog's resource
  const char* stereo;  // rows of that dialog (UTF-8)
  const char* size;
  const char* language;
  const char* hint;  // below a run-time error (UTF-8)
  const char* compileHint;  // below a world script's compile errors (UTF-8)
};

const Program kPrograms[] = {
    {"tkw4", 101, "3D-Ostra(ｱﾅｸﾞﾘﾌ)", "20ｲﾝﾁ", "Japanese", "\n\n[RuntimeError.txt]の内容を製作者に報告してください。",
     "\n\n[CompileError.txt]の内容を製作者に報告してください。"},
    {"tkw4-en", 102, "3D-Ostra(Anaglyph 3D)", "20 inches", "English",
     "\n\nPlease report [RuntimeError.txt] to the software developer.",
     "\n\nPlease report [CompileError.txt] to the software developer."},
};

// The start script prints the language and hands over to the world's
// script, which fails at its first step: a system call without a body.
const char* kStartScript =
    "systemcall print_string(string text);\r\n"
    "systemcall get_language();\r\n"
    "systemcall finish(string next, string replay);\r\n"
    "function main() { print_string(get_language()); print_string(\"\\n\"); finish(\"world.script\", \"\"); }\r\n";
const char* kWorldScript =
    "systemcall no_such_call();\r\n"
    "function main() { no_such_call(); }\r\n";

TEST(Programs, EachStartsAndFailsInItsOwnLanguage) {
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.file);
    test::ScopedWorkFolder work;
    test::WriteFile("tkw4.dat", "{VER:20130331,SCREEN:{MODE:\"WINDOW\",WIDTH:160,HEIGHT:120},FPS:0}");
    test::WriteFile("Lang/lang.rsp", kStartScript);
    test::WriteFile("Lang/world.script", kWorldScript);
    const std::string dialog = "at 0 dialog " + std::to_string(p.dialog) + " ";
    test::WriteFile("input.txt", "keyboard\n" + dialog + "1016 select \"" + p.stereo + "\"\n" + dialog +
                                     "1017 select \"" + p.size + "\"\n" + dialog + "1 press\nat 20 close\n");
    // A run that does not end by itself is cut off: its status is then 137.
    test::CommandRun run = test::RunCommand("TKW4_INPUT_SCRIPT=input.txt timeout -s KILL 120 '" +
                                            test::BuildFolder() + "/" + p.file + "' lang.rsp 2>err.txt");
    const std::string err = test::ReadFile("err.txt");
    EXPECT_EQ(run.status, 0) << err;
    EXPECT_EQ(run.out, std::string(p.language) + "\n");
    // The dialog took its rows: nothing was refused, and the settings say so.
    EXPECT_EQ(err.find("refused"), std::string::npos) << err;
    const std::string settings = test::ReadFile("tkw4.dat");
    EXPECT_NE(settings.find("DISPLAY_INCH:20,"), std::string::npos) << settings;
    EXPECT_NE(settings.find("STEREO_TYPE:\"3D_OSTRA_COL\""), std::string::npos) << settings;
    // The error window's text, said on stderr without a display: the
    // error file's text and the hint, which the file does not hold.
    const std::string error = test::ReadFile("RuntimeError.txt");
    ASSERT_FALSE(error.empty());
    EXPECT_EQ(error.find("RuntimeError.txt"), std::string::npos) << error;
    const std::string window = "[error window] " + platform::Cp932ToUtf8(error) + p.hint + "\n";
    EXPECT_NE(err.find(window), std::string::npos) << err;
  }
}

// What a launcher or a CI job sees of a game that does not compile: a start
// script that fails ends the program with status 2 after its box (said on
// stderr without a display) and its error file; a world script that fails
// shows its errors in the error window, said on stderr with the edition's
// hint, and the run goes on until it is closed.
TEST(Programs, CompileErrorsAreShownAndAFailedStartScriptEndsWithStatusTwo) {
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.file);
    test::ScopedWorkFolder work;
    test::WriteFile("tkw4.dat", "{VER:20130331,SCREEN:{MODE:\"WINDOW\",WIDTH:160,HEIGHT:120},FPS:0}");
    test::WriteFile("input.txt", "keyboard\nat 20 close\n");
    const std::string command =
        "TKW4_INPUT_SCRIPT=input.txt timeout -s KILL 120 '" + test::BuildFolder() + "/" + p.file + "' ";

    test::WriteFile("Bad/bad.rsp", "int broken = ;\r\n");
    test::CommandRun run = test::RunCommand(command + "bad.rsp 2>err.txt");
    std::string err = test::ReadFile("err.txt");
    EXPECT_EQ(run.status, 2) << err;
    std::string errors = platform::Cp932ToUtf8(test::ReadFile("CompileError.txt"));
    ASSERT_NE(errors.find("bad.rsp(1"), std::string::npos) << errors;
    EXPECT_NE(err.find(errors), std::string::npos) << err;

    test::WriteFile("World/world.rsp",
                    "systemcall finish(string next, string replay);\r\n"
                    "function main() { finish(\"world.script\", \"\"); }\r\n");
    test::WriteFile("World/world.script", "int steps = 0;\r\nint broken = ;\r\n");
    run = test::RunCommand(command + "world.rsp 2>err.txt");
    err = test::ReadFile("err.txt");
    EXPECT_EQ(run.status, 0) << err;
    errors = platform::Cp932ToUtf8(test::ReadFile("CompileError.txt"));
    ASSERT_NE(errors.find("world.script(2"), std::string::npos) << errors;
    EXPECT_NE(err.find("[error window] " + errors + p.compileHint + "\n"), std::string::npos) << err;
  }
}

}  // namespace
