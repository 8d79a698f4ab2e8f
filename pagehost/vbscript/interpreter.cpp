// The tree-walking interpreter. Each statement runs under the error rule of
// its procedure: a run-time error either ends the page (the error keeps the
// line of the innermost statement) or, under On Error Resume Next, fills Err
// and the next statement runs.
#include "vbscript/interpreter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vbscript/arrays.h"
#include "vbscript/builtins.h"
#include "vbscript/class_instance.h"
#include "vbscript/enum_variant.h"
#include "vbscript/err_object.h"
#include "vbscript/operators.h"

namespace vbscript {

namespace {

// The deepest procedure nesting allowed. At this depth runProcedure raises Out of stack, instead
// of letting native recursion run out.
constexpr int kMaxDepth = 256;

std::string nameOf(const Expr& e)
{
    return qvcom::utf16ToUtf8(e.name);
}

// Tells binaryOperation which operands were written as numeric literals in the source.
bool isNumericLiteral(const Expr& e)
{
    return e.kind == ExprKind::Literal && e.literal.isNumeric();
}

}  // namespace

// One procedure activation. locals points at own for procedures and at globals_ for the page's top
// level. me is the instance whose method runs, and proc is the running procedure. resumeNext is
// the On Error state of this frame only, and with is the stack of With objects used for
// dot-prefixed names.
struct Interpreter::Frame {
    Scope own;
    Scope* locals = &own;
    ClassInstance* me = nullptr;
    const Procedure* proc = nullptr;
    bool resumeNext = false;
    std::vector<Value> with;
};

Interpreter::Interpreter(std::shared_ptr<const Program> program, PageContext context)
    : program_(std::move(program)),
      context_(std::move(context)),
      globalFrame_(new Frame)
{
    // The top-level frame's locals are the globals, so a Dim at page level declares globals.
    globalFrame_->locals = &globals_;
    frames_.push_back(globalFrame_.get());
    err_ = qvcom::ComPtr<ErrObject>::adopt(new ErrObject);
    // Each object the page context provides becomes a constant global under its lower-case name.
    // Server is also kept aside, for the CreateObject handling in evalCall.
    for (const auto& [name, object] : context_.objects) {
        if (sameName(name, u"Server"))
            server_ = object;
        Variable& v = globals_[lowerCase(name)];
        v.value = Value::object(object);
        v.isConst = true;
    }
    // Program globals start out empty; try_emplace leaves any context object of the same name in
    // place.
    for (const std::u16string& key : program_->globals)
        globals_.try_emplace(key);
    // Err is entered last, so it replaces any global of that name and cannot be assigned.
    Variable& err = globals_[u"err"];
    err.value = Value::object(err_.get());
    err.isConst = true;
}

Interpreter::~Interpreter()
{
    // running_ is cleared first. Clearing the globals releases instances, and terminateInstance
    // then skips Class_Terminate because the page is no longer there to run it.
    running_ = false;
    globals_.clear();
    // Instances that other objects still hold outlive the page without it.
    for (ClassInstance* instance : liveInstances_)
        instance->detach();
}

void Interpreter::instanceCreated(ClassInstance* instance)
{
    liveInstances_.insert(instance);
}

void Interpreter::instanceDestroyed(ClassInstance* instance)
{
    liveInstances_.erase(instance);
}

void Interpreter::run()
{
    // A zero or negative limit means there is no deadline.
    if (context_.timeLimit.count() > 0) {
        hasDeadline_ = true;
        deadline_ = std::chrono::steady_clock::now() + context_.timeLimit;
    }
    try {
        // PageEnded, raised for a stop request, ends the run without an error. Other exceptions
        // leave run and go to the caller.
        execBlock(program_->body, *globalFrame_);
    } catch (const PageEnded&) {
    }
    // Objects of the page's classes end (Class_Terminate) while the page and
    // its objects are still there to write to.
    std::vector<Value> held;
    // Only non-constant globals are let go here. The constant ones, which are the context objects
    // and Err, stay so that the terminate code can still use them.
    for (auto& [key, variable] : globals_)
        if (!variable.isConst)
            held.push_back(std::move(variable.value));
    held.clear();
}

void Interpreter::checkLimits()
{
    // A stop request ends the page at the next statement boundary.
    if (stopRequested_)
        throw PageEnded{};
    ++ticks_;
    // The clock is read only on every 256th tick, to keep the check cheap. The error carries the
    // line that was running.
    if (hasDeadline_ && (ticks_ & 255) == 0 && std::chrono::steady_clock::now() >= deadline_)
        throw TimeLimitReached{currentLine_};
}

// The bytes that the page's variables hold now, counted every few thousand
// statements: a page that keeps more than its memory limit gets Out of memory.
void Interpreter::checkMemory()
{
    std::unordered_set<const void*> seen;
    std::size_t bytes = 0;
    const auto countScope = [&](const Scope& scope) {
        for (const auto& [key, variable] : scope)
            bytes += bytesHeld(variable.value.raw(), seen);
    };
    // Every frame on the stack counts its variables and its With objects. One seen set is shared
    // across the whole walk.
    for (const Frame* f : frames_) {
        countScope(*f->locals);
        for (const Value& object : f->with)
            bytes += bytesHeld(object.raw(), seen);
    }
    // Live instances whose address is not yet in seen have their fields counted here as well.
    for (ClassInstance* instance : liveInstances_)
        if (seen.insert(instance).second)
            countScope(instance->fields());
    // Holding more than memoryLimit bytes raises Out of memory. On Error Resume Next can catch it
    // like any other run-time error.
    if (bytes > context_.memoryLimit)
        throw RuntimeError(kOutOfMemory);
}

void Interpreter::setErr(const RuntimeError& e)
{
    err_->set(e);
}

// ---- statements ----

Interpreter::Flow Interpreter::execBlock(const Block& block, Frame& frame)
{
    // The first flow that is not Normal (Exit For, Exit Do or Exit of a procedure) stops the
    // block. It is handed up to the loop or procedure that consumes it.
    for (const auto& s : block) {
        const Flow flow = execStatement(*s, frame);
        if (flow != Flow::Normal)
            return flow;
    }
    return Flow::Normal;
}

Interpreter::Flow Interpreter::execStatement(const Stmt& s, Frame& frame)
{
    // The line is recorded before the statement runs, so a time-limit error names it.
    currentLine_ = s.line;
    checkLimits();
    try {
        try {
            // The memory walk costs time, so it runs only when the tick count is a multiple of
            // 4096.
            if ((ticks_ & 4095) == 0)
                checkMemory();
            return execute(s, frame);
        } catch (const std::bad_alloc&) {
            // An allocation failure becomes the language's Out of memory, so it follows the same
            // error rule as other run-time errors.
            throw RuntimeError(kOutOfMemory);
        }
    } catch (RuntimeError& e) {
        // Nested statements catch the error first, so the line set is the innermost one. Outer
        // statements find it already non-zero and leave it.
        if (e.line == 0)
            e.line = s.line;
        if (!frame.resumeNext)
            throw;
        // Under Resume Next the error goes to Err and the failing statement counts as done. The
        // statement after it in the same block runs next, since a body's statements share their
        // procedure's frame.
        setErr(e);
        return Flow::Normal;
    }
}

Interpreter::Flow Interpreter::execute(const Stmt& s, Frame& frame)
{
    switch (s.kind) {
    // Literal page text is written as it stands, without evaluation.
    case StmtKind::WriteText: context_.write(s.text); return Flow::Normal;
    case StmtKind::WriteValue: {
        const Value v = eval(*s.value, frame);
        context_.write(writeTextOf(v));
        return Flow::Normal;
    }
    case StmtKind::Assign: assign(*s.target, eval(*s.value, frame), s.isSet, frame); return Flow::Normal;
    case StmtKind::Call: {
        // A Call whose target is itself a call expression goes to evalCall directly. Any other
        // target, such as a bare name or a member, is evaluated and its result dropped.
        const Expr& t = *s.target;
        if (t.kind == ExprKind::Call)
            evalCall(t, frame);
        else
            eval(t, frame);
        return Flow::Normal;
    }
    case StmtKind::Dim: execDim(s, frame); return Flow::Normal;
    case StmtKind::ReDim: execReDim(s, frame); return Flow::Normal;
    case StmtKind::Const:
        for (std::size_t i = 0; i < s.vars.size(); ++i) {
            Variable& v = (*frame.locals)[s.vars[i].key];
            // A constant stores plain() of its value, the same form a Let assignment stores. It is
            // marked read-only for variableForWrite.
            v.value = plain(eval(*s.constants[i], frame));
            v.isConst = true;
        }
        return Flow::Normal;
    case StmtKind::If: return execIf(s, frame);
    case StmtKind::Select: return execSelect(s, frame);
    case StmtKind::For: return execFor(s, frame);
    case StmtKind::ForEach: return execForEach(s, frame);
    case StmtKind::Do: return execDo(s, frame);
    case StmtKind::Exit:
        switch (s.exitKind) {
        case ExitKind::For: return Flow::ExitFor;
        case ExitKind::Do: return Flow::ExitDo;
        default: return Flow::ExitProcedure;
        }
    case StmtKind::OnErrorResumeNext:
        // Both On Error forms clear Err. They change the rule for this frame only, and each caller
        // keeps its own.
        frame.resumeNext = true;
        err_->clear();
        return Flow::Normal;
    case StmtKind::OnErrorGoto0:
        frame.resumeNext = false;
        err_->clear();
        return Flow::Normal;
    case StmtKind::With: {
        // The With object is evaluated once and pushed. Names written as .Name inside the block
        // resolve to it through evalObject.
        frame.with.push_back(evalObject(s.target.get(), frame));
        Flow flow;
        try {
            flow = execBlock(s.body, frame);
        } catch (...) {
            frame.with.pop_back();
            throw;
        }
        frame.with.pop_back();
        return flow;
    }
    case StmtKind::Erase: {
        Variable* v = findVariable(s.vars[0].key, frame);
        if (!v || !v->get().isArray())
            throw RuntimeError(kTypeMismatch, qvcom::utf16ToUtf8(s.vars[0].name));
        // A fixed array keeps its bounds and has its elements cleared; a dynamic array becomes an
        // empty array.
        v->get() = v->fixedArray ? clearedArray(v->get()) : makeArray(std::size_t{0});
        return Flow::Normal;
    }
    }
    return Flow::Normal;
}

std::string Interpreter::writeTextOf(const Value& v)
{
    const Value shown = plain(v);
    // Null and Empty print nothing.
    if (shown.isNull() || shown.isEmpty())
        return {};
    return toUtf8(shown);
}

bool Interpreter::condition(const Expr& e, Frame& frame)
{
    return toBoolean(plain(eval(e, frame)));
}

Interpreter::Flow Interpreter::execIf(const Stmt& s, Frame& frame)
{
    for (const Branch& b : s.branches)
        if (condition(*b.condition, frame))
            return execBlock(b.body, frame);
    if (s.hasElse)
        return execBlock(s.body, frame);
    return Flow::Normal;
}

Interpreter::Flow Interpreter::execSelect(const Stmt& s, Frame& frame)
{
    // The subject is evaluated once. Case values are evaluated in order only until one matches. A
    // Null subject matches no Case, so only Case Else can run.
    const Value subject = plain(eval(*s.value, frame));
    for (const Branch& b : s.branches)
        for (const auto& value : b.values)
            if (!subject.isNull() && valuesEqual(subject, eval(*value, frame)))
                return execBlock(b.body, frame);
    if (s.hasElse)
        return execBlock(s.body, frame);
    return Flow::Normal;
}

Interpreter::Flow Interpreter::execFor(const Stmt& s, Frame& frame)
{
    const Value start = plain(eval(*s.value, frame));
    const Value end = plain(eval(*s.limit, frame));
    const Value step = s.step ? plain(eval(*s.step, frame)) : Value::integer(1);
    // The limit and the step are evaluated once, before the first pass. Changing their variables
    // inside the body has no effect on the loop.
    const double endValue = toDouble(end);
    const double stepValue = toDouble(step);
    assign(*s.target, start, false, frame);
    for (;;) {
        // Checked on each pass as well as on each statement, so a loop with an empty body still
        // meets the stop and time limits.
        checkLimits();
        // The counter is looked up afresh on each pass, so assigning to it in the body changes the
        // iteration.
        Variable& counter = variableForWrite(*s.target, frame);
        const double current = toDouble(counter.get());
        // A negative step counts down. For example, For i = 10 To 1 Step -3 runs with 10, 7, 4 and
        // 1; then i becomes -2, which is below 1, and the loop ends. A step of 0 takes the upward
        // test and repeats while the counter stays at or below the limit.
        if (stepValue >= 0 ? current > endValue : current < endValue)
            return Flow::Normal;
        const Flow flow = execBlock(s.body, frame);
        // Exit For is consumed here. Exit Do or an Exit of the procedure passes on to the
        // enclosing construct.
        if (flow == Flow::ExitFor)
            return Flow::Normal;
        if (flow != Flow::Normal)
            return flow;
        Variable& after = variableForWrite(*s.target, frame);
        after.get() = binaryOperation(Op::Add, after.get(), step);
    }
}

Interpreter::Flow Interpreter::execForEach(const Stmt& s, Frame& frame)
{
    const Value collection = eval(*s.value, frame);
    std::vector<Value> items;
    if (collection.isArray()) {
        // All items are gathered before the body first runs, so the loop works on a snapshot of
        // the array or the enumeration.
        items = elementsOf(collection);
    } else if (collection.isObject() && collection.dispatch()) {
        IDispatch* object = collection.dispatch();
        InvokeArgs none;
        Value enumerator;
        try {
            // Failing to get _NewEnum is not an error yet; the Count and Key route below is tried
            // instead.
            enumerator = invokeMember(object, kDispidNewEnum, DISPATCH_PROPERTYGET | DISPATCH_METHOD, none,
                                      "_NewEnum");
        } catch (const RuntimeError&) {
        }
        qvcom::ComPtr<IEnumVARIANT> items_;
        if (enumerator.raw().punkVal && (enumerator.type() == VT_UNKNOWN || enumerator.type() == VT_DISPATCH))
            enumerator.raw().punkVal->QueryInterface(kIidEnumVariant, items_.putVoid());
        if (items_) {
            for (;;) {
                VARIANT item;
                VariantInit(&item);
                ULONG fetched = 0;
                // Items are fetched one at a time until Next returns anything other than S_OK with
                // one item.
                if (items_->Next(1, &item, &fetched) != S_OK || fetched != 1)
                    break;
                items.push_back(Value::adopt(item));
            }
        } else {
            // Collections without an enumerator that have Count and Key (the
            // Request collections) give their keys, as ASP enumerates them.
            Value count;
            DISPID keyId = DISPID_UNKNOWN;
            try {
                InvokeArgs noArgs;
                count = invokeMember(object, memberId(object, u"Count"), DISPATCH_PROPERTYGET, noArgs,
                                     "Count");
                keyId = memberId(object, u"Key");
            } catch (const RuntimeError&) {
                // An object with no enumerator that lacks Count or Key is reported as not a
                // collection.
                throw RuntimeError(kNotACollection);
            }
            // Key is read with indices from 1 up to Count.
            for (std::int32_t i = 1; i <= toLong(count); ++i) {
                InvokeArgs index;
                index.addValue(Value::longInt(i));
                items.push_back(
                    invokeMember(object, keyId, DISPATCH_PROPERTYGET | DISPATCH_METHOD, index, "Key"));
            }
        }
    } else {
        throw RuntimeError(kNotACollection);
    }
    // Checked once per item, so an empty body still meets the stop and time limits.
    for (Value& item : items) {
        checkLimits();
        const bool isObject = item.isObject();
        // Object items are assigned as with Set; other items are assigned as with Let.
        assign(*s.target, std::move(item), isObject, frame);
        const Flow flow = execBlock(s.body, frame);
        if (flow == Flow::ExitFor)
            return Flow::Normal;
        if (flow != Flow::Normal)
            return flow;
    }
    return Flow::Normal;
}

Interpreter::Flow Interpreter::execDo(const Stmt& s, Frame& frame)
{
    // With no condition, the loop is a plain Do ... Loop, which ends only through Exit Do, an
    // error or the limits. Until negates the test.
    const auto keepGoing = [&] {
        if (!s.value)
            return true;
        const bool c = condition(*s.value, frame);
        return s.until ? !c : c;
    };
    for (;;) {
        checkLimits();
        // Do While and Do Until test before each pass and may run zero times. Loop While and Loop
        // Until test after the pass, so the body runs at least once.
        if (s.conditionFirst && !keepGoing())
            return Flow::Normal;
        const Flow flow = execBlock(s.body, frame);
        if (flow == Flow::ExitDo)
            return Flow::Normal;
        if (flow != Flow::Normal)
            return flow;
        if (!s.conditionFirst && !keepGoing())
            return Flow::Normal;
    }
}

void Interpreter::declare(const VarDecl& v, Frame& frame, Scope& scope)
{
    // scope[] creates the variable when it is absent and keeps its value when it is already
    // declared, so a repeated Dim of a plain variable does not reset it.
    Variable& variable = scope[v.key];
    if (!v.isArray) {
        return;
    }
    // Dim a() with no bounds gives a dynamic, empty array that ReDim can size later.
    if (v.bounds.empty()) {
        variable.value = makeArray(std::size_t{0});
        return;
    }
    const std::vector<std::int32_t> bounds = upperBounds(v, frame);
    // The bounds are upper bounds, so a negative one, as in Dim a(-1), is Subscript out of range.
    if (std::any_of(bounds.begin(), bounds.end(), [](std::int32_t b) { return b < 0; }))
        throw RuntimeError(kSubscriptOutOfRange);
    // The last argument is memoryLimit divided by the size of a VARIANT, the number of elements
    // the memory limit could hold. Arrays declared with bounds are marked fixed, so ReDim and
    // whole-array assignment refuse them.
    variable.value = makeArray(bounds, context_.memoryLimit / sizeof(VARIANT));
    variable.fixedArray = true;
}

std::vector<std::int32_t> Interpreter::upperBounds(const VarDecl& v, Frame& frame)
{
    std::vector<std::int32_t> bounds;
    for (const ExprPtr& bound : v.bounds)
        bounds.push_back(toLong(plain(eval(*bound, frame))));
    return bounds;
}

void Interpreter::execDim(const Stmt& s, Frame& frame)
{
    for (const VarDecl& v : s.vars)
        declare(v, frame, *frame.locals);
}

void Interpreter::execReDim(const Stmt& s, Frame& frame)
{
    for (const VarDecl& v : s.vars) {
        // ReDim finds the variable in any visible scope, or declares it in the current frame when
        // none exists.
        Variable* variable = findVariable(v.key, frame);
        if (!variable)
            variable = &(*frame.locals)[v.key];
        // Arrays declared with bounds, and constants, cannot be resized.
        if (variable->fixedArray || variable->isConst)
            throw RuntimeError(kArrayFixed);
        variable->get() = resizedArray(variable->get(), upperBounds(v, frame), s.preserve,
                                       context_.memoryLimit / sizeof(VARIANT));
    }
}

// ---- names and variables ----

Interpreter::Variable* Interpreter::findVariable(const std::u16string& key, Frame& frame)
{
    // The lookup order is the frame's own variables, then the fields of Me, then the globals. The
    // last step is skipped at top level, where the locals already are the globals.
    auto found = frame.locals->find(key);
    if (found != frame.locals->end())
        return &found->second;
    if (frame.me) {
        auto field = frame.me->fields().find(key);
        if (field != frame.me->fields().end())
            return &field->second;
    }
    if (frame.locals != &globals_) {
        auto global = globals_.find(key);
        if (global != globals_.end())
            return &global->second;
    }
    return nullptr;
}

Interpreter::Variable& Interpreter::variableForWrite(const Expr& name, Frame& frame)
{
    Variable* v = findVariable(name.key, frame);
    if (!v) {
        // Without Option Explicit, an undeclared name is created on its first assignment. It lands
        // in the current frame, so inside a procedure it is local.
        if (program_->optionExplicit)
            throw RuntimeError(kUndefinedVariable, nameOf(name));
        // Names of procedures and built-ins cannot be used as implicit variables.
        if (program_->procedures.count(name.key) || findBuiltin(name.key))
            throw RuntimeError(kIllegalAssignment, nameOf(name));
        v = &(*frame.locals)[name.key];
    }
    if (v->isConst)
        throw RuntimeError(kIllegalAssignment, nameOf(name));
    return *v;
}

bool Interpreter::memberOfMe(const std::u16string& key, Frame& frame) const
{
    // True when Me has a method or a property of that name. Fields are left out here because
    // findVariable already finds them.
    return frame.me && (frame.me->decl().methods.count(key) || frame.me->decl().properties.count(key));
}

// ---- expressions ----

Value Interpreter::eval(const Expr& e, Frame& frame)
{
    switch (e.kind) {
    case ExprKind::Literal: return e.literal;
    case ExprKind::Name: return evalName(e, frame);
    case ExprKind::Member: return evalMember(e, frame);
    case ExprKind::Call: return evalCall(e, frame);
    case ExprKind::Paren: return eval(*e.left, frame);
    case ExprKind::Unary: return unaryOperation(e.op, eval(*e.left, frame));
    case ExprKind::Binary: {
        const Value left = eval(*e.left, frame);
        const Value right = eval(*e.right, frame);
        Value result = binaryOperation(e.op, left, right, isNumericLiteral(*e.left),
                                       isNumericLiteral(*e.right));
        // A string result whose UTF-16 size exceeds the memory limit raises Out of memory. For
        // example, with a limit of 1,000,000 bytes, any result longer than 500,000 characters
        // fails.
        if (result.isString() && result.stringView().size() * 2 > context_.memoryLimit)
            throw RuntimeError(kOutOfMemory);
        return result;
    }
    case ExprKind::New: return newInstance(e.key, e.name);
    case ExprKind::Me: return Value::object(frame.me);
    case ExprKind::Nothing: return Value::object(nullptr);
    }
    return Value();
}

Value Interpreter::evalName(const Expr& e, Frame& frame)
{
    // A bare name without parentheses is tried first as a variable, then as a method or property
    // of Me, then as a procedure, then as a built-in called with no arguments. An unknown name
    // reads as Empty unless Option Explicit is on.
    if (Variable* v = findVariable(e.key, frame))
        return v->get();
    if (memberOfMe(e.key, frame)) {
        std::vector<ExprPtr> none;
        const auto& methods = frame.me->decl().methods;
        if (auto m = methods.find(e.key); m != methods.end())
            return callProcedure(*m->second, none, frame, frame.me);
        std::vector<Value> values;
        return callClassMember(*frame.me, e.key, DISPATCH_PROPERTYGET, values, true);
    }
    if (auto p = program_->procedures.find(e.key); p != program_->procedures.end()) {
        std::vector<ExprPtr> none;
        return callProcedure(*p->second, none, frame, nullptr);
    }
    if (findBuiltin(e.key))
        return callBuiltin(e, nullptr, frame);
    if (program_->optionExplicit)
        throw RuntimeError(kUndefinedVariable, nameOf(e));
    return Value();
}

Value Interpreter::evalObject(const Expr* objectExpr, Frame& frame)
{
    // No object expression means a .Name inside With, which uses the innermost With object.
    if (!objectExpr) {
        if (frame.with.empty())
            throw RuntimeError(kObjectRequired);
        return frame.with.back();
    }
    Value v = eval(*objectExpr, frame);
    if (!v.isObject()) {
        const std::string name = objectExpr->kind == ExprKind::Name ? nameOf(*objectExpr) : "";
        throw RuntimeError(kObjectRequired, name);
    }
    if (!v.raw().punkVal)
        throw RuntimeError(kObjectNotSet);
    // An object held as VT_UNKNOWN is converted to IDispatch so that its members can be invoked.
    // An object without IDispatch has no members to call.
    if (v.type() == VT_UNKNOWN) {
        qvcom::ComPtr<IDispatch> d = dispatchOf(v.raw());
        if (!d)
            throw RuntimeError(kNoSuchMember);
        return Value::object(d.get());
    }
    return v;
}

ClassInstance* Interpreter::classInstanceOf(const Value& v) const
{
    return ClassInstance::from(v.dispatch());
}

Value Interpreter::evalMember(const Expr& e, Frame& frame)
{
    const Value object = evalObject(e.left.get(), frame);
    if (ClassInstance* instance = classInstanceOf(object)) {
        std::vector<Value> values;
        // Calls from inside the instance's own methods may reach its private members.
        return callClassMember(*instance, e.key, DISPATCH_PROPERTYGET, values, instance == frame.me);
    }
    static const std::vector<ExprPtr> none;
    return callObject(object.dispatch(), e.name, DISPID_UNKNOWN, DISPATCH_PROPERTYGET | DISPATCH_METHOD, none,
                      frame, nullptr);
}

Value Interpreter::evalCall(const Expr& e, Frame& frame)
{
    const Expr& callee = *e.left;
    if (callee.kind == ExprKind::Name) {
        const std::u16string& key = callee.key;
        // Inside Function f, the call f(x) with arguments calls f again, while a bare f is the
        // return-value variable. Without this test, f(x) would index that variable.
        const bool recursion = frame.proc && frame.proc->key == key && !e.args.empty() &&
                               (frame.proc->kind == ProcKind::Function ||
                                frame.proc->kind == ProcKind::PropertyGet);
        if (!recursion) {
            if (Variable* v = findVariable(key, frame))
                return indexOrDefault(v->get(), callee.name, e.args, frame);
        }
        if (memberOfMe(key, frame)) {
            const auto& methods = frame.me->decl().methods;
            if (auto m = methods.find(key); m != methods.end())
                return callProcedure(*m->second, e.args, frame, frame.me);
            // memberOfMe guarantees the key is a method or a property, and methods were tried
            // above, so at() finds it here.
            const auto& property = frame.me->decl().properties.at(key);
            if (property.get)
                return callProcedure(*property.get, e.args, frame, frame.me);
            throw RuntimeError(kNoSuchMember, nameOf(callee));
        }
        if (auto p = program_->procedures.find(key); p != program_->procedures.end())
            return callProcedure(*p->second, e.args, frame, nullptr);
        if (findBuiltin(key))
            return callBuiltin(callee, &e.args, frame);
        // An unknown name with arguments is an error even without Option Explicit, since there is
        // nothing to call or index.
        throw RuntimeError(program_->optionExplicit ? kUndefinedVariable : kTypeMismatch, nameOf(callee));
    }
    if (callee.kind == ExprKind::Member) {
        const Value object = evalObject(callee.left.get(), frame);
        if (ClassInstance* instance = classInstanceOf(object)) {
            const bool inside = instance == frame.me;
            const auto& methods = instance->decl().methods;
            // Methods go through callProcedure, so variables passed ByRef are written back.
            // Properties, fields and private methods called from outside go to callClassMember
            // with evaluated values.
            if (auto m = methods.find(callee.key); m != methods.end() && (m->second->isPublic || inside))
                return callProcedure(*m->second, e.args, frame, instance);
            std::vector<Value> values;
            for (const auto& arg : e.args)
                values.push_back(arg ? eval(*arg, frame) : Value());
            return callClassMember(*instance, callee.key, DISPATCH_PROPERTYGET | DISPATCH_METHOD, values,
                                   inside);
        }
        // Server.CreateObject("Scripting.Dictionary"): the built-in dictionary, as
        // CreateObject gives it; the page's Server knows only registered objects.
        if (object.dispatch() == server_ && callee.key == u"createobject" && e.args.size() == 1 &&
            e.args[0]) {
            const Value progId = plain(eval(*e.args[0], frame));
            if (progId.isString() && sameName(progId.stringView(), u"Scripting.Dictionary")) {
                std::vector<Value> values{progId};
                return findBuiltin(u"createobject")->function(*this, values);
            }
            InvokeArgs args;
            args.addValue(progId);
            Value result = invokeMember(server_, memberId(server_, callee.name),
                                        DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, "Server.CreateObject");
            // A stop requested while the call ran ends the page right after it.
            if (stopRequested_)
                throw PageEnded{};
            return result;
        }
        // Err.Raise is thrown here directly, as the RuntimeError built from the script's own
        // arguments.
        if (object.dispatch() == static_cast<IDispatch*>(err_.get()) && callee.key == u"raise") {
            std::vector<Value> values;
            for (const auto& arg : e.args)
                values.push_back(arg ? plain(eval(*arg, frame)) : Value());
            throw raisedError(values);
        }
        return callObject(object.dispatch(), callee.name, DISPID_UNKNOWN,
                          DISPATCH_METHOD | DISPATCH_PROPERTYGET, e.args, frame, nullptr);
    }
    // Any other callee, such as a parenthesised expression, is evaluated and then indexed or given
    // its default member.
    const Value target = eval(callee, frame);
    return indexOrDefault(target, u"", e.args, frame);
}

Value Interpreter::indexOrDefault(const Value& target, const std::u16string& name,
                                  const std::vector<ExprPtr>& args, Frame& frame)
{
    // Arrays take the subscripts, and objects get their default member. A non-object with no
    // arguments is returned unchanged; with arguments it is a type mismatch.
    if (target.isArray())
        return Value::copyOf(element(target, subscripts(target, args, frame, name)));
    if (target.isObject()) {
        if (!target.dispatch())
            throw RuntimeError(kObjectNotSet, qvcom::utf16ToUtf8(name));
        if (ClassInstance* instance = classInstanceOf(target)) {
            std::vector<Value> values;
            for (const auto& arg : args)
                values.push_back(arg ? eval(*arg, frame) : Value());
            return callClassMember(*instance, u"", DISPATCH_PROPERTYGET | DISPATCH_METHOD, values,
                                   instance == frame.me);
        }
        return callObject(target.dispatch(), name, DISPID_VALUE, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args,
                          frame, nullptr);
    }
    if (args.empty())
        return target;
    throw RuntimeError(kTypeMismatch, qvcom::utf16ToUtf8(name));
}

// The subscripts of an element of `array`; Subscript out of range naming the
// array for a count other than its dimensions or a missing one (a(1, )).
std::vector<std::int32_t> Interpreter::subscripts(const Value& array, const std::vector<ExprPtr>& args,
                                                  Frame& frame, const std::u16string& name)
{
    // For example, a two-dimensional array read as a(1) or a(1, ) fails before any subscript is
    // evaluated.
    if (args.size() != static_cast<std::size_t>(dimensionsOf(array)) ||
        std::any_of(args.begin(), args.end(), [](const ExprPtr& a) { return !a; }))
        throw RuntimeError(kSubscriptOutOfRange, qvcom::utf16ToUtf8(name));
    std::vector<std::int32_t> indices;
    for (const ExprPtr& arg : args)
        indices.push_back(toLong(plain(eval(*arg, frame))));
    return indices;
}

Value Interpreter::callObject(IDispatch* object, const std::u16string& name, DISPID id, WORD flags,
                              const std::vector<ExprPtr>& args, Frame& frame, const Value* putValue)
{
    InvokeArgs invokeArgs;
    for (const auto& arg : args) {
        if (!arg) {
            invokeArgs.addMissing();
            continue;
        }
        // A variable goes by reference, as the language passes it.
        if (arg->kind == ExprKind::Name) {
            // Constants, expressions and unknown names are passed by value.
            Variable* v = findVariable(arg->key, frame);
            if (v && !v->isConst) {
                invokeArgs.addReference(v->get());
                continue;
            }
        }
        invokeArgs.addValue(eval(*arg, frame));
    }
    // The value of a property put is added after the other arguments.
    if (putValue)
        invokeArgs.addValue(*putValue);
    // With no DISPID given, the member is looked up by name.
    if (id == DISPID_UNKNOWN)
        id = memberId(object, name);
    Value result = invokeMember(object, id, flags, invokeArgs,
                                name.empty() ? "(default)" : qvcom::utf16ToUtf8(name));
    // If a stop was requested while the object ran, the page ends right after the call returns.
    if (stopRequested_)
        throw PageEnded{};
    return result;
}

Value Interpreter::callBuiltin(const Expr& e, const std::vector<ExprPtr>* args, Frame& frame)
{
    const Builtin* builtin = findBuiltin(e.key);
    std::vector<Value> values;
    if (args)
        for (const auto& arg : *args)
            values.push_back(arg ? eval(*arg, frame) : Value());
    const int count = static_cast<int>(values.size());
    // The argument count must lie within the built-in's own minArgs to maxArgs range.
    if (count < builtin->minArgs || count > builtin->maxArgs)
        throw RuntimeError(kWrongArgumentCount, nameOf(e));
    // The built-in receives the evaluated values, not their plain() forms. A string result over
    // the memory limit is refused as in eval.
    Value result = builtin->function(*this, values);
    if (result.isString() && result.stringView().size() * 2 > context_.memoryLimit)
        throw RuntimeError(kOutOfMemory);
    return result;
}

// ---- assignment ----

Value Interpreter::valueForAssignment(Value value, bool isSet, const std::u16string& name)
{
    // Set requires an object and keeps it as it is; Let stores plain() of the value.
    if (isSet) {
        if (!value.isObject())
            throw RuntimeError(kObjectRequired, qvcom::utf16ToUtf8(name));
        return value;
    }
    return plain(value);
}

void Interpreter::assign(const Expr& target, Value value, bool isSet, Frame& frame)
{
    switch (target.kind) {
    case ExprKind::Name: assignVariable(target, std::move(value), isSet, frame); return;
    case ExprKind::Member: {
        const Value object = evalObject(target.left.get(), frame);
        value = valueForAssignment(std::move(value), isSet, target.name);
        if (ClassInstance* instance = classInstanceOf(object)) {
            std::vector<Value> values;
            values.push_back(std::move(value));
            callClassMember(*instance, target.key, isSet ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT,
                            values, instance == frame.me);
            return;
        }
        static const std::vector<ExprPtr> none;
        const DISPID id = memberId(object.dispatch(), target.name);
        // Set tries a by-reference put first and falls back to an ordinary put when the member
        // lacks that access. Any other error passes through.
        if (isSet) {
            try {
                callObject(object.dispatch(), target.name, id, DISPATCH_PROPERTYPUTREF, none, frame, &value);
                return;
            } catch (const RuntimeError& e) {
                if (e.number() != kNoSuchMember)
                    throw;
            }
        }
        callObject(object.dispatch(), target.name, id, DISPATCH_PROPERTYPUT, none, frame, &value);
        return;
    }
    case ExprKind::Call: {
        const Expr& callee = *target.left;
        value = valueForAssignment(std::move(value), isSet, callee.name);
        Value holder;
        Variable* variable = nullptr;
        if (callee.kind == ExprKind::Name) {
            variable = findVariable(callee.key, frame);
            // Inside a class, P(i) = v, where P is not a variable, is a property assignment on Me,
            // with the value as the last argument.
            if (!variable && memberOfMe(callee.key, frame)) {
                std::vector<Value> values;
                for (const auto& arg : target.args)
                    values.push_back(arg ? eval(*arg, frame) : Value());
                values.push_back(std::move(value));
                callClassMember(*frame.me, callee.key, isSet ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT,
                                values, true);
                return;
            }
            if (!variable)
                throw RuntimeError(program_->optionExplicit ? kUndefinedVariable : kTypeMismatch,
                                   nameOf(callee));
        }
        if (callee.kind == ExprKind::Member) {
            const Value object = evalObject(callee.left.get(), frame);
            ClassInstance* instance = classInstanceOf(object);
            // A field of a class instance is treated as a variable, so obj.f(i) = v writes
            // straight into its array element.
            if (instance && instance->fields().count(callee.key)) {
                variable = &instance->fields()[callee.key];
            } else if (instance) {
                std::vector<Value> values;
                for (const auto& arg : target.args)
                    values.push_back(arg ? eval(*arg, frame) : Value());
                values.push_back(std::move(value));
                callClassMember(*instance, callee.key, isSet ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT,
                                values, instance == frame.me);
                return;
            } else {
                callObject(object.dispatch(), callee.name, DISPID_UNKNOWN, DISPATCH_PROPERTYPUT, target.args,
                           frame, &value);
                return;
            }
        }
        if (!variable) {
            holder = eval(callee, frame);
        }
        Value& container = variable ? variable->get() : holder;
        if (container.isArray()) {
            // The element's old contents are cleared before the new value's bits move in. value is
            // then marked empty, so only the element holds them.
            VARIANT& slot = element(container, subscripts(container, target.args, frame, callee.name));
            VariantClear(&slot);
            slot = value.raw();
            value.raw().vt = VT_EMPTY;
            return;
        }
        if (container.isObject() && container.dispatch()) {
            // An object takes a put on its default member with the given arguments, as in coll(k)
            // = v.
            callObject(container.dispatch(), u"", DISPID_VALUE, DISPATCH_PROPERTYPUT, target.args, frame,
                       &value);
            return;
        }
        throw RuntimeError(kTypeMismatch, nameOf(callee));
    }
    default: throw RuntimeError(kIllegalAssignment);
    }
}

void Interpreter::assignVariable(const Expr& target, Value value, bool isSet, Frame& frame)
{
    value = valueForAssignment(std::move(value), isSet, target.name);
    // Inside a class, a name that is not a variable but is a member of Me is a property assignment
    // on Me.
    if (!findVariable(target.key, frame) && memberOfMe(target.key, frame)) {
        std::vector<Value> values;
        values.push_back(std::move(value));
        callClassMember(*frame.me, target.key, isSet ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT, values,
                        true);
        return;
    }
    Variable& v = variableForWrite(target, frame);
    // A fixed array cannot be replaced as a whole.
    if (v.fixedArray)
        throw RuntimeError(kArrayFixed);
    v.get() = std::move(value);
}

// ---- procedures ----

Value Interpreter::callProcedure(const Procedure& proc, const std::vector<ExprPtr>& args, Frame& caller,
                                 ClassInstance* me)
{
    // The arguments must match the parameter count exactly. An omitted one, as in f(a, , b), is
    // also a wrong count.
    if (args.size() != proc.params.size())
        throw RuntimeError(kWrongArgumentCount, qvcom::utf16ToUtf8(proc.name));
    std::vector<Value> values(args.size());
    std::vector<Value*> references(args.size(), nullptr);
    // An array element given to a ByRef parameter: the procedure works on a
    // copy that is written back to the element when it returns.
    struct ElementReference {
        std::size_t param;
        Variable* array;
        std::vector<std::int32_t> subscripts;
    };
    std::vector<ElementReference> elements;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const Expr* arg = args[i].get();
        if (!arg)
            throw RuntimeError(kWrongArgumentCount, qvcom::utf16ToUtf8(proc.name));
        // A ByRef parameter given a variable aliases it, so the procedure's writes land in the
        // caller's variable. Constants are passed by value instead.
        if (!proc.params[i].byVal && arg->kind == ExprKind::Name) {
            Variable* v = findVariable(arg->key, caller);
            if (v && !v->isConst) {
                references[i] = &v->get();
                continue;
            }
        }
        // For example, for Sub s(x) called as s a(2), the element is copied in, and the copy is
        // written back to a(2) after the call returns.
        if (!proc.params[i].byVal && arg->kind == ExprKind::Call && arg->left->kind == ExprKind::Name) {
            Variable* v = findVariable(arg->left->key, caller);
            if (v && v->get().isArray()) {
                std::vector<std::int32_t> at = subscripts(v->get(), arg->args, caller, arg->left->name);
                values[i] = Value::copyOf(element(v->get(), at));
                elements.push_back({i, v, std::move(at)});
                references[i] = &values[i];
                continue;
            }
        }
        values[i] = eval(*arg, caller);
        // ByVal non-objects are passed as their plain() form; objects keep their reference.
        if (proc.params[i].byVal)
            values[i] = values[i].isObject() ? std::move(values[i]) : plain(values[i]);
    }
    Value result = runProcedure(proc, values, references, me, nullptr);
    // Write-backs happen only after a normal return; an error in the procedure skips them.
    for (const ElementReference& e : elements) {
        VARIANT& slot = element(e.array->get(), e.subscripts);
        Value copy = values[e.param];
        VariantClear(&slot);
        slot = copy.raw();
        copy.raw().vt = VT_EMPTY;
    }
    return result;
}

