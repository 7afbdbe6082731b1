// script_vm_test.cpp -- the virtual machine run over whole scripts: every
// file of tests/script/scripts/ checks its own results through expect() and
// ends by printing "done".

#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "script_test_util.h"

namespace {

using scripttest::RunFixture;

std::string ScriptsFolder() {
  const char* root = std::getenv("TKW4_SOURCE_DIR");
  return std::string(root ? root : ".") + "/tests/script/scripts";
}

class ScriptFiles : public RunFixture, public ::testing::WithParamInterface<std::string> {};

TEST_P(ScriptFiles, RunToTheirEnd) {
  std::string source = test::ReadFile(ScriptsFolder() + "/" + GetParam());
  ASSERT_FALSE(source.empty());
  ASSERT_EQ(LoadSource(source, GetParam()), "");
  EXPECT_EQ(RunToEnd(), 0) << CallList();  // every thread ended without error
  EXPECT_EQ(CallList(), "");
  for (const std::string& failure : failures) ADD_FAILURE() << GetParam() << " " << failure;
  EXPECT_NE(printed.find("done|"), std::string::npos) << printed;
}

std::vector<std::string> ScriptNames() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(ScriptsFolder()))
    if (entry.path().extension() == ".txt") names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptFiles, ::testing::ValuesIn(ScriptNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return info.param.substr(0, info.param.find('.'));
                         });

}  // namespace

namespace {

// ----------------------------------------------------------------------------
// Run-time errors of the instructions: each snippet runs as the body of
// main and raises exactly this text, which ends every thread.
// ----------------------------------------------------------------------------

struct ErrorCase {
  const char* body;
  const char* error;  // UTF-8
};

class InstructionErrors : public RunFixture, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(InstructionErrors, RaiseTheirText) {
  const ErrorCase& c = GetParam();
  ASSERT_EQ(LoadSource(std::string("function helper(int x) { return x; }\nfunction loose(x) { return x; }\n") +
                       "function main() {\n" + c.body + "\nprint(\"after\");\n}\n"),
            "")
      << c.body;
  EXPECT_EQ(Step(), -1) << c.body;
  EXPECT_EQ(RunError(), c.error) << c.body;
  EXPECT_EQ(printed.find("after"), std::string::npos) << c.body;
  // Every thread has ended.
  for (script::ScriptThread* t : se.threads) {
    if (t) {
      EXPECT_EQ(t->currentWord, nullptr);
    }
  }
}

const ErrorCase kInstructionErrors[] = {
    // Two-operand operators.
    {"int x = 1 + helper;", "数値または文字列以外では+演算子は使用できません"},
    {"int x = 1 + [1];", "数値または文字列以外では+演算子は使用できません"},
    {"int x = \"a\" - 1;", "数値以外では-演算子は使用できません"},
    {"int x = \"a\" * 2;", "数値以外では*演算子は使用できません"},
    {"int x = 1 / 0;", "ゼロによる除算"},
    {"int x = 1 / 0.0;", "ゼロによる除算"},
    {"float x = 1.5 / 0;", "ゼロによる除算"},
    {"int x = 1 % 0;", "ゼロによる除算"},
    {"int z = 0; int x = 5; x = x % z;", "ゼロによる除算"},
    {"int x = \"a\" / 2;", "数値以外では/演算子は使用できません"},
    {"int x = [4] / [2];", "ゼロによる除算"},  // a compound divisor reads as 0 first
    {"int x = \"a\" % 2;", "数値以外では%演算子は使用できません"},
    {"int x = 1 > \"a\";", "数値と文字列以外では>演算子は使用できません"},
    {"int x = [1] < [2];", "数値と文字列以外では<演算子は使用できません"},
    {"int x = 1 >= \"a\";", "数値と文字列以外では=>演算子は使用できません"},
    {"int x = 1 <= \"a\";", "数値と文字列以外では<=演算子は使用できません"},
    {"int x = 1 == \"1\";", "数値と文字列以外では==演算子は使用できません"},
    {"int x = \"1\" != 1;", "数値と文字列以外では!=演算子は使用できません"},
    {"int x = ![1];", "数値と文字列以外では!演算子は使用できません"},
    {"int x = ~\"a\";", "数値以外では~演算子は使用できません"},
    {"int x = \"a\" ^ 1;", "数値以外では^演算子は使用できません"},
    {"int x = \"a\" & 1;", "数値以外では&演算子は使用できません"},
    {"int x = \"a\" | 1;", "数値以外では|演算子は使用できません"},
    {"int x = \"a\" << 1;", "数値以外では<<演算子は使用できません"},
    {"int x = \"a\" >> 1;", "数値以外では>>演算子は使用できません"},
    {"int x = \"1\" && 1;", "数値以外では&&演算子は使用できません"},
    {"int x = 1 || \"1\";", "数値以外では||演算子は使用できません"},
    {"int x = -\"a\";", "数値以外では-演算子は使用できません"},
    {"int x = +helper;", "数値と文字列以外では+演算子は使用できません"},
    // Assignments.
    {"5 = 3;", "変数以外には代入できません"},
    {"const int c = 1; c = 2;", "変数[c]はconst属性のため代入できません"},
    {"int x; x = never;", "[never]は定義されていない変数です。"},
    {"int x; x = [1];", "変数[x]はarray型ではないため配列を代入できません。"},
    {"5 += 1;", "変数以外には+=演算子を使って代入できません"},
    {"5 -= 1;", "変数以外には-=演算子を使って代入できません"},
    {"5 *= 1;", "変数以外には*=演算子を使って代入できません"},
    {"5 /= 1;", "変数以外には/=演算子を使って代入できません"},
    {"5 %= 1;", "変数以外には%=演算子を使って代入できません"},
    {"5 &= 1;", "変数以外には&=演算子を使って代入できません"},
    {"5 |= 1;", "変数以外には|=演算子を使って代入できません"},
    {"5 ^= 1;", "変数以外には^=演算子を使って代入できません"},
    {"const int c = 1; c += 2;", "変数[c]はconst属性のため代入できません"},
    {"string s = \"a\"; s += 1;", "数値と文字列以外では+=演算子は使用できません"},
    {"string s = \"a\"; s -= 1;", "数値以外では-=演算子を使って代入できません"},
    {"string s = \"a\"; s *= 1;", "数値以外では*=演算子は使用できません"},
    {"string s = \"a\"; s /= 1;", "数値以外では/=演算子は使用できません"},
    {"string s = \"a\"; s %= 1;", "数値以外では%=演算子は使用できません"},
    {"string s = \"a\"; s &= 1;", "数値以外では&=演算子は使用できません"},
    {"string s = \"a\"; s |= 1;", "数値以外では|=演算子は使用できません"},
    {"string s = \"a\"; s ^= 1;", "数値以外では^=演算子は使用できません"},
    {"int x = 4; x /= 0;", "ゼロによる除算"},
    {"int x = 4; x %= 0;", "ゼロによる除算"},
    {"array a = [1]; a *= [2];", "数値以外では*=演算子は使用できません"},
    // Increments.
    {"5++;", "変数以外には++演算子は使用できません"},
    {"5--;", "変数以外には--演算子は使用できません"},
    {"++5;", "変数以外には++演算子は使用できません"},
    {"string s = \"a\"; s++;", "数値以外では++演算子は使用できません"},
    {"string s = \"a\"; --s;", "数値以外では--演算子は使用できません"},
    {"const int c = 1; c++;", "変数[c]はconst属性のため代入できません"},
    // Casts.
    {"int x = (int)[1];", "型キャストする値が数値ではありません(int)"},
    {"float x = (float)[1];", "型キャストする値が数値ではありません(float)"},
    {"string x = (string)helper;", "型キャストする値が文字列ではありません(string)"},
    {"variable x = (function)1;", "型キャストする値が関数ではありません(function)"},
    // Jumps and calls.
    {"goto 5;", "ジャンプ先のラベル[5]が文字列形式ではありません"},
    {"goto \"nowhere\";", "ジャンプ先のラベル[nowhere]が存在しません。"},
    {"int x; goto \"x\";", "ラベル名ではない字句[x]にジャンプしようとしています。"},
    {"break;", "ジャンプ先のラベル[null]が存在しません。"},
    {"call 5;", "ジャンプ先のラベル[5]が文字列形式ではありません"},
    {"function g; g();", "ジャンプ先の関数[g]の実体がありません。"},
    {"function g = loose; g();", "引数の数が足りません。"},
    // Members, indexes and declarations.
    {"int x = (5).y;", "変数以外には.演算子を使用できません"},
    {"int x = (5)[0];", "変数以外には配列インデックスを使用できません"},
    {"array a; a[[1]] = 1;", "配列インデックスが数値ではありません。"},
    {"int n = 0; int a[n];", "配列の要素数がゼロまたは負の値です。"},
    {"int n = 2048; int a[n][n];", "配列[main.0.a]の要素数が多すぎます。"},
    {"int x = 1; x.y = 2;", "変数[x]はarray型ではないため配列を代入できません。"},
    // Parameters.
    {"function r(refer x) { return 0; } r(5);", "参照型引数に即値が指定されました。"},
    {"function o(object x) { return 0; } o(5);", "オブジェクト型引数の内容がオブジェクトではありません。"},
    {"function s(systemcall x) { return 0; } s(5);", "数値ではありません(引数)"},
    // System interrupts.
    {"__system_interrupt__(1, 2);", "システム割り込み命令の最後の引数が文字列型ではありません。"},
    {"__system_interrupt__(\"nothing\");", "[nothing]はシステム割り込み命令のオペランドではありません。"},
    {"__system_interrupt__(0.5, \"wait\");", "waitシステム割り込み命令の引数にゼロまたは負の値が指定されています。"},
    {"__system_interrupt__(-1, \"wait\");", "waitシステム割り込み命令の引数にゼロまたは負の値が指定されています。"},
    {"__system_interrupt__(\"1\", \"wait\");", "waitシステム割り込み命令の引数に数値以外が指定されています。"},
    {"__system_interrupt__(5, 0, \"create_thread\");",
     "create_threadシステム割り込み命令は関数以外ではスレッドを作成できません。"},
    {"__system_interrupt__((function)helper, 0, \"create_thread\");",
     "ジャンプ先の関数がありません。create_threadシステム割り込み命令は失敗しました。"},
    {"__system_interrupt__(helper, helper, \"create_thread\");", "スレッドへの引数が数値ではありません。"},
    {"__system_interrupt__(\"0\", \"exit_thread\");", "exit_threadシステム割り込み命令の引数に数値以外が指定されています。"},
    {"__system_interrupt__(-1, \"exit_thread\");",
     "exit_threadシステム割り込み命令の引数にスレッド数上限を超える値または負の値が指定されています。"},
    {"__system_interrupt__(256, \"exit_thread\");",
     "exit_threadシステム割り込み命令の引数にスレッド数上限を超える値または負の値が指定されています。"},
    {"__system_interrupt__(5, \"exist_value\");", "exist_valueシステム割り込み命令の引数に文字列以外が指定されています。"},
};

INSTANTIATE_TEST_SUITE_P(Vm, InstructionErrors, ::testing::ValuesIn(kInstructionErrors));

}  // namespace

