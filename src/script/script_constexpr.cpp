// script_constexpr.cpp -- constant expressions evaluated at compile time: the
// initial values of global and static variables and every value of a data
// file. Operators follow the run-time rules; errors are listed, not raised.

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/core_public.h"
#include "script/script_local.h"

namespace script {

using core::Sjis;

// ----------------------------------------------------------------------------
// Token groups
// ----------------------------------------------------------------------------

int SkipTokenGroup(CScriptLiteral* first, int a, int b, CScriptLiteral** stop) {
  // Walks the tokens from `first`, counting group depth with OpensGroup and ClosesGroup, and stops
  // at the first token at depth zero whose kind is `a`, `b` or a semicolon. It also stops at a
  // closer with no opener before it. The stop token goes into `*stop` and its kind is returned.
  // For "( x , y ) , z" with `a` as the comma, the inner comma is at depth 1 and is passed over,
  // so the outer comma is returned.
  int depth = 0;
  for (CScriptLiteral* t = first; t; t = t->next) {
    int k = t->kind;
    // The stop kinds are tested before the depth changes, so at depth zero a stop kind wins even
    // over an opener or closer.
    if (depth == 0 && (k == a || k == b || k == kWordSemicolon)) {
      *stop = t;
      return k;
    }
    if (OpensGroup(k)) {
      depth++;
    } else if (ClosesGroup(k)) {
      if (depth == 0) {  // a closer of an enclosing group ends this one too
        *stop = t;
        return k;
      }
      depth--;
    }
  }
  *stop = nullptr;
  // The list ran out with no stop: `*stop` is null and the kind is 0.
  return 0;
}

// Reports the token just after the stop token: `*next` points at it and its kind is returned. When
// the stop is the last token, `*next` is the stop itself and the stop's kind is returned. When
// there is no stop at all, `*next` is null and 0 is returned.
int ReadTokenAfterGroup(CScriptLiteral* first, int a, int b, CScriptLiteral** next) {
  CScriptLiteral* stop = nullptr;
  int kind = SkipTokenGroup(first, a, b, &stop);
  *next = stop && stop->next ? stop->next : stop;
  return stop && stop->next ? stop->next->kind : kind;
}

// ----------------------------------------------------------------------------
// Operators on constant words
// ----------------------------------------------------------------------------

namespace {

// Only int and float words count as numbers. Strings, compounds and handles do not.
bool IsNumber(const CScriptLiteral* w) { return w->kind == kWordInt || w->kind == kWordFloat; }
bool IsIntWord(const CScriptLiteral* w) { return w->kind == kWordInt; }
// An int becomes a float through a plain conversion, so large ints round: 16777217 becomes
// 16777216.0.
float FloatOf(const CScriptLiteral* w) { return w->kind == kWordFloat ? w->payload.f : float(w->payload.i); }
// A float becomes an int through TruncateToInt, so 2.7 gives the same int as that call gives for
// 2.7.
int32_t IntOf(const CScriptLiteral* w) { return w->kind == kWordFloat ? TruncateToInt(w->payload.f) : w->payload.i; }

// The text of a word joined to a string: "%d", "%f", the string, or a
// compound's compact text form.
std::string JoinText(const CScriptLiteral* w) {
  // Longer texts are cut to the buffer by snprintf. With "%f", 1.5 gives "1.500000".
  char text[kFloatTextBytes];
  switch (w->kind) {
    case kWordInt: std::snprintf(text, sizeof text, "%d", w->payload.i); return text;
    case kWordFloat: std::snprintf(text, sizeof text, "%f", double(w->payload.f)); return text;
    case kWordCompound: return WriteCompoundText(w->payload.array, 0);
    // Strings, and any other kind, join with their stored text.
    default: return w->text;
  }
}

// The name of an operator in the messages: ">=" is named "=>" there.
const char* MessageName(int op, const char* text) {
  switch (op) {
    case kWordGreaterEqual: return "=>";
    case kWordLessEqual: return "<=";
    case kWordNotEqual: return "!=";
    default: return text;
  }
}

// The constant value of a variable (after refer links) into `word`. False
// for a type that has none here.
bool ValueIntoWord(ScriptEngine& se, const CScriptValue* v, CScriptLiteral* word) {
  // Each supported type is copied into `word`. For a function or system call the word becomes a
  // handle and takes the target word's text. A compound is copied, so the word never shares the
  // variable's array. A null array gives a new empty compound.
  ScriptPools& pools = se.pools;
  switch (v->type) {
    case kValueInt: SetIntValue(pools, word, v->data.i); return true;
    case kValueFloat: SetFloatValue(pools, word, v->data.f); return true;
    case kValueString: SetValueFromText(pools, word, v->stringValue.c_str(), kWordString); return true;
    case kValueFunction:
    case kValueSystemCall:
      if (!v->data.word) return false;
      SetHandleValue(pools, word, v->data.word);
      word->text = v->data.word->text;
      return true;
    case kValueCompound:
      SetObjectValue(pools, word, v->data.array ? CopyCompound(pools, v->data.array) : NewCompound(pools, nullptr));
      return true;
    default: return false;
  }
}

// Applies one binary operator in place. The result replaces `l`, and `r` is only read. A failure
// lists an error at `where_`, sets `l` to int 0 and sets `failed`, so the caller's expression can
// go on. `where_` is a reference: the position passed in must outlive the object.
class Operators {
 public:
  Operators(ScriptEngine& se, const SourcePosition& where) : se_(se), pools_(se.pools), where_(where) {}