Value Interpreter::runProcedure(const Procedure& proc, std::vector<Value>& values,
                                std::vector<Value*>& references, ClassInstance* me,
                                const Value* propertyValue)
{
    // depth_ counts the active procedures. The guards below undo the depth and the frame entry
    // even when the body throws.
    if (depth_ >= kMaxDepth)
        throw RuntimeError(kOutOfStack);
    ++depth_;
    struct DepthGuard {
        int& depth;
        ~DepthGuard() { --depth; }
    } guard{depth_};
    // Holding a reference to Me keeps the instance alive while its own method runs, even if the
    // method drops the last outside reference to it.
    qvcom::ComPtr<IDispatch> keepMe = qvcom::ComPtr<IDispatch>::share(me);

    Frame frame;
    frame.me = me;
    frame.proc = &proc;
    frames_.push_back(&frame);
    struct FrameGuard {
        std::vector<Frame*>& frames;
        ~FrameGuard() { frames.pop_back(); }
    } frameGuard{frames_};
    for (std::size_t i = 0; i < proc.params.size(); ++i) {
        Variable& v = frame.own[proc.params[i].key];
        // A ByRef parameter gets ref pointing at the caller's value; the other parameters own
        // their values.
        if (i < references.size() && references[i])
            v.ref = references[i];
        else if (i < values.size())
            v.value = std::move(values[i]);
        else if (propertyValue)
            v.value = *propertyValue;
    }
    // The locals the procedure declares start out empty.
    for (const std::u16string& key : proc.locals)
        frame.own.try_emplace(key);
    const bool returnsValue = proc.kind == ProcKind::Function || proc.kind == ProcKind::PropertyGet;
    // A Function or Property Get gets a variable named after itself. Whatever the body assigns to
    // it is the result, and the result is Empty if nothing is assigned.
    if (returnsValue)
        frame.own[proc.key];
    // An Exit of the procedure ends execBlock early; its Flow is not needed here.
    execBlock(proc.body, frame);
    if (!returnsValue)
        return Value();
    // The result is moved out of the frame, which is destroyed on return.
    return std::move(frame.own[proc.key].get());
}