namespace {

// ----------------------------------------------------------------------------
// Name links: a name word keeps the variable it found while the namespaces
// it looked through are unchanged. Every test runs with the links checked
// against a fresh lookup (verifyLinks), which aborts on a stale one.
// ----------------------------------------------------------------------------

class Links : public RunFixture {};

// A local defined after a name was first found in the globals takes over
// the name from then on, in the same loop.
TEST_F(Links, ALocalDefinedLaterTakesOverTheName) {
  ASSERT_EQ(LoadSource("int g = 1;\n"
                       "function main() {\n"
                       "  for (int i = 0; i < 3; i++) {\n"
                       "    trace(g);\n"
                       "    if (i == 1) { int g = 7; }\n"
                       "  }\n"
                       "}\n"),
            "");
  EXPECT_EQ(Step(), 1);
  EXPECT_EQ(printed, "int:1|int:1|int:7|");
}

// An object literal takes its keys in order, a key met again keeping its
// first place with the later value, whatever that value and the earlier
// one are; a key may share a name filter bit with an earlier one ("c" and
// "g", "aa" and "al") and still be new. Built twice, so the second build
// takes the records the first one's object gave back.
TEST_F(Links, ObjectLiteralKeysInOrder) {
  struct Case {
    const char* literal;
    const char* written;
  };
  const Case cases[] = {
      {"{x: 1, y: 2.5, z: \"t\"}", "{x:1,y:2.500000,z:\"t\"}"},
      {"{s: \"t\", c: 1, s: 2}", "{s:2,c:1}"},
      {"{s: 2, c: 1, s: \"t\"}", "{s:\"t\",c:1}"},
      {"{c: {k: 1}, g: 2, c: 3.5}", "{c:3.500000,g:2}"},
      {"{c: 3.5, g: 2, c: {k: 1}}", "{c:{k:1},g:2}"},
      {"{aa: 1, al: 2, aa: 3, g: 4, c: 5}", "{aa:3,al:2,g:4,c:5}"},
  };
  for (const Case& c : cases) {
    printed.clear();
    std::string source = std::string("function object make() { return ") + c.literal + "; }\n" +
                         "function main() { object o; for (int i = 0; i < 2; i++) { o = make(); trace((string)o); } }\n";
    ASSERT_EQ(LoadSource(source.c_str()), "") << c.literal;
    EXPECT_EQ(Step(), 1) << c.literal;
    EXPECT_EQ(printed, std::string("string:") + c.written + "|string:" + c.written + "|") << c.literal;
  }
}

// Recursion runs the same words under another namespace each time; after
// every return the caller's names are its own again.
TEST_F(Links, RecursionKeepsEachCallsLocals) {
  ASSERT_EQ(LoadSource("function f(int n) { int x = n * 10; if (n > 0) { f(n - 1); } trace(x); return 0; }\n"
                       "function main() { int x = 99; f(2); trace(x); f(1); trace(x); }\n"),
            "");
  EXPECT_EQ(Step(), 1);
  EXPECT_EQ(printed, "int:0|int:10|int:20|int:99|int:0|int:10|int:99|");
}

// A label called while a local of its name exists turns that local into
// the call's namespace, which goes at the return: the name then finds the
// label itself (a function value, which arrives as a zero entry).
TEST_F(Links, ALabelCallOverALocalOfItsName) {
  ASSERT_EQ(LoadSource("function main() {\n"
                       "  int sub = 1;\n"
                       "  trace(sub);\n"
                       "  call \"sub\";\n"
                       "  trace(sub);\n"
                       "  return 0;\n"
                       "sub:\n"
                       "  print(\"in\");\n"
                       "  return 0;\n"
                       "}\n"),
            "");
  EXPECT_EQ(Step(), 1);
  EXPECT_EQ(printed, "int:1|in|int:0|");
  EXPECT_EQ(CallList(), "");
}

// Threads running the same function each see their own locals, and a
// jump's label stays found across them.
TEST_F(Links, ThreadsRunningTheSameCode) {
  ASSERT_EQ(LoadSource("function worker(int id) {\n"
                       "  int mine = id;\n"
                       "  for (int i = 0; i < 2; i++) { mine += 100; __system_interrupt__(1, \"wait\"); }\n"
                       "  trace(mine);\n"
                       "}\n"
                       "function autorun start() {\n"
                       "  __system_interrupt__(worker, 1, \"create_thread\");\n"
                       "  __system_interrupt__(worker, 2, \"create_thread\");\n"
                       "}\n"),
            "");
  EXPECT_EQ(RunToEnd(), 0);
  EXPECT_EQ(printed, "int:201|int:202|");
  EXPECT_EQ(CallList(), "");
}

// A label defined again by code compiled later is the one jumped to.
script::SystemCallResult* CompileMore(script::SystemCallResult* result, script::SystemCallContext context,
                                      script::SystemCallArgument*, char*) {
  context.engine->LoadScriptMemory("function later() {\r\ntarget:\r\n  print(\"new\");\r\n  return 0;\r\n}\r\n", "more.txt");
  result->type = script::kCallInt;
  result->intValue = 0;
  return result;
}

TEST_F(Links, ALabelDefinedAgainIsFollowed) {
  ASSERT_EQ(LoadSource("extern systemcall more();\n"
                       "function main() {\n"
                       "  for (int i = 0; i < 2; i++) {\n"
                       "    if (i == 1) { more(); }\n"
                       "    goto \"target\";\n"
                       "target:\n"
                       "    print(\"old\");\n"
                       "back:\n"
                       "  }\n"
                       "}\n"),
            "");
  se.RegisterSystemCall("more", CompileMore);
  EXPECT_EQ(Step(), 1);
  // The second jump lands in the later code, which returns from main.
  EXPECT_EQ(printed, "old|new|");
}

}  // namespace

namespace {

// ----------------------------------------------------------------------------
// Faults the engine does not repeat
// ----------------------------------------------------------------------------

class Mends : public RunFixture {};

// A function called through a variable with fewer arguments than its typed
// parameters binds the missing ones to their empty values and leaves the
// call's marker, so the caller's pending operands survive the return.
TEST_F(Mends, MissingArgumentsLeaveTheCallersStackAlone) {
  ASSERT_EQ(LoadSource("function two(int a, int b) { trace(a); trace(b); return a + b; }\n"
                       "function main() { function g = two; int r = 100 + g(5); trace(r); print(\"after\"); }\n"),
            "");
  EXPECT_EQ(Step(), 1);
  EXPECT_EQ(printed, "int:0|int:5|int:105|after|");
  EXPECT_EQ(CallList(), "");
}

// A local function or system-call declaration with a return type is named
// by the word after the type, not by the type.
TEST_F(Mends, LocalFunctionDeclarationsWithAReturnType) {
  ASSERT_EQ(LoadSource("function int twice(int x) { return x * 2; }\n"
                       "function main() { function int g = twice; trace(g(4)); }\n"),
            "");
  EXPECT_EQ(Step(), 1);
  EXPECT_EQ(printed, "int:8|");
  EXPECT_EQ(CallList(), "");
}

// Texts and threads have limits that end a runaway script with an error.
TEST_F(Mends, RunawayTextsAndThreadsStopWithAnError) {
  ASSERT_EQ(LoadSource("function main() { string s = \"0123456789\"; while (1) { s = s + s; } }\n"), "");
  se.run.maxTextBytes = 1000;
  EXPECT_EQ(Step(), -1);
  EXPECT_EQ(RunError(), "文字列が長すぎます。");

  ASSERT_EQ(LoadSource("function idle(int x) { __system_interrupt__(1000, \"wait\"); }\n"
                       "function main() { while (1) { __system_interrupt__(idle, 0, \"create_thread\"); } }\n"),
            "");
  se.run.threadLimit = 512;
  EXPECT_EQ(Step(), -1);
  EXPECT_EQ(RunError(), "これ以上スレッドは生成できません。create_threadシステム割り込み命令は失敗しました。");
  EXPECT_EQ(se.threads.size(), 512u);
}

}  // namespace

