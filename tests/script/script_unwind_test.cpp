// script_unwind_test.cpp -- errors raised half-way through an operation
// that holds pool records of its own: every record goes back to its pool,
// once, whatever the way out, and the engine's state is as before.

#include <functional>

#include "script_test_util.h"

namespace {

using scripttest::Raised;
using scripttest::RunFixture;
using scripttest::ScriptFixture;

struct PoolCounts {
  uint32_t literals, values, arrays;
  bool operator==(const PoolCounts&) const = default;
};

std::ostream& operator<<(std::ostream& out, const PoolCounts& c) {
  return out << "{literals " << c.literals << ", values " << c.values << ", arrays " << c.arrays << "}";
}

PoolCounts CountsOf(const script::ScriptPools& pools) {
  return {pools.literals.Count(), pools.values.Count(), pools.arrays.Count()};
}

class Unwind : public ScriptFixture {
 protected:
  script::ScriptPools& pools = se.pools;
  std::vector<script::CScriptValue*> fillers;
  script::WordStack stack;  // its records are the pools', emptied with them

  void SetUp() override {
    se.ClearScriptEngine();
    se.ResetScriptEngine(nullptr, nullptr);
    stack = {};
  }

  // The value pool can hand out `room` more records and no more.
  void LeaveValueRoom(uint32_t room) {
    fillers.push_back(pools.AllocScriptValue());  // the pool has its first capacity now
    pools.values.capacityLimit = pools.values.Capacity();
    while (pools.values.Count() + room < pools.values.Capacity()) fillers.push_back(pools.AllocScriptValue());
  }
  // An object of `members` int members "m0", "m1", ...
  script::CScriptArray* MakeObject(int members) {
    script::CScriptArray* a = script::NewCompound(pools, nullptr);
    for (int i = 0; i < members; i++) script::SetMemberInt(pools, a, ("m" + std::to_string(i)).c_str(), i);
    return a;
  }
};

// Each case makes what the operation needs, counts the pools, runs the
// operation into its raise and counts again: the counts must match, so
// nothing the operation took for itself is left behind.
TEST_F(Unwind, RaisedOperationsGiveBackWhatTheyTook) {
  test::MessageBoxRecorder boxes;  // a full pool shows its box
  struct Case {
    const char* name;
    std::function<std::function<void()>()> prepare;  // returns the raising operation
    const char* error;                                       // UTF-8
  };
  const Case cases[] = {
      {"a deep copy that runs out of values",
       [this] {
         script::CScriptArray* source = MakeObject(4);
         LeaveValueRoom(2);
         return std::function<void()>([this, source] { script::CopyCompound(pools, source); });
       },
       "割り当て可能なCScriptValueインスタンスがなくなりました。"},
      {"a compound built from the stack that runs out of values",
       [this] {
         for (int i = 0; i < 3; i++) {
           script::StackPushText(se, stack, ("k" + std::to_string(i)).c_str(), script::kWordString);
           script::StackPushInt(se, stack, i);
         }
         script::StackPushInt(se, stack, 3);
         LeaveValueRoom(1);
         return std::function<void()>(
             [this] { script::BuildCompoundFromStack(se, stack, script::kCompoundObject); });
       },
       "割り当て可能なCScriptValueインスタンスがなくなりました。"},
      {"a compound handed to a variable of another type",
       [this] {
         script::CScriptValue* variable = script::AddObjectMember(pools, script::GlobalNamespace(se), "number",
                                                                  script::kValueInt, 0);
         return std::function<void()>([this, variable] {
           script::CScriptArray* handed = MakeObject(2);
           script::AssignOwnedCompound(pools, variable, handed);
         });
       },
       "変数[number]はarray型ではないため配列を代入できません。"},
      {"a thread made for no function",
       [this] {
         return std::function<void()>([this] { script::CreateScriptThread(se, nullptr, 7); });
       },
       "ジャンプ先の関数がありません。create_threadシステム割り込み命令は失敗しました。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    std::function<void()> operation = c.prepare();
    const PoolCounts before = CountsOf(pools);
    const int32_t thread = se.namespaces.currentThread;
    EXPECT_EQ(Raised(operation), test::Sjis(c.error));
    EXPECT_EQ(CountsOf(pools), before);
    EXPECT_EQ(se.namespaces.currentThread, thread);
    for (script::CScriptValue* v : fillers) pools.FreeScriptValue(v);
    fillers.clear();
    pools.values.capacityLimit = 1u << 30;
  }
}

// The index entry reserved for a new global is erased when no record is
// left for it: the index names no member that is not there, and the name
// is made once records are back.
TEST_F(Unwind, AGlobalWithoutARecordLeavesNoIndexEntry) {
  test::MessageBoxRecorder boxes;
  script::CScriptArray* global = script::GlobalNamespace(se);
  ASSERT_NE(global->memberIndex, nullptr);
  LeaveValueRoom(0);
  EXPECT_EQ(Raised([&] { script::AddObjectMember(pools, global, "fresh", script::kValueInt, 0); }),
            test::Sjis("割り当て可能なCScriptValueインスタンスがなくなりました。"));
  EXPECT_EQ(global->memberIndex->names.count("fresh"), 0u);
  EXPECT_EQ(script::FindMember(global, "fresh"), nullptr);
  pools.FreeScriptValue(fillers.back());
  script::CScriptValue* made = script::AddObjectMember(pools, global, "fresh", script::kValueInt, 0);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(script::FindMember(global, "fresh"), made);
}

// Errors raised by the running code in the middle of a compound operation:
// the same call made again and again fails the same way and leaves the
// pools as the call before left them (the first call makes the stack
// records and the namespace the later ones reuse).
class UnwindRun : public RunFixture {};

TEST_F(UnwindRun, RepeatedFailingCallsLeaveThePoolsAsTheyWere) {
  struct Case {
    const char* body;   // the body of f()
    const char* error;  // UTF-8
  };
  const Case cases[] = {
      // The sum's copy, then the add that refuses an object.
      {"array r; r = a + o;", "[0.a]には配列以外を加算できません。"},
      // The negated copy and the sum's copy both.
      {"array r; r = a - o;", "[0.a]には配列以外を加算できません。"},
      // The object's copy, refused an array.
      {"object r; r = o + a;", "[0.o]にはオブジェクト以外を加算できません。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    ASSERT_EQ(LoadSource(std::string("array a = [1, 2, 3]; object o = {x: 1, y: 2};\n"
                                     "function f() { ") +
                         c.body + " }\n"),
              "");
    std::vector<PoolCounts> counts;
    for (int call = 0; call < 4; call++) {
      script::CreateScriptThread(se, se.FindGlobal("f"), 0);
      EXPECT_EQ(Step(), -1);
      counts.push_back(CountsOf(se.pools));
    }
    EXPECT_EQ(RunError(), c.error);
    EXPECT_EQ(counts[2], counts[1]);
    EXPECT_EQ(counts[3], counts[1]);
  }
}

}  // namespace
