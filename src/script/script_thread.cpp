// script_thread.cpp -- thread records and their word stacks: creating,
// returning from calls and ending threads, and the per-thread stacks of
// local namespaces.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/core_public.h"
#include "script/script_local.h"

namespace script {

using core::Sjis;

// ----------------------------------------------------------------------------
// Word stacks
//
// A push writes into the record at the end entry and takes a record from
// the pool only the first time a depth is reached; a pop leaves its record
// readable until the next push overwrites it.
// ----------------------------------------------------------------------------

CScriptLiteral* StackSlotSlow(ScriptEngine& se, WordStack& stack) {
  if (stack.end >= WordStack::kCapacity) RaiseScriptError("%s", Sjis("スタックオーバーフロー(データスタック)"));
  if (size_t(stack.end) == stack.entries.size()) stack.entries.push_back(nullptr);
  CScriptLiteral*& slot = stack.entries[size_t(stack.end)];
  if (!slot) {
    slot = se.pools.AllocScriptLiteral();
    if (!slot) RaiseScriptError("%s", Sjis("割り当て可能なCScriptLiteralインスタンスがなくなりました。"));
  }
  return slot;
}

CScriptLiteral* StackPushText(ScriptEngine& se, WordStack& stack, const char* text, int kind) {
  CScriptLiteral* w = StackPushSlot(se, stack);
  SetValueFromText(se.pools, w, text, kind);
  return w;
}

CScriptLiteral* StackPushTextSafe(ScriptEngine& se, WordStack& stack, const char* text, int kind) {
  // The push clears the record's text first: a text inside it is copied out.
  size_t end = size_t(stack.end);
  CScriptLiteral* slot = end < stack.entries.size() ? stack.entries[end] : nullptr;
  if (!slot) slot = StackSlotSlow(se, stack);
  const char* buffer = slot->text.data();
  if (text && text >= buffer && text <= buffer + slot->text.size()) {
    std::string copy(text);
    return StackPushText(se, stack, copy.c_str(), kind);
  }
  return StackPushText(se, stack, text, kind);
}

CScriptLiteral* StackPushCompound(ScriptEngine& se, WordStack& stack, CScriptArray* array) {
  CScriptLiteral* w = StackPushSlot(se, stack);
  SetObjectValue(se.pools, w, array);
  return w;
}

void RaiseStackUnderflow() { RaiseScriptError("%s", Sjis("スタックアンダーフロー(データスタック)")); }

void FreeWordStack(ScriptEngine& se, WordStack& stack) {
  for (CScriptLiteral* w : stack.entries) se.pools.FreeScriptLiteral(w);
  std::vector<CScriptLiteral*>().swap(stack.entries);
  stack.end = 0;
}

CScriptArray* TakeOrCopyCompound(ScriptPools& pools, CScriptLiteral* word, CScriptArray* array) {
  if (OwnsCompound(word, array)) {
    GiveUpCompound(word);
    return array;
  }
  return array ? CopyCompound(pools, array) : nullptr;
}

void AssignOwnedCompound(ScriptPools& pools, CScriptValue* variable, CScriptArray* array) {
  OwnedCompound owned = OwnCompound(pools, array);
  AssignCompoundToVariable(pools, variable, array);
  owned.release();  // the variable's now
}

// ----------------------------------------------------------------------------
// Local namespaces
//
// A thread's root namespace is the member "[index]function" of the global
// namespace; each call nests one more namespace, named by the function,
// inside the current one. Lookups see only the innermost one.
//
// Stamps: the virtual machine keeps name links while the innermost and the
// global namespace keep their stamps. A nested namespace is never seen by a
// lookup of the code running under its holder: that code runs again only
// after the nested one is popped. So adding and removing a new holder leaves
// the holder's stamp as it was, and a caller's links survive its calls. A
// holder that was an existing member (a variable of that name) changes the
// stamp at the push, so links to the old member go. The global namespace
// gets new stamps either way: thread roots may be named by any lookup.
// ----------------------------------------------------------------------------

namespace {

[[gnu::noinline]] CScriptArray*& GrowTops(ScriptEngine& se, int32_t thread) {
  std::vector<CScriptArray*>& tops = se.namespaces.threadTop;
  tops.resize(size_t(thread) + 1, nullptr);
  return tops[size_t(thread)];
}

inline CScriptArray*& TopOf(ScriptEngine& se, int32_t thread) {
  std::vector<CScriptArray*>& tops = se.namespaces.threadTop;
  if (size_t(thread) >= tops.size()) return GrowTops(se, thread);
  return tops[size_t(thread)];
}

// Makes a thread the current one (the one whose namespaces the pushes and
// pops work on) for a scope; the one before is current again on every way
// out, a raised error included.
class CurrentThreadScope {
 public:
  CurrentThreadScope(ScriptEngine& se, int32_t thread) : se_(se), saved_(se.namespaces.currentThread) {
    se.namespaces.currentThread = thread;
  }
  ~CurrentThreadScope() { se_.namespaces.currentThread = saved_; }
  CurrentThreadScope(const CurrentThreadScope&) = delete;
  CurrentThreadScope& operator=(const CurrentThreadScope&) = delete;