  // Once set, this stays true for the object's life. ApplyBinaryOperator makes one object per
  // operator.
  bool failed = false;  // an error was listed

  void Apply(CScriptLiteral* l, CScriptLiteral* r, int op, const char* text) {
    // A negative level means the kind is not an operator at all.
    if (OperatorLevel(op) < 0) {
      Fail(l, Sjis("式に不正な演算子[%s]があります。"), text);
      return;
    }
    // Two ints give an int result. If either number is a float, both are widened and the result is
    // a float: 7 - 2.5 gives 4.5.
    bool numbers = IsNumber(l) && IsNumber(r);
    bool ints = IsIntWord(l) && IsIntWord(r);
    switch (op) {
      case kWordAdd: return Add(l, r, numbers, ints);
      case kWordSubtract:
        if (numbers) return ints ? SetIntValue(pools_, l, WrapSub(l->payload.i, r->payload.i))
                                 : SetFloatValue(pools_, l, FloatOf(l) - FloatOf(r));
        // Compound minus compound adds a copy of `l` to an elementwise negation of `r`. The
        // negated copy goes back to the pools after the add, and the result is owned by `l`.
        if (l->kind == kWordCompound && r->kind == kWordCompound) {
          CScriptArray* result = CopyCompound(pools_, l->payload.array);
          CScriptArray* negated = ApplyElementwiseOp(pools_, r->payload.array, kOpNegate, 0);
          AddCompoundsOrFree(result, negated);
          pools_.ReleaseScriptArray(negated);
          return SetObjectValue(pools_, l, result);
        }
        return Fail(l, Sjis("数値以外では-演算子は使用できません。"));
      case kWordMultiply:
        if (numbers) return ints ? SetIntValue(pools_, l, WrapMul(l->payload.i, r->payload.i))
                                 : SetFloatValue(pools_, l, FloatOf(l) * FloatOf(r));
        // A compound and a number multiply elementwise in either order. The result always goes
        // into `l`.
        if (l->kind == kWordCompound && IsNumber(r)) return Elementwise(l, l->payload.array, r, kWordMultiply);
        if (IsNumber(l) && r->kind == kWordCompound) return Elementwise(l, r->payload.array, l, kWordMultiply);
        return Fail(l, Sjis("数値以外では*演算子は使用できません。"));
      case kWordDivide:
      case kWordModulo:
        // A divisor counts as zero only when both its int and float readings are zero. 0.5
        // truncates to int 0, but its float reading is 0.5, so it is allowed.
        if (IsNumber(r) && IntOf(r) == 0 && FloatOf(r) == 0.0f) return Fail(l, Sjis("ゼロによる除算。"));
        if (op == kWordDivide) {
          if (numbers) return ints ? SetIntValue(pools_, l, IntDivide(l->payload.i, r->payload.i))
                                   : SetFloatValue(pools_, l, FloatOf(l) / FloatOf(r));
          if (l->kind == kWordCompound && IsNumber(r)) return Elementwise(l, l->payload.array, r, kWordDivide);
          return Fail(l, Sjis("数値以外では/演算子は使用できません。"));
        }
        if (numbers) {
          if (ints) return SetIntValue(pools_, l, IntModulo(l->payload.i, r->payload.i));
          float x = FloatOf(l), y = FloatOf(r);
          // The float remainder takes the sign of `x`. 7.5 % 2 is 7.5 - 3*2 = 1.5, and -7.5 % 2 is
          // -7.5 - (-3)*2 = -1.5.
          return SetFloatValue(pools_, l, x - std::trunc(x / y) * y);
        }
        return Fail(l, Sjis("数値以外では%演算子は使用できません。"));
      case kWordGreater:
      case kWordLess:
      case kWordGreaterEqual:
      case kWordLessEqual:
      case kWordEqual:
      case kWordNotEqual: return Compare(l, r, op, text);
      case kWordXor:
      case kWordBitAnd:
      case kWordBitOr:
      case kWordShiftLeft:
      case kWordShiftRight:
      case kWordLogicalAnd:
      case kWordLogicalOr: {
        if (!numbers) return Fail(l, Sjis("数値以外では%s演算子は使用できません。"), text);
        // Floats are truncated first: 2.9 & 3 is 2 & 3 = 2. The logical operators yield 0 or 1.
        // Both operands are already values, so nothing is skipped.
        int32_t x = IntOf(l), y = IntOf(r);
        int32_t v = 0;
        switch (op) {
          case kWordXor: v = x ^ y; break;
          case kWordBitAnd: v = x & y; break;
          case kWordBitOr: v = x | y; break;
          case kWordShiftLeft: v = ShiftLeft(x, y); break;
          case kWordShiftRight: v = ShiftRight(x, y); break;
          case kWordLogicalAnd: v = x != 0 && y != 0; break;
          default: v = x != 0 || y != 0; break;
        }
        return SetIntValue(pools_, l, v);
      }
      case kWordMember: return Member(l, r);
      case kWordOpenBracket: return Index(l, r);
      default: return Fail(l, Sjis("式に不正な演算子[%s]があります。"), text);
    }
  }

