// script_vm.h -- what the VM's three files share: the fast paths of the name
// links and of the steps, inline for the one Execute() loop.
//
// script_vm_links.cpp keeps the links from name words to variables,
// script_vm_steps.cpp decodes runs of words into steps, and script_vm.cpp
// runs them in Execute(). What the loop calls on every word or step is
// defined here, inline, so that it compiles into the loop as it would in
// one file; the rest is declared under the name of the file that defines
// it.
//
// Index
//  [SECTION] Name links
//  [SECTION] Steps
//  [SECTION] Step runners
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/core_public.h"
#include "script/script_local.h"

namespace script {

// [SECTION] Name links
//
// script_vm_links.cpp tells how a link is kept and found again.

// The two namespaces a lookup reads, as they stand.
struct Scope {
  CScriptArray* local;   // the thread's innermost local namespace, or null
  uint64_t localStamp;   // its stamp, 0 without one
  uint64_t globalStamp;  // the global namespace's stamp, 0 before it exists
  bool verify;           // RunState::verifyLinks
};

// The local namespace's shape while it holds, else 0.
[[gnu::always_inline]] inline uint32_t ScopeShape(const Scope& scope) {
  const CScriptArray* local = scope.local;
  return local && local->shapeStamp == scope.localStamp ? local->shape : 0;
}

[[gnu::always_inline]] inline Scope CurrentScope(const ScriptEngine& se) {
  CScriptArray* top = ThreadNamespace(se);
  return {top, top ? top->stamp : 0, se.namespaces.global ? se.namespaces.global->stamp : 0, se.run.verifyLinks};
}

[[gnu::always_inline]] inline bool LinkHolds(const RunLink& link, const Scope& scope) {
  return link.value && link.localStamp == scope.localStamp && link.globalStamp == scope.globalStamp;
}

// LookupName for a linked name when the link no longer holds, through its
// hints; the link then holds the result. Null when there is no such
// variable (the link is left as it was; its hints keep the stamps).
CScriptValue* ResolveAgain(ScriptEngine& se, CScriptLiteral* holder, const std::string& name, const Scope& scope);

// What LookupName finds for a linked name.
// `holder` is the word that keeps the link: the name word, or the jump word
// of a label literal.
[[gnu::always_inline]] inline CScriptValue* ResolveName(ScriptEngine& se, CScriptLiteral* holder,
                                                        const std::string& name, const Scope& scope) {
  if (LinkHolds(holder->link, scope)) return holder->link.value;
  return ResolveAgain(se, holder, name, scope);
}

// LinkName for a name word that ResolveName has just found no variable
// for under `scope` (the namespaces as they stand): the new variable, made
// and linked as LinkName makes it.
CScriptValue* MakeName(ScriptEngine& se, CScriptLiteral* word, const Scope& scope);
// Its commonest way: a call's namespace of a known shape that is the local
// one takes the name into its next slot, which changes that namespace
// alone. Null, with nothing done, when it cannot (MakeName goes on).
CScriptValue* AppendLocalName(ScriptEngine& se, CScriptLiteral* word, const Scope& scope);


// A jump word's link made for another label literal, and its hints, are of
// another name: they start afresh for `label`.
inline void RelinkForLabel(CScriptLiteral* jump, const CScriptLiteral* label) {
  if (jump->link.origin == label) return;
  jump->link = RunLink{};
  jump->link.origin = label;
  if (jump->run) jump->run->hints = LinkHints{};
}

// script_vm_links.cpp

// The consistency check of verifyLinks: a kept link must be what a fresh
// lookup finds. A difference is a fault of the engine, not of the script.
void VerifyLink(ScriptEngine& se, const char* name, const CScriptValue* kept);

// LinkName under `scope`, the namespaces as they stand; `made` tells
// whether the name was made, which changes them.
[[gnu::always_inline]] inline CScriptValue* LinkNameIn(ScriptEngine& se, CScriptLiteral* word, const Scope& scope,
                                                      bool* made) {
  if (CScriptValue* v = ResolveName(se, word, word->text, scope)) {
    if (scope.verify) VerifyLink(se, word->text.c_str(), v);
    *made = false;
    return v;
  }
  *made = true;
  return MakeName(se, word, scope);
}

// The link check for shapes: the namespace holds exactly the names of its
// shape, in order, in its first slots, and nothing else.
[[gnu::cold, gnu::noinline]] void VerifyShape(const ScriptEngine& se, const CScriptArray* local);
// The slot a member stands in, when the namespace is small enough to look;
// -1 otherwise.
int32_t SlotOf(const CScriptArray* a, const CScriptValue* member);
// The text a label or callee operand is named by in messages: the
// variable's name, else the word's own text.
const char* OperandName(Operand& o);
// Sends the thread to the word after the definition of the label named by
// `name`, through the jump word's link; `origin` is the string literal of
// the code the name came from (null: a computed name, never linked).
void JumpToNamedLabel(ScriptEngine& se, ScriptThread* t, CScriptLiteral* jump, const CScriptLiteral* origin,
                      const char* name);
// Pops a jump's label operand, which must be a string. A string word is
// taken as it is (its text read as a number is of no use here).
Operand PopLabel(WordStack& data);
// The folder of the script file that holds the executing code: the file's
// name up to its last separator; a name without one after its first
// character stays whole.
void EnterFile(ScriptEngine& se, const char* fileName);

// JumpToNamedLabel for a popped string word.
inline void JumpToLabel(ScriptEngine& se, ScriptThread* t, CScriptLiteral* jump, CScriptLiteral* label,
                        const char* name) {
  // Only a string literal's copy names the same label every time.
  JumpToNamedLabel(se, t, jump, label->kind == kWordString ? label->link.origin : nullptr, name);
}

// [SECTION] Steps
//
// A step is a run of words that the loop executes as one (script_opcodes.h,
// Notes). Decoding looks at a word the first time it runs in a version of
// the code list and keeps the result on the word. Running a step first
// checks everything its words would look at, changes nothing until all of
// it holds, and then does what the words would have done, minus the stack
// pushes and pops between them. When a check fails the step is not run:
// its first word runs alone, the slow way, which also sets up the links a
// later pass of the step will find.

// script_vm_steps.cpp

// Decodes the word: the step it starts, else its own opcode.
void DecodeStep(ScriptEngine& se, CScriptLiteral* w);
// The step's variables and labels when the stamps have moved on: by the
// slots kept for the local namespace's shape, else from its words' links.
// False when a name has no variable yet.
[[gnu::noinline]] bool StepVariablesAgain(ScriptEngine& se, CodeStep& s, const Scope& scope);
// "t = t + piece" for a text variable t, appended in place; false, with
// nothing changed, when the words must run.
bool AppendInPlace(ScriptEngine& se, const CodeStep& s);
// No step may follow: what a step keeps for a way out that leads to no
// step, or to one that may not follow directly. Only its address is used.
extern CodeStep kNoStep;
// The step that may follow directly at `next`, for a step that ran in the
// current file; kNoStep when none may.
[[gnu::noinline]] CodeStep* FollowingStep(ScriptEngine& se, CScriptLiteral* next);
// The checks of verifyLinks for what steps keep besides names: the word
// after a label, and a step that follows another directly.
[[gnu::cold, gnu::noinline]] void VerifyLabelNext(const CScriptLiteral* label, const CScriptLiteral* next);
[[gnu::cold, gnu::noinline]] void VerifyChained(const ScriptEngine& se, const CScriptLiteral* w, const CodeStep* kept);

// Whether a word kind is one of the six comparisons.
inline bool IsComparison(int kind) {
  return kind == kWordGreater || kind == kWordLess || kind == kWordGreaterEqual || kind == kWordLessEqual ||
         kind == kWordEqual || kind == kWordNotEqual;
}

// [SECTION] Step runners
//
// What Execute() does for each step, inline in its loop. Each Run* returns
// null, having changed nothing, when the step cannot run; the loop then
// runs its first word alone. Otherwise it returns where the step that may
// follow is kept (FinishStep). The call step, RunCall, stands in
// script_vm.cpp beside the call instruction.

// The step's variables from the slots kept for the local namespace's
// shape; false when a slot is not there.
[[gnu::always_inline]] inline bool ShapeVariable(const CodeStep& s, int i, CScriptValue* const* slots, size_t count,
                                                 CScriptValue** out) {
  int32_t slot = s.shapeSlots[i];
  if (slot < 0) {
    *out = s.shapeGlobals[i];
    return true;
  }
  if (size_t(slot) >= count || !slots[slot]) return false;
  *out = slots[slot];
  return true;
}

// (Each variable goes through a scalar of its own: a table on the stack
// written a pointer at a time and read back two at a time stalls.)
[[gnu::always_inline]] inline bool ShapeVariables(CodeStep& s, const Scope& scope) {
  CScriptValue* const* slots = scope.local->elements.data();
  size_t count = scope.local->elements.size();
  CScriptValue *a = nullptr, *b = nullptr, *c = nullptr, *label = nullptr, *tail = nullptr;
  const int used = s.shapeUsed;
  if ((used > 0 && !ShapeVariable(s, 0, slots, count, &a)) || (used > 1 && !ShapeVariable(s, 1, slots, count, &b)) ||
      (used > 2 && !ShapeVariable(s, 2, slots, count, &c)) ||
      (used > 3 && !ShapeVariable(s, 3, slots, count, &label)) ||
      (used > 4 && !ShapeVariable(s, 4, slots, count, &tail)))
    return false;
  s.va = a;
  s.vb = b;
  s.vc = c;
  s.vLabel = label;
  s.vTail = tail;
  return true;
}

// Fills the step's variables and labels; false when a name has no variable
// yet. With verifyLinks each is checked against a fresh lookup.
template <bool kVerify>
[[gnu::always_inline]] inline bool StepVariables(ScriptEngine& se, CodeStep& s, const Scope& scope) {
  if (s.localStamp != scope.localStamp || s.globalStamp != scope.globalStamp) {
    // A call's namespace of the kept shape, the commonest case in a called
    // function, is taken here; the rest (and every check) out of the way.
    if (!kVerify && s.shape && s.shape == ScopeShape(scope) && s.shapeGlobalStamp == scope.globalStamp &&
        ShapeVariables(s, scope)) {
      s.localStamp = scope.localStamp;
      s.globalStamp = scope.globalStamp;
    } else if (!StepVariablesAgain(se, s, scope)) {
      return false;
    }
  }
  if (kVerify) {
    if (s.va) VerifyLink(se, s.a->text.c_str(), s.va);
    if (s.vb) VerifyLink(se, s.b->text.c_str(), s.vb);
    if (s.vc) VerifyLink(se, s.c->text.c_str(), s.vc);
  }
  return true;
}

// An int operand: an int literal, or a variable holding an int (through
// refer links).
[[gnu::always_inline]] inline bool ReadInt(const CScriptLiteral* word, const CScriptValue* v, int32_t* out) {
  if (!v) {
    if (word->kind != kWordInt) return false;
    *out = word->payload.i;
    return true;
  }
  if (v->type == kValueRefer) v = FollowRefer(v);
  if (!v || v->type != kValueInt) return false;
  *out = v->data.i;
  return true;
}

// An int variable that may be assigned: not const, no refer link.
[[gnu::always_inline]] inline bool IsIntTarget(const CScriptValue* v) {
  return v && v->type == kValueInt && !(v->attributes & kAttrConst);
}

// What the int assignment does to an int variable.
[[gnu::always_inline]] inline void StoreInt(CScriptValue* v, int32_t value) {
  v->data = ScriptPayload{};
  v->data.i = value;
}

// How many of its strides ahead a step's element access fetches early.
constexpr int64_t kPrefetchStrides = 4;

// The element the index names in the compound of a variable, when the
// variable holds a compound and the element exists. A step that walks a
// table with a stride (a loop over every n-th element) has the element a
// few strides ahead brought into the cache meanwhile: a hint, which changes
// nothing the step reads.
[[gnu::always_inline]] inline CScriptValue* HeldElement(CodeStep& s, const CScriptValue* holder,
                                                        const CScriptLiteral* indexWord,
                                                        const CScriptValue* indexVariable) {
  if (holder && holder->type == kValueRefer) holder = FollowRefer(holder);
  if (!holder || holder->type != kValueCompound || !holder->data.array) return nullptr;
  int32_t index;
  if (!ReadInt(indexWord, indexVariable, &index)) return nullptr;
  const std::vector<CScriptValue*>& elements = holder->data.array->elements;
  if (uint32_t(index) >= elements.size()) return nullptr;
  if (s.lastTable == elements.data()) {
    // The record a few strides ahead. (The table of pointers itself is
    // small enough to stay in the cache: fetching its entries early only
    // costs.)
    int64_t stride = int64_t(index) - s.lastIndex;
    uint64_t ahead = uint64_t(int64_t(index) + kPrefetchStrides * stride);
    if (ahead < elements.size()) __builtin_prefetch(elements[size_t(ahead)], 1);
  }
  s.lastTable = elements.data();
  s.lastIndex = index;
  return elements[size_t(index)];
}

// Where a jump of the step sends the thread, when its label variable is a
// label (else the jump word itself raises the error).
[[gnu::always_inline]] inline bool LabelTarget(ScriptEngine& se, bool verify, const CScriptValue* v,
                                               const CScriptLiteral* label, const CScriptLiteral** seenWord,
                                               CScriptLiteral** seenNext, CodeStep** seenStep,
                                               CScriptLiteral** target) {
  if (!v) return false;
  if (verify) VerifyLink(se, label->text.c_str(), v);
  // The label the jump found last time, the common case, first.
  if (__builtin_expect(!verify && v->type == kValueFunction && v->data.word == *seenWord && *seenWord, 1)) {
    *target = *seenNext;
    return true;
  }
  if (v->type == kValueRefer) v = FollowRefer(v);
  if (!v || (v->type != kValueFunction && v->type != kValueSystemCall) || !v->data.word) return false;
  const CScriptLiteral* word = v->data.word;
  if (__builtin_expect(word == *seenWord, 1)) {
    *target = *seenNext;
    if (__builtin_expect(verify, 0)) VerifyLabelNext(word, *target);
  } else {
    *target = word->next;
    *seenWord = word;
    *seenNext = *target;
    *seenStep = nullptr;  // found again when next needed
  }
  return true;
}

[[gnu::always_inline]] inline int32_t IntArithmetic(int kind, int32_t x, int32_t y) {
  // Adding, the commonest, and subtracting (a recursion's "n - 1") without
  // the switch's jump.
  if (kind == kWordAdd || kind == kWordAddAssign) return WrapAdd(x, y);
  if (kind == kWordSubtract) return WrapSub(x, y);
  switch (kind) {
    case kWordAdd:
    case kWordAddAssign: return WrapAdd(x, y);
    case kWordSubtract:
    case kWordSubtractAssign: return WrapSub(x, y);
    case kWordMultiply:
    case kWordMultiplyAssign: return WrapMul(x, y);
    case kWordBitAndAssign: return x & y;
    case kWordBitOrAssign: return x | y;
    default: return x ^ y;  // kWordXorAssign
  }
}

// x op y for the int operators of the two-operand steps, "/" and "%" too:
// false for a zero divisor, whose error the words raise.
[[gnu::always_inline]] inline bool IntOperation(int kind, int32_t x, int32_t y, int32_t* out) {
  if (kind == kWordDivide || kind == kWordModulo) {
    if (y == 0) return false;
    *out = kind == kWordDivide ? IntDivide(x, y) : IntModulo(x, y);
    return true;
  }
  *out = IntArithmetic(kind, x, y);
  return true;
}

[[gnu::always_inline]] inline bool MaskComparison(uint8_t mask, int32_t x, int32_t y) {
  int outcome = (x > y) - (x < y) + 1;
  return (mask >> outcome) & 1;
}

// An int on the stack given `value` in its own record: what popping it and
// pushing the value would leave there.
[[gnu::always_inline]] inline void ReplaceStackInt(CScriptLiteral* w, int32_t value) {
  w->text.clear();
  w->link.origin = nullptr;
  w->payload = ScriptPayload{};
  w->payload.i = value;
}

// A float result written into a stack word that owns nothing (an int, a
// float or a reference), where the push of the result would go.
[[gnu::always_inline]] inline void ReplaceStackFloat(CScriptLiteral* w, float value) {
  w->text.clear();
  w->link.origin = nullptr;
  w->payload = ScriptPayload{};
  w->payload.f = value;
  w->kind = kWordFloat;
}

// (int) or (float) of an int or float word on top of the stack (a typed
// function's result, mostly), written into the word where the cast's push
// would go. False for anything else, which the cast's general path takes.
[[gnu::always_inline]] inline bool CastStackNumber(WordStack& data, Opcode op) {
  if (data.end <= 0) return false;
  CScriptLiteral* top = data.entries[size_t(data.end - 1)];
  if (top->kind != kWordFloat && top->kind != kWordInt) return false;
  const bool isFloat = top->kind == kWordFloat;
  const ScriptPayload value = top->payload;
  if (op == Opcode::CastFloat) {
    ReplaceStackFloat(top, isFloat ? value.f : float(value.i));
  } else {
    ReplaceStackInt(top, isFloat ? TruncateToInt(value.f) : value.i);
    top->kind = kWordInt;
  }
  return true;
}

// A number operand as LookupStackVariable reads it (an int's float is the
// int converted), for words that need no more: int and float words, and
// references to int or float variables without a refer link. False for any
// other word, which the operator's general path reads.
struct StackNumber {
  int32_t i;
  float f;
  bool isInt;
};
[[gnu::always_inline]] inline bool ReadStackNumber(const CScriptLiteral* w, StackNumber* out) {
  int type;
  ScriptPayload data;
  switch (w->kind) {
    case kWordInt: type = kValueInt; data = w->payload; break;
    case kWordFloat: type = kValueFloat; data = w->payload; break;
    case kWordReference:
      if (!w->payload.value) return false;
      type = w->payload.value->type;
      data = w->payload.value->data;
      break;
    default: return false;
  }
  if (type == kValueInt) {
    out->i = data.i;
    out->f = float(data.i);
    out->isInt = true;
    return true;
  }
  if (type == kValueFloat) {
    out->f = data.f;
    out->isInt = false;
    return true;
  }
  return false;
}

// A comparison's result, 1 or 0, from the order of its operands (<0, 0, >0).
inline int32_t ComparisonResult(Opcode op, int order) {
  switch (op) {
    case Opcode::Greater: return order > 0;
    case Opcode::Less: return order < 0;
    case Opcode::GreaterEqual: return order >= 0;
    case Opcode::LessEqual: return order <= 0;
    case Opcode::Equal: return order == 0;
    default: return order != 0;  // NotEqual
  }
}

// A comparison of two numbers as the comparison operators make it: two ints
// as ints, else as floats, where NaN is unequal to everything and neither
// greater nor less.
inline int32_t CompareNumbers(Opcode op, const StackNumber& x, const StackNumber& y) {
  if (x.isInt && y.isInt) return ComparisonResult(op, x.i < y.i ? -1 : x.i > y.i ? 1 : 0);
  if (x.f < y.f) return ComparisonResult(op, -1);
  if (x.f > y.f) return ComparisonResult(op, 1);
  if (x.f == y.f) return ComparisonResult(op, 0);
  return op == Opcode::NotEqual ? 1 : 0;
}

// Whether the stack has records for `depth` more entries: the words' pushes
// then neither take a record from the pool nor overflow.
[[gnu::always_inline]] inline bool StackRoom(const WordStack& data, int depth) {
  return size_t(data.end) + size_t(depth) <= data.entries.size();
}

// The end of a step: the thread goes on at `next` after the step's words
// up to `last`, `words` of them counted. Returns where the step that may
// follow is kept (`successor`), for the caller's chain.
[[gnu::always_inline]] inline CodeStep** FinishStep(ScriptEngine& se, ScriptThread* t, CScriptLiteral* last,
                                                    CScriptLiteral* next, int words, int32_t* count,
                                                    CodeStep** successor) {
  se.run.executing = last;
  t->currentWord = next;
  *count += words;
  return successor;
}

// The statement's end: ";" and, when it has one and it can be taken, the
// tail jump.
template <bool kVerify>
[[gnu::always_inline]] inline CodeStep** FinishStatement(ScriptEngine& se, ScriptThread* t, CodeStep& s,
                                                         int32_t* count) {
  StackTrimToMarker(t->data);
  CScriptLiteral* target;
  if (s.tailJump &&
      LabelTarget(se, kVerify, s.vTail, s.tailLabel, &s.tailWord, &s.tailNext, &s.tailStep, &target))
    return FinishStep(se, t, s.tailJump, target, s.length + 2, count, &s.tailStep);
  return FinishStep(se, t, s.last, s.after, s.length, count, &s.afterStep);
}

// A conditional jump's end: on a false condition its jump, on a true one
// the tail jump when it has one, else the word after it. Null when the
// jump's label is no label.
template <bool kVerify>
[[gnu::always_inline]] inline CodeStep** FinishCondition(ScriptEngine& se, ScriptThread* t, CodeStep& s, bool truth,
                                                         int32_t* count) {
  CScriptLiteral* target;
  if (!truth) {
    if (!LabelTarget(se, kVerify, s.vLabel, s.label, &s.labelWord, &s.labelNext, &s.labelStep, &target))
      return nullptr;
    return FinishStep(se, t, s.jump, target, s.length, count, &s.labelStep);
  }
  if (s.tailJump &&
      LabelTarget(se, kVerify, s.vTail, s.tailLabel, &s.tailWord, &s.tailNext, &s.tailStep, &target))
    return FinishStep(se, t, s.tailJump, target, s.length + 2, count, &s.tailStep);
  return FinishStep(se, t, s.jump, s.after, s.length, count, &s.afterStep);
}

// The step's variables found and both int operands (a, b) read.
template <bool kVerify>
[[gnu::always_inline]] inline bool ReadIntOperands(ScriptEngine& se, CodeStep& s, const Scope& scope, int32_t* x,
                                                   int32_t* y) {
  return StepVariables<kVerify>(se, s, scope) && ReadInt(s.a, s.va, x) && ReadInt(s.b, s.vb, y);
}

template <bool kVerify>
[[gnu::always_inline]] inline CodeStep** RunCompareJump(ScriptEngine& se, ScriptThread* t, CodeStep& s,
                                                        const Scope& scope, int32_t* count) {
  if (!StackRoom(t->data, 2)) return nullptr;
  int32_t x, y;
  if (!ReadIntOperands<kVerify>(se, s, scope, &x, &y)) return nullptr;
  return FinishCondition<kVerify>(se, t, s, MaskComparison(s.compareMask, x, y), count);
}

template <bool kVerify>
[[gnu::always_inline]] inline CodeStep** RunIndexJump(ScriptEngine& se, ScriptThread* t, CodeStep& s,
                                                      const Scope& scope, int32_t* count) {
  if (!StackRoom(t->data, 2)) return nullptr;
  if (!StepVariables<kVerify>(se, s, scope)) return nullptr;
  const CScriptValue* element = HeldElement(s, s.va, s.b, s.vb);
  if (element && element->type == kValueRefer) element = FollowRefer(element);
  if (!element || element->type != kValueInt) return nullptr;
  return FinishCondition<kVerify>(se, t, s, element->data.i != 0, count);
}

template <bool kVerify>
[[gnu::always_inline]] inline CodeStep** RunIncrement(ScriptEngine& se, ScriptThread* t, CodeStep& s,
                                                      const Scope& scope, int32_t* count) {
  if (!StackRoom(t->data, 1)) return nullptr;
  if (!StepVariables<kVerify>(se, s, scope) || !IsIntTarget(s.va)) return nullptr;
  CScriptValue* v = s.va;
  bool up = s.operation == kWordIncrement || s.operation == kWordPrefixIncrement;
  StoreInt(v, up ? WrapAdd(v->data.i, 1) : WrapSub(v->data.i, 1));
  return FinishStatement<kVerify>(se, t, s, count);
}

// `a = b;` (kCompound false) and `a op= b;` (true) on an int variable.
template <bool kVerify, bool kCompound>
[[gnu::always_inline]] inline CodeStep** RunIntAssign(ScriptEngine& se, ScriptThread* t, CodeStep& s,
                                                      const Scope& scope, int32_t* count) {
  if (!StackRoom(t->data, 2)) return nullptr;
  int32_t y;
  if (!StepVariables<kVerify>(se, s, scope) || !IsIntTarget(s.va) || !ReadInt(s.b, s.vb, &y)) return nullptr;
  StoreInt(s.va, kCompound ? IntArithmetic(s.operation, s.va->data.i, y) : y);
  return FinishStatement<kVerify>(se, t, s, count);
}

template <bool kVerify>
[[gnu::always_inline]] inline CodeStep** RunIndexAssign(ScriptEngine& se, ScriptThread* t, CodeStep& s,
                                                        const Scope& scope, int32_t* count) {
  if (!StackRoom(t->data, 2)) return nullptr;
  if (!StepVariables<kVerify>(se, s, scope)) return nullptr;
  CScriptValue* element = HeldElement(s, s.va, s.b, s.vb);
  int32_t y;
  if (!IsIntTarget(element) || !ReadInt(s.c, s.vc, &y)) return nullptr;
  StoreInt(element, y);
  return FinishStatement<kVerify>(se, t, s, count);
}

// Whether a comparison step may start a loop RunLoopTurns runs.
[[gnu::always_inline]] inline bool LoopMayRun(const CodeStep& test) {
  return test.tailJump && test.tailStep && Opcode(test.tailStep->op) == Opcode::StepIndexAssign;
}

// A tail jump's label as the step that jumps finds it the quick way, the
// label of its last jump (LabelTarget's first case).
[[gnu::always_inline]] inline bool TailHolds(const CodeStep& s) {
  const CScriptValue* v = s.vTail;
  return s.tailJump && v && v->type == kValueFunction && s.tailWord && v->data.word == s.tailWord;
}

// The loop "for (...; i < n; i += k) { a[i] = v; }" (or i++, or any int
// comparison), as three steps that chain into each other through their
// tail jumps: the comparison, the element store and the counter's update.
// Entered at the comparison, it runs whole turns of the loop here, each as
// the three steps would run it, while the comparison holds, the turn stays
// below the step limit and the element is an int that may be assigned; it
// leaves the thread at the comparison again, as the last turn's update left
// it, and the comparison's own step runs from there. Nothing a turn does
// can change what the checks made on entry found: the stores write ints
// into int variables, so no namespace, label, compound or variable's type
// changes. The values are read afresh at every turn, in the steps' order.
// Returns the turns run (0: none, nothing changed). Out of the loop's way:
// the loop calls it only for a comparison whose tail jump leads to an
// element store (LoopMayRun).
[[gnu::noinline]] inline int32_t RunLoopTurns(ScriptEngine& se, ScriptThread* t, CodeStep& test,
                                                   const Scope& scope, int32_t* count, int32_t chainLimit) {
  if (!test.tailJump) return 0;
  CodeStep* store = test.tailStep;
  if (!store || store == &kNoStep || Opcode(store->op) != Opcode::StepIndexAssign) return 0;
  CodeStep* update = store->tailStep;
  if (!update || update == &kNoStep || update->tailStep != &test) return 0;
  const Opcode updateOp = Opcode(update->op);
  if (updateOp != Opcode::StepCompoundAssign && updateOp != Opcode::StepIncrement) return 0;
  const int32_t words = test.length + store->length + update->length + 6;  // each with its tail jump
  if (*count > chainLimit - words) return 0;
  WordStack& data = t->data;
  if (!StackRoom(data, 2) || MarkerEnd(data) != data.end) return 0;
  if (!StepVariables<false>(se, test, scope) || !StepVariables<false>(se, *store, scope) ||
      !StepVariables<false>(se, *update, scope))
    return 0;
  if (!TailHolds(test) || !TailHolds(*store) || !TailHolds(*update)) return 0;
  // The update's variable and operand, and the stored value, are of types
  // no turn changes.
  CScriptValue* counter = update->va;
  int32_t probe;
  if (!IsIntTarget(counter) || !ReadInt(store->c, store->vc, &probe)) return 0;
  const bool compound = updateOp == Opcode::StepCompoundAssign;
  if (compound && !ReadInt(update->b, update->vb, &probe)) return 0;
  const bool up = update->operation == kWordIncrement || update->operation == kWordPrefixIncrement;
  int32_t c = *count;
  int32_t turns = 0;
  for (; c <= chainLimit - words; c += words, turns++) {
    int32_t x, y;
    if (!ReadInt(test.a, test.va, &x) || !ReadInt(test.b, test.vb, &y) || !MaskComparison(test.compareMask, x, y))
      break;
    CScriptValue* element = HeldElement(*store, store->va, store->b, store->vb);
    int32_t value;
    if (!IsIntTarget(element) || !ReadInt(store->c, store->vc, &value)) break;
    StoreInt(element, value);
    if (compound) {
      int32_t operand = 0;
      ReadInt(update->b, update->vb, &operand);
      StoreInt(counter, IntArithmetic(update->operation, counter->data.i, operand));
    } else {
      StoreInt(counter, up ? WrapAdd(counter->data.i, 1) : WrapSub(counter->data.i, 1));
    }
  }
  if (turns) {
    // Where the last update's tail jump left the thread.
    *count = c;
    se.run.executing = update->tailJump;
    t->currentWord = update->tailNext;
  }
  return turns;
}

// A variable's number as it stands (int or float; a refer link is no
// number here, as for the arithmetic words' own fast path).
[[gnu::always_inline]] inline bool VariableNumber(const CScriptValue* v, StackNumber* out) {
  if (v->type == kValueInt) {
    out->i = v->data.i;
    out->f = float(v->data.i);
    out->isInt = true;
    return true;
  }
  if (v->type == kValueFloat) {
    out->f = v->data.f;
    out->isInt = false;
    return true;
  }
  return false;
}

// A number operand word of a step: an int or float literal, or the
// variable its name is linked to.
[[gnu::always_inline]] inline bool ReadNumber(const CScriptLiteral* word, const CScriptValue* v, StackNumber* out) {
  if (v) return VariableNumber(v, out);
  if (word->kind == kWordInt) {
    out->i = word->payload.i;
    out->f = float(out->i);
    out->isInt = true;
    return true;
  }
  if (word->kind != kWordFloat) return false;
  out->f = word->payload.f;
  out->isInt = false;
  return true;
}

// x op y as "+", "-" and "*" (and "+=", "-=", "*=") compute numbers: ints
// wrap, anything else is float.
[[gnu::always_inline]] inline bool ArithmeticIsInt(const StackNumber& x, const StackNumber& y) {
  return x.isInt && y.isInt;
}
[[gnu::always_inline]] inline float FloatArithmetic(int kind, float x, float y) {
  if (kind == kWordAdd || kind == kWordAddAssign) return x + y;
  if (kind == kWordSubtract || kind == kWordSubtractAssign) return x - y;
  return x * y;
}
[[gnu::always_inline]] inline StackNumber NumberArithmetic(int kind, const StackNumber& x, const StackNumber& y) {
  StackNumber r{};
  r.isInt = ArithmeticIsInt(x, y);
  if (r.isInt) r.i = IntArithmetic(kind, x.i, y.i);
  else r.f = FloatArithmetic(kind, x.f, y.f);
  return r;
}

// A number result written into a stack word that owns nothing, where the
// push of the result would go.
[[gnu::always_inline]] inline void ReplaceStackNumber(CScriptLiteral* w, const StackNumber& n) {
  if (n.isInt) {
    ReplaceStackInt(w, n.i);
    w->kind = kWordInt;
  } else {
    ReplaceStackFloat(w, n.f);
  }
}

// A number assigned to a variable, as "=" assigns it.
[[gnu::always_inline]] inline void AssignNumberToVariable(ScriptPools& pools, CScriptValue* v, const StackNumber& n) {
  // A number into a variable that holds one of its own type, typed or not
  // (the commonest store: a counter, a member moved each frame), without
  // the calls: the typed assignments would leave the type and attributes as
  // they are and only the number in the payload.
  if (v->type == (n.isInt ? kValueInt : kValueFloat) && v->stringValue.size() == 0) {
    v->data = ScriptPayload{};
    if (n.isInt) v->data.i = n.i;
    else v->data.f = n.f;
    return;
  }
  if (n.isInt) AssignIntToVariable(pools, v, n.i);
  else AssignFloatToVariable(pools, v, n.f);
}

// What "=", "+=", "-=" or "*=" (the word kind) stores into a variable from
// the number y, as the operators' number paths store it. False, with
// nothing done, for a compound operator on a variable that holds no number
// (the operator's general path takes that).
[[gnu::always_inline]] inline bool StoreNumber(ScriptPools& pools, CScriptValue* v, int kind, const StackNumber& y) {
  if (kind == kWordAssign) {
    AssignNumberToVariable(pools, v, y);
    return true;
  }
  StackNumber x{};
  if (!VariableNumber(v, &x)) return false;
  AssignNumberToVariable(pools, v, NumberArithmetic(kind, x, y));
  return true;
}

template <bool kVerify>
[[gnu::always_inline]] inline CodeStep** RunPushBinary(ScriptEngine& se, ScriptThread* t, CodeStep& s,
                                                       const Scope& scope, int32_t* count) {
  if (!StackRoom(t->data, 2)) return nullptr;
  if (!StepVariables<kVerify>(se, s, scope)) return nullptr;
  int32_t x, y;
  int32_t result;
  if (ReadInt(s.a, s.va, &x) && ReadInt(s.b, s.vb, &y)) {
    if (s.compareMask) result = int32_t(MaskComparison(s.compareMask, x, y));
    else if (!IntOperation(s.operation, x, y, &result)) return nullptr;
  } else {
    // Floats, or an int with a float: + - * and the comparisons.
    StackNumber p{}, q{};
    if (!ReadNumber(s.a, s.va, &p) || !ReadNumber(s.b, s.vb, &q)) return nullptr;
    if (s.compareMask) {
      result = CompareNumbers(kOpcodeOfKind[s.operation], p, q);
    } else {
      if (s.operation == kWordDivide || s.operation == kWordModulo) return nullptr;
      StackPushFloat(se, t->data, FloatArithmetic(s.operation, p.f, q.f));
      return FinishStep(se, t, s.last, s.after, s.length, count, &s.afterStep);
    }
  }
  StackPushInt(se, t->data, result);
  return FinishStep(se, t, s.last, s.after, s.length, count, &s.afterStep);
}


template <bool kVerify>
[[gnu::always_inline]] inline CodeStep** RunAssignBinary(ScriptEngine& se, ScriptThread* t, CodeStep& s,
                                                         const Scope& scope, int32_t* count) {
  if (!StackRoom(t->data, 3)) return nullptr;
  int32_t x, y;
  if (!StepVariables<kVerify>(se, s, scope)) return nullptr;
  int32_t result;
  if (IsIntTarget(s.va) && ReadInt(s.b, s.vb, &x) && ReadInt(s.c, s.vc, &y)) {
    if (!IntOperation(s.operation, x, y, &result)) return nullptr;
    StoreInt(s.va, result);
  } else if (!AppendInPlace(se, s)) {
    return nullptr;
  }
  if (s.statement) return FinishStatement<kVerify>(se, t, s, count);
  StackPushReference(se, t->data, s.va);
  return FinishStep(se, t, s.last, s.after, s.length, count, &s.afterStep);
}

// The member of the object a member step reached: the member named by the
// last part of the member word's text (the name its variable is found
// under), in the slot where the step last found it, else by a search.
// Null when the holder holds no object or the object lacks the member (the
// words then make it).
[[gnu::always_inline]] inline CScriptValue* StepMemberOf(CodeStep& s, const CScriptValue* holder,
                                                         const CScriptLiteral* memberWord) {
  if (holder && holder->type == kValueRefer) holder = FollowRefer(holder);
  if (!holder || holder->type != kValueCompound || !holder->data.array) return nullptr;
  const CScriptArray* a = holder->data.array;
  if (a->kind != kCompoundObject) return nullptr;
  const char* name = memberWord->text.c_str() + s.memberOffset;
  size_t length = memberWord->text.size() - s.memberOffset;
  // Objects built alike hold a member in the same slot, and a member's name
  // is unique in its object.
  if (uint32_t(s.memberSlot) < a->elements.size()) {
    CScriptValue* m = a->elements[size_t(s.memberSlot)];
    if (m && SameName(m->text, name, length)) return m;
  }
  CScriptValue* m = FindMember(a, name);
  if (m) s.memberSlot = SlotOf(a, m);
  return m;
}

// The checks of verifyLinks for a member step: the member the words find.
void VerifyStepMember(const CScriptValue* memberVariable, const CScriptValue* holder, const CScriptValue* found);

template <bool kVerify>
[[gnu::always_inline]] inline CodeStep** RunMember(ScriptEngine& se, ScriptThread* t, CodeStep& s, const Scope& scope,
                                                   int32_t* count) {
  if (!StackRoom(t->data, 2) || !StepVariables<kVerify>(se, s, scope) || !s.va || !s.vb) return nullptr;
  CScriptValue* member = StepMemberOf(s, s.va, s.b);
  if (!member) return nullptr;
  if (kVerify) VerifyStepMember(s.vb, s.va, member);
  StackPushReference(se, t->data, member);
  return FinishStep(se, t, s.last, s.after, s.length, count, &s.afterStep);
}

// `a m . op`: the number on top of the stack op the member, the result in
// the top's own record, where the operator's would go.
template <bool kVerify>
[[gnu::always_inline]] inline CodeStep** RunMemberOp(ScriptEngine& se, ScriptThread* t, CodeStep& s,
                                                     const Scope& scope, int32_t* count) {
  WordStack& data = t->data;
  if (data.end < 1 || !StackRoom(data, 2) || !StepVariables<kVerify>(se, s, scope) || !s.va || !s.vb)
    return nullptr;
  CScriptLiteral* top = data.entries[size_t(data.end - 1)];
  StackNumber x{}, y{};
  if (!ReadStackNumber(top, &x)) return nullptr;
  CScriptValue* member = StepMemberOf(s, s.va, s.b);
  if (!member || !VariableNumber(member, &y)) return nullptr;
  if (kVerify) VerifyStepMember(s.vb, s.va, member);
  ReplaceStackNumber(top, NumberArithmetic(s.operation, x, y));
  return FinishStep(se, t, s.last, s.after, s.length, count, &s.afterStep);
}

// `a m . c op`: the member op the number c, pushed (op + - * or a
// comparison, which pushes 1 or 0).
template <bool kVerify>
[[gnu::always_inline]] inline CodeStep** RunMemberArith(ScriptEngine& se, ScriptThread* t, CodeStep& s,
                                                        const Scope& scope, int32_t* count) {
  WordStack& data = t->data;
  if (!StackRoom(data, 2) || !StepVariables<kVerify>(se, s, scope) || !s.va || !s.vb) return nullptr;
  StackNumber x{}, y{};
  if (!ReadNumber(s.c, s.vc, &y)) return nullptr;
  CScriptValue* member = StepMemberOf(s, s.va, s.b);
  if (!member || !VariableNumber(member, &x)) return nullptr;
  if (kVerify) VerifyStepMember(s.vb, s.va, member);
  if (s.compareMask) {
    StackPushInt(se, data, CompareNumbers(kOpcodeOfKind[s.operation], x, y));
  } else {
    StackNumber r = NumberArithmetic(s.operation, x, y);
    if (r.isInt) StackPushInt(se, data, r.i);
    else StackPushFloat(se, data, r.f);
  }
  return FinishStep(se, t, s.last, s.after, s.length, count, &s.afterStep);
}

// `a m . b n . op`: the member step `a m .` and the member step `b n . op`
// that follows it (`pair`) run as one, without the first member's push: a's
// number member op b's, pushed where the first push would go. Null, with
// nothing changed, when either member step could not run, or the second
// member's push would not find its record ready (none yet, or one holding a
// compound that the push would give back).
template <bool kVerify>
[[gnu::always_inline]] inline CodeStep** RunMemberPair(ScriptEngine& se, ScriptThread* t, CodeStep& s, CodeStep& pair,
                                                       const Scope& scope, int32_t* count) {
  WordStack& data = t->data;
  if (!StackRoom(data, 2) || !StepVariables<kVerify>(se, s, scope) || !s.va || !s.vb) return nullptr;
  const CScriptLiteral* second = data.entries[size_t(data.end + 1)];
  if (!second || second->kind == kWordCompound) return nullptr;
  if (kVerify) se.namespaces.currentLink = pair.link;
  if (!StepVariables<kVerify>(se, pair, scope) || !pair.va || !pair.vb) return nullptr;
  StackNumber x{}, y{};
  CScriptValue* m = StepMemberOf(s, s.va, s.b);
  if (!m || !VariableNumber(m, &x)) return nullptr;
  CScriptValue* n = StepMemberOf(pair, pair.va, pair.b);
  if (!n || !VariableNumber(n, &y)) return nullptr;
  if (kVerify) {
    VerifyStepMember(s.vb, s.va, m);
    VerifyStepMember(pair.vb, pair.va, n);
  }
  StackNumber r = NumberArithmetic(pair.operation, x, y);
  if (r.isInt) StackPushInt(se, data, r.i);
  else StackPushFloat(se, data, r.f);
  return FinishStep(se, t, pair.last, pair.after, s.length + pair.length, count, &pair.afterStep);
}

template <bool kVerify>
[[gnu::always_inline]] inline CodeStep** RunElementMember(ScriptEngine& se, ScriptThread* t, CodeStep& s,
                                                          const Scope& scope, int32_t* count) {
  if (!StackRoom(t->data, 3) || !StepVariables<kVerify>(se, s, scope) || !s.va || !s.vc) return nullptr;
  CScriptValue* element = HeldElement(s, s.va, s.b, s.vb);
  if (!element) return nullptr;
  CScriptValue* member = StepMemberOf(s, element, s.c);
  if (!member) return nullptr;
  if (kVerify) VerifyStepMember(s.vc, element, member);
  StackPushReference(se, t->data, member);
  return FinishStep(se, t, s.last, s.after, s.length, count, &s.afterStep);
}

// The member the element step "a b [] m ." reaches, when the element and the
// member exist; null otherwise (the words make them).
template <bool kVerify>
[[gnu::always_inline]] inline CScriptValue* StepElementMemberOf(CodeStep& s) {
  CScriptValue* element = HeldElement(s, s.va, s.b, s.vb);
  if (!element) return nullptr;
  CScriptValue* member = StepMemberOf(s, element, s.c);
  if (kVerify && member) VerifyStepMember(s.vc, element, member);
  return member;
}

// "a b [] m . c op= ;": the number literal c stored into the member by "=",
// "+=", "-=" or "*=", as the operators' number paths store it, when the
// member holds an int or a float and is not const (else the words run).
template <bool kVerify>
[[gnu::always_inline]] inline CodeStep** RunElementStore(ScriptEngine& se, ScriptThread* t, CodeStep& s,
                                                         const Scope& scope, int32_t* count) {
  if (!StackRoom(t->data, 3) || !StepVariables<kVerify>(se, s, scope) || !s.va || !s.vc) return nullptr;
  CScriptValue* member = StepElementMemberOf<kVerify>(s);
  StackNumber x{}, y{};
  if (!member || (member->attributes & kAttrConst) || !VariableNumber(member, &x) || !ReadStackNumber(s.number, &y))
    return nullptr;
  StoreNumber(se.pools, member, s.operation, y);
  return FinishStatement<kVerify>(se, t, s, count);
}

// "a b [] m . op= ;" after a variable's push: the member's number stored
// into that variable as "= ;" and the like store the number on top
// (RunStore), when the variable holds an int or a float and is not const.
template <bool kVerify>
[[gnu::always_inline]] inline CodeStep** RunElementOpStore(ScriptEngine& se, ScriptThread* t, CodeStep& s,
                                                           const Scope& scope, int32_t* count) {
  WordStack& data = t->data;
  if (data.end < 1 || !StackRoom(data, 3) || !StepVariables<kVerify>(se, s, scope) || !s.va || !s.vc)
    return nullptr;
  const CScriptLiteral* lw = data.entries[size_t(data.end - 1)];
  CScriptValue* variable = lw->kind == kWordReference ? lw->payload.value : nullptr;
  if (!variable || (variable->attributes & kAttrConst) ||
      (variable->type != kValueInt && variable->type != kValueFloat))
    return nullptr;
  CScriptValue* member = StepElementMemberOf<kVerify>(s);
  StackNumber y{};
  if (!member || !VariableNumber(member, &y) || !StoreNumber(se.pools, variable, s.operation, y)) return nullptr;
  data.end--;
  return FinishStatement<kVerify>(se, t, s, count);
}

// `a "m" []`: the member of a's object that the text m names (as a whole:
// no dotted part is cut off), when it exists; a missing one the words make.
template <bool kVerify>
[[gnu::always_inline]] inline CodeStep** RunNamedIndex(ScriptEngine& se, ScriptThread* t, CodeStep& s,
                                                       const Scope& scope, int32_t* count) {
  if (!StackRoom(t->data, 2) || !StepVariables<kVerify>(se, s, scope) || !s.va) return nullptr;
  CScriptValue* member = StepMemberOf(s, s.va, s.b);
  if (!member) return nullptr;
  StackPushReference(se, t->data, member);
  return FinishStep(se, t, s.last, s.after, s.length, count, &s.afterStep);
}

// The push of "a b []" that starts the step: the element of a's compound at
// the int b, when it exists (a missing one the word makes). False, with
// nothing changed, otherwise.
template <bool kVerify>
[[gnu::always_inline]] inline bool PushStepElement(ScriptEngine& se, ScriptThread* t, CodeStep& s, const Scope& scope) {
  if (!StackRoom(t->data, 2) || !StepVariables<kVerify>(se, s, scope) || !s.va) return false;
  CScriptValue* element = HeldElement(s, s.va, s.b, s.vb);
  if (!element) return false;
  StackPushReference(se, t->data, element);
  return true;
}

// "a b []" as a step of its own.
template <bool kVerify>
[[gnu::always_inline]] inline CodeStep** RunIndex(ScriptEngine& se, ScriptThread* t, CodeStep& s, const Scope& scope,
                                                  int32_t* count) {
  if (!PushStepElement<kVerify>(se, t, s, scope)) return nullptr;
  return FinishStep(se, t, s.last, s.after, s.length, count, &s.afterStep);
}

// "L" if_not_goto: the condition on top, an int or a float (tested by
// value, as the jump tests it), popped, and the jump taken when it is 0.
// Any other condition the words test.
template <bool kVerify>
[[gnu::always_inline]] inline CodeStep** RunCondJump(ScriptEngine& se, ScriptThread* t, CodeStep& s,
                                                     const Scope& scope, int32_t* count) {
  WordStack& data = t->data;
  if (data.end < 1 || !StepVariables<kVerify>(se, s, scope)) return nullptr;
  const CScriptLiteral* top = data.entries[size_t(data.end - 1)];
  bool truth;
  if (top->kind == kWordInt) truth = top->payload.i != 0;
  else if (top->kind == kWordFloat) truth = top->payload.f != 0.0f;
  else return nullptr;
  CodeStep** next = FinishCondition<kVerify>(se, t, s, truth, count);
  if (next) data.end--;
  return next;
}

// "c cmp "L" if_not_goto" for a number literal c: the number on top (an
// int or float word, or a number variable's reference) compared with c as
// the comparison's word compares them, popped, and the jump taken when the
// outcome is 0. Anything else on top the words compare.
template <bool kVerify>
[[gnu::always_inline]] inline CodeStep** RunNumberJump(ScriptEngine& se, ScriptThread* t, CodeStep& s,
                                                       const Scope& scope, int32_t* count) {
  WordStack& data = t->data;
  if (data.end < 1 || !StackRoom(data, 1) || !StepVariables<kVerify>(se, s, scope)) return nullptr;
  StackNumber x{}, y{};
  if (!ReadStackNumber(data.entries[size_t(data.end - 1)], &x) || !ReadStackNumber(s.a, &y)) return nullptr;
  CodeStep** next =
      FinishCondition<kVerify>(se, t, s, CompareNumbers(kOpcodeOfKind[s.operation], x, y) != 0, count);
  if (next) data.end--;
  return next;
}

template <bool kVerify>
[[gnu::always_inline]] inline CodeStep** RunJump(ScriptEngine& se, ScriptThread* t, CodeStep& s, const Scope& scope,
                                                 int32_t* count) {
  if (!StackRoom(t->data, 1) || !StepVariables<kVerify>(se, s, scope)) return nullptr;
  CScriptLiteral* target;
  if (!LabelTarget(se, kVerify, s.vLabel, s.label, &s.labelWord, &s.labelNext, &s.labelStep, &target)) return nullptr;
  return FinishStep(se, t, s.jump, target, s.length, count, &s.labelStep);
}

// "= ;", "+= ;", "-= ;" and "*= ;" ending a statement: the number on top
// of the stack goes into the variable the word below it names, as the
// operators' number paths put it there (the compound ones only into an int
// or float variable), and the statement ends. A const variable, or
// anything but a number on top, the words handle.
template <bool kVerify>
[[gnu::always_inline]] inline CodeStep** RunStore(ScriptEngine& se, ScriptThread* t, CodeStep& s, int32_t* count) {
  WordStack& data = t->data;
  if (data.end < 2) return nullptr;
  const CScriptLiteral* lw = data.entries[size_t(data.end - 2)];
  CScriptValue* variable = lw->kind == kWordReference ? lw->payload.value : nullptr;
  StackNumber y{};
  if (!variable || (variable->attributes & kAttrConst) || !ReadStackNumber(data.entries[size_t(data.end - 1)], &y) ||
      !StoreNumber(se.pools, variable, s.operation, y))
    return nullptr;
  // The operator would push the variable's reference where its left
  // operand stood, which the statement's end takes off again.
  data.end -= 2;
  return FinishStatement<kVerify>(se, t, s, count);
}

// "c = ;", "c += ;", "c -= ;" and "c *= ;" for a number literal c: as
// RunStore, with c read from its word where its push would have put it. A
// const variable, anything but a variable on top, or no room for the push,
// the words handle.
template <bool kVerify>
[[gnu::always_inline]] inline CodeStep** RunStoreNumber(ScriptEngine& se, ScriptThread* t, CodeStep& s,
                                                        int32_t* count) {
  WordStack& data = t->data;
  if (data.end < 1 || !StackRoom(data, 1)) return nullptr;
  const CScriptLiteral* lw = data.entries[size_t(data.end - 1)];
  CScriptValue* variable = lw->kind == kWordReference ? lw->payload.value : nullptr;
  StackNumber y{};
  if (!variable || (variable->attributes & kAttrConst) || !ReadStackNumber(s.a, &y) ||
      !StoreNumber(se.pools, variable, s.operation, y))
    return nullptr;
  data.end--;
  return FinishStatement<kVerify>(se, t, s, count);
}

// "+", "-" or "*" of two numbers on top of the stack: the result in the
// left operand's record, where the operator's push would go.
template <bool kVerify>
[[gnu::always_inline]] inline CodeStep** RunArith(ScriptEngine& se, ScriptThread* t, CodeStep& s, int32_t* count) {
  WordStack& data = t->data;
  if (data.end < 2) return nullptr;
  CScriptLiteral* l = data.entries[size_t(data.end - 2)];
  StackNumber x{}, y{};
  if (!ReadStackNumber(l, &x) || !ReadStackNumber(data.entries[size_t(data.end - 1)], &y)) return nullptr;
  data.end--;
  ReplaceStackNumber(l, NumberArithmetic(s.operation, x, y));
  return FinishStep(se, t, s.last, s.after, s.length, count, &s.afterStep);
}

// The same words when the number path does not take them (a compound or a
// text, a const variable): the operator runs as its word would, then the
// statement ends. The operator's errors are its word's.
template <bool kVerify>
[[gnu::always_inline]] inline CodeStep** RunStoreWords(ScriptEngine& se, ScriptThread* t, CodeStep& s,
                                                       int32_t* count) {
  CScriptLiteral* w = s.first;
  t->currentWord = w->next;
  se.run.executing = w;
  se.namespaces.currentLink = s.link;
  Opcode op = kOpcodeOfKind[w->kind];
  if (op == Opcode::Assign) ExecuteAssign(se, t->data);
  else ExecuteCompoundAssign(se, t->data, op);
  return FinishStatement<kVerify>(se, t, s, count);
}

// "a b []" at the start of a step that cannot run whole (an element
// assignment of something other than an int): the element pushed, and the
// thread goes on at the fourth word.
template <bool kVerify>
[[gnu::always_inline]] inline bool RunIndexPrefix(ScriptEngine& se, ScriptThread* t, CodeStep& s, const Scope& scope,
                                                  int32_t* count) {
  if (!PushStepElement<kVerify>(se, t, s, scope)) return false;
  FinishStep(se, t, s.first->next->next, s.c, 3, count, nullptr);
  return true;
}

// "a b [] m ." at the start of an element store that cannot run whole (a
// member of another type, a variable that holds no number): the member
// pushed as the element member step pushes it, and the thread goes on at
// the word after the ".".
template <bool kVerify>
[[gnu::always_inline]] inline bool RunElementPrefix(ScriptEngine& se, ScriptThread* t, CodeStep& s,
                                                    const Scope& scope, int32_t* count) {
  if (!StackRoom(t->data, 3) || !StepVariables<kVerify>(se, s, scope) || !s.va || !s.vc) return false;
  CScriptValue* member = StepElementMemberOf<kVerify>(s);
  if (!member) return false;
  StackPushReference(se, t->data, member);
  CScriptLiteral* dot = s.c->next;
  FinishStep(se, t, dot, dot->next, 5, count, nullptr);
  return true;
}

// "n return" in a call, n an int, float or compound variable: the value
// goes back to the caller without being pushed and popped (a compound as
// the return takes it out of the namespace that goes, or copies it). False,
// with nothing changed, when the words must run: any other value, or no
// call to return from.
template <bool kVerify>
[[gnu::always_inline]] inline bool RunReturn(ScriptEngine& se, ScriptThread* t, CodeStep& s, const Scope& scope,
                                             int32_t* count) {
  WordStack& data = t->data;
  if (!StackRoom(data, 1) || !StepVariables<kVerify>(se, s, scope)) return false;
  StackNumber value{};
  const bool compound = s.va && s.va->type == kValueCompound;
  if (!compound && !ReadNumber(s.a, s.va, &value)) return false;
  // The return trims the stack to the call's marker and takes the marker.
  int32_t end = MarkerEnd(data);
  if (end == 0) return false;  // the thread's root function ends: the words do it
  data.end = end - 1;
  FinishStep(se, t, s.last, s.after, s.length, count, nullptr);
  if (compound) ReturnCompoundToCaller(se, t, s.va);
  else if (value.isInt) ReturnIntToCaller(se, t, value.i);
  else ReturnFloatToCaller(se, t, value.f);
  return true;
}

// "n return" straight after the comparison step on n that falls through to
// it (CodeStep::c, found with the comparison's variables): what the return
// step that the comparison leads into does, without finding n again. False,
// with nothing changed, when that step must run: a compound or any other
// value, or no call to return from.
[[gnu::always_inline]] inline bool RunCompareReturn(ScriptEngine& se, ScriptThread* t, CodeStep& s, int32_t* count) {
  WordStack& data = t->data;
  StackNumber value{};
  if (!StackRoom(data, 1) || !s.vc || !ReadNumber(s.c, s.vc, &value)) return false;
  int32_t end = MarkerEnd(data);
  if (end == 0) return false;  // the thread's root function ends: the words do it
  data.end = end - 1;
  CScriptLiteral* ret = s.c->next;
  FinishStep(se, t, ret, ret->next, 2, count, nullptr);
  if (value.isInt) ReturnIntToCaller(se, t, value.i);
  else ReturnFloatToCaller(se, t, value.f);
  return true;
}

// "+ return" (also - and *) of two numbers on top of the stack, in a call:
// the result goes back to the caller as the return word sends it, the stack
// trimmed to the call's marker and the marker taken. (The result is written
// into the left operand's record first, where the operator leaves it, so
// the stack's records are as the words leave them.) False, with nothing
// changed, when the words must run: anything but numbers, or no call to
// return from.
template <bool kVerify>
[[gnu::always_inline]] inline bool RunArithReturn(ScriptEngine& se, ScriptThread* t, CodeStep& s, int32_t* count) {
  WordStack& data = t->data;
  if (data.end < 2) return false;
  CScriptLiteral* l = data.entries[size_t(data.end - 2)];
  StackNumber x{}, y{};
  if (!ReadStackNumber(l, &x) || !ReadStackNumber(data.entries[size_t(data.end - 1)], &y)) return false;
  // Neither number is a marker: the one below them is the one the return
  // trims to.
  int32_t end = MarkerEnd(data);
  if (end == 0) return false;  // the thread's root function ends: the words do it
  StackNumber r = NumberArithmetic(s.operation, x, y);
  ReplaceStackNumber(l, r);
  data.end = end - 1;
  FinishStep(se, t, s.last, s.after, s.length, count, nullptr);
  if (r.isInt) ReturnIntToCaller(se, t, r.i);
  else ReturnFloatToCaller(se, t, r.f);
  return true;
}

}  // namespace script