 private:
  ScriptEngine& se_;
  int32_t saved_;
};

}  // namespace

namespace {

// Most namespaces a function's entry word keeps for later calls: as many as
// its calls were deep at once, up to this.
constexpr size_t kMostSpareNamespaces = 64;

// PushLocalNamespace; true when the holder is a new member of the thread's
// innermost namespace (not a thread root, not a variable of that name).
bool PushNamespace(ScriptEngine& se, const char* functionName) {
  int32_t thread = se.namespaces.currentThread;
  if (thread < 0) return false;
  if (!functionName) functionName = "";
  CScriptArray* top = TopOf(se, thread);
  CScriptValue* member;
  bool created = false;
  if (!top) {
    char prefix[24];
    std::snprintf(prefix, sizeof prefix, "[%d]", thread);
    std::string name = std::string(prefix) + functionName;
    member = AddObjectMember(se.pools, GlobalNamespace(se), name.c_str(), kValueUndefined, 0);
  } else {
    uint64_t before = top->stamp;
    member = AddObjectMember(se.pools, top, functionName, kValueUndefined, 0);
    created = top->stamp != before;  // an existing member leaves the stamp
    top->stamp = created ? before : se.pools.NewStamp();
  }
  if (member->type != kValueCompound || !member->data.array) {
    CScriptArray* space = NewCompound(se.pools, member);
    SetValueType(se.pools, member, kValueCompound, member->attributes);
    member->data.array = space;
  }
  member->data.array->kind = kCompoundObject;
  TopOf(se, thread) = member->data.array;
  return created;
}

}  // namespace

void PushLocalNamespace(ScriptEngine& se, const char* functionName) { PushNamespace(se, functionName); }

namespace {

// Whether a namespace has a member of the name: FindMember, with the scan
// of a small one done here without a call per slot.
bool HasMemberNamed(const CScriptArray* a, const std::string& name) {
  if (a->memberIndex || a->elements.size() > kScannedMemberSlots || a->kind != kCompoundObject || name.empty())
    return FindMember(a, name.c_str()) != nullptr;
  const size_t length = name.size();
  size_t used = MemberSlotsInUse(a);
  for (size_t slot = 0; slot < used; slot++) {
    const CScriptValue* member = a->elements[slot];
    if (!member || member->text.size() != length) continue;
    const char* text = member->text.data();
    size_t i = 0;
    while (i < length && text[i] == name[i]) i++;
    if (i == length) return true;
  }
  return false;
}

// Whether the caller's namespace `top` has no member of the function's
// name: known while it keeps the stamp it had when last found so (checked
// against the search where links are).
bool NameMissing(ScriptEngine& se, WordRun& kept, const CScriptArray* top, const std::string& name) {
  if (kept.nameMissingIn == top && kept.nameMissingStamp == top->stamp && top->stamp) {
    if (se.run.verifyLinks)
      ENGINE_ASSERT(!HasMemberNamed(top, name), "a member [%s] where none was known", name.c_str());
    return true;
  }
  if (HasMemberNamed(top, name)) return false;
  kept.nameMissingIn = top;
  kept.nameMissingStamp = top->stamp;
  return true;
}

// A call's namespace starts with the empty shape when it has no member
// (`emptied`: it was emptied for this call, when its slots may be left),
// and with the stamp of its slot epoch, a new one unless its kept records
// are known to be in slot order.
void StartShape(ScriptPools& pools, CScriptArray* space, bool emptied) {
  if (!space || (!emptied && !space->elements.empty()) || space->kind != kCompoundObject || space->memberIndex)
    return;
  if (!emptied) space->slotEpoch = 0;
  if (!space->slotEpoch) space->slotEpoch = pools.NewStamp();
  space->shape = ScriptPools::kEmptyShape;
  space->shapeSize = 0;
  space->stamp = ScriptPools::ShapedStamp(space->slotEpoch, space->shape);
  space->shapeStamp = space->stamp;
}

}  // namespace

namespace {

// A kept frame taken other than by EnterKeptFrame is emptied as its return
// would have emptied it: nothing has touched it since.
void EmptyKeptFrame(ScriptPools& pools, CScriptArray* space) {
  if (!space->keptFrameEpoch) return;
  space->keptFrameEpoch = 0;
  EmptyKeptNamespace(pools, space, true);
}

// Whether the run lets a returned call's namespace stay with its members
// in place: the function's parameters are all numbers, bound under this
// code, frames are kept, and no refer or other thread's stack may lead
// into a namespace.
bool FramesMayStay(const ScriptEngine& se, const WordRun& run) {
  return run.numberFrame && run.parametersEpoch == se.run.codeEpoch && se.run.keepFrames && !se.pools.refersMade &&
         !se.run.threadsHoldingReferences;
}

// Whether `v`, a slot of the namespace `space`, holds the number parameter
// `p` as its binding leaves it: a name of the parameter's type and
// attributes, owned there, with no text.
bool HoldsBoundNumber(const CScriptArray* space, const CScriptValue* v, const ParameterBinding& p) {
  const int type = p.keyword == kWordTypeInt ? kValueInt : kValueFloat;
  return v && v->owner == space && v->kind == kWordName && v->type == type && v->attributes == p.attributes &&
         v->stringValue.size() == 0;
}

// Whether a returned call's namespace may go back to its function's entry
// word with its members in place (CScriptArray::keptFrameEpoch): it holds
// the records of the function's number parameters in their slots, of their
// types and attributes, in the shape and slot order their bindings give,
// and nothing else, so that the next call's bindings would take the same
// records into the same slots and leave the same shape and stamp. No refer
// may lead into it and no other thread's stack may name a member, as a
// record emptied at the return would read as undefined.
bool MayKeepFrame(ScriptEngine& se, const CScriptArray* space, CScriptLiteral* entry) {
  WordRun& run = *entry->run;
  if (!FramesMayStay(se, run)) return false;
  const size_t count = run.parameters.size();
  if (!space->slotEpoch || !space->shape || space->shapeStamp != space->stamp || space->shapeSize != count ||
      space->freeSlot != int32_t(count) || space->memberIndex || space->memberRoot >= 0 ||
      space->kind != kCompoundObject || space->elements.size() != kScannedMemberSlots ||
      space->keptValues.size() + count > kMostKeptValues)
    return false;
  // A shape stands for the names in its slots: once they are found to be
  // the parameters' in order, the shape says so.
  const bool named = space->shape == run.frameShape;
  for (size_t i = 0; i < count; i++) {
    const ParameterBinding& p = run.parameters[i];
    const CScriptValue* v = space->elements[i];
    if (!HoldsBoundNumber(space, v, p)) return false;
    const LinkHints& hint = p.nameWord->run->hints;
    if (!named && !SameName(v->text, p.nameWord->text.data() + hint.lastOffset, hint.lastLength)) return false;
  }
  run.frameShape = space->shape;
  return true;
}

// Whether `v`, a slot of the namespace `space`, holds the object parameter
// `p` as its binding leaves it, with an argument copy that its return
// would keep in the record (KeepCompoundMember).
bool HoldsBoundCopy(ScriptPools& pools, const CScriptArray* space, const CScriptValue* v, const ParameterBinding& p) {
  if (!v || v->owner != space || v->kind != kWordName || v->type != kValueCompound || v->attributes != p.attributes ||
      v->stringValue.size() != 0)
    return false;
  const CScriptArray* held = v->data.array;
  return held && held->argumentCopy && ArgumentCopyUnchanged(pools, held, v);
}

// MayKeepFrame for a function with object parameters (WordRun::copyFrame),
// which keeps the namespace when it may: it holds the records of the
// parameters in their slots as their bindings leave them, each object
// parameter's argument copy fit to stay, in the shape and slot order the
// bindings give, and after them the members the call made, in shape order
// too. Those are emptied as EmptyKeptNamespace empties them, now, and the
// parameters stay in a namespace whose shape, stamp and name filter are
// those their bindings leave. A call makes its locals again after its
// bindings, mostly the same names: object literals' keys, a loop's counter.
// False, with nothing changed, when the namespace may not stay.
bool KeepCopyFrame(ScriptEngine& se, CScriptArray* space, CScriptLiteral* entry) {
  WordRun& run = *entry->run;
  if (!run.copyFrame || run.parametersEpoch != se.run.codeEpoch || !se.run.keepFrames || se.pools.refersMade ||
      se.run.threadsHoldingReferences)
    return false;
  const size_t count = run.parameters.size();
  const size_t used = space->shapeSize;
  if (!space->slotEpoch || !space->shape || space->shapeStamp != space->stamp || used < count ||
      space->freeSlot != int32_t(used) || space->memberIndex || space->memberRoot >= 0 ||
      space->kind != kCompoundObject || space->elements.size() != kScannedMemberSlots ||
      space->keptValues.size() + used > kMostKeptValues)
    return false;
  // The shape the bindings left, an ancestor of the namespace's.
  uint32_t shape = space->shape;
  for (size_t i = used; i > count; i--) shape = se.pools.shapeParents[shape].first;
  const bool named = shape == run.frameShape;
  uint64_t bits = 0;
  for (size_t i = 0; i < count; i++) {
    const ParameterBinding& p = run.parameters[i];
    const CScriptValue* v = space->elements[i];
    if (!(p.keyword == kWordTypeObject ? HoldsBoundCopy(se.pools, space, v, p) : HoldsBoundNumber(space, v, p)))
      return false;
    // Each binding takes its record by a name bit the namespace lacks.
    if (bits & p.bit) return false;
    bits |= p.bit;
    const LinkHints& hint = p.nameWord->run->hints;
    if (!named && !SameName(v->text, p.nameWord->text.data() + hint.lastOffset, hint.lastLength)) return false;
  }
  run.frameShape = shape;
  TrimKeptNamespace(se.pools, space, count, shape, bits);
  return true;
}

}  // namespace

// A call's namespace is the function's, named by its entry word, made new
// in the caller's namespace as PushLocalNamespace makes it. A namespace of
// an earlier call that the entry word kept is the same thing: a member of
// that name, of compound type with no attributes, holding an empty object,
// put where a new member would go. Only the records differ, and the
// compound gets a new stamp as a new one would.
void PushCallNamespace(ScriptEngine& se, CScriptLiteral* entry) {
  int32_t thread = se.namespaces.currentThread;
  if (thread < 0) return;
  CScriptArray* top = TopOf(se, thread);
  const std::string& name = entry->text;
  // An entry word is no name word: its link only keeps its name's bit.
  WordRun& kept = RunOf(entry);
  uint64_t& bit = kept.hints.nameBit;
  if (!bit) bit = NameFilterBit(name.data(), name.size());
  if (se.run.verifyLinks)
    ENGINE_ASSERT(bit == NameFilterBit(name.data(), name.size()), "stale name bit for [%s]", name.c_str());
  if (top && !kept.spareNamespaces.empty() && top->kind != kCompoundArray && !top->memberIndex &&
      (!(top->nameBits & bit) || NameMissing(se, kept, top, name))) {
    CScriptValue* holder = kept.spareNamespaces.back();
    kept.spareNamespaces.pop_back();
    CScriptArray* space = holder->data.array;
    EmptyKeptFrame(se.pools, space);
    space->keptEntryStamp = 0;  // entered otherwise
    space->callerNameBits = top->nameBits;
    space->callerStamp = top->stamp;
    InsertMember(top, holder, bit);  // the caller's stamp stays, as for a new holder
    space->stamp = se.pools.NewStamp();
    space->spareEpoch = se.run.codeEpoch;
    TopOf(se, thread) = space;
    StartShape(se.pools, space, true);
    return;
  }
  bool created = PushNamespace(se, name.c_str());
  CScriptArray* space = TopOf(se, thread);
  if (space) space->callerStamp = 0;
  StartShape(se.pools, space, false);
  if (!created || !se.run.reuseNamespaces) return;
  space->spareOf = entry;
  space->spareEpoch = se.run.codeEpoch;
}

namespace {

// The thread's innermost namespace, the caller's, when the entry word's
// last kept frame may go into it: the frame was kept under this code, and
// the caller takes a member as PushCallNamespace asks of it, with no name
// of the entry's in it already; `holder` is then the kept frame's. Null
// otherwise.
[[gnu::always_inline]] inline CScriptArray** KeptFrameCaller(ScriptEngine& se, WordRun& run,
                                                             const CScriptLiteral* entry, CScriptValue** holder) {
  const int32_t thread = se.namespaces.currentThread;
  if (thread < 0 || run.spareNamespaces.empty()) return nullptr;
  *holder = run.spareNamespaces.back();
  const CScriptArray* space = (*holder)->data.array;
  const uint64_t epoch = se.run.codeEpoch;
  if (space->keptFrameEpoch != epoch || run.parametersEpoch != epoch) return nullptr;
  CScriptArray*& current = TopOf(se, thread);
  CScriptArray* top = current;
  const uint64_t bit = run.hints.nameBit;  // set by the call that made the namespace
  if (!top || top->kind == kCompoundArray || top->memberIndex ||
      ((top->nameBits & bit) && !NameMissing(se, run, top, entry->text)))
    return nullptr;
  return &current;
}

// The kept frame's holder goes into the caller, `*current`, and its
// namespace becomes the thread's innermost, as PushCallNamespace puts a
// kept one in.
[[gnu::always_inline]] inline void PutKeptFrame(ScriptEngine& se, WordRun& run, CScriptArray** current,
                                                CScriptValue* holder) {
  CScriptArray* top = *current;
  CScriptArray* space = holder->data.array;
  const uint64_t callerNameBits = top->nameBits;
  InsertMember(top, holder, run.hints.nameBit);  // the caller's stamp stays, as for a new holder
  run.spareNamespaces.pop_back();
  space->callerNameBits = callerNameBits;
  space->callerStamp = top->stamp;
  space->spareEpoch = se.run.codeEpoch;
  space->keptFrameEpoch = 0;
  *current = space;
}

// A number argument into its parameter's record, as its binding assigns a
// new number variable.
[[gnu::always_inline]] inline void WriteNumberArgument(CScriptValue* v, const CScriptLiteral* argument) {
  v->data = ScriptPayload{};
  if (argument->kind == kWordInt) v->data.i = argument->payload.i;
  else v->data.f = argument->payload.f;
}

// The bindings' words are done: their arguments leave the stack and the
// thread goes on after the last one's pop, as BindPlannedParameters leaves it.
[[gnu::always_inline]] inline void EndKeptBindings(ScriptEngine& se, ScriptThread* t, CScriptLiteral* entry,
                                                   const std::vector<ParameterBinding>& plan, int32_t* count) {
  const int32_t bindings = int32_t(plan.size());
  t->data.end -= bindings;
  *count += bindings;
  if (!bindings) {
    t->currentWord = entry->next;
    return;
  }
  const ParameterBinding& last = plan.back();
  se.run.executing = last.popWord;
  se.namespaces.currentLink = last.popWord->position.linkIndex;
  t->currentWord = last.after;
}

}  // namespace

bool EnterKeptFrame(ScriptEngine& se, ScriptThread* t, CScriptLiteral* entry, int32_t* count, int32_t limit) {
  WordRun* run = entry->run.get();
  if (!run) return false;
  CScriptValue* holder = nullptr;
  CScriptArray** current = KeptFrameCaller(se, *run, entry, &holder);
  if (!current) return false;
  // What BindPlannedParameters asks of each binding, and an argument that
  // it binds directly: the first binding takes the top of the stack.
  const std::vector<ParameterBinding>& plan = run->parameters;
  const int32_t bindings = int32_t(plan.size());
  WordStack& data = t->data;
  if (data.end < bindings || *count > limit - bindings) return false;
  if (bindings && (!run->parametersFile || run->parametersFile != se.run.lastFile)) return false;
  CScriptLiteral* const* arguments = data.entries.data() + data.end;
  for (int32_t i = 0; i < bindings; i++) {
    const ParameterBinding& p = plan[size_t(i)];
    if (arguments[-1 - i]->kind != (p.keyword == kWordTypeInt ? kWordInt : kWordFloat)) return false;
  }
  // The holder goes in first, as for any kept namespace: nothing has
  // changed if that fails. The arguments then go into their records; the
  // namespace's shape, stamp and filter are those the bindings leave.
  PutKeptFrame(se, *run, current, holder);
  CScriptArray* space = holder->data.array;
  CScriptValue* const* slots = space->elements.data();
  for (int32_t i = 0; i < bindings; i++) WriteNumberArgument(slots[i], arguments[-1 - i]);
  space->keptEntryStamp = space->stamp;
  EndKeptBindings(se, t, entry, plan, count);
  return true;
}

bool EnterCopyFrame(ScriptEngine& se, ScriptThread* t, CScriptLiteral* entry, int32_t* count, int32_t limit) {
  WordRun* run = entry->run.get();
  if (!run || !run->copyFrame) return false;
  CScriptValue* holder = nullptr;
  CScriptArray** current = KeptFrameCaller(se, *run, entry, &holder);
  if (!current) return false;
  CScriptArray* space = holder->data.array;
  const std::vector<ParameterBinding>& plan = run->parameters;
  const int32_t bindings = int32_t(plan.size());
  WordStack& data = t->data;
  if (data.end < bindings || *count > limit - bindings) return false;
  if (!run->parametersFile || run->parametersFile != se.run.lastFile) return false;
  // Each argument as BindDirectArgument binds it: a number of its
  // parameter's type, or a variable of an object that the argument copy
  // kept in the parameter's record takes in place (CopyObjectInto).
  CScriptLiteral* const* arguments = data.entries.data() + data.end;
  CScriptValue* const* slots = space->elements.data();
  int32_t lastObject = -1;
  for (int32_t i = 0; i < bindings; i++) {
    const ParameterBinding& p = plan[size_t(i)];
    const CScriptLiteral* argument = arguments[-1 - i];
    if (p.keyword != kWordTypeObject) {
      if (argument->kind != (p.keyword == kWordTypeInt ? kWordInt : kWordFloat)) return false;
      continue;
    }
    const CScriptValue* named = argument->kind == kWordReference ? argument->payload.value : nullptr;
    if (!named || named->type != kValueCompound || !named->data.array) return false;
    lastObject = i;
  }
  // Every copy but the last is asked first; the last one is made, or fails
  // with nothing done.
  for (int32_t i = 0; i < lastObject; i++)
    if (plan[size_t(i)].keyword == kWordTypeObject &&
        !ObjectCopyFits(slots[i]->data.array, arguments[-1 - i]->payload.value->data.array))
      return false;
  if (lastObject < 0 ||
      !CopyObjectInto(slots[lastObject]->data.array, arguments[-1 - lastObject]->payload.value->data.array))
    return false;
  PutKeptFrame(se, *run, current, holder);
  space->keptEntryStamp = 0;  // its return empties what the call made
  for (int32_t i = 0; i < bindings; i++) {
    const CScriptLiteral* argument = arguments[-1 - i];
    CScriptValue* v = slots[i];
    if (plan[size_t(i)].keyword == kWordTypeObject) {
      CScriptArray* copy = v->data.array;
      if (i < lastObject) CopyObjectInto(copy, argument->payload.value->data.array);
      copy->owner = v;  // CopyObjectInto gave it the source's
      continue;
    }
    WriteNumberArgument(v, argument);
  }
  EndKeptBindings(se, t, entry, plan, count);
  return true;
}

namespace {

// Removes the current thread's innermost namespace; its name goes to
// `name` when given.
void UnlinkLocalNamespace(ScriptEngine& se, std::string* name) {
  int32_t thread = se.namespaces.currentThread;
  if (thread < 0) RaiseScriptError("%s", Sjis("スタックアンダーフロー(ローカル変数名前空間)"));
  CScriptArray*& current = TopOf(se, thread);
  CScriptArray* top = current;
  if (!top) RaiseScriptError("%s", Sjis("スタックアンダーフロー(ローカル変数名前空間)"));
  top->keptEntryStamp = 0;
  CScriptValue* holder = top->owner;
  if (!holder || !holder->owner) RaiseScriptError("%s", Sjis("スタックアンダーフロー(ローカル変数配列)"));
  CScriptArray* outer = holder->owner;
  if (name) *name = holder->text;
  current = outer == se.namespaces.global ? nullptr : outer;
  uint64_t before = outer->stamp;
  // A call's namespace goes back to its function's entry word, emptied,
  // while the code is as it was and the holder is as the call made it.
  CScriptLiteral* entry = top->spareOf;
  if (entry && top->spareEpoch == se.run.codeEpoch && outer != se.namespaces.global &&
      holder->type == kValueCompound && holder->data.array == top && holder->attributes == 0 &&
      SameName(holder->text, entry->text.data(), entry->text.size()) &&
      (entry->run ? *entry->run : RunOf(entry)).spareNamespaces.size() < kMostSpareNamespaces &&
      DetachMember(se.pools, outer, holder)) {
    outer->stamp = before;
    // Nothing else came or went in the caller: its members are those it had
    // before the holder went in, and so is their filter.
    if (top->callerStamp == before && before) outer->nameBits = top->callerNameBits;
    if (MayKeepFrame(se, top, entry) || KeepCopyFrame(se, top, entry)) top->keptFrameEpoch = se.run.codeEpoch;
    else EmptyKeptNamespace(se.pools, top);
    entry->run->spareNamespaces.push_back(holder);
    return;
  }
  RemoveMember(se.pools, outer, holder);
  if (outer != se.namespaces.global) outer->stamp = before;
}

// UnlinkLocalNamespace's work for the return of a call that took a kept
// namespace in place (EnterKeptFrame) and left its stamp as it found it:
// the same records stand in the same slots, those the last return found fit
// to keep, under the holder it inserted (whose name, as any member's, has
// not changed since that return compared it). What a call may change
// without a new stamp is asked again: the run's state, the values' types
// and attributes, where the holder stands in the caller. False, with
// nothing changed, when UnlinkLocalNamespace must run.
[[gnu::always_inline]] inline bool LeaveKeptFrame(ScriptEngine& se) {
  const int32_t thread = se.namespaces.currentThread;
  std::vector<CScriptArray*>& tops = se.namespaces.threadTop;
  if (thread < 0 || size_t(thread) >= tops.size()) return false;
  CScriptArray* top = tops[size_t(thread)];
  if (!top || !top->keptEntryStamp || top->keptEntryStamp != top->stamp || top->shapeStamp != top->stamp)
    return false;
  const uint64_t epoch = se.run.codeEpoch;
  CScriptValue* holder = top->owner;
  CScriptLiteral* entry = top->spareOf;
  if (!holder || !entry || !entry->run || top->spareEpoch != epoch) return false;
  CScriptArray* outer = holder->owner;
  WordRun& run = *entry->run;
  if (!outer || outer == se.namespaces.global || outer->memberIndex || outer->memberRoot >= 0 ||
      holder->type != kValueCompound || holder->data.array != top || holder->attributes != 0 ||
      run.spareNamespaces.size() >= kMostSpareNamespaces)
    return false;
  const size_t slot = size_t(outer->freeSlot) - 1;  // where InsertMember put it: wraps when freeSlot is 0
  if (slot >= outer->elements.size() || outer->elements[slot] != holder) return false;
  // MayKeepFrame's questions that the stamp leaves open.
  if (!FramesMayStay(se, run)) return false;
  const size_t count = run.parameters.size();
  if (top->shapeSize != count || top->freeSlot != int32_t(count) || top->kind != kCompoundObject ||
      top->elements.size() != kScannedMemberSlots)
    return false;
  CScriptValue* const* slots = top->elements.data();
  for (size_t i = 0; i < count; i++)
    if (!HoldsBoundNumber(top, slots[i], run.parameters[i])) return false;
  // The holder leaves the caller as DetachMember takes it out, and the
  // caller's stamp and filter are as UnlinkLocalNamespace leaves them.
  const uint64_t before = outer->stamp;
  outer->elements[slot] = nullptr;
  outer->freeSlot = int32_t(slot);
  se.pools.NewStamp();  // DetachMember's stamp, which the caller does not keep
  holder->owner = nullptr;
  if (top->callerStamp == before && before) outer->nameBits = top->callerNameBits;
  tops[size_t(thread)] = outer;
  top->keptEntryStamp = 0;
  run.frameShape = top->shape;
  top->keptFrameEpoch = epoch;
  run.spareNamespaces.push_back(holder);
  return true;
}

}  // namespace

std::string PopLocalNamespace(ScriptEngine& se) {
  std::string name;
  UnlinkLocalNamespace(se, &name);
  return name;
}

void DropLocalNamespaces(ScriptEngine& se, int32_t thread) {
  if (thread < 0) return;
  CurrentThreadScope scope(se, thread);
  try {
    while (TopOf(se, thread)) PopLocalNamespace(se);
  } catch (const ScriptError&) {
    TopOf(se, thread) = nullptr;  // a broken chain is simply forgotten
  }
}

// ----------------------------------------------------------------------------
// Creating and ending threads
// ----------------------------------------------------------------------------

int32_t CreateThreadFromValue(ScriptEngine& se, CScriptValue* function, CScriptLiteral* argument) {
  if (!function) RaiseScriptError("%s", Sjis("ジャンプ先の関数がありません。create_threadシステム割り込み命令は失敗しました。"));
  int32_t key = 0;
  for (const ScriptThread* t : se.threads)
    if (t && t->orderKey > key) key = t->orderKey;
  key = WrapAdd(key, 1);
  // The first free slot; the thread whose slice is running never counts as
  // free, even when its current word has just run out. By index: the table
  // grows here.
  size_t index = 0;
  while (index < se.threads.size() && se.threads[index] &&
         (se.threads[index]->currentWord || int32_t(index) == se.run.runningThread))
    index++;
  if (index == se.threads.size()) {
    if (se.threads.size() + 256 > size_t(se.run.threadLimit))
      RaiseScriptError("%s", Sjis("これ以上スレッドは生成できません。create_threadシステム割り込み命令は失敗しました。"));
    se.threads.resize(se.threads.size() + 256, nullptr);
  }
  if (size_t(se.namespaces.threadTop.size()) < se.threads.size())
    se.namespaces.threadTop.resize(se.threads.size(), nullptr);
  if (!se.threads[index]) {
    se.threads[index] = new (std::nothrow) ScriptThread;
    if (!se.threads[index])
      RaiseScriptError("%s", Sjis("これ以上スレッドは生成できません。create_threadシステム割り込み命令は失敗しました。"));
  }
  ScriptThread* t = se.threads[index];
  ForgetHeldReferences(se, t);
  t->data.end = 0;
  t->calls.end = 0;
  t->runWhilePaused = 0;
  t->orderKey = key;
  t->wait = 0;
  int32_t thread = int32_t(index);
  {
    CurrentThreadScope scope(se, thread);
    DropLocalNamespaces(se, thread);
    PushLocalNamespace(se, function->text.c_str());
  }
  StackPushInt(se, t->calls, 0);  // the root marker
  ResolveFunctionTarget(se, function, thread);
  // The argument: an int arrives as a float and a float as an int.
  StackOperand op;
  switch (argument ? LookupStackVariable(argument, &op) : int(kOperandNone)) {
    case kOperandInt: StackPushFloat(se, t->data, float(op.i)); break;
    case kOperandFloat: StackPushInt(se, t->data, op.i); break;
    case kOperandString: StackPushText(se, t->data, op.text ? op.text : "", kWordString); break;
    case kOperandCompound:
      StackPushCompound(se, t->data, TakeOrCopyCompound(se.pools, argument, op.array));
      break;
    default:
      t->currentWord = nullptr;
      RaiseScriptError("%s", Sjis("スレッドへの引数が数値ではありません。"));
  }
  return thread;
}

int32_t CreateScriptThread(ScriptEngine& se, CScriptValue* function, int32_t argument) {
  OwnedLiteral word = OwnLiteral(se.pools, se.pools.AllocScriptLiteral());
  if (!word) RaiseScriptError("%s", Sjis("割り当て可能なCScriptLiteralインスタンスがなくなりました。"));
  SetIntValue(se.pools, word.get(), argument);
  return CreateThreadFromValue(se, function, word.get());
}

void ForgetHeldReferences(ScriptEngine& se, ScriptThread* t) {
  if (!t->holdsReferences) return;
  t->holdsReferences = false;
  se.run.threadsHoldingReferences--;
}

void NoteHeldReferences(ScriptEngine& se, ScriptThread* t) {
  ForgetHeldReferences(se, t);
  if (!t->currentWord) return;  // an ended thread's words are never read
  for (int32_t i = 0; i < t->data.end; i++) {
    if (t->data.entries[size_t(i)]->kind != kWordReference) continue;
    t->holdsReferences = true;
    se.run.threadsHoldingReferences++;
    return;
  }
}

void EndThread(ScriptEngine& se, int32_t thread) {
  if (thread < 0) {
    for (size_t i = 0; i < se.threads.size(); i++) EndThread(se, int32_t(i));
    return;
  }
  if (size_t(thread) >= se.threads.size() || !se.threads[size_t(thread)]) return;
  ScriptThread* t = se.threads[size_t(thread)];
  t->currentWord = nullptr;
  ForgetHeldReferences(se, t);
  DropLocalNamespaces(se, thread);
  FreeWordStack(se, t->data);
  FreeWordStack(se, t->calls);
}

// ----------------------------------------------------------------------------
// Returning
// ----------------------------------------------------------------------------

namespace {

// Whether `value` is a variable of the namespace `space`, or a member or
// element inside one of its compounds. A value's owners lead up a tree:
// one that reaches `outer`, a compound above `space`, before `space` is
// held elsewhere (the caller's own variables, mostly, end there at once).
bool HeldBy(const CScriptValue* value, const CScriptArray* space, const CScriptArray* outer) {
  for (int depth = 0; value && depth <= kMaxCompoundDepth + 1; depth++) {
    const CScriptArray* a = value->owner;
    if (!a || a == outer) return false;
    if (a == space) return true;
    value = a->owner;
  }
  return false;
}

// A callee's code may push a call marker and return before its call: the
// return then takes that marker for the call's, and the words the callee
// pushed before it stay on the caller's stack. Those naming a variable of
// the callee's namespace (or a member inside one) would read a record the
// return gives back, and whatever took it next: they name the pools' dead
// value instead, which reads as an undefined variable without a name, as
// a record given back does. The caller's own words go down to its marker.
// Mostly they name no variable (pending results), or the caller's own
// variables, members of the namespace that holds the callee's.
inline void DropStrayReferences(ScriptEngine& se, WordStack& data, int32_t thread) {
  const CScriptArray* top = nullptr;
  const CScriptArray* outer = nullptr;
  for (int32_t i = data.end; i-- > 0;) {
    CScriptLiteral* w = data.entries[size_t(i)];
    if (w->kind == kWordCallMarker) return;
    if (w->kind != kWordReference) continue;
    if (!top) {
      top = TopOf(se, thread);
      if (!top) return;
      outer = top->owner ? top->owner->owner : nullptr;  // the holder's owner
    }
    const CScriptValue* v = w->payload.value;
    if (v && outer && v->owner == outer) continue;
    if (HeldBy(v, top, outer)) w->payload.value = se.pools.DeadValue();
  }
}

}  // namespace

namespace {

// A call's end once its value is pushed: its namespace goes, and the thread
// goes on at the word its call kept.
void LeaveCall(ScriptEngine& se, ScriptThread* t) {
  UnlinkLocalNamespace(se, nullptr);
  CScriptLiteral* back = StackPop(t->calls);
  t->currentWord = back->kind == kWordFunctionConstant ? back->payload.word : nullptr;
}

// The same for a call that gives back a number, as the calls whose
// namespaces are kept in place mostly do.
[[gnu::always_inline]] inline void LeaveNumberCall(ScriptEngine& se, ScriptThread* t) {
  if (!LeaveKeptFrame(se)) UnlinkLocalNamespace(se, nullptr);
  CScriptLiteral* back = StackPop(t->calls);
  t->currentWord = back->kind == kWordFunctionConstant ? back->payload.word : nullptr;
}

}  // namespace

void ReturnIntToCaller(ScriptEngine& se, ScriptThread* t, int32_t value) {
  DropStrayReferences(se, t->data, se.namespaces.currentThread);
  StackPushInt(se, t->data, value);
  LeaveNumberCall(se, t);
}

void ReturnFloatToCaller(ScriptEngine& se, ScriptThread* t, float value) {
  DropStrayReferences(se, t->data, se.namespaces.currentThread);
  StackPushFloat(se, t->data, value);
  LeaveNumberCall(se, t);
}

void ReturnCompoundToCaller(ScriptEngine& se, ScriptThread* t, CScriptValue* variable) {
  int32_t thread = se.namespaces.currentThread;
  WordStack& data = t->data;
  DropStrayReferences(se, data, thread);
  CScriptArray* array = variable->data.array;
  // A compound in a variable of the namespace that goes now is taken out of
  // it rather than copied (unless a refer may lead into it).
  if (array && variable->owner && variable->owner == TopOf(se, thread) && !se.pools.refersMade) {
    variable->data.array = nullptr;
    array->owner = nullptr;
    array->returnedArgument = array->argumentCopy;
    array->argumentCopy = false;
    StackPushCompound(se, data, array);
  } else {
    StackPushCompound(se, data, array ? CopyCompound(se.pools, array) : nullptr);
  }
  LeaveCall(se, t);
}

void ReturnFromCall(ScriptEngine& se, int32_t thread) {
  ScriptThread* t = se.threads[size_t(thread)];
  WordStack& data = t->data;
  CScriptLiteral* value = StackPop(data);
  StackTrimToMarker(data);
  if (data.end > 0) {
    // A call returns: its marker is on top and takes the value. The value
    // is copied out before the callee's namespace (which may hold it) goes.
    StackPop(data);
    // An int, or an int variable, is what most calls give back.
    const CScriptValue* named = value->kind == kWordReference ? value->payload.value : nullptr;
    if (value->kind == kWordInt || (named && named->type == kValueInt)) {
      ReturnIntToCaller(se, t, named ? named->data.i : value->payload.i);
      return;
    }
    // And a float, as the switch below returns it.
    if (value->kind == kWordFloat || (named && named->type == kValueFloat)) {
      ReturnFloatToCaller(se, t, named ? named->data.f : value->payload.f);
      return;
    }
    if (named && named->type == kValueCompound) {
      ReturnCompoundToCaller(se, t, value->payload.value);
      return;
    }
    DropStrayReferences(se, data, thread);
    StackOperand op;
    switch (LookupStackVariable(value, &op)) {
      case kOperandInt: StackPushInt(se, data, op.i); break;
      case kOperandFloat: StackPushFloat(se, data, op.f); break;
      case kOperandString: StackPushText(se, data, op.text ? op.text : "", kWordString); break;
      case kOperandFunction: {
        std::string name = op.text ? op.text : "";
        StackPushHandle(se, data, op.target)->text = name;
        break;
      }
      case kOperandCompound:
        // A compound word is taken; one a refer leads to is copied.
        StackPushCompound(se, data, TakeOrCopyCompound(se.pools, value, op.array));
        break;
      default: RaiseScriptError("%s", Sjis("returnの戻り値が不正な型です。"));
    }
    LeaveCall(se, t);
    return;
  }
  // No call is active: the thread's root function returns and the thread
  // ends at its next loop turn. The end of "main" ends the script.
  t->wait = -1;
  std::string name = PopLocalNamespace(se);
  size_t from = 0;
  if (!name.empty() && name[0] == '[') {
    size_t close = name.find(']');
    if (close != std::string::npos) from = close + 1;
  }
  if (name.compare(from, std::string::npos, "main") == 0)
    for (size_t i = 0; i < se.threads.size(); i++)
      if (se.threads[i]) se.threads[i]->currentWord = nullptr;
}

}  // namespace script