 private:
  template <typename... Args>
  void Fail(CScriptLiteral* l, const char* format, Args... args) {
    // `l` is reset to int 0 after each failure, so later operators get a defined value.
    failed = true;
    AddCompileErrorf(se_, &where_, format, args...);
    SetIntValue(pools_, l, 0);
  }
  void Fail(CScriptLiteral* l, const char* message) {
    failed = true;
    AddCompileErrorf(se_, &where_, "%s", message);
    SetIntValue(pools_, l, 0);
  }

  // Guards are destroyed in reverse order of declaration. That is why the target's guard is
  // declared second, so it goes back first. On success both guards let go: the caller keeps
  // `target`, and `source` stays with its owner.
  void AddCompoundsOrFree(CScriptArray* target, CScriptArray* source) {
    // Both go back to the pools if the add raises, the target first.
    OwnedCompound sourceOwner = OwnCompound(pools_, source);
    OwnedCompound targetOwner = OwnCompound(pools_, target);
    AddCompounds(pools_, target, source);
    targetOwner.release();
    sourceOwner.release();
  }

  // Two numbers add. A string joined with a string, number or compound gives text: "a" + 1 is
  // "a1", and 1.5 + "x" is "1.500000x". Two compounds merge into a copy of `l`.
  void Add(CScriptLiteral* l, CScriptLiteral* r, bool numbers, bool ints) {
    if (numbers) {
      if (ints) return SetIntValue(pools_, l, WrapAdd(l->payload.i, r->payload.i));
      return SetFloatValue(pools_, l, FloatOf(l) + FloatOf(r));
    }
    bool lText = l->kind == kWordString, rText = r->kind == kWordString;
    bool lJoin = lText || IsNumber(l) || l->kind == kWordCompound;
    bool rJoin = rText || IsNumber(r) || r->kind == kWordCompound;
    // A number plus a compound is not joined because neither side is a string. It falls through to
    // the error.
    if ((lText && rJoin) || (rText && lJoin)) {
      std::string joined = JoinText(l) + JoinText(r);
      return SetValueFromText(pools_, l, joined.c_str(), kWordString);
    }
    if (l->kind == kWordCompound && r->kind == kWordCompound) {
      CScriptArray* result = CopyCompound(pools_, l->payload.array);
      AddCompoundsOrFree(result, r->payload.array);
      return SetObjectValue(pools_, l, result);
    }
    Fail(l, Sjis("数値または文字列以外では+演算子は使用できません。"));
  }

