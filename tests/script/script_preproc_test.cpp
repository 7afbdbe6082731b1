// script_preproc_test.cpp -- the preprocessor: conditionals and their
// expressions, macros, includes and links, script paths, and the limits
// that stop runaway macros and includes.

#include "script_test_util.h"

namespace {

using scripttest::ScriptFixture;
using Tokens = std::vector<std::string>;

// An empty subclass, so these tests share whatever ScriptFixture sets up and report under the
// Preprocessor name.
class Preprocessor : public ScriptFixture {};

// ----------------------------------------------------------------------------
// Conditionals and "#if" expressions
// ----------------------------------------------------------------------------

TEST_F(Preprocessor, IfExpressionsChooseTheirBranch) {
  // Every condition here is true, so each of the seven lines yields one word and no "wrong"
  // appears. Worked values: (1 | 6) ^ 3 is 7 ^ 3 = 4; ~7.9 truncates to ~7 = -8; 1 - 2 - 3 groups
  // from the left to -4. The sum 2.5 + "y" writes the float with six decimals.
  std::string errors = Load("main.txt",
                            // ! takes the whole conjunction: !(0 && 0).
                            "#if !0 && 0\r\nnot_binds_all\r\n#else\r\nwrong\r\n#endif\r\n"
                            // A float is truncated before && tests it.
                            "#if 0.5 && 1\r\nwrong\r\n#endif\r\n"
                            // -2*3 is -(2*3); / and % of ints truncate.
                            "#if -2 * 3 + 7 == 1 && 7 / 2 == 3 && 7 % 4 == 3 && 7.0 / 2 == 3.5\r\narith\r\n#endif\r\n"
                            "#if 7.5 % 2 == 1.5 && 1 - 2 - 3 == -4 && (~0) == -1 && ((1 | 6) ^ 3) == 4 && (~7.9) == -8\r\nmore\r\n#endif\r\n"
                            // Number spellings and every spelling of the comparisons.
                            "#if 0x10 == 16 && 007 == 7 && 0x == 0 && 1.5 => 1.5 && 2 =< 2 && 1 <> 2 && 1 >< 2\r\n"
                            "numbers\r\n#endif\r\n"
                            // Strings compare by bytes and join with numbers.
                            "#if \"abc\" < \"abd\" && \"\x83\x41\" > \"z\" && \"x\" + 1 == \"x1\" && 2.5 + \"y\" == \"2.500000y\"\r\n"
                            "strings\r\n#endif\r\n"
                            "#if \"\"\r\nwrong\r\n#elif \"s\"\r\nnonempty\r\n#endif\r\n"
                            // The one quotient that does not fit wraps.
                            "#if (-2147483647 - 1) / -1 == -2147483647 - 1 && (-2147483647 - 1) % -1 == 0\r\n"
                            "wrapped\r\n#endif\r\n");
  EXPECT_EQ(errors, "");
  // TokenList gives each token as "number:text"; the order is the order in which the preprocessor
  // handed the tokens on.
  EXPECT_EQ(TokenList(), (Tokens{"8:not_binds_all", "8:arith", "8:more", "8:numbers", "8:strings", "8:nonempty",
                              "8:wrapped"}));
}

// Each expression is loaded as its own #if guarding the word "wrong". The test expects exactly one
// message on the #if line and no tokens, so a faulty condition is reported once and then treated
// as false.
TEST_F(Preprocessor, FaultyIfExpressionsReportAndCountAsZero) {
  struct Case {
    const char* expression;
    const char* message;
  };
  // Among these, "=" alone and "<<" are operators the expression reader refuses, and a string
  // takes part only in the operators the messages name.
  const Case cases[] = {
      {"0 +", "演算子の次に値がありません。"},  // 0 + (missing, so 0)
      {"", "演算子の次に値がありません。"},
      {"FOO", "#ifの式に不正な字句[FOO]があります。"},
      {"1 2", "#ifの式に不正な演算子[2]があります。"},
      {"1 = 1", "式に不正な演算子[=]があります。"},
      {"1 << 2", "式に不正な演算子[<<]があります。"},
      {"1 / 0", "ゼロによる除算。"},
      {"1.0 % 0", "ゼロによる除算。"},
      {"\"a\" * 2", "数値以外では*演算子は使用できません。"},
      {"\"a\" % 2", "数値以外では%演算子は使用できません。"},
      {"\"a\" - 2", "数値以外では-演算子は使用できません。"},
      {"\"a\" >= 1", "数値と文字列以外では=>演算子は使用できません。"},
      {"1 == \"a\"", "数値と文字列以外では==演算子は使用できません。"},
      {"\"a\" & 1", "数値以外では&演算子は使用できません。"},
      {"\"a\" || 1", "数値以外では||演算子は使用できません。"},
      {"-\"a\"", "数値以外では-演算子は使用できません。"},
      {"~\"a\"", "数値以外では~演算子は使用できません。"},
      {"(0", "式の次に「)」が足りません。"},
  };
  for (const Case& c : cases) {
    // Load is called again for every case, so errors and tokens from the previous case do not
    // carry over.
    std::string errors = Load("main.txt", std::string("#if ") + c.expression + "\r\nwrong\r\n#endif\r\n");
    EXPECT_EQ(errors, Line("main.txt", 1, c.message)) << c.expression;
    EXPECT_TRUE(TokenList().empty()) << c.expression;
  }
  // Runaway nesting of an expression is an error, not a crash.
  std::string deep = "#if " + std::string(100000, '(') + "1\r\n#endif\r\n";
  EXPECT_EQ(Load("main.txt", deep), Line("main.txt", 1, "#ifの式が複雑すぎます。"));
}

TEST_F(Preprocessor, NestedConditionalsInsideSkippedBranchesAreSkippedWhole) {
  // The file "a" exists, so #ifexist would be true if it were evaluated; its absence from the
  // output shows the skipped branch is not looked into.
  test::WriteFile("a", "present");
  // Everything inside "#if 0" up to its matching #endif is skipped, inner #if/#endif pairs
  // included. The first true #elif is then taken; the later true #elif and the #else are not.
  std::string errors = Load("main.txt",
                            "#if 0\r\n"
                            "#if 1\r\nA\r\n#else\r\nB\r\n#endif\r\n"
                            "#ifdef X\r\n#else\r\n#endif\r\n#ifndef X\r\n#elif 1\r\n#endif\r\n"
                            "#ifexist \"a\"\r\n#endif\r\n#ifnexist \"a\"\r\n#endif\r\n"
                            "skipped\r\n"
                            "#elif 1\r\ntaken\r\n"
                            "#elif 1\r\nonly_first\r\n"
                            "#else\r\nnot_this\r\n"
                            "#endif\r\n"
                            "end\r\n");
  EXPECT_EQ(errors, "");
  EXPECT_EQ(TokenList(), (Tokens{"8:taken", "8:end"}));
}

TEST_F(Preprocessor, ElifConditionsAreEvaluatedAfterATakenBranch) {
  std::string errors = Load("main.txt", "#if 1\r\na\r\n#elif 1 / 0\r\nb\r\n#endif\r\n");
  EXPECT_EQ(errors, Line("main.txt", 3, "ゼロによる除算。"));
  EXPECT_EQ(TokenList(), (Tokens{"8:a"}));
}

TEST_F(Preprocessor, FileTestsFindFilesWithoutRegardToCase) {
  test::WriteFile("data/present.txt", "x");
  // The lookup ignores case: "DATA/PRESENT.TXT" finds the file written as "data/present.txt". A
  // folder named in #ifexist counts as not found. In the last block the #elifexist and #elifnexist
  // conditions both fail, so the #else word yields yes4.
  std::string errors = Load("main.txt",
                            "#ifexist \"data/present.txt\"\r\nyes1\r\n#endif\r\n"
                            "#ifnexist \"data\\\\absent.txt\"\r\nyes2\r\n#endif\r\n"
                            "#ifexist \"DATA/PRESENT.TXT\"\r\nyes3\r\n#endif\r\n"
                            "#ifexist \"data\"\r\nfolder_is_no_file\r\n#endif\r\n"
                            "#if 0\r\n#elifexist \"data/absent.txt\"\r\nno1\r\n"
                            "#elifnexist \"data/present.txt\"\r\nno2\r\n#else\r\nyes4\r\n#endif\r\n");
  EXPECT_EQ(errors, "");
  EXPECT_EQ(TokenList(), (Tokens{"8:yes1", "8:yes2", "8:yes3", "8:yes4"}));
}

TEST_F(Preprocessor, StrayAndUnknownDirectives) {
  // Each stray directive gets its own message in file order. #else and #endif carry nothing after
  // them, so they add no tokens.
  std::string errors = Load("main.txt",
                            "#else\r\n#endif\r\n#elif 1\r\n#elifdef X\r\n#elifndef X\r\n"
                            "#elifexist x\r\n#elifnexist x\r\n#bogus\r\nafter\r\n");
  // The unknown directive "#bogus" is reported by name, and reading continues with the next line.
  EXPECT_EQ(errors, Line("main.txt", 1, "#ifのない#elseです。") + Line("main.txt", 2, "#ifのない#endifです。") +
                        Line("main.txt", 3, "#ifのない#elifです。") + Line("main.txt", 4, "#ifのない#elifdefです。") +
                        Line("main.txt", 5, "#ifのない#elifndefです。") +
                        Line("main.txt", 6, "#ifのない#elifexistです。") +
                        Line("main.txt", 7, "#ifのない#elifnexistです。") +
                        Line("main.txt", 8, "不正なプリプロセッサ[#bogus]があります。"));
  // Only the directive word is skipped; the rest of its line is read.
  EXPECT_EQ(TokenList(), (Tokens{"4:1", "8:X", "8:X", "8:x", "8:x", "8:after"}));
}

TEST_F(Preprocessor, MissingEndifAndElseWithoutEndif) {
  EXPECT_EQ(Load("main.txt", "#if 1\r\na\r\n"),
            Line("main.txt", 3, "#endifが足りません。") + Line("main.txt", 3, "#endifのない#ifです。"));
  EXPECT_EQ(Load("main.txt", "#if 0\r\na\r\n"), Line("main.txt", 3, "#endifのない#ifです。"));
  EXPECT_EQ(Load("main.txt", "#if 1\r\na\r\n#else\r\nb\r\n#else\r\nc\r\n#endif\r\n"),
            Line("main.txt", 5, "#endifのない#elseです。") + Line("main.txt", 7, "#ifのない#endifです。"));
  // Only the last Load's tokens are seen: "a" from the #if branch and "c" after the second #else.
  EXPECT_EQ(TokenList(), (Tokens{"8:a", "8:c"}));
}

TEST_F(Preprocessor, DeepConditionalNestingStopsWithAnError) {
  std::string text;
  // Two thousand levels is far past the limit, so the text is certain to reach it.
  for (int i = 0; i < 2000; i++) text += "#if 1\r\n";
  text += "deep\r\n";
  for (int i = 0; i < 2000; i++) text += "#endif\r\n";
  // The 512th condition cannot be read (the file and 511 branches are
  // open), so it counts as false and its branch is skipped whole.
  EXPECT_EQ(Load("main.txt", text),
            Line("main.txt", 512, "プリプロセッサの入れ子が深すぎるため、読み込みを中断します。") +
                Line("main.txt", 512, "演算子の次に値がありません。"));
  // "deep" lies inside the branch skipped at the limit, so no token is produced.
  EXPECT_TRUE(TokenList().empty());
}

// ----------------------------------------------------------------------------
// Macros
// ----------------------------------------------------------------------------

TEST_F(Preprocessor, DuplicateDefineKeepsTheFirstAndUndefUncoversTheNext) {
  // The second "#define A" is refused but remembered behind the first. A gives 1, the first #undef
  // brings out 2, and the second #undef leaves A undefined, so the word A stays as written.
  // Undefining a name that was never defined is silent.
  std::string errors = Load("main.txt",
                            "#define A 1\r\n#define A 2\r\nA\r\n"
                            "#undef A\r\nA\r\n"
                            "#undef A\r\n#ifdef A\r\nstill\r\n#endif\r\nA\r\n"
                            "#undef NEVER\r\n");
  EXPECT_EQ(errors, Line("main.txt", 2, "[A]は多重定義されています。"));
  EXPECT_EQ(TokenList(), (Tokens{"4:1", "4:2", "8:A"}));
}

// Macros are replaced when a #define is read, so TWO holds "1 + 1". The trailing comment is
// dropped, EMPTY expands to nothing, and TAB keeps its escape as a tab. A number or a string
// cannot be a macro name.
TEST_F(Preprocessor, DefineTextIsTheRestOfTheLineWithMacrosReplaced) {
  std::string errors = Load("main.txt",
                            "#define ONE 1\r\n"
                            "#define TWO ONE + ONE // a comment\r\n"
                            "#define EMPTY\r\n"
                            "#define TAB \"tab\\there\"\r\n"
                            "\r\n"
                            "x = TWO EMPTY; TAB\r\n"
                            "#define 3 x\r\n"
                            "#undef \"s\"\r\n");
  EXPECT_EQ(errors, Line("main.txt", 7, "[3]はdefineの定義文字列にはなりません。") +
                        Line("main.txt", 8, "[s]はundefの定義文字列にはなりません。"));
  EXPECT_EQ(TokenList(), (Tokens{"8:x", "25:=", "4:1", "20:+", "4:1", "70:;", "9:tab\there"}));
  // Tokens of a macro stand where the macro was used.
  EXPECT_EQ(TokenLines(), (std::vector<int>{6, 6, 6, 6, 6, 6, 6}));
}

TEST_F(Preprocessor, LabelsKeepTheirColonThroughMacros) {
  // "a:" written together comes out as one entry with no colon entry after it. "b : 2" keeps its
  // colon as a token of its own, and so does the colon after KEY, since KEY expands to "name".
  std::string errors = Load("main.txt",
                            "#define OBJ {a:1, b : 2}\r\nOBJ\r\n"
                            "#define KEY name\r\n{KEY: 3}\r\n");
  EXPECT_EQ(errors, "");
  EXPECT_EQ(TokenList(), (Tokens{"84:{", "10:a", "4:1", "71:,", "8:b", "73::", "4:2", "85:}",  //
                              "84:{", "8:name", "73::", "4:3", "85:}"}));
}

TEST_F(Preprocessor, SelfReferencingMacrosStopWithAnError) {
  std::string errors = Load("main.txt",
                            "#define A A\r\nA\r\nafter\r\n"
                            "#if A\r\n#endif\r\n"
                            "#define B 1 + C\r\n#define C B\r\nC\r\n");
  EXPECT_EQ(errors, Line("main.txt", 2, "[A]のdefineが自分自身を参照しています。") +
                        Line("main.txt", 4, "[A]のdefineが自分自身を参照しています。") +
                        Line("main.txt", 4, "演算子の次に値がありません。") +
                        Line("main.txt", 8, "[C]のdefineが自分自身を参照しています。"));
  // C's text was made when B's text held C: "1 + C".
  EXPECT_EQ(TokenList(), (Tokens{"8:after", "4:1", "20:+"}));
}

// ----------------------------------------------------------------------------
// Includes and links
// ----------------------------------------------------------------------------

TEST_F(Preprocessor, IncludesAreFoundBesideTheIncludingFile) {
  // one.inc includes "two.inc" with no folder. It is found only because the lookup starts in sub,
  // the folder of the including file.
  test::WriteFile("sub/one.inc", "one\r\n#include \"two.inc\"\r\n");
  test::WriteFile("sub/two.inc", "\r\ntwo\r\n");
  std::string errors = Load("main.txt", "#include \"SUB/One.inc\"\r\nmain_after\r\n");
  EXPECT_EQ(errors, "");
  EXPECT_EQ(TokenList(), (Tokens{"8:one", "8:two", "8:main_after"}));
  EXPECT_EQ(TokenLines(), (std::vector<int>{1, 2, 2}));
  script::CScriptLiteral* one = se.tokenHead;
  script::CScriptLiteral* two = one->next;
  // The recorded names keep the spelling the include used, "SUB/One.inc"; the nested file inherits
  // the folder as spelled, giving "SUB/two.inc".
  EXPECT_STREQ(one->position.fileName, Path("SUB/One.inc").c_str());
  EXPECT_STREQ(two->position.fileName, Path("SUB/two.inc").c_str());
  EXPECT_STREQ(two->next->position.fileName, Path("main.txt").c_str());
  EXPECT_EQ(se.currentFolder, folder);  // restored after the includes
}

// Both lines stand at the include line: the file that could not be read
// has no lines to name.
TEST_F(Preprocessor, MissingIncludeGivesTwoLinesAndReadingGoesOn) {
  // The missing file produces no tokens and stops nothing: "first" and "after" are both read.
  std::string errors = Load("main.txt", "first\r\n#include \"nothere.inc\"\r\nafter\r\n");
  std::string missing = Path("nothere.inc");
  EXPECT_EQ(errors, Line("main.txt", 2, "スクリプトファイル[" + missing + "]が読み込めません。") +
                        Line("main.txt", 2, "インクルードファイル[" + missing + "]が読み込めません。"));
  EXPECT_EQ(TokenList(), (Tokens{"8:first", "8:after"}));
}

TEST_F(Preprocessor, IncludeCyclesStopWithAnError) {
  test::WriteFile("self.inc", "#include \"self.inc\"\r\nx\r\n");
  std::string errors = Load("main.txt", "#include \"self.inc\"\r\n");
  // self.inc includes itself 32 levels deep and the 33rd include is refused. Each level read
  // contributes one "x", which gives 32 tokens.
  EXPECT_EQ(errors, Line("self.inc", 1, "インクルードの入れ子が32段を超えるため、[" + Path("self.inc") +
                                            "]を読み込みません。"));
  EXPECT_EQ(TokenList(), Tokens(32, "8:x"));

  // A guarded include of itself reads once, and the lines after the inner
  // include are still known.
  test::WriteFile("guard.inc", "#ifndef G\r\n#define G\r\n#include \"guard.inc\"\r\ng\r\n#endif\r\n");
  errors = Load("main.txt", "#include \"guard.inc\"\r\n");
  EXPECT_EQ(errors, "");
  EXPECT_EQ(TokenList(), (Tokens{"8:g"}));
  EXPECT_EQ(TokenLines(), (std::vector<int>{4}));
}

TEST_F(Preprocessor, DefinesDoNotCrossALink) {
  test::WriteFile("second.txt", "#ifdef X\r\ndefined_in_second\r\n#endif\r\nX\r\n#link \"MAIN.txt\"\r\n");
  // X is defined in main.txt but not in second.txt, so second.txt's #ifdef fails and its X stays a
  // plain word. Main's tokens come first in the list, ahead of the linked file's.
  std::string errors = Load("main.txt", "#define X 1\r\n#link \"second.txt\"\r\n#link \"second.txt\"\r\nX\r\n");
  EXPECT_EQ(errors, "");
  EXPECT_EQ(TokenList(), (Tokens{"4:1", "8:X"}));
  // Each file once, however often it is linked (names compared without case).
  ASSERT_EQ(se.links.entries.size(), 2u);
  EXPECT_EQ(se.links.entries[1].path, Path("second.txt"));
  EXPECT_EQ(se.tokenHead->position.linkIndex, 0);
  EXPECT_EQ(se.tokenTail->position.linkIndex, 1);
}

TEST_F(Preprocessor, TextsCanBeLoadedFromMemory) {
  test::WriteFile("sub/x.inc", "int from_include;\r\n");
  const char* text = "#include \"x.inc\"\r\nint bad; @\r\n";
  // A result of 0 marks the failed load. The include is still looked up beside the name given to
  // the memory text, in sub.
  EXPECT_EQ(se.LoadScriptMemory(text, "sub/mem.txt"), 0);
  EXPECT_EQ(se.GetErrorListText(), Line("sub/mem.txt", 2, "解釈できない文字「@」があります。処理を中断します。"));
  // The compile gives the tokens back: the front end alone, as the load
  // runs it, shows them.
  se.ClearScriptEngine();
  se.ResetScriptEngine(nullptr, nullptr);
  se.AddLinkedScript(text, "sub/mem.txt");
  const script::LinkEntry& entry = se.links.entries[0];
  script::SourcePosition position{script::InternFileName(se, entry.path), 0, 0, entry.text.c_str()};
  script::TokeniseMemoryText(se, entry.text.c_str(), position);
  // Tokenising stops at "@", the character reported as unreadable, so the list ends with the
  // semicolon before it.
  EXPECT_EQ(TokenList(), (Tokens{"8:int", "8:from_include", "70:;", "8:int", "8:bad", "70:;"}));
  // Words of a memory text carry the text as their tag; included files none.
  EXPECT_EQ(se.tokenHead->position.sourceTag, nullptr);
  EXPECT_EQ(se.tokenTail->position.sourceTag, se.links.entries[0].text.c_str());
}

// ----------------------------------------------------------------------------
// Paths
// ----------------------------------------------------------------------------

TEST_F(Preprocessor, ResolveScriptPath) {
  struct Case {
    std::string path;
    std::string base;
    std::string resolved;
  };
  // Each case gives a path, a base folder and the expected result. Separators become "/", and "."
  // and ".." steps are removed.
  const std::string base = folder + "/base";
  // Worked examples: "../a.inc" from base/x climbs to base. "..x" is a plain name, not a parent
  // step. A drive path is kept, with its backslashes turned into slashes. An empty base resolves
  // against the working folder.
  const Case cases[] = {
      {"a.inc", base, base + "/a.inc"},
      {"sub\\a.inc", base + "/", base + "/sub/a.inc"},
      {"../a.inc", base + "/x", base + "/a.inc"},
      {"./a/./b/../c.inc", base, base + "/a/c.inc"},
      {"..x/y", base, base + "/..x/y"},
      {"/zadazorad/script/system.inc", "/elsewhere", folder + "/zadazorad/script/system.inc"},
      {"\\x\\..\\y.inc", "/elsewhere", folder + "/y.inc"},
      {folder + "/already/there.inc", "/elsewhere", folder + "/already/there.inc"},
      {"C:\\Games\\a.inc", "/elsewhere", "C:/Games/a.inc"},
      {"a.inc", "", folder + "/a.inc"},
      // The second byte of a two-byte character is no separator.
      {"\x83\x5C\\a.inc", base, base + "/\x83\x5C/a.inc"},
  };
  for (const Case& c : cases) {
    std::string resolved = script::ResolveScriptPath(c.path, c.base);
    EXPECT_EQ(resolved, c.resolved) << c.path;
    // A resolved path stays as it is.
    EXPECT_EQ(script::ResolveScriptPath(resolved, "/other"), resolved) << c.path;
  }
  // ".." never goes past the start; "/" outside the working folder is taken
  // as relative to it.
  EXPECT_EQ(script::ResolveScriptPath("../../../../../../../../../../../../a", "/b"), "/a");
  EXPECT_EQ(script::ResolveScriptPath("/b/c", "/x"), folder + "/b/c");
  // FolderOfPath drops the last part after either separator. A name with no separator gives an
  // empty folder.
  EXPECT_EQ(script::FolderOfPath("/a/b/c.inc"), "/a/b");
  EXPECT_EQ(script::FolderOfPath("a\\b.inc"), "a");
  EXPECT_EQ(script::FolderOfPath("\x83\x5C.inc"), "");
  EXPECT_EQ(script::FolderOfPath("name"), "");
}

}  // namespace