namespace {

// ----------------------------------------------------------------------------
// Steps and kept namespaces against plain runs: the same scripts run word by
// word with fresh namespaces for every call, and with both speed-ups, must
// print, trace and fail exactly alike (links are checked all the while).
// ----------------------------------------------------------------------------

struct SameRunCase {
  const char* name;
  const char* source;
  const char* linked = nullptr;  // "second.txt", when the source links it
};

// Compiles more code while the script runs: a new body for `twice` and a
// label `jump` of its own.
script::SystemCallResult* Redefine(script::SystemCallResult* result, script::SystemCallContext context,
                                   script::SystemCallArgument*, char*) {
  context.engine->LoadScriptMemory(
      "function twice(int x) {\r\n  trace(x);\r\n  return x * 3;\r\n}\r\n"
      "function later() {\r\nhop:\r\n  print(\"new hop\");\r\n  return 0;\r\n}\r\n",
      "redefine.txt");
  result->type = script::kCallInt;
  result->intValue = 0;
  return result;
}

const SameRunCase kSameRunCases[] = {
    {"number parameters rebound in their kept records",
     "function int fib(int n) { if (n < 2) { return n; } return fib(n - 1) + fib(n - 2); }\n"
     "function float mix(int a, float b) { return a * b + b; }\n"
     "function int grow(int n) { int extra = n * 2; if (n > 0) { return grow(n - 1) + extra; } return extra; }\n"
     "function int typed(int n, float f) { n = f * 2; f = n + 0.5; return n; }\n"
     "function int bump(const int n) { return n + 1; }\n"
     "function int none() { return 7; }\n"
     "function int pair(int a, int b) { return a * 10 + b; }\n"
     "function int deep(int n) { int local = n; if (n == 0) { return missing + 1; } return deep(n - 1); }\n"
     "function main() {\n"
     "  for (int i = 0; i < 4; i++) {\n"
     "    trace(fib(i + 5)); trace(mix(i, 0.5)); trace(mix(1.5, i)); trace(mix(i, 0.25));\n"
     "    trace(grow(i)); trace(typed(i, 1.25)); trace(bump(i)); trace(none());\n"
     "    trace(fib(i) + grow(2) * fib(3)); trace(pair(i, fib(i + 2)));\n"
     "    trace(mix(i * 1.5, i * 0.5)); trace(mix(i + 1, i + 1)); trace(mix(i - 1, i * 0.5));\n"
     "    __system_interrupt__(1, \"wait\");\n"
     "  }\n"
     "  trace(pair(1, 2)); trace(bump(\"4\")); trace(fib(6));\n"
     "  trace(deep(3));\n"
     "}\n"},
    {"returns into a typed call's cast and the caller's next words",
     "function int fib(int n) { if (n < 2) { return n; } return fib(n - 1) + fib(n - 2); }\n"
     "function int cut(float f) { return f * 3.0; }\n"
     "function float widen(int n) { return n; }\n"
     "function int parse(string s) { return s; }\n"
     "function int whole() { object o = {a: 1}; return o; }\n"
     "function main() {\n"
     "  int k = 0; float f = 0.0;\n"
     "  for (int i = 0; i < 4; i++) {\n"
     "    k = cut(i + 0.5) + fib(i + 3); trace(k);\n"
     "    f = widen(i) + cut(-1.4); trace(f);\n"
     "    k += parse(\"1\" + i); trace(k);\n"
     "    if (fib(i) < 2) { trace(\"small\"); }\n"
     "    __system_interrupt__(1, \"wait\");\n"
     "  }\n"
     "  trace(whole());\n"
     "}\n"},
    {"number literals stored by every assignment and into every kind of variable",
     "const int fixed = 3;\n"
     "function main() {\n"
     "  int n = 1; float f = 0.5; string s = \"t\"; variable u = \"u\"; object o = {m: 1.5, k: 2};\n"
     "  array a; a[0] = {m: 0.25}; array list = [1, 2];\n"
     "  for (int i = 0; i < 3; i++) {\n"
     "    n += 2; n -= 1.5; n *= 3; f += 2; f *= 0.5; f -= 1;\n"
     "    s = 7; u = 2.5; u += 1; o.m -= 0.5; o.k *= 1.5; o.new = 4; a[0].m += 0.75; list[i] = 9;\n"
     "    trace(n); trace(f); trace(s); trace(u); trace(o); trace(a); trace(list);\n"
     "    if (o.m < 1.0) { trace(\"m below\"); } else { trace(\"m not below\"); }\n"
     "    if (o.k >= 3) { trace(\"k\"); } if (a[0].m != 1) { trace(\"a\"); } if (n + 0.5 > 10) { trace(\"n\"); }\n"
     "    if (n * 2 == 4) { trace(\"four\"); } if (o.new <= 4.0) { trace(\"new\"); }\n"
     "    __system_interrupt__(1, \"wait\");\n"
     "  }\n"
     "  fixed += 1;\n"
     "}\n"},
    {"element members updated by number literals and read into variables",
     "function main() {\n"
     "  int i; int r; array a; int n = 1; float f = 0.5; object o; int grid[3];\n"
     "  for (i = 0; i < 3; i++) { a[i] = {px: i * 0.5, vx: 0.25 * i, k: i + 1, t: \"x\"}; }\n"
     "  for (r = 0; r < 3; r++) {\n"
     "    for (i = 0; i < 3; i++) {\n"
     "      a[i].px += 0.25; a[i].vx *= 2; a[i].px -= 0.5; a[i].k += 2; a[i].t = 1; a[i].fresh = 2.5;\n"
     "      a[i].px += a[i].vx; a[i].vx = a[i].k; f += a[i].px; n += a[i].k; f *= a[i].vx; grid[i] += 2;\n"
     "      trace(n); trace(f); trace(a[i]); trace(grid[i]);\n"
     "    }\n"
     "    __system_interrupt__(1, \"wait\");\n"
     "  }\n"
     "  o = a[1].px;\n"
     "}\n"},
    {"objects made and dropped in many shapes",
     "object keep;\n"
     "function turn(object v, float k) { return {x: v.z * k, y: v.y - k, z: v.x + v.y}; }\n"
     "function flip(object v) { return {b: v.a + 1, a: \"n\" + v.a, s: \"t\" + v.a}; }\n"
     "function main() {\n"
     "  object v = {x: 1.0, y: 2.0, z: 3.0};\n"
     "  object r; object p; object q; object big; array list;\n"
     "  for (int i = 0; i < 5; i++) {\n"
     "    v.x = i;\n"
     "    r = turn(v, 2.0); trace(r);\n"
     "    p = {a: i, b: {x: i, y: \"n\"}, a: i + 1}; trace(p);\n"
     "    r = flip(p); trace(r);\n"
     "    q = r; q.extra = i; trace(q); trace(r);\n"
     "    if (i % 2) { keep = p; } else { keep = {k: turn(v, 1.0), j: i}; }\n"
     "    list[0] = {y: i}; list[1] = turn({z: i, y: 1, x: 0}, 1.0); trace(list);\n"
     "    big = {a: 1, b: 2, c: 3, d: 4, e: 5, f: 6, g: 7, h: 8, i: 9, j: 10, k: 11, l: 12, m: 13, n: 14,\n"
     "           o: 15, p: 16, q: i};\n"
     "    trace(big.q); trace(flip(big));\n"
     "    __system_interrupt__(1, \"wait\");\n"
     "  }\n"
     "  trace(keep);\n"
     "}\n"},
    // Keys met again take the later value over a text, a compound or a
    // number; "c" and "g" share a name filter bit, as "aa" and "al" do, so a
    // new key may share a bit with an earlier one and still be new.
    {"object literals with keys met again",
     "int base = 5;\n"
     "function object pair(int i) {\n"
     "  return {s: \"t\" + i, c: {k: i}, aa: 1, s: i * 2, c: i * 0.5, g: base + 1, al: 2.5, aa: \"u\" + i};\n"
     "}\n"
     "function main() {\n"
     "  object o; object keep;\n"
     "  for (int i = 0; i < 4; i++) {\n"
     "    o = pair(i); trace(o); trace(o.s + o.c + o.g + o.al);\n"
     "    keep = {c: pair(i + 1), g: o.g * 2, c: 1}; trace(keep);\n"
     "    __system_interrupt__(1, \"wait\");\n"
     "  }\n"
     "}\n"},
    // An object given back keeps its member records in its slots for the
    // next literal of the same names in the same order; a literal of other
    // names, orders or counts, a copy, or a compound member takes them as
    // any kept object's. A member read across the assignment that gives
    // its object back reads it as given back.
    {"objects given back and built again",
     "function object make(int i) { return {x: i + 0, y: i * 0.5, z: \"t\" + i}; }\n"
     "function object swapped(int i) { return {y: i + 1, x: i * 2}; }\n"
     "function main() {\n"
     "  object r; object q; float s = 0.0; array list;\n"
     "  for (int i = 0; i < 6; i++) {\n"
     "    r = make(i); trace(r); r = make(i + 1); trace(r); r = swapped(i); trace(r);\n"
     "    r = make(i); q = r; trace(q);\n"
     "    r = {x: {k: i}, y: 1}; trace(r); r = {x: i + 1, y: 2}; trace(r); r = {x: i - 1, y: 2, x: 3}; trace(r);\n"
     "    list[i % 2] = make(i); r = list[0]; trace(list);\n"
     "    s += r.y * 2.0 + q.y; trace(s);\n"
     "    if (i % 2) { __system_interrupt__(1, \"wait\"); }\n"
     "    if (i == 5) { s += r.y + (r = make(i + 2)).y; trace(s); }\n"
     "  }\n"
     "}\n"},
    {"elements pushed by index",
     "function step(object b, float dt) { b.px += b.vx * dt; if (b.px > 2.0) { b.px = 0.0; } return b; }\n"
     "function first(refer r) { return r[0]; }\n"
     "function main() {\n"
     "  array a; array grid = [[0, 1], [2, 3], [4, 5]]; object o = {p: 1, q: \"two\"}; float f = 1.5; int neg = -1;\n"
     "  for (int i = 0; i < 4; i++) { a[i] = {px: i * 0.5, vx: 1.0}; }\n"
     "  a[6] = {px: 9.0, vx: 0.0};\n"
     "  for (int r = 0; r < 3; r++) {\n"
     "    for (int i = 0; i < 7; i++) { if (i == 4 || i == 5) { continue; } a[i] = step(a[i], 0.25); trace(a[i]); }\n"
     "  }\n"
     "  for (int j = 0; j < 3; j++) { grid[j][1] += j; trace(grid[j]); trace(grid[j][0]); }\n"
     "  trace(o[0]); trace(o[1]); trace(o[\"q\"]); trace(a[f]); a[neg] = 5; trace(a[4]); trace(first(a)); trace(a);\n"
     "  int k = 2; variable alias = a; trace(alias[k]); trace(o[k]); a[4] = 7; trace(a[4]); trace(a);\n"
     "}\n"},
    {"objects assigned over objects of the same members",
     "function int peek(variable a, variable b) { trace(a); trace(b); return 0; }\n"
     "function main() {\n"
     "  object p = {x: 1, y: 2.5, s: \"a\"}; object q = {x: 7, y: -1.5, s: \"b\"};\n"
     "  object r = {y: 0, x: 0, s: \"\"}; object n = {x: 1, y: 2.5, s: {k: 1}};\n"
     "  array a; for (int i = 0; i < 3; i++) { a[i] = {x: i, y: i * 0.5, s: \"e\" + i}; }\n"
     "  for (int i = 0; i < 3; i++) {\n"
     "    object e = a[i]; e.x += 10; e.s = e.s + \"!\"; a[i] = e; trace(a[i]); trace(e);\n"
     "    p = q; trace(p); q.x = i; q.s = q.s + i; trace(p); trace(q);\n"
     "    r = p; trace(r); p = n; trace(p); n = q; trace(n); p = q; trace(p);\n"
     "    __system_interrupt__(1, \"wait\");\n"
     "  }\n"
     "  p = q; q.s = 5; p = q; trace(p); q.y = {k: 2}; p = q; trace(p); q.y = \"t\"; p = q; trace(p);\n"
     "  r = q; r.x = 0.5; q = r; trace(q); r = q; trace(r);\n"
     "  peek(p.x, p = a[1]); trace(p);\n"
     "}\n"},
    {"an object assigned while a word names one of its members",
     "function main() {\n"
     "  object p = {x: 1, y: 2}; object q = {x: 5, y: 6};\n"
     "  p = q; trace(p); q.y = 3;\n"
     "  trace(p.x + (p = q).y);\n"
     "}\n"},
    {"an object assigned while another thread holds a member",
     "object shared = {x: 1, y: 2.5};\n"
     "function holder(int n) { float got = shared.x + __system_interrupt__(1, \"wait\"); trace(got); }\n"
     "function main() {\n"
     "  object q = {x: 7, y: -1.5};\n"
     "  __system_interrupt__(holder, 0, \"create_thread\");\n"
     "  __system_interrupt__(1, \"wait\");\n"
     "  shared = q; trace(shared);\n"
     "  __system_interrupt__(1, \"wait\");\n"
     "  __system_interrupt__(1, \"wait\");\n"
     "  trace(shared);\n"
     "}\n"},
    {"loops",
     "function main() {\n"
     "  int total = 0; float f = 0.5; string s = \"\";\n"
     "  for (int i = 0; i < 40; i++) {\n"
     "    if (i % 3 == 0) { continue; }\n"
     "    total += i * 2 - 1; f = f * 1.5 - i; s = s + i;\n"
     "    if (total > 500) { break; }\n"
     "  }\n"
     "  int n = 0; while (n < 7) { n++; } do { n--; } while (n > 3);\n"
     "  trace(total); trace(f); trace(s); trace(n);\n"
     "}\n"},
    {"recursion",
     "function int fib(int n) { if (n < 2) { return n; } return fib(n - 1) + fib(n - 2); }\n"
     "function walk(int depth, string path) {\n"
     "  string here = path + depth;\n"
     "  if (depth > 0) { walk(depth - 1, here); walk(depth - 2, here + \"/\"); }\n"
     "  trace(here);\n"
     "}\n"
     "function main() { trace(fib(15)); walk(3, \"\"); trace(fib(10)); }\n"},
    {"redefinition",
     "extern systemcall redefine();\n"
     "function twice(int x) { if (x == 3) { redefine(); } return x * 2; }\n"
     "function main() {\n"
     "  for (int i = 0; i < 6; i++) { trace(twice(i)); call \"hop\"; }\n"
     "  function g = twice; trace(g(10));\n"
     "  return 0;\n"
     "hop:\n"
     "  print(\"old hop\");\n"
     "  return 0;\n"
     "}\n"},
    {"declarations in loops",
     "function main() {\n"
     "  for (int i = 0; i < 5; i++) {\n"
     "    int x = i * 10;\n"
     "    int a[i + 1];\n"
     "    a[i] = x;\n"
     "    trace(a);\n"
     "    if (i == 2) { int late = 7; }\n"
     "    if (i > 2) { trace(late); }\n"
     "    variable v; v = i; v += 0.5; trace(v);\n"
     "  }\n"
     "}\n"},
    {"refer into arrays",
     "function bump(refer r) { r += 1; return r; }\n"
     "function grow(refer r, array a) { return 0; }\n"
     "function widen(refer r) { list[50] = 5; list[-1] = 6; r += 100; return r; }\n"
     "array list;\n"
     "function main() {\n"
     "  int cells[4];\n"
     "  for (int i = 0; i < 4; i++) { bump(cells[i]); bump(cells[i % 2]); }\n"
     "  trace(cells);\n"
     "  list[0] = 1; list[1] = 2;\n"
     "  for (int k = 0; k < 3; k++) { trace(widen(list[1])); }\n"
     "  trace(list[1]); trace(list[50]);\n"
     "  object o; o.x = 1; bump(o.x); o.y = 2; bump(o.x); trace(o);\n"
     "}\n"},
    {"threads and waits",
     "int shared = 0;\n"
     "function worker(int id) {\n"
     "  int mine = id;\n"
     "  for (int i = 0; i < 3; i++) {\n"
     "    mine += id; shared += 1;\n"
     "    __system_interrupt__(1, \"wait\");\n"
     "  }\n"
     "  trace(mine); trace(shared);\n"
     "}\n"
     "function int deep(int n) { if (n == 0) { __system_interrupt__(1, \"wait\"); return 1; } return deep(n - 1) + 1; }\n"
     "function main() {\n"
     "  __system_interrupt__(worker, 1, \"create_thread\");\n"
     "  __system_interrupt__(worker, 5, \"create_thread\");\n"
     "  trace(deep(4));\n"
     "  __system_interrupt__(worker, 9, \"create_thread\");\n"
     "  trace(deep(2));\n"
     "  for (int w = 0; w < 5; w++) { __system_interrupt__(1, \"wait\"); }\n"
     "}\n"},
    {"strided elements",
     "function main() {\n"
     "  int t[50];\n"
     "  int sum = 0;\n"
     "  for (int step = 1; step < 9; step++) {\n"
     "    for (int j = 0; j < 50; j += step) { t[j] = j * step; }\n"
     "    for (int j = 49; j >= 0; j -= step) { if (t[j]) { sum += 1; } }\n"
     "  }\n"
     "  array g;\n"
     "  for (int j = 0; j < 200; j += 7) { g[j] = 0; g[j] = j; if (g[j]) { sum += 2; } }\n"
     "  trace(sum); trace(t); trace(g[196]);\n"
     "}\n"},
    {"jumps by name, the last to no label",
     "function main() {\n"
     "  int n = 0;\n"
     "top:\n"
     "  n++;\n"
     "  if (n < 5) { goto \"top\"; }\n"
     "  trace(n);\n"
     "  int notLabel = 3;\n"
     "  for (int i = 0; i < 3; i++) { if (i == 2) { goto \"notLabel\"; } trace(i); }\n"
     "}\n"},
    {"locals of many types in calls made again",
     "function mix(int n, string s) {\n"
     "  string t; trace(t); t = s + n;\n"
     "  variable v; if (n % 2) { v = \"odd\"; } else { v = n; } trace(v);\n"
     "  int a[2]; a[n % 2] = n; trace(a);\n"
     "  if (n > 1) { int late = n; trace(late); }\n"
     "  object o; o.k = t; trace(o);\n"
     "  if (n > 0) { mix(n - 1, t); }\n"
     "  float f; trace(f); f = n;\n"
     "  return 0;\n"
     "}\n"
     "function main() { for (int i = 0; i < 4; i++) { mix(i, \"x\"); } mix(2, \"y\"); }\n"},
    {"recursion through calls whose locals differ by depth",
     "int base = 5;\n"
     "function int f(int n) {\n"
     "  if (n % 2) { int g = n * 100; }\n"
     "  int t = 0;\n"
     "  t = g + n; trace(t);\n"
     "  if (n % 3 == 0) { int m = 1; } else { int k = 2; }\n"
     "  if (n > 0) { f(n - 1); }\n"
     "  t = g + n; trace(t);\n"
     "  if (n % 3 == 0) { trace(m); } else { trace(k); }\n"
     "  if (n < 2) { return n; }\n"
     "  return f(n - 1) + f(n - 2);\n"
     "}\n"
     "function main() { trace(f(5)); g = 7; trace(f(3)); }\n"},
    {"parameters named alike or after their function",
     "function int twice(int a, int a) { return a; }\n"
     "function int same(int same) { return same + 1; }\n"
     "function int three(int x, float y, string z) { trace(z); return x + y; }\n"
     "function main() {\n"
     "  for (int i = 0; i < 3; i++) { trace(twice(i, 2)); trace(same(i)); trace(three(i, 0.5, \"z\" + i)); }\n"
     "}\n"},
    {"every comparison every way",
     "function main() {\n"
     "  for (int i = -1; i < 2; i++) {\n"
     "    for (int j = -1; j < 2; j++) {\n"
     "      int r = 0;\n"
     "      if (i < j) { r += 1; } if (i <= j) { r += 2; } if (i > j) { r += 4; }\n"
     "      if (i >= j) { r += 8; } if (i == j) { r += 16; } if (i != j) { r += 32; }\n"
     "      trace(r);\n"
     "      trace(i < j); trace(i <= j); trace(i > j); trace(i >= j); trace(i == j); trace(i != j);\n"
     "    }\n"
     "  }\n"
     "}\n"},
    {"returns of every kind",
     "int kept = 4;\n"
     "function int givesInt(int n) { int r = n * 2; return r; }\n"
     "function float givesFloat(float x) { float r = x / 2; return r; }\n"
     "function string givesText(int n) { string r = \"n\" + n; return r; }\n"
     "function givesLoose(int n) { variable v; if (n % 2) { v = 1.5; } else { v = n; } return v; }\n"
     "function int throughRefer(refer r) { return r; }\n"
     "function int global() { return kept; }\n"
     "function int fromLoop(int n) { for (int i = 0; i < 10; i++) { if (i == n) { return i; } } return n; }\n"
     "function int noParameters() { int seven = 7; return seven; }\n"
     "function int three(int a, float b, string c) { trace(b); trace(c); return a; }\n"
     "function worker(int id) { int done = id; trace(done); return done; }\n"
     "function main() {\n"
     "  __system_interrupt__(worker, 3, \"create_thread\");\n"
     "  for (int i = 0; i < 3; i++) {\n"
     "    trace(givesInt(i) + givesInt(i + 1)); trace(givesFloat(i)); trace(givesText(i));\n"
     "    trace(givesLoose(i)); int x = i; trace(throughRefer(x)); trace(global() - i);\n"
     "    trace(fromLoop(i)); trace(noParameters()); trace(three(i, 0.25, \"c\"));\n"
     "    function g = three; trace(g(i)); trace(100 + g());\n"
     "  }\n"
     "  int last = 5;\n"
     "  return last;\n"
     "}\n"},
    {"linked files with names of their own",
     "#link \"second.txt\"\n"
     "int count = 100;\n"
     "function int mine(int n) { int total = 0; for (int i = 0; i < n; i++) { total += count; count++; } return total; }\n"
     "function main() {\n"
     "  for (int r = 0; r < 3; r++) { trace(mine(3)); trace(theirs(4)); trace(count); }\n"
     "}\n",
     "int count = 7;\r\n"
     "extern int limit = 4;\r\n"
     "function int theirs(int n) { int total = 0; for (int i = 0; i < n; i++) { total += count; count += 2; if (i >= limit) { total = 0; } } return total + mine(1); }\r\n"},
    {"members of objects built alike and not",
     "function object turn(object v, float k) { return {x: v.z * k, y: v.y - k, z: v.x + v.y}; }\n"
     "function main() {\n"
     "  array a;\n"
     "  for (int i = 0; i < 6; i++) {\n"
     "    if (i % 3 == 0) { a[i] = {px: i, py: 0.5 * i, tag: \"t\" + i}; }\n"
     "    if (i % 3 == 1) { a[i] = {py: 2.0, px: 1}; }\n"
     "    if (i % 3 == 2) { a[i] = {tag: \"only\"}; }\n"
     "  }\n"
     "  for (int r = 0; r < 3; r++) {\n"
     "    for (int i = 0; i < 6; i++) {\n"
     "      a[i].px += a[i].py * 2 + r; a[i].py -= 0.25; trace(a[i].px); trace(a[i].tag);\n"
     "      trace(a[i].px * a[i].py - i + 0.5 * r); trace(a[i].tag + i);\n"
     "    }\n"
     "    object v = {x: 1.0, y: r, z: 3};\n"
     "    object t = turn(v, 2.0); trace(t.x * v.x + t.y * v.y + t.z * v.z); trace(v.missing);\n"
     "  }\n"
     "  a[6] = 5; trace(a[6].px);\n"
     "}\n"},
    {"member names made by their first use",
     "int y = 5;\n"
     "function probe(object o, int n) {\n"
     "  o.y = n; trace(o.y); trace(o.w + n); o.x += 1; trace(o.x);\n"
     "  object e; e.fresh = o.w; trace(e); trace(y);\n"
     "  return o.x;\n"
     "}\n"
     "function main() {\n"
     "  for (int i = 0; i < 4; i++) {\n"
     "    object o = {x: i, w: 2};\n"
     "    if (i == 2) { o = {w: 1}; }\n"
     "    trace(probe(o, i)); trace(o);\n"
     "  }\n"
     "  trace(nothing.z); trace(z);\n"
     "  array list; list[0] = 1; trace(list.x);\n"
     "}\n"},
    {"member reads in arithmetic of every kind",
     "int big = 2147483647;\n"
     "function float viaRefer(refer r) { object h = {m: r}; return h.m * 2 + h.m - r + 1; }\n"
     "function float mix(object v, float k, int n) {\n"
     "  return v.x * k + v.y - n + v.x * v.y + v.u;\n"
     "}\n"
     "function main() {\n"
     "  object v = {x: 3, y: 0.5, s: \"t\", u: 1};\n"
     "  object w = {x: big, y: big};\n"
     "  object o; o.r = 1;\n"
     "  for (int i = 0; i < 4; i++) {\n"
     "    trace(v.x + 1); trace(v.x * 2.5); trace(v.y - i); trace(i * v.x); trace(1.5 + v.y);\n"
     "    trace(v.x * v.x); trace(v.x * v.y); trace(w.x + w.y); trace(w.x * 3); trace(big + w.y);\n"
     "    trace(v.s + 1); trace(v.s + v.x); trace(\"a\" + v.x); trace(v.x + \"b\");\n"
     "    trace(o.r + 1); trace(i + o.r); trace(viaRefer(o.r));\n"
     "    trace(mix(v, i, i));\n"
     "    if (i == 1) { v.u = \"text\"; }\n"
     "    if (i == 2) { v = {u: 2, y: 1, x: 0.25, s: 1}; }\n"
     "    if (i == 3) { v.x = i; }\n"
     "  }\n"
     "  trace(2 * v.s);\n"
     "}\n"},
    {"calls whose namespaces take their names in other orders",
     "int seen = 0;\n"
     "function int f(int n, object o) {\n"
     "  if (n % 2) { int a = n; } else { float b = n; }\n"
     "  trace(o.x + n); trace(o.z - n);\n"
     "  if (n % 3 == 0) { int a = 3; trace(a); }\n"
     "  if (n == 4) { int c1 = 1; int c2 = 2; int c3 = 3; int c4 = 4; int c5 = 5; int c6 = 6; int c7 = 7;\n"
     "    int c8 = 8; int c9 = 9; int c10 = 10; int c11 = 11; int c12 = 12; int c13 = 13; int c14 = 14; int c15 = 15;\n"
     "    int c16 = 16; int c17 = 17; trace(c17 + c1); }\n"
     "  if (n == 5) { call \"sub\"; }\n"
     "  if (n > 6) { seen = seen + f(n - 4, o); }\n"
     "  trace(__system_interrupt__(\"a\", \"exist_value\")); trace(__system_interrupt__(\"b\", \"exist_value\"));\n"
     "  return o.x * n;\n"
     "sub:\n"
     "  int inSub = seen; trace(\"sub\" + inSub);\n"
     "  return 0;\n"
     "}\n"
     "function main() {\n"
     "  object o = {x: 2, z: 0.5};\n"
     "  for (int i = 0; i < 10; i++) { trace(f(i, o)); if (i == 6) { int late = 1; } trace(f(i % 3, o)); }\n"
     "  trace(seen);\n"
     "}\n"},
    {"object parameters of the same and other layouts, changed and returned",
     "object g = {x: 9, y: 8, z: 7};\n"
     "function string spin(object v, object w) {\n"
     "  v.x += w.y; w.y = \"seen\"; v.added = 1;\n"
     "  return \"\" + (v.x * 2 - v.z) + v.y;\n"
     "}\n"
     "function echo(object v) { v.y = v.y + 1; return v; }\n"
     "function made(int n) { object r; r.x = n; r.y = n * 2; if (n % 2) { r.z = \"odd\"; } return r; }\n"
     "function global() { return g; }\n"
     "function viaRefer(refer o) { return o; }\n"
     "function main() {\n"
     "  object a = {x: 1, y: 2, z: 3};\n"
     "  object b = {x: 1.5, y: \"t\", z: 0};\n"
     "  object c = {y: 2, x: 1, z: 3};\n"
     "  object d = {x: 1, y: 2, z: 3, w: 4};\n"
     "  object n = {x: 1, y: {x: 2}, z: 3};\n"
     "  for (int i = 0; i < 4; i++) {\n"
     "    a.x = i;\n"
     "    trace(spin(a, a)); trace(spin(b, a)); trace(spin(c, d)); trace(spin(d, c)); trace(a); trace(b); trace(c);\n"
     "    trace(spin(n, a)); trace(n);\n"
     "    object e = echo(a); trace(e); trace(a); e.y = 0; trace(echo(e));\n"
     "    trace(made(i)); trace(global()); trace(g); object h = global(); h.x = i; trace(g);\n"
     "  }\n"
     "  object r = viaRefer(a); r.x = 100; trace(a); trace(spin(a, a)); trace(echo(a));\n"
     "}\n"},
    {"object parameters from frame to frame, their sources and copies changing layout",
     "object keep;\n"
     "function float f(object a, object b) {\n"
     "  a.x = a.x + 100.0; float r = a.x * b.y;\n"
     "  if (a.y > 1.0) { a.w = 5; }\n"
     "  if (a.y > 3.0) { a.x = {q: 1}; }\n"
     "  return r + a.y;\n"
     "}\n"
     "function h(object a, int n) { if (n == 3) { keep = {r: a.x}; } return a.x; }\n"
     "function main() {\n"
     "  object p = {x: 1.0, y: 2.0, z: 3.0};\n"
     "  object q = {x: 0.5, y: -1.0, z: 2.0};\n"
     "  object u = {y: 7.0, x: 1.0};\n"
     "  float sum = 0.0;\n"
     "  for (int i = 0; i < 9; i++) {\n"
     "    p.x = i % 4; p.y = i % 5;\n"
     "    sum += f(p, q); sum += f(q, p);\n"
     "    if (i % 3 == 0) { sum += f(u, p); }\n"
     "    if (i == 2) { p.k = 1; }\n"
     "    if (i == 4) { q.s = \"str\"; }\n"
     "    if (i == 5) { p.z = {m: 2}; }\n"
     "    sum += h(p, i) + h(q, i);\n"
     "    trace(sum); trace(p); trace(q); trace(keep);\n"
     "    __system_interrupt__(1, \"wait\");\n"
     "  }\n"
     "}\n"},
    {"numbers stored by statements into every kind of variable",
     "function set(refer r, float f) { r = f; r += 1; r *= 2; }\n"
     "function main() {\n"
     "  int i = 2147483647; float f = 0.5; string s = \"t\"; variable u; object o = {k: 1}; array a = [1, 2.5];\n"
     "  for (int n = 0; n < 3; n++) {\n"
     "    i += 1; trace(i); i = 2.75; trace(i); i *= 1.5; trace(i); i -= n; trace(i);\n"
     "    f = 3; trace(f); f += n; trace(f); f *= -0.5; trace(f); f -= 1; trace(f);\n"
     "    s = 1.5; trace(s); s = n; trace(s); s += \"!\"; trace(s);\n"
     "    u = 7; trace(u); u += 0.5; trace(u); u = \"w\"; trace(u); u = 2; u -= 0.25; trace(u);\n"
     "    o.k += 2; o.m = 0.5; o.m *= n; trace(o); a[0] -= 1; a[1] = n; trace(a); set(f, n); trace(f);\n"
     "    fresh = n * 2; trace(fresh); x = y = n; trace(x); o = {k: n}; trace(o);\n"
     "    __system_interrupt__(1, \"wait\");\n"
     "  }\n"
     "  const int c = 1; c += 1;\n"
     "}\n"},
    {"calls with their arguments pushed as one step",
     "function float half(float x) { return x * 0.5; }\n"
     "function int two(int a, int b) { int r = a * 10 + b; return r; }\n"
     "function none() { return 7; }\n"
     "function float len(object v) { float l = v.x * v.x + v.y * v.y; return l; }\n"
     "function pick(refer a, variable b) { a = b; return b; }\n"
     "function main() {\n"
     "  object p = {x: 3.0, y: 4}; function f = half; function g = two; int n = 2; int k = 0; float fresh;\n"
     "  for (int i = 0; i < 3; i++) {\n"
     "    trace(half(i)); trace(half(2.5)); trace(two(i, 3)); trace(two(n, i)); trace(none()); trace(len(p));\n"
     "    trace(f(i)); trace(pick(k, n)); trace(k); trace(pick(fresh, 1.5)); trace(fresh); trace(g(1)); trace(two(1, 2.9));\n"
     "    p.x += 1; n = -n; f = none; trace(f(9));\n"
     "    __system_interrupt__(1, \"wait\");\n"
     "    f = half;\n"
     "  }\n"
     "  n = \"text\"; trace(half(n)); missing(1, 2);\n"
     "}\n"},
    {"arithmetic between member steps, division and member comparisons",
     "function main() {\n"
     "  object o = {x: 7, y: -2.5, s: \"t\"}; int big = -2147483647; int d = -1; int z = 0;\n"
     "  for (int i = 0; i < 3; i++) {\n"
     "    trace(o.x * o.y + o.x - o.y * 2); trace(o.s + o.x + o.y); trace(o.x + i * 3 - 1);\n"
     "    trace(i / 2); trace(i % 2); trace(o.x / 2); trace(-7 % 3); int r = o.x / 3; trace(r); r = i % 3; trace(r);\n"
     "    trace(o.x < 7); trace(o.x >= 7.0); trace(o.y < 0); trace(o.y != -2.5); trace(o.s == \"t\");\n"
     "    big--; trace(big / d); trace(big % d); trace(o.x / 0.5);\n"
     "    o.x += 1; o.y = o.y * -1; __system_interrupt__(1, \"wait\");\n"
     "  }\n"
     "  int k = 5; trace(k % z);\n"
     "}\n"},
    {"conditions of every kind and number operands in either order",
     "function float scaled(refer r, float k) { return 0.5 * r + k * 2 - r * k; }\n"
     "function main() {\n"
     "  float f = 1.5; int n = 3; string s = \"\"; object o = {v: 0.25}; float h = 0.5;\n"
     "  for (int i = 0; i < 4; i++) {\n"
     "    if (f) { trace(1); } if (h - 0.5) { trace(2); } if (n - i) { trace(3); } else { trace(4); }\n"
     "    if (s) { trace(5); } else { trace(6); } if (o) { trace(7); } if (o.v) { trace(8); }\n"
     "    while (f > 0.75) { f = f * 0.5; trace(f); }\n"
     "    trace(0.5 * f); trace(2 - n); trace(2.5 < f); trace(1 >= n); trace(f + 0.25); trace(n * 0.5);\n"
     "    trace(f / 2.0); trace(n / 2.0); trace(7 % n); trace(h == 0.5); trace(f != 1.5); trace(scaled(f, 2.0));\n"
     "    s = s + i; n = n + 1; f = 1.5 + i; o.v = o.v - 0.25;\n"
     "    __system_interrupt__(1, \"wait\");\n"
     "  }\n"
     "  trace(n / 0.0);\n"
     "}\n"},
    {"members indexed by a text",
     "function main() {\n"
     "  object o = {x: 1.5, y: 2}; object d = {}; array a = [1, 2]; variable n = 4; object p = {q: {r: 1}};\n"
     "  for (int i = 0; i < 3; i++) {\n"
     "    o[\"x\"] += i; trace(o[\"x\"]); o[\"y\"] = o[\"y\"] * 2; trace(o[\"y\"]); o[\"new\"] = i; trace(o);\n"
     "    d[\"a.b\"] = i; trace(d); trace(d[\"a.b\"]); trace(p[\"q\"]); o[\"\"] = 3; trace(o[\"\"]); trace(o);\n"
     "    o = {x: 0.5, y: 1, z: i}; trace(o[\"z\"]);\n"
     "    __system_interrupt__(1, \"wait\");\n"
     "  }\n"
     "  trace(n[\"k\"]); trace(n); trace(a[\"x\"]);\n"
     "}\n"},
    {"compounds returned from variables",
     "object shared = {k: 1};\n"
     "function own() { object o = {a: 1, b: [2, 3]}; return o; }\n"
     "function param(object p) { p.a += 1; return p; }\n"
     "function global() { return shared; }\n"
     "function viaRefer(refer r) { return r; }\n"
     "function list() { array l = [1, 2.5, \"t\"]; return l; }\n"
     "function nested(object p) { object q = param(p); return q; }\n"
     "function none() { object e; return e; }\n"
     "function main() {\n"
     "  object m = {a: 5};\n"
     "  for (int i = 0; i < 3; i++) {\n"
     "    object x = own(); x.a = i; trace(x); trace(own()); m = param(m); trace(m);\n"
     "    object g = global(); g.k = i; trace(shared); trace(g); trace(viaRefer(m)); trace(list());\n"
     "    trace(nested(m)); trace(m); trace(none());\n"
     "    __system_interrupt__(1, \"wait\");\n"
     "  }\n"
     "}\n"},
    {"a caller that takes a member of its callee's name",
     "function int g(int n) { if (n < 1) { return 0; } return g(n - 1) + 1; }\n"
     "function h() { int a = 0; for (int i = 0; i < 4; i++) { a += g(i); trace(a);"
     " if (i == 2) { int g = 7; trace(g); } } }\n"
     "function main() { trace(g(3)); h(); }\n"},
    {"loops that store into an array until a turn cannot",
     "float f[12];\n"
     "int a[20];\n"
     "function fill(refer r, refer top) { int i; for (i = 19; i >= 2; i--) { a[i] = r; }"
     " for (i = 0; i < top; i++) { a[i] = i; } trace(i); }\n"
     "function main() {\n"
     "  int i; int k = 3; int n = 19;\n"
     "  for (i = 0; i < 20; i += k) { a[i] = i; } trace(a[18]);\n"
     "  fill(a[2], a[5]); trace(a[19]); trace(a[3]);\n"
     "  for (i = 0; i <= n; i++) { a[i] = 5; } trace(a[2] + a[19]);\n"
     "  array b; for (i = 0; i < 10; i++) { b[i] = 0; } b[5] = 1.5; b[6] = \"t\";\n"
     "  for (i = 1; i < 10; i += 2) { b[i] = -1; } trace(b[5]); trace(b[6]); trace(b[9]);\n"
     "  for (i = 0; i < 10; i++) { b[i] = 3; } trace(b[5]); trace(b[6]); trace(b[8]);\n"
     "  for (i = 0; i < 12; i++) { f[i] = 2; } trace(f[3]);\n"
     "  for (i = 0; i < 40; i += 4) { a[i] = 9; } trace(i);\n"
     "}\n"},
    {"arguments that are one operator of two operands",
     "function int half(int n) { if (n < 1) { return 0; } return half(n / 2) + n % 3; }\n"
     "function int take(int x) { return x; }\n"
     "function float twice(float x) { return x * 2; }\n"
     "function int pass(refer r) { return take(r - 1); }\n"
     "function int word(string t) { return take(t + 2); }\n"
     "function main() {\n"
     "  int z = 0; float g = 1.5; string s = \"7\"; int big = 2147483647; const int c = 4;\n"
     "  for (int i = 0; i < 3; i++) {\n"
     "    trace(half(i * 7 + 5)); trace(take(i * 3)); trace(take(big + i)); trace(take(i - g));\n"
     "    trace(take(g * 2)); trace(take(s + 1)); trace(take(c * i)); trace(take(i / 2));\n"
     "    trace(take(-7 % c)); trace(twice(i * 2)); trace(pass(i)); trace(word(s));\n"
     "    __system_interrupt__(1, \"wait\");\n"
     "  }\n"
     "  trace(take(5 / z));\n"
     "}\n"},
    {"an error deep in recursion",
     "function int down(int n) { int local = n; if (n == 0) { return missing + 1; } return down(n - 1); }\n"
     "function main() { for (int i = 0; i < 3; i++) { trace(i); } trace(down(3)); }\n"},
    {"arithmetic returned at once, and returns that the words make",
     "object o = {m: 2.5, k: 3, s: \"t\"};\n"
     "function int sum(int a, int b) { return a + b; }\n"
     "function float mix(float a, int b) { return a * b; }\n"
     "function int cut(float x) { return x * 3; }\n"
     "function int wrap(int a) { return a * 65536 * 65536 + 7; }\n"
     "function member() { return o.m; }\n"
     "function local(int a) { int b = a * 2; return b - a; }\n"
     "function text() { return o.s + o.k; }\n"
     "function list() { return [o.k, 2] + [1, 0.5]; }\n"
     "function int fib(int n) { if (n < 2) { return n; } return fib(n - 1) + fib(n - 2); }\n"
     "function int alt(int n) { if (n < 2) { return n + 1; } return alt(n - 1) - alt(n - 2); }\n"
     "function float grow(float x) { if (x > 8) { return x; } return grow(x * 2) * 0.5; }\n"
     "function int deep(int n) { if (n < 1) { return missing + 1; } return deep(n - 1) + n; }\n"
     "function root(float x) { trace(x); return x + 1; }\n"
     "function main() {\n"
     "  __system_interrupt__(root, 2, \"create_thread\");\n"
     "  for (int i = 0; i < 3; i++) {\n"
     "    trace(sum(i, 2)); trace(mix(1.5, i)); trace(cut(0.75)); trace(wrap(i)); trace(member());\n"
     "    trace(local(i)); trace(text()); trace(list()); trace(fib(i + 5)); trace(alt(i + 4)); trace(grow(i + 0.5));\n"
     "    o.m = o.m * -1; o.k += i; __system_interrupt__(1, \"wait\");\n"
     "  }\n"
     "  trace(deep(2));\n"
     "}\n"},
    // A comparison of a name that falls through to the return of that name
    // returns it at once: ints, a refer's int, a global, a name compared
    // with another name, the root function's return (which ends the
    // thread), a return of another name, and an error under the recursion.
    {"a comparison falling through to the return of its name",
     "int g = 3;\n"
     "function int fib(int n) { if (n < 2) { return n; } return fib(n - 1) + fib(n - 2); }\n"
     "function int up(int n, int k) { if (n >= k) { return n; } return up(n + 1, k) - 1; }\n"
     "function int via(refer r) { if (r < 5) { return r; } r = r - 5; return via(r) + 1; }\n"
     "function int glob(int n) { if (g < n) { return g; } g = g - 1; return glob(n) * 2; }\n"
     "function int other(int n) { int m = n * 2; if (n < 2) { return m; } return other(n - 1) + 1; }\n"
     "function int deep(int n) { if (n < 1) { return missing; } return deep(n - 1) + 1; }\n"
     "function root(int n) { trace(n); if (n < 5) { return n; } trace(0); }\n"
     "function main() {\n"
     "  __system_interrupt__(root, 2.0, \"create_thread\");\n"
     "  for (int i = 0; i < 3; i++) {\n"
     "    int x = i * 7; trace(fib(i + 6)); trace(up(i, 4)); trace(via(x)); trace(x); trace(glob(i)); trace(g);\n"
     "    trace(other(i + 1)); __system_interrupt__(1, \"wait\");\n"
     "  }\n"
     "  int n = 1; if (n < 2) { trace(deep(3)); }\n"
     "}\n"},
    // Object parameters rebound in the namespace their last call left, with
    // the literal's keys and other locals made after them again: arguments
    // of other layouts, numbers of the other type, a literal argument, a
    // parameter changed, grown, returned or taken by a refer, two object
    // parameters, const, and an error under a recursion.
    {"object parameters rebound in their kept records",
     "function turn(object v, float k) { return {x: v.z * k, y: v.y - k, z: v.x + v.y}; }\n"
     "function float dot(object a, object b) { return a.x * b.x + a.y * b.y + a.z * b.z; }\n"
     "function bump(object v, int n) { v.x = v.x + n; return v; }\n"
     "function grow(object v) { v.w = 4; object t = {q: v.x + v.w}; return t; }\n"
     "function float sum(const object v) { float s = v.x; for (int j = 0; j < 2; j++) { s += v.y * j; } return s; }\n"
     "function int point(refer r, object v) { r = v.x; return r; }\n"
     "function float deep(object v, int n) { object c = {d: n}; if (n == 0) { return missing + v.x; }"
     " return deep(v, n - 1) + c.d; }\n"
     "function main() {\n"
     "  object v = {x: 1.0, y: 2.0, z: 3.0}; object w = {x: 0.5, y: 1.5, z: 2.5}; object odd = {z: 1, y: 2, x: 3};\n"
     "  object r; float total = 0.0; int p = 0;\n"
     "  for (int i = 0; i < 4; i++) {\n"
     "    v.x = i % 3;\n"
     "    r = turn(v, 2.0); total += r.x * v.x + r.y * v.y + r.z * v.z; trace(total);\n"
     "    r = turn(w, i); trace(r.x); trace(r.y); r = turn(odd, 0.5); trace(r.z); trace(r.x);\n"
     "    trace(dot(v, w)); trace(dot(r, r)); trace(dot(w, w));\n"
     "    r = bump(v, i); trace(r.x); trace(v.x); r = bump(w, 1); trace(r.x);\n"
     "    r = grow(w); trace(r.q); r = grow(v); trace(r.q); trace(sum(v)); trace(sum(odd));\n"
     "    r = turn({x: i, y: 1, z: 2}, 1.0); trace(r.x);\n"
     "    if (i == 2) { trace(point(p, v)); trace(p); }\n"
     "    __system_interrupt__(1, \"wait\");\n"
     "  }\n"
     "  trace(deep(v, 2));\n"
     "}\n"},
    {"objects given back holding objects, and literals that take them again",
     "function pair(object a, float k) { return {x: a.z - k, y: a, z: a.x + k}; }\n"
     "function turn(object v, float k) { return {x: v.z * k, y: v.y - k, z: v.x + v.y}; }\n"
     "function main() {\n"
     "  object v = {x: 1.0, y: 2.0, z: 3.0}; object r; object s = {x: 1};\n"
     "  for (int i = 0; i < 5; i++) {\n"
     "    v.x = i % 4;\n"
     "    r = turn(v, 2.0); trace(r.x + r.y * r.z);\n"
     "    s = pair(v, 0.5); trace(s.y.x + s.x); trace(s.y.y * s.z);\n"
     "    r = pair(r, 1.5); trace(r.y.x - r.z);\n"
     "    s = turn(s.y, 3.0); trace(s.x * s.y); r = s; trace(r.z);\n"
     "    __system_interrupt__(1, \"wait\");\n"
     "  }\n"
     "  trace(r.y.q);\n"
     "}\n"},
    // Two members combined at once: floats, ints that wrap, an int with a
    // float, one object on both sides, a refer to a holder, members made by
    // a call's first pass, texts that the words join, and a member that the
    // second holder lacks.
    {"two members combined as one step",
     "object g = {x: 2147483647, y: 3, s: \"t\"};\n"
     "function float dot(object a, object b) { return a.x * b.x + a.y * b.y - a.z * b.z; }\n"
     "function int wrap(refer p, object q) { return p.x + q.y; }\n"
     "function mid(object a, object b) { return {x: a.x + b.x, y: a.y - b.y, z: a.z * b.z}; }\n"
     "function main() {\n"
     "  object v = {x: 1.0, y: 2.0, z: 3.0}; object w = {x: 4, y: 5, z: 6}; object r; float sum = 0.0;\n"
     "  for (int i = 0; i < 4; i++) {\n"
     "    v.x = i % 3; w.y = w.y * -1;\n"
     "    sum += v.x * w.x + v.y * w.y + v.z * v.z; trace(sum); trace(w.x * w.y); trace(w.y - v.y);\n"
     "    r = mid(v, w); trace(r.x * r.y); trace(dot(r, v)); trace(dot(w, w)); trace(wrap(g, g));\n"
     "    trace(g.s + g.y); trace(g.y + g.s); trace(g.x + g.x);\n"
     "    __system_interrupt__(1, \"wait\");\n"
     "  }\n"
     "  trace(v.x * w.q);\n"
     "}\n"},
};

class SameRuns : public RunFixture, public ::testing::WithParamInterface<SameRunCase> {
 protected:
  // Everything a run leaves to be seen: what it printed, how its steps ended,
  // its error and its call list.
  std::string RunWith(bool steps, bool reuse, bool verify = true) {
    printed.clear();
    failures.clear();
    if (GetParam().linked) test::WriteFile("second.txt", GetParam().linked);
    EXPECT_EQ(LoadSource(GetParam().source), "");
    se.RegisterSystemCall("redefine", Redefine);
    se.run.runSteps = steps;
    se.run.reuseNamespaces = reuse;
    se.run.keepObjects = reuse;
    se.run.verifyLinks = verify;
    std::string ends;
    for (int i = 0; i < 50; i++) {
      int result = Step();
      ends += std::to_string(result) + ",";
      if (result <= 0) break;
    }
    return printed + "\nends " + ends + "\nerror " + RunError() + "\ncalls " + CallList();
  }
};

TEST_P(SameRuns, StepsAndKeptNamespacesChangeNothing) {
  std::string plain = RunWith(false, false);
  EXPECT_NE(plain.find('|'), std::string::npos) << plain;  // the script did run
  EXPECT_EQ(RunWith(true, false), plain);
  EXPECT_EQ(RunWith(false, true), plain);
  EXPECT_EQ(RunWith(true, true), plain);
  EXPECT_EQ(RunWith(true, true, false), plain);  // as the engine runs, unchecked
}

// Words left on the stack that name a variable given back read the same in
// every way of running, whether the record went back to the pool or was
// kept for reuse. A callee whose code pushes a call marker and returns
// before its call (code that does not compile whole) leaves the words it
// pushed before that marker on its caller's stack: those naming its
// variables, or members of them, read as an undefined variable without a
// name. A declaration whose initial value is a member of the variable it
// declares gives that member back before it reads it: it keeps its name.
class StrayWords : public RunFixture {};

TEST_F(StrayWords, ReadTheSameInEveryRun) {
  struct Case {
    const char* source;
    bool compiles;
    const char* error;
  };
  const Case cases[] = {
      {"function len2{o%g(string)}function main{v+len2();}\n", false, "[]は定義されていない変数です。"},
      {"function len2{o.x%g(string)}function main{v+len2();}\n", false, "[]は定義されていない変数です。"},
      {"function two{object o = {x: 1}; o.x %g(string)}\n"
       "function main{int i; for (i = 0; i < 3; i++) { v + two(); }}\n",
       false, "[]は定義されていない変数です。"},
      {"function main() { object v = v.y; }\n", true, "[y]は定義されていない変数です。"},
      {"function f(object o) { object o = o.z; }\n"
       "function main() { for (int i = 0; i < 3; i++) { f({z: 1}); } }\n",
       true, "[z]は定義されていない変数です。"},
  };
  for (const Case& c : cases) {
    std::string runs[4];
    for (int mode = 0; mode < 4; mode++) {
      printed.clear();
      EXPECT_EQ(LoadSource(c.source).empty(), c.compiles) << c.source;
      se.run.runSteps = mode & 1;
      se.run.reuseNamespaces = se.run.keepObjects = mode & 2;
      se.run.verifyLinks = mode != 3;
      for (int i = 0; i < 5 && Step() > 0; i++) {
      }
      runs[mode] = RunError();
    }
    EXPECT_EQ(runs[0], c.error) << c.source;
    for (int mode = 1; mode < 4; mode++) EXPECT_EQ(runs[mode], runs[0]) << c.source << " " << mode;
  }
}

// A call's namespace kept at its return with its number parameters in
// place holds the records one emptied for the next call would hold: the
// pools count the same after every step, and the run prints and fails the
// same, through recursion, an error deep in a call, and locals made in a
// call beside its parameters.
class KeptFrames : public RunFixture {};

TEST_F(KeptFrames, HoldWhatEmptiedFramesHold) {
  const char* sources[] = {
      "function int fib(int n) { if (n < 2) { return n; } return fib(n - 1) + fib(n - 2); }\n"
      "function main() { for (int i = 0; i < 6; i++) { trace(fib(i + 3)); __system_interrupt__(1, \"wait\"); } }\n",
      "function int down(int n, float f) { if (n == 0) { return missing; } return down(n - 1, f * 2.0); }\n"
      "function int fib(int n) { if (n < 2) { return n; } return fib(n - 1) + fib(n - 2); }\n"
      "function main() { trace(fib(8)); __system_interrupt__(1, \"wait\"); trace(down(2, 1.0)); trace(fib(9));\n"
      "  __system_interrupt__(1, \"wait\"); trace(down(4, 1.0)); }\n",
      "function int f(int n) { int x = n * 10; if (n > 0) { x += f(n - 1); } return x; }\n"
      "function int g(int n) { if (n > 0) { return g(n - 1) + n; } return 0; }\n"
      "function main() { for (int i = 0; i < 4; i++) { trace(f(i) + g(i)); __system_interrupt__(1, \"wait\"); } }\n",
      // A local of the last call is no variable of the next before its
      // declaration.
      "function int late(int n) { if (n > 1) { trace(seen); } int seen = n * 3; return seen; }\n"
      "function main() { trace(late(0)); trace(late(0)); trace(late(2)); }\n",
      // Object parameters: their argument copies stay with them, and the
      // members made after them go, a compound among them.
      "function turn(object v, float k) { object keep = {k: k * 1.0}; return {x: v.z * k, y: v.y - keep.k, z: v.x + 0.0}; }\n"
      "function int late(object v, int n) { if (n > 1) { trace(seen); } int seen = v.a * n; return seen; }\n"
      "function main() { object v = {x: 1.0, y: 2.0, z: 3.0}; object a = {a: 2}; object r;\n"
      "  for (int i = 0; i < 5; i++) { v.x = i; r = turn(v, 0.5); trace(r.x + r.y + r.z); trace(late(a, i % 3));\n"
      "    if (i == 3) { v.extra = 1; } __system_interrupt__(1, \"wait\"); }\n"
      "  trace(late(v, 2)); }\n",
  };
  for (const char* source : sources) {
    std::string runs[2];
    for (int keep = 0; keep < 2; keep++) {
      printed.clear();
      ASSERT_EQ(LoadSource(source), "") << source;
      se.run.keepFrames = keep;
      se.run.verifyLinks = false;  // as the engine runs: the checks take the plain way
      std::string seen;
      for (int i = 0; i < 20; i++) {
        int result = Step();
        const script::ScriptPools& pools = se.pools;
        seen += std::to_string(result) + ": " + std::to_string(pools.literals.Count()) + " " +
                std::to_string(pools.values.Count()) + " " + std::to_string(pools.arrays.Count()) + "\n";
        if (result <= 0) break;
      }
      runs[keep] = printed + seen + RunError() + "\n" + CallList();
    }
    EXPECT_NE(runs[0].find('|'), std::string::npos) << runs[0];  // the script did run
    EXPECT_EQ(runs[1], runs[0]) << source;
  }
}

// Calls that wait inside a recursion leave their namespaces standing
// between steps, where the value file shows them: a run that keeps frames
// and runs steps shows, prints and fails as the plain run does, step by
// step, while the calls change what a kept namespace holds under it (a
// parameter given another type, a local made after a nested call, a
// refer), and while two threads take the same function's namespaces by
// turns.
TEST_F(KeptFrames, ShowTheSameNamespacesAsPlainRunsWhileCallsWait) {
  const struct {
    const char* what;
    const char* source;
  } cases[] = {
      {"a parameter given a text",
       "function int retype(int n) { if (n > 0) { retype(n - 1); n = \"7\"; __system_interrupt__(1, \"wait\"); }"
       " return n; }\n"
       "function main() { for (int i = 0; i < 4; i++) { trace(retype(i)); trace(retype(i)); } }\n"},
      {"a local made after a nested call",
       "function int more(int n, float f) { if (n > 0) { int r = more(n - 1, f * 2.0); float extra = f;"
       " __system_interrupt__(1, \"wait\"); return r + extra; } return 0; }\n"
       "function main() { for (int i = 0; i < 4; i++) { trace(more(i, 0.5)); trace(more(i, 1.5)); } }\n"},
      {"a refer taken half way",
       "function int fib(int n) { if (n < 2) { __system_interrupt__(1, \"wait\"); return n; }"
       " return fib(n - 1) + fib(n - 2); }\n"
       "function int keep(refer r) { r = r + 1; return fib(r); }\n"
       "function main() { int x = 2; trace(fib(4)); trace(keep(x)); trace(x); trace(fib(4)); }\n"},
      {"two threads in one function",
       "function int down(int n) { if (n > 0) { __system_interrupt__(1, \"wait\"); return down(n - 1) + n; }"
       " return 0; }\n"
       "function other(float start) { trace(down(start)); trace(down(2)); }\n"
       "function main() { __system_interrupt__(other, 3.0, \"create_thread\");"
       " trace(down(4)); trace(down(1)); }\n"},
      {"object parameters waiting in a recursion",
       "function float down(object v, int n) { float here = v.x * n; if (n > 0) {"
       " __system_interrupt__(1, \"wait\"); v.x = v.x + 1; return down(v, n - 1) + here; } return here; }\n"
       "function main() { object v = {x: 0.5, y: 1}; for (int i = 0; i < 3; i++) { trace(down(v, i));"
       " trace(down(v, 1)); } }\n"},
      {"an error under waiting calls",
       "function int down(int n) { if (n == 0) { return missing; } __system_interrupt__(1, \"wait\");"
       " return down(n - 1) + 1; }\n"
       "function main() { trace(0); trace(down(1)); trace(down(3)); }\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string runs[2];
    for (int fast = 0; fast < 2; fast++) {
      printed.clear();
      ASSERT_EQ(LoadSource(c.source), "");
      se.run.runSteps = fast;
      se.run.reuseNamespaces = se.run.keepObjects = se.run.keepFrames = fast;
      se.run.verifyLinks = false;
      std::string seen;
      for (int i = 0; i < 40; i++) {
        int result = Step();
        seen += std::to_string(result) + ":\n" + se.VariableTableText() + "\n";
        if (result <= 0) break;
      }
      runs[fast] = printed + seen + RunError() + "\n" + CallList();
    }
    EXPECT_NE(runs[0].find('|'), std::string::npos) << runs[0];  // the script did run
    EXPECT_EQ(runs[1], runs[0]);
  }
}

// A call step takes no stack record its words would not take: calls made
// at the deepest the stack has been so far run as steps only where the
// words' own pushes (the marker, the operands, the callee's name) find
// records, so a run with steps counts the same pools after every step as
// one without, prints the same and fails the same. Each function recurses,
// so its calls keep reaching new depths and then the deepest one again;
// the calls' forms differ in how many records their words take. An
// argument "x - y" or "x + y" that the step computes wraps as the words'.
class CallSteps : public RunFixture {};

TEST_F(CallSteps, TakeTheStackRecordsTheirWordsTake) {
  const struct {
    const char* what;
    const char* source;
  } cases[] = {
      {"x op y as the argument",
       "function int fib(int n) { if (n < 2) { return n; } return fib(n - 1) + fib(n - 2); }\n"
       "function main() { for (int i = 0; i < 4; i++) { trace(fib(i + 6)); __system_interrupt__(1, \"wait\"); } }\n"},
      {"no argument, one, two",
       "int depth = 0;\n"
       "function int none() { depth -= 1; if (depth < 1) { return 0; } return none() + 1; }\n"
       "function int one(int n) { if (n < 1) { return 0; } int m = n - 1; return one(m) + 1; }\n"
       "function int two(int n, int k) { if (n < 1) { return k; } int m = n - 1; return two(m, k) + two(m, 1); }\n"
       "function int lit(int n) { if (n < 1) { return 0; } depth = n - 1; return lit(depth) + two(2, 3); }\n"
       "function int id(int n) { return n; }\n"
       "function main() { int big = -2147483647; trace(id(big - 2)); trace(id(2 - big)); trace(id(big + -2));\n"
       "  for (int i = 0; i < 4; i++) { depth = i + 3; trace(none()); trace(one(i + 2));\n"
       "  trace(two(i + 2, i)); trace(lit(i + 1)); __system_interrupt__(1, \"wait\"); } }\n"},
      {"a float argument and an error at the deepest call",
       "function float half(float x, int n) { if (n < 1) { return x; } return half(x * 0.5, n - 1) + half(x, n - 2); }\n"
       "function int down(int n) { if (n == 0) { return missing; } return down(n - 1) + 1; }\n"
       "function main() { trace(half(8.0, 5)); __system_interrupt__(1, \"wait\"); trace(half(1.5, 6)); trace(down(5)); }\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string runs[2];
    for (int steps = 0; steps < 2; steps++) {
      printed.clear();
      ASSERT_EQ(LoadSource(c.source), "");
      se.run.runSteps = steps;
      se.run.verifyLinks = false;  // as the engine runs
      std::string seen;
      for (int i = 0; i < 20; i++) {
        int result = Step();
        const script::ScriptPools& pools = se.pools;
        seen += std::to_string(result) + ": " + std::to_string(pools.literals.Count()) + " " +
                std::to_string(pools.values.Count()) + " " + std::to_string(pools.arrays.Count()) + "\n";
        if (result <= 0) break;
      }
      runs[steps] = printed + seen + RunError() + "\n" + CallList();
    }
    EXPECT_NE(runs[0].find('|'), std::string::npos) << runs[0];  // the script did run
    EXPECT_EQ(runs[1], runs[0]);
  }
}

INSTANTIATE_TEST_SUITE_P(Vm, SameRuns, ::testing::ValuesIn(kSameRunCases),
                         [](const ::testing::TestParamInfo<SameRunCase>& info) {
                           std::string name;
                           for (const char* c = info.param.name; *c; c++) name += std::isalnum(*c) ? *c : '_';
                           return name;
                         });

}  // namespace

namespace {

class NumberStores : public RunFixture {};

// A number stored by "=" or "op=" keeps each variable's rule, in the loop's
// later turns (steps) as in its first: a typed int truncates a float, a
// typed float takes an int as a float, a text turns the number into text,
// and an untyped variable or member takes the type of what it is given.
TEST_F(NumberStores, KeepEachVariablesTypeRule) {
  ASSERT_EQ(LoadSource("function main() {\n"
                       "  int n = 0; float f = 0.5; variable u = 1; string s = \"\"; object o = {m: 1};\n"
                       "  for (int i = 0; i < 2; i++) {\n"
                       "    n = 2.75; trace(n); n += 1.5; trace(n); n = 4; trace(n);\n"
                       "    f = 3; trace(f); f *= 2; trace(f); f = 0.25; trace(f);\n"
                       "    u = 1; u = 0.5; trace(u); u += 1; trace(u); u = 2; trace(u);\n"
                       "    s = 4; trace(s); s = 0.5; trace(s);\n"
                       "    o.m = 1.5; trace(o.m); o.m = 2; trace(o.m); o.m += 1; trace(o.m);\n"
                       "  }\n"
                       "}\n"),
            "");
  EXPECT_EQ(Step(), 1);
  const std::string turn =
      "int:2|int:3|int:4|"
      "float:3.000000|float:6.000000|float:0.250000|"
      "float:0.500000|float:1.500000|int:2|"
      "string:4|string:0.500000|"
      "float:1.500000|int:2|int:3|";
  EXPECT_EQ(printed, turn + turn);
}

}  // namespace

namespace {

// Steps that lead into steps stop at the instruction limit exactly where the
// words one by one stop: same variables, same error, same word blamed, for
// every limit over a few turns of a loop.
class StepLimits : public RunFixture {
 protected:
  // The run's result, the named int or array globals and the call list.
  std::string RunWith(const char* source, std::initializer_list<const char*> globals, bool steps, int32_t limit) {
    printed.clear();
    EXPECT_EQ(LoadSource(source), "");
    se.run.runSteps = steps;
    se.run.verifyLinks = !steps;  // the steps as the engine runs them, unchecked
    se.run.instructionLimit = limit;
    std::string seen = std::to_string(Step());
    for (const char* name : globals) {
      const script::CScriptValue* v = se.FindGlobal(name);
      seen += std::string(" ") + name + "=" +
              (v->type == script::kValueCompound
                   ? platform::Cp932ToUtf8(script::WriteCompoundText(v->data.array, 0))
                   : std::to_string(v->data.i));
    }
    return seen + "\n" + CallList();
  }
};

TEST_F(StepLimits, ChainedStepsStopWhereWordsStop) {
  const char* source =
      "int i = 0;\nint k = 0;\nint a[4];\n"
      "function main() {\n"
      "  for (i = 0; i < 1000000; i++) {\n"
      "    a[k] = i;\n"
      "    k += 1;\n"
      "    if (k == 4) { k = 0; }\n"
      "  }\n"
      "}\n";
  for (int32_t limit = 1; limit <= 90; limit++)
    EXPECT_EQ(RunWith(source, {"i", "k", "a"}, true, limit), RunWith(source, {"i", "k", "a"}, false, limit)) << limit;
}

// The same for calls: a call step takes its callee's first binding along,
// and a return step ends the call; both stop where the words stop.
TEST_F(StepLimits, CallsAndReturnsStopWhereWordsStop) {
  const char* source =
      "int depth = 0;\n"
      "function int fib(int n) { depth = n; if (n < 2) { return n; } return fib(n - 1) + fib(n - 2); }\n"
      "function main() { for (;;) { fib(6); } }\n";
  for (int32_t limit = 1; limit <= 160; limit++)
    EXPECT_EQ(RunWith(source, {"depth"}, true, limit), RunWith(source, {"depth"}, false, limit)) << limit;
}

// Two members combined in one step, and an object literal built and
// returned with its member count: both stop where the words stop.
TEST_F(StepLimits, MembersAndLiteralsStopWhereWordsStop) {
  const char* source =
      "object v = {x: 1, y: 2};\nobject r;\nint s = 0;\n"
      "function turn(object p, int k) { return {x: p.y * k, y: p.x - p.y}; }\n"
      "function main() { for (;;) { r = turn(v, 3); s = r.x * v.x + r.y * v.y; v.x = s % 7; } }\n";
  for (int32_t limit = 1; limit <= 200; limit++)
    EXPECT_EQ(RunWith(source, {"s", "r", "v"}, true, limit), RunWith(source, {"s", "r", "v"}, false, limit)) << limit;
}

// A loop whose turns are a comparison, an element store and the counter's
// update runs whole turns at once: it too stops where the words stop, at
// every limit, and its stores and counter stand as theirs do.
TEST_F(StepLimits, LoopTurnsStopWhereWordsStop) {
  const char* source =
      "int i = 0;\nint n = 37;\nint a[40];\n"
      "function main() {\n"
      "  for (;;) {\n"
      "    for (i = 1; i < n; i += 3) { a[i] = i; }\n"
      "    for (i = 39; i >= 0; i--) { a[i] = n; }\n"
      "    n -= 1;\n"
      "  }\n"
      "}\n";
  for (int32_t limit = 1; limit <= 700; limit++)
    EXPECT_EQ(RunWith(source, {"i", "n", "a"}, true, limit), RunWith(source, {"i", "n", "a"}, false, limit)) << limit;
}

}  // namespace

namespace {

// Small objects given back during a frame are kept for the frame's next
// copies and literals; every one goes back to the pools when the frame
// ends, so the same round of object traffic leaves the pools as it found
// them, and a pool that runs out takes the kept records first.
class KeptObjects : public RunFixture {
 protected:
  const char* kTraffic =
      "function turn(object v, float k) { return {x: v.z * k, y: v.y - k, z: v.x + v.y}; }\n"
      "function main() {\n"
      "  object v = {x: 1.0, y: 2.0, z: 3.0};\n"
      "  object r; float sum = 0.0;\n"
      "  for (int round = 0; round < 4; round++) {\n"
      "    for (int i = 0; i < 50; i++) { v.x = i % 7; r = turn(v, 2.0); sum += r.x * v.x + r.y; }\n"
      "    trace(sum);\n"
      "    __system_interrupt__(1, \"wait\");\n"
      "  }\n"
      "}\n";
};

TEST_F(KeptObjects, GoBackToThePoolsAtEveryFrameEnd) {
  ASSERT_EQ(LoadSource(kTraffic), "");
  std::vector<uint32_t> values, arrays;
  for (int frame = 0; frame < 4; frame++) {
    ASSERT_EQ(Step(), 1);
    EXPECT_TRUE(se.pools.spareObjects.empty());
    EXPECT_TRUE(se.pools.argumentCopies.empty());
    EXPECT_FALSE(se.pools.keepSpareObjects);
    values.push_back(se.pools.values.Count());
    arrays.push_back(se.pools.arrays.Count());
  }
  EXPECT_EQ(printed, "float:882.000000|float:1764.000000|float:2646.000000|float:3528.000000|");
  // The first frame makes the call's kept namespace; the rounds after it
  // leave every count as it was.
  for (int frame = 2; frame < 4; frame++) {
    EXPECT_EQ(values[size_t(frame)], values[1]);
    EXPECT_EQ(arrays[size_t(frame)], arrays[1]);
  }
}

// A returned compound held by a variable of the returning call's own
// namespace leaves with it; any other is copied, so what the caller does
// with the result reaches no variable of its own.
TEST_F(KeptObjects, ReturnedLocalsLeaveTheirCallAndOthersAreCopied) {
  ASSERT_EQ(LoadSource("object g = {x: 9};\n"
                       "function local(int n) { object r; r.x = n; return r; }\n"
                       "function param(object v) { v.x = v.x + 1; return v; }\n"
                       "function global() { return g; }\n"
                       "function viaRefer(refer o) { return o; }\n"
                       "function main() {\n"
                       "  object a = {x: 1};\n"
                       "  for (int i = 0; i < 2; i++) { object b = local(i); b.x = 5; trace(local(3)); trace(b); }\n"
                       "  trace(param(a)); trace(param(a)); trace(a);\n"
                       "  object c = global(); c.x = 0; trace(g); trace(c);\n"
                       "  object d = viaRefer(a); d.x = 7; trace(a); trace(param(a));\n"
                       "}\n"),
            "");
  EXPECT_EQ(Step(), 1);
  EXPECT_EQ(RunError(), "");
  EXPECT_EQ(printed,
            "compound:{x:3}|compound:{x:5}|compound:{x:3}|compound:{x:5}|compound:{x:2}|compound:{x:2}|"
            "compound:{x:1}|compound:{x:9}|compound:{x:0}|compound:{x:1}|compound:{x:2}|");
}

TEST_F(KeptObjects, AnExhaustedPoolTakesTheKeptRecordsFirst) {
  ASSERT_EQ(LoadSource("function make() { object t = {x: 1, y: 2, z: 3}; return 0; }\n"
                       "function main() {\n"
                       "  array list;\n"
                       "  make();\n"
                       "  __system_interrupt__(1, \"wait\");\n"
                       "  make();\n"
                       "  list[0] = 1; list[1] = 2; list[2] = 3;\n"
                       "  trace(list);\n"
                       "}\n"),
            "");
  ASSERT_EQ(Step(), 1);
  // Room for the second call's object and one record more: the elements
  // fit only in the records of the object the call dropped, kept by then.
  script::ScriptPools& pools = se.pools;
  pools.values.capacityLimit = pools.values.Capacity();
  pools.arrays.capacityLimit = pools.arrays.Capacity();
  while (pools.values.Count() + 4 < pools.values.Capacity()) ASSERT_NE(pools.AllocScriptValue(), nullptr);
  while (pools.arrays.Count() + 1 < pools.arrays.Capacity()) ASSERT_NE(pools.AllocScriptArray(nullptr), nullptr);
  EXPECT_EQ(Step(), 1);
  EXPECT_EQ(RunError(), "");
  EXPECT_EQ(printed, "compound:[1,2,3]|");
}

}  // namespace