  void Elementwise(CScriptLiteral* l, const CScriptArray* array, const CScriptLiteral* by, int op) {
    // An int factor goes to ApplyElementwiseOp with its int payload. Anything else goes to
    // CompoundBinaryOp with its float payload.
    CScriptArray* result = IsIntWord(by) ? ApplyElementwiseOp(pools_, array, op, by->payload.i)
                                         : CompoundBinaryOp(pools_, array, op, by->payload.f);
    SetObjectValue(pools_, l, result);
  }

  void Compare(CScriptLiteral* l, CScriptLiteral* r, int op, const char* text) {
    int order;  // -1, 0, 1, or 2 for unordered (NaN)
    if (IsNumber(l) && IsNumber(r)) {
      if (IsIntWord(l) && IsIntWord(r)) {
        order = l->payload.i < r->payload.i ? -1 : l->payload.i > r->payload.i ? 1 : 0;
      } else {
        float x = FloatOf(l), y = FloatOf(r);
        // Any comparison with NaN is false for <, > and ==, so it reaches order 2.
        order = x < y ? -1 : x > y ? 1 : x == y ? 0 : 2;
      }
    } else if (l->kind == kWordString && r->kind == kWordString) {
      int c = std::strcmp(l->text.c_str(), r->text.c_str());  // unsigned bytes
      order = c < 0 ? -1 : c > 0 ? 1 : 0;
    } else {
      // Mixed pairs fail too. 1 == "1" is listed as an error, not compared.
      return Fail(l, Sjis("数値と文字列以外では%s演算子は使用できません。"), MessageName(op, text));
    }
    bool result = OrderSatisfies(op, order);
    SetIntValue(pools_, l, result ? 1 : 0);
  }

  // Selects a member (r is its name) or an element (r an index) of l.
  void Member(CScriptLiteral* l, CScriptLiteral* r) {
    // Only an object compound has members. `r` supplies the member name through its text.
    if (l->kind != kWordCompound || !l->payload.array || l->payload.array->kind != kCompoundObject)
      return Fail(l, Sjis("オブジェクトではないのに.演算子が使用されています。"));
    const CScriptValue* v = FindMember(l->payload.array, r->text.c_str());
    if (!v) return Fail(l, Sjis("オブジェクト内に[%s]はありません。"), r->text.c_str());
    Select(l, v);
  }