Value Interpreter::callClassMember(ClassInstance& instance, const std::u16string& keyIn, WORD flags,
                                   std::vector<Value>& args, bool fromInside)
{
    const ClassDecl& decl = instance.decl();
    // An empty key means the default member, shown as (default) in errors.
    const std::u16string& key = keyIn.empty() ? decl.defaultMember : keyIn;
    const std::string shown = qvcom::utf16ToUtf8(keyIn.empty() ? u"(default)" : keyIn);
    if (key.empty())
        throw RuntimeError(kNoSuchMember, shown);
    const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    std::vector<Value*> noReferences;
    // Private procedures answer as unknown members to callers from outside, and argument counts
    // must match exactly.
    const auto run = [&](const Procedure& proc) {
        if (!proc.isPublic && !fromInside)
            throw RuntimeError(kNoSuchMember, shown);
        if (args.size() != proc.params.size())
            throw RuntimeError(kWrongArgumentCount, shown);
        return runProcedure(proc, args, noReferences, &instance, nullptr);
    };
    if (auto m = decl.methods.find(key); m != decl.methods.end()) {
        // Assigning to a method name is an illegal assignment.
        if (put)
            throw RuntimeError(kIllegalAssignment, shown);
        return run(*m->second);
    }
    if (auto p = decl.properties.find(key); p != decl.properties.end()) {
        const Property& property = p->second;
        if (!put) {
            if (!property.get)
                throw RuntimeError(kNoSuchMember, shown);
            return run(*property.get);
        }
        const bool isObject = !args.empty() && args.back().isObject();
        // A put uses Property Set for a Set assignment. It also uses Property Set for an object
        // value when no Property Let exists; otherwise it uses Property Let.
        const auto& setter = (flags & DISPATCH_PROPERTYPUTREF) || (isObject && !property.let) ? property.set
                                                                                              : property.let;
        if (!setter)
            throw RuntimeError(kIllegalAssignment, shown);
        run(*setter);
        return Value();
    }
    for (const auto& field : decl.fields) {
        if (field.decl.key != key)
            continue;
        if (!field.isPublic && !fromInside)
            throw RuntimeError(kNoSuchMember, shown);
        Variable& v = instance.fields()[key];
        // A field takes exactly one value on a put. A read with arguments indexes an array field;
        // arguments on a non-array field are a type mismatch.
        if (put) {
            if (args.size() != 1)
                throw RuntimeError(kWrongArgumentCount, shown);
            v.get() = std::move(args.back());
            return Value();
        }
        if (args.empty())
            return v.get();
        if (v.get().isArray()) {
            std::vector<std::int32_t> at;
            for (const Value& arg : args)
                at.push_back(toLong(plain(arg)));
            return Value::copyOf(element(v.get(), at));
        }
        throw RuntimeError(kTypeMismatch, shown);
    }
    throw RuntimeError(kNoSuchMember, shown);
}

