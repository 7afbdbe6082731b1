// script_vm.cpp -- the virtual machine: the one Execute() loop that runs a
// thread's slice word by word, the system interrupts it calls, and the frame
// step that gives every thread one slice in order-key order.
//
// The name links it reads through are in script_vm_links.cpp, the steps it
// runs in script_vm_steps.cpp; script_vm.h holds what the three share.
//
// Index
//  [SECTION] Run-time errors
//  [SECTION] System interrupts and calls
//  [SECTION] Execute
//  [SECTION] Frame step

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "core/core_public.h"
#include "script/script_dispatch.h"
#include "script/script_vm.h"

namespace script {

using core::Sjis;

// [SECTION] Run-time errors

void ScriptEngine::SetRunErrorOnce(const char* text, const SourcePosition* position) {
  if (run.error.stored) return;
  run.error.stored = true;
  run.error.text = text ? text : "";
  run.error.hasPosition = position != nullptr;
  run.error.position = position ? *position : SourcePosition{};
}

// [SECTION] System interrupts and calls
//
// `__system_interrupt__(operands..., "name")`: thread control and two small
// queries. The name is the last operand, on top of the stack. Then the call
// instruction and its step.

namespace {

enum class InterruptResult { Continue, EndSlice };

// A thread index operand: int or float (truncated).
int32_t PopThreadIndex(WordStack& data, const char* notNumber) {
  Operand n = PopOperand(data);
  if (n.kind != kOperandInt && n.kind != kOperandFloat) RaiseScriptError("%s", notNumber);
  return n.value.i;
}

InterruptResult SystemInterrupt(ScriptEngine& se, ScriptThread* t, int32_t index) {
  WordStack& data = t->data;
  Operand op = PopOperand(data);
  if (op.kind != kOperandString)
    RaiseScriptError("%s", Sjis("システム割り込み命令の最後の引数が文字列型ではありません。"));
  const char* name = op.value.text ? op.value.text : "";
  if (std::strcmp(name, "wait") == 0) {
    Operand n = PopOperand(data);
    if (n.kind != kOperandInt && n.kind != kOperandFloat)
      RaiseScriptError("%s", Sjis("waitシステム割り込み命令の引数に数値以外が指定されています。"));
    if (n.value.i < 1)
      RaiseScriptError("%s", Sjis("waitシステム割り込み命令の引数にゼロまたは負の値が指定されています。"));
    t->wait = n.value.i;
    StackPushInt(se, data, 1);
  } else if (std::strcmp(name, "create_thread") == 0) {
    CScriptLiteral* argument = StackPop(data);
    Operand function = PopOperand(data);
    if (function.kind != kOperandFunction)
      RaiseScriptError("%s", Sjis("create_threadシステム割り込み命令は関数以外ではスレッドを作成できません。"));
    // A function handle word refers to no variable: no target function.
    int32_t created = CreateThreadFromValue(se, function.value.variable, argument);
    StackPushInt(se, data, created);
  } else if (std::strcmp(name, "get_thread_id") == 0) {
    StackPushInt(se, data, index);
  } else if (std::strcmp(name, "exist_value") == 0) {
    Operand path = PopOperand(data);
    if (path.kind != kOperandString)
      RaiseScriptError("%s", Sjis("exist_valueシステム割り込み命令の引数に文字列以外が指定されています。"));
    bool found = FindGlobalVariable(se, path.value.text) != nullptr;
    StackPushInt(se, data, found ? 1 : 0);
  } else if (std::strcmp(name, "exit_thread") == 0) {
    int32_t target = PopThreadIndex(data, Sjis("exit_threadシステム割り込み命令の引数に数値以外が指定されています。"));
    if (target < 0 || size_t(target) >= se.threads.size())
      RaiseScriptError("%s", Sjis("exit_threadシステム割り込み命令の引数にスレッド数上限を超える値または負の値が指定されています。"));
    EndThread(se, target);
    // The running thread's stacks are gone with it: nothing more of it runs.
    if (target == index) return InterruptResult::EndSlice;
    StackPushInt(se, data, 0);
  } else if (std::strcmp(name, "pause_thread") == 0) {
    Operand flag = PopOperand(data);
    Operand target = PopOperand(data);
    // An index outside the table names no thread: nothing is written.
    int32_t i = target.value.i;
    if (i >= 0 && size_t(i) < se.threads.size() && se.threads[size_t(i)])
      se.threads[size_t(i)]->runWhilePaused = flag.value.i;
    StackPushInt(se, data, 1);
  } else if (std::strcmp(name, "exit_application") == 0) {
    Operand code = PopOperand(data);
    if (!se.run.exitApplication) {
      std::fflush(nullptr);
      std::exit(code.value.i);
    }
    // As the runtime's exit would, the call ends all script work here: no
    // other thread runs after it, in this step or any later one.
    se.run.exitRequested = true;
    se.run.exitApplication(code.value.i);
    return InterruptResult::EndSlice;
  } else {
    RaiseScriptError(Sjis("[%s]はシステム割り込み命令のオペランドではありません。"), name);
  }
  return InterruptResult::Continue;
}

// The call instruction: a label (string callee), a system call, or a
// function.
void CallInstruction(ScriptEngine& se, ScriptThread* t, int32_t index, CScriptLiteral* callWord) {
  Operand callee = PopOperand(t->data);
  if (callee.kind == kOperandString) {
    // A label called as a subroutine: its namespace is named by the label.
    std::string label = callee.value.text ? callee.value.text : "";
    StackPushHandle(se, t->calls, t->currentWord);
    PushLocalNamespace(se, label.c_str());
    JumpToLabel(se, t, callWord, callee.word, label.c_str());
    return;
  }
  if (callee.kind != kOperandFunction)
    RaiseScriptError(Sjis("ジャンプ先のラベル[%s]が文字列形式ではありません"), OperandName(callee));
  CScriptValue* function = callee.value.variable ? FollowRefer(callee.value.variable) : nullptr;
  if (function && function->type == kValueSystemCall) {
    CallSystemFunction(se, t->data, function, callWord);
    return;
  }
  CScriptLiteral* target = callee.value.target;
  if (!target) RaiseScriptError(Sjis("ジャンプ先の関数[%s]の実体がありません。"), OperandName(callee));
  StackPushHandle(se, t->calls, t->currentWord);
  PushCallNamespace(se, target);
  if (function) {
    ResolveFunctionTarget(se, function, index);
  } else {
    t->currentWord = target->next;  // a function handle word: its target
  }
}

// The call marker's push: StackPushText's work, without its text copy, for
// a record that holds no compound.
inline void PushCallMarker(ScriptEngine& se, WordStack& data) {
  CScriptLiteral* m = StackPushSlot(se, data);
  if (m->kind == kWordCompound) {
    SetValueFromText(se.pools, m, "@", kWordCallMarker);
    return;
  }
  m->payload = ScriptPayload{};
  m->text.push_back('@');
  m->kind = kWordCallMarker;
}

// The function a call step calls by name, when it is a script function
// (else the words run: a system call, a label, an error).
inline CScriptLiteral* StepCallee(const CodeStep& s) {
  CScriptValue* function = s.va->type == kValueRefer ? FollowRefer(s.va) : s.va;
  if (!function || function->type != kValueFunction) return nullptr;
  return function->data.word;
}

// The call word's work once a call step's words before it have run: the
// return point, the callee's namespace, and the bindings of its first
// parameters, which run here as the loop's next turns would run them
// (below the limit, in the same file).
void EnterCall(ScriptEngine& se, ScriptThread* t, CodeStep& s, CScriptLiteral* entry, int32_t* count,
               int32_t limit) {
  // From here on it is the call word's work, and its errors are placed there.
  FinishStep(se, t, s.last, s.after, s.length, count, nullptr);
  StackPushHandle(se, t->calls, s.after);
  // A callee whose last returned namespace was kept with its parameters in
  // place, of numbers or with argument copies too, binds them there.
  const WordRun* run = entry->run.get();
  if (run && !se.run.verifyLinks &&
      (run->numberFrame ? EnterKeptFrame(se, t, entry, count, limit)
                        : run->copyFrame && EnterCopyFrame(se, t, entry, count, limit)))
    return;
  PushCallNamespace(se, entry);
  t->currentWord = entry->next;
  if (!se.run.verifyLinks) BindPlannedParameters(se, t, entry, count, limit);
  CScriptLiteral* first = t->currentWord;
  while (first && first->kind == kWordPopValue && *count < limit && first->position.fileName == se.run.lastFile) {
    t->currentWord = first->next;
    se.run.executing = first;
    se.namespaces.currentLink = first->position.linkIndex;
    ExecuteBindParameter(se, t);
    ++*count;
    first = t->currentWord;
  }
}

// The step "f call" for a function called by name: a step runner
// (script_vm.h) kept beside the call instruction it stands for, which it
// hands over to when it cannot run.
template <bool kVerify>
bool RunCall(ScriptEngine& se, ScriptThread* t, CodeStep& s, const Scope& scope, int32_t* count, int32_t limit) {
  if (!StackRoom(t->data, 1)) return false;
  se.namespaces.currentLink = s.link;  // a first call makes its namespace by name
  if (!StepVariables<kVerify>(se, s, scope)) return false;
  CScriptLiteral* entry = StepCallee(s);
  if (!entry) return false;
  EnterCall(se, t, s, entry, count, limit);
  return true;
}

// A call operand of the step "@ x y f call": the variable of a name (as
// its push links it), or an int or float literal.
inline void PushCallOperand(ScriptEngine& se, WordStack& data, CScriptLiteral* word, CScriptValue* v) {
  if (v) StackPushReference(se, data, v)->link.origin = word;
  else if (word->kind == kWordInt) StackPushInt(se, data, word->payload.i);
  else StackPushFloat(se, data, word->payload.f);
}

// The step "@ [x [y]] f call": the call marker and up to two arguments
// (names or number literals) pushed, then the call. With an operation, "@ x
// y op f call": the one argument is x op y of two ints, as the operator's
// word leaves it where x was pushed (anything else the words compute).
template <bool kVerify>
[[gnu::always_inline]] inline bool RunCallWith(ScriptEngine& se, ScriptThread* t, CodeStep& s, const Scope& scope,
                                               int32_t* count, int32_t limit) {
  WordStack& data = t->data;
  // The records the words would take at their deepest: the marker, each
  // operand, and the callee's name ("@ x y op f call" holds three at most,
  // as the operator leaves one where two were). Asking for more would send
  // every call made at the stack's deepest depth so far down the words.
  if (!StackRoom(data, s.operation ? 3 : 2 + (s.b ? 1 : 0) + (s.c ? 1 : 0))) return false;
  se.namespaces.currentLink = s.link;
  if (!StepVariables<kVerify>(se, s, scope)) return false;
  CScriptLiteral* entry = StepCallee(s);
  if (!entry) return false;
  if (s.operation) {
    int32_t x, y, argument;
    if (!ReadInt(s.b, s.vb, &x) || !ReadInt(s.c, s.vc, &y) || !IntOperation(s.operation, x, y, &argument))
      return false;
    PushCallMarker(se, data);
    StackPushInt(se, data, argument);
  } else {
    PushCallMarker(se, data);
    if (s.b) PushCallOperand(se, data, s.b, s.vb);
    if (s.c) PushCallOperand(se, data, s.c, s.vc);
  }
  EnterCall(se, t, s, entry, count, limit);
  return true;
}

// Whether the member step's member name is known to have no variable in
// the namespaces as they stand, while its holder name has one.
inline bool MemberNameMissing(const CodeStep& s, const Scope& scope) {
  return s.makeLocalStamp == scope.localStamp && s.makeGlobalStamp == scope.globalStamp &&
         (s.makeLocalStamp | s.makeGlobalStamp) && !scope.verify;
}

// A member step "a m ." whose member name m has no variable yet, while a
// has one: the name is made as its word would make it (the words would
// push a, which changes nothing, then make m), so the step can run. True
// when the name was made: the local namespace has changed, and the scope
// must be read again.
[[gnu::noinline]] bool MakeStepMemberName(ScriptEngine& se, ScriptThread* t, CodeStep& s, const Scope& scope) {
  if (!StackRoom(t->data, 2) || !s.a || !s.b || (s.b->kind != kWordName && s.b->kind != kWordFunctionName))
    return false;
  se.run.executing = s.first;
  se.namespaces.currentLink = s.link;
  if (!MemberNameMissing(s, scope)) {
    if (!ResolveName(se, s.a, s.a->text, scope) || ResolveName(se, s.b, s.b->text, scope)) return false;
    s.makeLocalStamp = scope.localStamp;
    s.makeGlobalStamp = scope.globalStamp;
  }
  se.run.executing = s.b;
  se.namespaces.currentLink = s.b->position.linkIndex;
  MakeName(se, s.b, scope);
  return true;
}

}  // namespace

// [SECTION] Execute
//
// One slice of one thread: words run until the thread waits or ends. Each
// turn first tests the instruction counter, then the wait counter, then
// takes the next word.

namespace {

// Whether the word after one that has just run may run in the same turn,
// as the loop's next turn would run it: steps are on (the plain run takes
// every word by a turn of its own), it stands in the file the turn entered,
// and the instruction count stays below the limit with it.
inline bool RunsStraightOn(const ScriptEngine& se, const CScriptLiteral* next, int32_t count, int32_t limit) {
  return next && se.run.runSteps && count + 1 < limit && next->position.fileName == se.run.lastFile;
}

// A word the loop takes as its turn would take it: the thread goes on
// after it, it is the word being executed, and its link is the current one.
[[gnu::always_inline]] inline void TakeWord(ScriptEngine& se, ScriptThread* t, CScriptLiteral* w) {
  t->currentWord = w->next;
  se.run.executing = w;
  se.namespaces.currentLink = w->position.linkIndex;
}

template <bool kVerify>
void Execute(ScriptEngine& se, int32_t index) {
  ScriptThread* t = se.threads[size_t(index)];
  WordStack& data = t->data;
  const int32_t limit = se.run.instructionLimit;
  int32_t count = 0;
  Scope scope{};
  bool scopeKnown = false;
  CodeStep* step = nullptr;  // the step being run
  CodeStep** successor;      // where the step that ran keeps the one that may follow
  const int32_t chainLimit = limit - kMostStepWords;
  // Each step's own jump for a step that follows another (script_dispatch.h).
  VM_STEP_TABLE;
  for (;;) {
    if (count == limit) RaiseScriptError("%s", Sjis("システムに処理を返しません。無限ループの疑い。"));
    if (t->wait != 0) {
      if (t->wait < 0) t->currentWord = nullptr;  // the thread ends
      else t->wait--;
      return;
    }
    CScriptLiteral* w = t->currentWord;
    if (!w) return;
    TakeWord(se, t, w);
    if (w->position.fileName != se.run.lastFile) EnterFile(se, w->position.fileName);

    if (w->stepEpoch != se.run.codeEpoch) DecodeStep(se, w);
    Opcode op = Opcode(w->stepOp);
    if (op >= kFirstStep) {
      // A step runs only when all of its words fit below the limit.
      if (count > chainLimit || !se.run.runSteps) {
        op = kOpcodeOfKind[w->kind];
      } else {
        step = w->step;
        if (!scopeKnown) {
          scope = CurrentScope(se);
          scopeKnown = true;
        }
      }
    }
  dispatch:
    switch (op) {
      VM_STEP_CASE(StepCompareJump):
        if (!kVerify && LoopMayRun(*step)) RunLoopTurns(se, t, *step, scope, &count, chainLimit);
        if ((successor = RunCompareJump<kVerify>(se, t, *step, scope, &count))) goto chain;
        goto stepFailed;
      VM_STEP_CASE(StepIndexJump):
        if ((successor = RunIndexJump<kVerify>(se, t, *step, scope, &count))) goto chain;
        goto stepFailed;
      VM_STEP_CASE(StepIncrement):
        if ((successor = RunIncrement<kVerify>(se, t, *step, scope, &count))) goto chain;
        goto stepFailed;
      VM_STEP_CASE(StepCompoundAssign):
        if ((successor = RunIntAssign<kVerify, true>(se, t, *step, scope, &count))) goto chain;
        goto stepFailed;
      VM_STEP_CASE(StepAssign):
        if ((successor = RunIntAssign<kVerify, false>(se, t, *step, scope, &count))) goto chain;
        goto stepFailed;
      VM_STEP_CASE(StepIndexAssign):
        if ((successor = RunIndexAssign<kVerify>(se, t, *step, scope, &count))) goto chain;
        if (RunIndexPrefix<kVerify>(se, t, *step, scope, &count)) continue;
        goto stepFailed;
      VM_STEP_CASE(StepPushBinary):
        if ((successor = RunPushBinary<kVerify>(se, t, *step, scope, &count))) goto chain;
        goto stepFailed;
      VM_STEP_CASE(StepAssignBinary):
        if ((successor = RunAssignBinary<kVerify>(se, t, *step, scope, &count))) goto chain;
        goto stepFailed;
      VM_STEP_CASE(StepMember):
        if (MemberNameMissing(*step, scope)) goto makeMemberName;
        if ((successor = RunMember<kVerify>(se, t, *step, scope, &count))) goto chain;
        goto makeMemberName;
      VM_STEP_CASE(StepMemberOp):
        if (MemberNameMissing(*step, scope)) goto makeMemberName;
        if ((successor = RunMemberOp<kVerify>(se, t, *step, scope, &count))) goto chain;
        goto makeMemberName;
      VM_STEP_CASE(StepMemberArith):
        if (MemberNameMissing(*step, scope)) goto makeMemberName;
        if ((successor = RunMemberArith<kVerify>(se, t, *step, scope, &count))) goto chain;
        goto makeMemberName;
      VM_STEP_CASE(StepMemberPair): {
        if (MemberNameMissing(*step, scope)) goto makeMemberName;
        // The member step after it, as the chain would find it; without
        // one (or when the two cannot run together) the step runs alone.
        CodeStep* pair = step->afterStep;
        if (__builtin_expect(!pair, 0)) pair = step->afterStep = FollowingStep(se, step->after);
        if (Opcode(pair->op) == Opcode::StepMemberOp && !MemberNameMissing(*pair, scope)) {
          if (kVerify) VerifyChained(se, step->after, pair);
          if ((successor = RunMemberPair<kVerify>(se, t, *step, *pair, scope, &count))) goto chain;
          if (kVerify) se.namespaces.currentLink = step->link;
        }
        if ((successor = RunMember<kVerify>(se, t, *step, scope, &count))) goto chain;
        goto makeMemberName;
      }
      VM_STEP_CASE(StepElementMember):
        if ((successor = RunElementMember<kVerify>(se, t, *step, scope, &count))) goto chain;
        goto stepFailed;
      VM_STEP_CASE(StepElementStore):
        if ((successor = RunElementStore<kVerify>(se, t, *step, scope, &count))) goto chain;
        if (RunElementPrefix<kVerify>(se, t, *step, scope, &count)) continue;
        goto stepFailed;
      VM_STEP_CASE(StepElementOpStore):
        if ((successor = RunElementOpStore<kVerify>(se, t, *step, scope, &count))) goto chain;
        if (RunElementPrefix<kVerify>(se, t, *step, scope, &count)) continue;
        goto stepFailed;
      VM_STEP_CASE(StepNamedIndex):
        if ((successor = RunNamedIndex<kVerify>(se, t, *step, scope, &count))) goto chain;
        goto stepFailed;
      VM_STEP_CASE(StepIndex):
        if ((successor = RunIndex<kVerify>(se, t, *step, scope, &count))) goto chain;
        goto stepFailed;
      VM_STEP_CASE(StepCondJump):
        if ((successor = RunCondJump<kVerify>(se, t, *step, scope, &count))) goto chain;
        goto stepFailed;
      VM_STEP_CASE(StepNumberJump):
        if ((successor = RunNumberJump<kVerify>(se, t, *step, scope, &count))) goto chain;
        goto stepFailed;
      VM_STEP_CASE(StepJump):
        if ((successor = RunJump<kVerify>(se, t, *step, scope, &count))) goto chain;
        goto stepFailed;
      VM_STEP_CASE(StepStore):
        if (!(successor = RunStore<kVerify>(se, t, *step, &count))) {
          successor = RunStoreWords<kVerify>(se, t, *step, &count);
          scope = CurrentScope(se);  // as after any word
        }
        goto chain;
      VM_STEP_CASE(StepStoreNumber):
        if ((successor = RunStoreNumber<kVerify>(se, t, *step, &count))) goto chain;
        goto stepFailed;
      VM_STEP_CASE(StepReturn):
        if (RunReturn<kVerify>(se, t, *step, scope, &count)) goto returned;
        goto stepFailed;
      VM_STEP_CASE(StepArith):
        if ((successor = RunArith<kVerify>(se, t, *step, &count))) goto chain;
        goto stepFailed;
      VM_STEP_CASE(StepCompareReturn):
        if ((successor = RunCompareJump<kVerify>(se, t, *step, scope, &count))) {
          // Fallen through to "a return": the return runs here, as the
          // chain would run its step (which runs when this cannot).
          if (!kVerify && successor == &step->afterStep && count <= chainLimit &&
              RunCompareReturn(se, t, *step, &count))
            goto returned;
          goto chain;
        }
        goto stepFailed;
      VM_STEP_CASE(StepArithReturn):
        if (RunArithReturn<kVerify>(se, t, *step, &count)) goto returned;
        goto stepFailed;
      VM_STEP_CASE(StepCallWith):
        if (RunCallWith<kVerify>(se, t, *step, scope, &count, limit)) goto called;
        goto stepFailed;
      VM_STEP_CASE(StepCall):
        if (RunCall<kVerify>(se, t, *step, scope, &count, limit)) {
        called:
          // The callee's namespace; its code mostly starts with a step
          // (after the binding the call took along), which starts here as
          // the loop's turn would start it.
          scope = CurrentScope(se);
          scopeKnown = true;
          w = t->currentWord;
        startStep:
          // (A return comes here too, past the cast after its call.)
          if (!w || count > chainLimit || w->position.fileName != se.run.lastFile) continue;
          if (w->stepEpoch != se.run.codeEpoch) DecodeStep(se, w);
          if (!IsChainedStep(Opcode(w->stepOp))) continue;
          step = w->step;
          if (kVerify) {
            VerifyChained(se, w, step);
            se.namespaces.currentLink = step->link;
          }
          VM_GOTO_STEP(step);
        }
        goto stepFailed;
      case Opcode::Nop: break;
      case Opcode::End: t->wait = -1; break;
      case Opcode::PushInt:
        StackPushInt(se, data, w->payload.i);
        // An object literal's member count: the literal is built at once,
        // as the loop's next turn would build it.
        if (RunsStraightOn(se, w->next, count, limit) && w->next->kind == kWordBuildObject) {
          count++;
          w = w->next;
          TakeWord(se, t, w);
          goto buildObject;
        }
        goto sameScope;
      case Opcode::PushFloat: StackPushFloat(se, data, w->payload.f); goto sameScope;
      case Opcode::PushString: {
        // A label literal followed by its jump, the commonest pair of every
        // loop and branch: the jump runs at once with the literal's name,
        // without the push and pop between them. Both words count, and the
        // pair is taken apart near the instruction limit, so the endless-loop
        // error stands where it would.
        CScriptLiteral* jump = w->next;
        Opcode jumpOp = jump ? kOpcodeOfKind[jump->kind] : Opcode::Nop;
        if ((jumpOp == Opcode::Jump || jumpOp == Opcode::JumpIfFalse) && count + 1 < limit) {
          count++;
          t->currentWord = jump->next;
          se.run.executing = jump;
          se.namespaces.currentLink = jump->position.linkIndex;
          if (jump->position.fileName != se.run.lastFile) EnterFile(se, jump->position.fileName);
          if (jumpOp == Opcode::Jump) {
            JumpToNamedLabel(se, t, jump, w, w->text.c_str());
          } else {
            bool valid = false;
            bool truth = ConditionIsTrue(StackPop(data), &valid);
            if (valid && !truth) JumpToNamedLabel(se, t, jump, w, w->text.c_str());
          }
          break;
        }
        StackPushText(se, data, w->text.c_str(), kWordString)->link.origin = w;
        break;
      }
      case Opcode::PushHandle: StackPushHandle(se, data, w->payload.word)->text = w->text; break;
      case Opcode::PushName: {
        // A name that has its variable changes nothing; a new one is made.
        if (!scopeKnown) {
          scope = CurrentScope(se);
          scopeKnown = true;
        }
        bool made;
        StackPushReference(se, data, LinkNameIn(se, w, scope, &made))->link.origin = w;
        // The words after a name mostly start a step (a call, a member
        // read): it starts here, as the loop's next turn would start it,
        // in the namespaces a name made has changed.
        if (!se.run.runSteps) {
          if (made) break;
          goto sameScope;
        }
        if (made) scope = CurrentScope(se);
        count++;
        w = t->currentWord;
        goto startStep;
      }
      case Opcode::Add:
      case Opcode::Subtract:
      case Opcode::Multiply:
        // Two ints on top (call results, mostly): ExecuteBinary's int case,
        // the result written into the left operand's record, where its push
        // would go.
        if (data.end >= 2) {
          CScriptLiteral* l = data.entries[size_t(data.end - 2)];
          const CScriptLiteral* r = data.entries[size_t(data.end - 1)];
          if (l->kind == kWordInt && r->kind == kWordInt) {
            data.end--;
            ReplaceStackInt(l, IntArithmetic(w->kind, l->payload.i, r->payload.i));
            goto sameScope;
          }
          // Numbers read straight from the words or the variables they name
          // (members, mostly): ExecuteBinary's number cases.
          StackNumber x{}, y{};
          if (ReadStackNumber(l, &x) && ReadStackNumber(r, &y)) {
            data.end--;
            ReplaceStackNumber(l, NumberArithmetic(w->kind, x, y));
            goto sameScope;
          }
        }
        ExecuteBinary(se, data, op);
        break;
      case Opcode::Greater:
      case Opcode::Less:
      case Opcode::GreaterEqual:
      case Opcode::LessEqual:
      case Opcode::Equal:
      case Opcode::NotEqual:
        // Two numbers, read straight from the words or the variables they
        // name (a member against a float literal, mostly): ExecuteBinary's
        // number comparison, the result written where its push would go.
        if (data.end >= 2) {
          CScriptLiteral* l = data.entries[size_t(data.end - 2)];
          StackNumber x{}, y{};
          if (ReadStackNumber(l, &x) && ReadStackNumber(data.entries[size_t(data.end - 1)], &y)) {
            data.end--;
            ReplaceStackInt(l, CompareNumbers(op, x, y));
            l->kind = kWordInt;
            goto sameScope;
          }
        }
        ExecuteBinary(se, data, op);
        break;
      case Opcode::Divide:
      case Opcode::Modulo:
      case Opcode::Xor:
      case Opcode::BitAnd:
      case Opcode::BitOr:
      case Opcode::ShiftLeft:
      case Opcode::ShiftRight:
      case Opcode::LogicalAnd:
      case Opcode::LogicalOr: ExecuteBinary(se, data, op); break;
      case Opcode::Assign: ExecuteAssign(se, data); break;
      case Opcode::AddAssign:
      case Opcode::SubtractAssign:
      case Opcode::MultiplyAssign:
      case Opcode::DivideAssign:
      case Opcode::ModuloAssign:
      case Opcode::BitAndAssign:
      case Opcode::BitOrAssign:
      case Opcode::XorAssign: ExecuteCompoundAssign(se, data, op); break;
      case Opcode::PostIncrement:
      case Opcode::PostDecrement:
      case Opcode::PreIncrement:
      case Opcode::PreDecrement: ExecuteIncrement(se, data, op); break;
      case Opcode::Not:
      case Opcode::BitNot:
      case Opcode::Plus:
      case Opcode::Negate: ExecuteUnary(se, data, op); break;
      case Opcode::Discard: StackTrimToMarker(data); goto sameScope;
      case Opcode::Member: ExecuteMember(se, data, w); break;
      case Opcode::Declare: ExecuteDeclare(se, t, w); break;
      case Opcode::JumpIfFalse:
      case Opcode::JumpIfTrue: {
        Operand label = PopLabel(data);
        bool valid = false;
        bool truth = ConditionIsTrue(StackPop(data), &valid);
        // A condition that is no number or text jumps neither way.
        if (valid && truth == (op == Opcode::JumpIfTrue))
          JumpToLabel(se, t, w, label.word, label.value.text);
        break;
      }
      case Opcode::Jump: {
        Operand label = PopLabel(data);
        JumpToLabel(se, t, w, label.word, label.value.text);
        break;
      }
      case Opcode::Call: CallInstruction(se, t, index, w); break;
      case Opcode::Return:
        ReturnFromCall(se, index);
        // A call's return (not the root function's, which ends the thread)
        // goes on as a return step's does.
        if (t->wait == 0 && se.run.runSteps) {
          count++;
          goto returned;
        }
        break;
      case Opcode::Interrupt:
        if (SystemInterrupt(se, t, index) == InterruptResult::EndSlice) return;
        break;
      case Opcode::Index: ExecuteIndex(se, data); break;
      case Opcode::Marker: PushCallMarker(se, data); goto sameScope;
      case Opcode::BindParameter: ExecuteBindParameter(se, t); break;
      case Opcode::CastInt:
      case Opcode::CastFloat:
        if (CastStackNumber(data, op)) goto sameScope;
        ExecuteCast(se, data, op);
        break;
      case Opcode::CastString:
      case Opcode::CastFunction: ExecuteCast(se, data, op); break;
      case Opcode::BuildArray:
        StackPushCompound(se, data, BuildCompoundFromStack(se, data, kCompoundArray));
        break;
      case Opcode::BuildObject:
      buildObject:
        StackPushCompound(se, data, BuildCompoundFromStack(se, data, kCompoundObject));
        // A literal returned at once ("return {x: a, y: b};"): the return
        // runs as the loop's next turn would run it.
        if (RunsStraightOn(se, t->currentWord, count, limit) && t->currentWord->kind == kWordReturnCode) {
          count++;
          w = t->currentWord;
          TakeWord(se, t, w);
          ReturnFromCall(se, index);
          if (t->wait == 0) {
            count++;
            goto returned;
          }
        }
        break;
    }
    // A word may have made a name or changed the namespaces: the next step
    // reads them afresh. Steps themselves change neither, but for a call,
    // and nor do the words that only push or combine numbers and markers.
    scopeKnown = false;
  sameScope:
    count++;
    continue;
  makeMemberName:
    // A member step whose member name has no variable yet makes it as its
    // word would, and runs again at once in the changed scope. A call's
    // namespace mostly takes it into its next slot, as at the last call,
    // which changes that namespace alone.
    if (MemberNameMissing(*step, scope) && AppendLocalName(se, step->b, scope)) {
      scope.localStamp = scope.local->stamp;
      VM_GOTO_STEP(step);
    }
    if (MakeStepMemberName(se, t, *step, scope)) {
      scope = CurrentScope(se);
      scopeKnown = true;
      if (kVerify) se.namespaces.currentLink = step->link;
      VM_GOTO_STEP(step);
    }
    goto stepFailed;
  returned:
    // Back in the caller's namespace after a call's return. The words after
    // the call mostly are a typed function's cast of the value it left, and
    // a step: both start here as the loop's turns would start them.
    scope = CurrentScope(se);
    scopeKnown = true;
    w = t->currentWord;
    if (w && count <= chainLimit && w->position.fileName == se.run.lastFile &&
        (w->kind == kWordCastInt || w->kind == kWordCastFloat)) {
      if (w->stepEpoch != se.run.codeEpoch) DecodeStep(se, w);
      if (!IsChainedStep(Opcode(w->stepOp))) {
        TakeWord(se, t, w);
        if (!CastStackNumber(data, kOpcodeOfKind[w->kind])) {
          op = kOpcodeOfKind[w->kind];
          goto dispatch;
        }
        count++;
        w = t->currentWord;
      }
    }
    goto startStep;
  stepFailed:
    // A step that cannot run as one runs its first word alone, as the loop's
    // turn would. (A chained step had not set what the turn sets.)
    w = step->first;
    TakeWord(se, t, w);
    op = kOpcodeOfKind[w->kind];
    goto dispatch;
  chain:
    // A step that ran leads most often into another: that one starts here,
    // with what the loop's turn would check. A step that comes here neither
    // waits nor changes the namespaces (a call or a return goes on by
    // itself), and it stays below the limit. Which step follows at each way
    // out of a step is kept with it.
    {
      CodeStep* next = *successor;
      if (__builtin_expect(!next, 0)) next = *successor = FollowingStep(se, t->currentWord);
      if (next == &kNoStep || count > chainLimit) continue;
      if (kVerify) {
        VerifyChained(se, t->currentWord, next);
        se.namespaces.currentLink = next->link;  // the checks look names up
      }
      // What the loop's turn would set for the step's first word is left to
      // the step: the thread's next word and the word being executed are
      // its own when it runs, and the ways that read the current link or
      // may raise an error (a lookup, or running the first word alone) set
      // them first.
      step = next;
      VM_GOTO_STEP(step);
    }
  }
}

}  // namespace

// [SECTION] Frame step

namespace {

// What both exits of a step do: the per-step buffers go and the folder
// comes back.
void EndStep(ScriptEngine& se, const std::string& savedFolder) {
  se.namespaces.currentThread = -1;
  se.run.runningThread = -1;
  for (std::string& buffer : se.run.conversion) std::string().swap(buffer);
  std::vector<char>().swap(se.run.scratch);
  std::string().swap(se.run.text);
  std::string().swap(se.run.callFolder);
  se.currentFolder = savedFolder;
}

}  // namespace

namespace {

// Small objects given back during a frame are kept for the frame's next
// copies and literals, and all go back to the pools when it ends, however
// it ends.
struct SpareObjectsOfFrame {
  SpareObjectsOfFrame(ScriptPools& p, bool keep) : pools(p), was(p.keepSpareObjects) {
    pools.keepSpareObjects = was || keep;
  }
  ~SpareObjectsOfFrame() {
    pools.keepSpareObjects = was;
    if (!was) pools.ReleaseSpareObjects();
  }
  ScriptPools& pools;
  bool was;
};

}  // namespace

int ScriptEngine::RunScriptFrame(int paused) {
  SpareObjectsOfFrame spares(pools, run.keepObjects);
  std::string savedFolder = currentFolder;
  int live = 0;
  int32_t lastKey = -1;
  int32_t failing = -1;
  run.lastFile = nullptr;
  run.executing = nullptr;
  bool failed = false;
  std::string failure;
  try {
    // Once `exit_application` was called nothing runs (see RunState).
    while (!run.exitRequested) {
      // The smallest key above the last one run; the first of equal keys.
      // By index: threads are created while the step runs.
      int32_t picked = -1;
      int32_t pickedKey = 0;
      for (size_t i = 0; i < threads.size(); i++) {
        const ScriptThread* candidate = threads[i];
        if (!candidate || candidate->orderKey <= lastKey) continue;
        if (picked < 0 || candidate->orderKey < pickedKey) {
          picked = int32_t(i);
          pickedKey = candidate->orderKey;
        }
      }
      if (picked < 0) break;
      lastKey = pickedKey;
      ScriptThread* t = threads[size_t(picked)];
      if (paused && !t->runWhilePaused) continue;
      namespaces.currentThread = picked;
      run.runningThread = picked;
      failing = picked;
      if (t->currentWord) live++;
      ForgetHeldReferences(*this, t);
      if (run.verifyLinks) Execute<true>(*this, picked);
      else Execute<false>(*this, picked);
      NoteHeldReferences(*this, t);
      run.runningThread = -1;
    }
  } catch (const ScriptError& e) {
    failed = true;
    failure = e.text;
  } catch (const std::bad_alloc&) {
    ReleaseMemoryReserve();
    failed = true;
    failure = Sjis(kOutOfMemoryText);
  }
  if (!failed) {
    EndStep(*this, savedFolder);
    return live;
  }
  // The first error is kept with the word that raised it; the failing
  // thread's pending calls are listed; every thread ends.
  bool first = !run.error.stored;
  SetRunErrorOnce(failure.c_str(), run.executing ? &run.executing->position : nullptr);
  size_t kept = callList.size();
  if (failing >= 0) BuildCallList(*this, failing);
  if (!first) callList.resize(kept);  // the list belongs to the stored error
  for (ScriptThread* t : threads) {
    if (!t) continue;
    t->currentWord = nullptr;
    ForgetHeldReferences(*this, t);
  }
  EndStep(*this, savedFolder);
  return -1;
}

}  // namespace script