  void Index(CScriptLiteral* l, CScriptLiteral* r) {
    if (l->kind != kWordCompound || !l->payload.array || l->payload.array->kind != kCompoundArray)
      return Fail(l, Sjis("配列ではないのに配列演算子が使用されています。"));
    // A float index is truncated (2.7 selects element 2). A string index is parsed as decimal
    // text.
    int32_t index = IsNumber(r) ? IntOf(r) : ParseDecimalInt(r->text.c_str());
    const CScriptValue* v = GetElement(l->payload.array, index);
    if (!v) return Fail(l, Sjis("配列[%d]はありません。"), index);
    Select(l, v);
  }

  // The word becomes the selected value; the compound it held goes back.
  void Select(CScriptLiteral* l, const CScriptValue* selected) {
    // The held compound is saved before the word gives it up. The selected value lives inside it,
    // so it must only be released after ValueIntoWord has copied the value out. Releasing it first
    // would leave `v` pointing into freed records.
    CScriptArray* held = l->payload.array;
    GiveUpCompound(l);  // kept alive until the value is read
    const CScriptValue* v = FollowRefer(selected);
    bool ok = v && ValueIntoWord(se_, v, l);
    pools_.ReleaseScriptArray(held);
    // A refer chain ending in null, or a type ValueIntoWord cannot copy, gives this error.
    if (!ok) Fail(l, Sjis("配列の中に数値以外が指定されています。"));
  }

  ScriptEngine& se_;
  ScriptPools& pools_;
  const SourcePosition& where_;
};

}  // namespace

bool ApplyBinaryOperator(ScriptEngine& se, CScriptLiteral* left, CScriptLiteral* right, int op, const char* opText,
                         const SourcePosition& position) {
  // A null operator text is shown as empty in messages. On false, `left` already holds int 0.
  Operators operators(se, position);
  operators.Apply(left, right, op, opText ? opText : "");
  return !operators.failed;
}

// ----------------------------------------------------------------------------
// Constant-expression evaluator
// ----------------------------------------------------------------------------

namespace {

// A constant word owned by the evaluator until it is handed out.
class Constant {
 public:
  // Owns at most one pool word. Make, Adopt and the destructor free the word held before, and
  // Release hands ownership out. Copying is deleted, so a word never has two owners.
  explicit Constant(ScriptEngine& se) : se_(se) {}
  ~Constant() { se_.pools.FreeScriptLiteral(word_); }
  Constant(const Constant&) = delete;
  Constant& operator=(const Constant&) = delete;

  CScriptLiteral* Make() {
    se_.pools.FreeScriptLiteral(word_);
    word_ = se_.pools.AllocScriptLiteral();
    // If the pool is exhausted, the evaluation leaves by a raised script error and `word_` stays
    // null.
    if (!word_) RaiseScriptError("%s", Sjis("割り当て可能なCScriptLiteralインスタンスがなくなりました。"));
    return word_;
  }
  void Adopt(CScriptLiteral* word) {
    se_.pools.FreeScriptLiteral(word_);
    word_ = word;
  }
  CScriptLiteral* get() const { return word_; }
  CScriptLiteral* Release() {
    CScriptLiteral* w = word_;
    word_ = nullptr;
    return w;
  }

 private:
  ScriptEngine& se_;
  CScriptLiteral* word_ = nullptr;
};

bool IsCastKeyword(const CScriptLiteral* t) {
  // Cast types are recognised only by the text of a plain name token.
  return t && t->kind == kWordName &&
         (t->text == "int" || t->text == "float" || t->text == "string" || t->text == "function");
}

// Evaluates by precedence climbing. Each level of recursion reads one operand, then takes
// operators stronger than its stop level, so operators of equal level group to the left.
class Evaluator {
 public:
  explicit Evaluator(ScriptEngine& se) : se_(se), pools_(se.pools) {}