Value Interpreter::newInstance(const std::u16string& key, const std::u16string& name)
{
    const auto found = program_->classes.find(key);
    if (found == program_->classes.end())
        throw RuntimeError(kCannotCreateObject, qvcom::utf16ToUtf8(name));
    // The ComPtr keeps the instance referenced while Class_Initialize runs, so code in it that
    // takes and drops references to Me does not end the object.
    auto instance = qvcom::ComPtr<ClassInstance>::adopt(new ClassInstance(this, found->second));
    // Field bounds are evaluated in an empty scratch frame, where names resolve to the globals.
    Frame scratch;
    for (const auto& field : found->second->fields)
        declare(field.decl, scratch, instance->fields());
    // Class_Initialize, when the class has one, runs after the fields are declared and before New
    // returns the object.
    if (auto init = found->second->methods.find(u"class_initialize"); init != found->second->methods.end()) {
        std::vector<Value> none;
        std::vector<Value*> noReferences;
        runProcedure(*init->second, none, noReferences, instance.get(), nullptr);
    }
    return Value::object(instance.get());
}

void Interpreter::terminateInstance(ClassInstance& instance)
{
    // Once the interpreter has started shutting down, Class_Terminate no longer runs.
    if (!running_)
        return;
    const auto& methods = instance.decl().methods;
    const auto found = methods.find(u"class_terminate");
    if (found == methods.end())
        return;
    std::vector<Value> none;
    std::vector<Value*> noReferences;
    try {
        runProcedure(*found->second, none, noReferences, &instance, nullptr);
    } catch (...) {
        // Class_Terminate runs inside a Release: an error, the time limit or
        // Response.End in it has nowhere to go, the object is already let go.
    }
}

Value Interpreter::createObject(const std::u16string& progId)
{
    CLSID clsid{};
    qvcom::ComPtr<IDispatch> object;
    // Only in-process servers are created. An unknown ProgID and a failed creation both give
    // Cannot create object, with the ProgID as the name.
    if (FAILED(CLSIDFromProgID(progId.c_str(), &clsid)) ||
        FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, object.putVoid())))
        throw RuntimeError(kCannotCreateObject, qvcom::utf16ToUtf8(progId));
    return Value::object(object.get());
}

// Rnd: the classic 24-bit linear congruential generator of the language.
double Interpreter::nextRandom(const Value* seed)
{
    // Rnd(0) repeats the last number. A negative seed restarts the sequence from the bits of its
    // single-precision form, and a positive or absent seed just advances it.
    if (seed) {
        const double s = toDouble(plain(*seed));
        if (s == 0)
            return lastRandom_;
        if (s < 0) {
            const float f = static_cast<float>(s);
            std::uint32_t bits;
            std::memcpy(&bits, &f, sizeof bits);
            randomState_ = (bits + (bits >> 24)) & 0xFFFFFF;
        }
    }
    // The state stays within 24 bits, so dividing by 2^24 gives a number from 0 up to, but not
    // including, 1. For example, state 8388608 gives 0.5.
    randomState_ = (randomState_ * 0x43FD43FDu + 0xC39EC3u) & 0xFFFFFF;
    lastRandom_ = static_cast<float>(randomState_) / 16777216.0f;
    return lastRandom_;
}

void Interpreter::randomize(const Value* seed)
{
    double s;
    if (seed) {
        s = toDouble(plain(*seed));
    } else {
        // Without a seed, the time of day in seconds is used: microseconds since the epoch, modulo
        // one day, divided by a million.
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        s = static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(now).count() %
                                86400000000LL) /
            1e6;
    }
    std::uint64_t bits;
    std::memcpy(&bits, &s, sizeof bits);
    const std::uint32_t mixed = static_cast<std::uint32_t>(bits >> 32) ^ static_cast<std::uint32_t>(bits);
    // The seed's 64 bits are folded down to 16 and placed in bits 8 to 23 of the state; the low 8
    // bits of the previous state are kept.
    randomState_ = (randomState_ & 0xFF) | ((mixed ^ (mixed >> 16)) & 0xFFFF) << 8;
}

}  // namespace vbscript