  // The value of the expression at `t` with operators above `stopLevel`;
  // null after a listed error. `*next` is where reading stopped.
  CScriptLiteral* Expression(CScriptLiteral* t, int stopLevel, CScriptLiteral** next) {
    // For a - b - c, the right operand of the first "-" is read with that operator's level as the
    // stop. It stops at the second "-", so the result is (a - b) - c.
    CompileNesting nesting(se_);
    Constant value(se_);
    value.Adopt(Operand(t, next));
    if (!value.get()) return nullptr;
    for (;;) {
      CScriptLiteral* op = *next;
      // The current token is kept in the engine, so an out-of-memory error during the compile is
      // listed at it.
      se_.compile.token = op;
      if (!op) break;
      // The table is indexed by the low seven bits of the kind.
      int level = se_.precedence[op->kind & 127];
      // A parenthesis right after an operand would be a call. A constant expression cannot make
      // calls.
      if (op->kind == kWordOpenParen)
        return Error(op, Sjis("静的変数の初期値計算に関数コール使用できません。"));
      if (level < 0) return Error(op, Sjis("式の中に不正な演算子「%s」があります。"), op->text.c_str());
      // A weaker operator ends this level. `*next` is left at it for the caller.
      if (level <= stopLevel) break;
      // Operators of level 1 are refused in these initial values.
      if (level == 1) return Error(op, Sjis("%s演算子は静的変数の初期値には使用できません。"), op->text.c_str());
      // The index is a full expression up to its "]". An indexing failure only lists its error,
      // and evaluation goes on with int 0.
      if (op->kind == kWordOpenBracket) {
        Constant index(se_);
        index.Adopt(Expression(op->next, 0, next));
        if (!index.get()) return nullptr;
        CScriptLiteral* close = *next;
        if (!close || close->kind != kWordCloseBracket)
          return Error(close ? close : op, Sjis("式の終端に「]」が足りません。"));
        *next = close->next;
        CScriptLiteral* i = index.get();
        // A string index must start with a digit after optional blanks and a sign: "3" passes, "a"
        // is refused here.
        if (i->kind == kWordString && !IsDecimalText(i->text.c_str()))
          return Error(op, Sjis("配列の添え字に数値以外の文字列[%s]が指定されています。"), i->text.c_str());
        ApplyBinaryOperator(se_, value.get(), i, kWordOpenBracket, "[", op->position);
        continue;
      }
      if (op->kind == kWordMember) {
        // The member name must be a name token. It is taken as text, not looked up as a variable.
        CScriptLiteral* name = op->next;
        if (!name || (name->kind != kWordName && name->kind != kWordFunctionName))
          return Error(name ? name : op, Sjis("式の中に不正な字句「%s」があります。"), name ? WordPrintedText(*name) : "");
        *next = name->next;
        ApplyBinaryOperator(se_, value.get(), name, kWordMember, ".", op->position);
        continue;
      }
      // Levels of 12 and above get no binary handling here.
      if (level >= 12) return Error(op, Sjis("式の中に不正な演算子「%s」があります。"), op->text.c_str());
      Constant right(se_);
      right.Adopt(Expression(op->next, level, next));
      if (!right.get()) return nullptr;
      // An operator that fails lists its message and yields int 0: the
      // expression, and the declaration it gives a value to, go on.
      ApplyBinaryOperator(se_, value.get(), right.get(), op->kind, op->text.c_str(), op->position);
    }
    return value.Release();
  }

 private:
  template <typename... Args>
  CScriptLiteral* Error(CScriptLiteral* at, const char* format, Args... args) {
    AddCompileErrorf(se_, &at->position, format, args...);
    return nullptr;
  }
  CScriptLiteral* Error(CScriptLiteral* at, const char* message) {
    AddCompileErrorf(se_, &at->position, "%s", message);
    return nullptr;
  }

  // " -5x" is accepted and "+" is not. Only the first digit is checked.
  static bool IsDecimalText(const char* s) {
    while (*s == ' ' || *s == '\t') s++;
    if (*s == '-' || *s == '+') s++;
    return *s >= '0' && *s <= '9';
  }

  // `*next` is set to `t` before anything is read, so when `t` is null the caller also sees null.
  // Literal tokens are copied into fresh words and never handed out themselves.
  CScriptLiteral* Operand(CScriptLiteral* t, CScriptLiteral** next) {
    se_.compile.token = t;
    *next = t;
    if (!t) {
      AddCompileError(se_, Sjis("演算子の次に値がありません。"), nullptr);
      return nullptr;
    }
    *next = t->next;
    Constant value(se_);
    switch (t->kind) {
      case kWordInt: SetIntValue(pools_, value.Make(), t->payload.i); return value.Release();
      case kWordFloat: SetFloatValue(pools_, value.Make(), t->payload.f); return value.Release();
      case kWordString: SetValueFromText(pools_, value.Make(), t->text.c_str(), kWordString); return value.Release();
      case kWordName:
      case kWordFunctionName: return Variable(t);
      case kWordOpenBrace:
      case kWordOpenBracket: {
        // ParseCompoundLiteral moves `*next` past the literal on its own.
        CScriptArray* a = ParseCompoundLiteral(se_, t, next);
        if (!a) return nullptr;
        SetObjectValue(pools_, value.Make(), a);
        return value.Release();
      }
      case kWordOpenParen:
        // "(" followed by a cast keyword is a cast. Otherwise it opens a parenthesised
        // subexpression, which must end at its ")".
        if (IsCastKeyword(t->next)) return Cast(t->next, next);
        value.Adopt(Expression(t->next, 0, next));
        if (!value.get()) return nullptr;
        if (!*next || (*next)->kind != kWordCloseParen)
          return Error(*next ? *next : t, Sjis("式の終端に「)」が足りません。"));
        *next = (*next)->next;
        return value.Release();
      case kWordAdd:
      case kWordSubtract:
      case kWordNot:
      case kWordBitNot: return Prefix(t, next);
      default: return Error(t, Sjis("式の中に不正な字句「%s」があります。"), WordPrintedText(*t));
    }
  }

  // The name is qualified with the work string and the token's link index before the lookup. Refer
  // links are then followed to the value.
  CScriptLiteral* Variable(CScriptLiteral* t) {
    std::string name = MakeQualifiedName(se_.workString.c_str(), t->position.linkIndex, t->text.c_str());
    const CScriptValue* v = FollowRefer(LookupName(se_, name.c_str()));
    if (!v) return Error(t, Sjis("変数「%s」が定義されていません。"), t->text.c_str());
    Constant value(se_);
    if ((v->type == kValueFunction || v->type == kValueSystemCall) && !v->data.word)
      return Error(t, Sjis("変数「%s」のジャンプ先が定義されていません。"), t->text.c_str());
    if (!ValueIntoWord(se_, v, value.Make())) return Error(t, Sjis("変数「%s」の内容が即値変換できません。"), t->text.c_str());
    return value.Release();
  }

  // "(" type ")" operand: only numbers and strings are cast.
  CScriptLiteral* Cast(CScriptLiteral* type, CScriptLiteral** next) {
    CScriptLiteral* close = type->next;
    // The operand is read with the cast level as its stop, so it takes only the operators stronger
    // than that level.
    if (!close || close->kind != kWordCloseParen) return Error(close ? close : type, Sjis("明示的型キャストの終端に「)」が足りません。"));
    Constant value(se_);
    value.Adopt(Expression(close->next, OperatorLevel(kWordTypeInt), next));
    CScriptLiteral* w = value.get();
    if (!w) return nullptr;
    // A function cast keeps a function constant unchanged. It turns a string into a handle when
    // the string names a function or system call with a target, and the word keeps the name as its
    // text.
    if (type->text == "function") {
      if (w->kind == kWordFunctionConstant) return value.Release();
      if (w->kind == kWordString) {
        const CScriptValue* f = FollowRefer(LookupName(se_, w->text.c_str()));
        if (f && (f->type == kValueFunction || f->type == kValueSystemCall) && f->data.word) {
          std::string name = w->text;
          SetHandleValue(pools_, w, f->data.word);
          w->text = name;
          return value.Release();
        }
      }
      return Error(type, Sjis("数値または文字列以外は型キャストできません。"));
    }
    if (!IsNumber(w) && w->kind != kWordString) return Error(type, Sjis("数値または文字列以外は型キャストできません。"));
    // An int cast parses a string as decimal and truncates a float. A string cast writes a number
    // through JoinText (3 gives "3", 2.5 gives "2.500000") and leaves a string unchanged.
    if (type->text == "int") {
      int32_t i = w->kind == kWordString ? ParseDecimalInt(w->text.c_str()) : IntOf(w);
      SetIntValue(pools_, w, i);
    } else if (type->text == "float") {
      float f = w->kind == kWordString ? ParseFloat(w->text.c_str()) : FloatOf(w);
      SetFloatValue(pools_, w, f);
    } else if (w->kind != kWordString) {
      std::string text = JoinText(w);
      SetValueFromText(pools_, w, text.c_str(), kWordString);
    }
    return value.Release();
  }

  CScriptLiteral* Prefix(CScriptLiteral* t, CScriptLiteral** next) {
    Constant value(se_);
    // The operand stops at the prefix level, so the prefix applies to the operand and the
    // operators stronger than that level.
    value.Adopt(Expression(t->next, OperatorLevel(kWordPrefixPlus), next));
    CScriptLiteral* w = value.get();
    if (!w) return nullptr;
    switch (t->kind) {
      case kWordAdd:
        if (!IsNumber(w) && w->kind != kWordCompound)
          return Error(t, Sjis("数値またはJSONオブジェクト以外は+演算子が使用できません。"));
        return value.Release();  // a compound here is already a copy of its own
      case kWordSubtract:
        // Negation wraps: the lowest int negates to itself.
        if (w->kind == kWordInt) SetIntValue(pools_, w, WrapSub(0, w->payload.i));
        else if (w->kind == kWordFloat) SetFloatValue(pools_, w, -w->payload.f);
        else if (w->kind == kWordCompound) SetObjectValue(pools_, w, ApplyElementwiseOp(pools_, w->payload.array, kOpNegate, 0));
        else return Error(t, Sjis("数値またはJSONオブジェクト以外は-演算子が使用できません。"));
        return value.Release();
      case kWordNot:
        if (!IsNumber(w)) return Error(t, Sjis("数値以外は!演算子が使用できません。"));
        // ! gives 1 only for a zero value, and 0 for any other number.
        SetIntValue(pools_, w, (w->kind == kWordInt ? w->payload.i == 0 : w->payload.f == 0.0f) ? 1 : 0);
        return value.Release();
      default:
        if (!IsNumber(w)) return Error(t, Sjis("数値以外は~演算子が使用できません。"));
        // ~ on a float truncates first: ~2.9 is ~2, which is -3.
        SetIntValue(pools_, w, ~IntOf(w));
        return value.Release();
    }
  }

  ScriptEngine& se_;
  ScriptPools& pools_;
};

}  // namespace

CScriptLiteral* EvaluateConstantExpression(ScriptEngine& se, CScriptLiteral* first, int stopLevel,
                                           CScriptLiteral** next) {
  // `*next` is optional. When it is wanted, it gets where reading stopped, or null when the tokens
  // ran out.
  CScriptLiteral* after = first;
  CScriptLiteral* value = Evaluator(se).Expression(first, stopLevel, &after);
  if (next) *next = after;
  return value;
}

}  // namespace script
