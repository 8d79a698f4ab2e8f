// Runs a parsed VBScript page over VARIANTs: statements, procedures, classes,
// On Error, and calls on automation objects through IDispatch.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "vbscript/ast.h"
#include "vbscript/invoke.h"

namespace vbscript {

// The page's side of a run.
struct PageContext {
    // Literal text and <%= %> values, UTF-8.
    std::function<void(std::string_view)> write;
    // Named objects the page sees (Response, Request, Server).
    std::vector<std::pair<std::u16string, IDispatch*>> objects;
    // Running time; zero means none.
    std::chrono::milliseconds timeLimit{0};
    // Bytes that the script's values may hold at once (counted every few
    // thousand statements) and that one string or array may hold.
    std::size_t memoryLimit = 64u << 20;
};

// Response.End: the page stops without an error.
struct PageEnded {};
// The time limit ran out; not an error that On Error Resume Next catches.
struct TimeLimitReached {
    int line = 0;
};

class ErrObject;
class ClassInstance;

class Interpreter {
public:
    Interpreter(std::shared_ptr<const Program> program, PageContext context);
    ~Interpreter();
    Interpreter(const Interpreter&) = delete;
    Interpreter& operator=(const Interpreter&) = delete;

    // Runs the page. A run-time error that On Error does not catch ends it:
    // RuntimeError with its line. Response.End and the end of the code return normally.
    void run();
    // Asks the running page to stop at the next statement or call (Response.End).
    void stopPage() { stopRequested_ = true; }

    // For built-in functions.
    double nextRandom(const Value* seed);
    void randomize(const Value* seed);
    std::size_t memoryLimit() const { return context_.memoryLimit; }
    Value createObject(const std::u16string& progId);

    // Calls on class instances, for their IDispatch face.
    Value callClassMember(ClassInstance& instance, const std::u16string& key, WORD flags,
                          std::vector<Value>& args, bool fromInside);
    void terminateInstance(ClassInstance& instance);
    void instanceCreated(ClassInstance* instance);
    void instanceDestroyed(ClassInstance* instance);

    struct Variable {
        Value value;
        Value* ref = nullptr;  // a ByRef parameter: the caller's variable
        bool isConst = false;
        bool fixedArray = false;
        Value& get() { return ref ? *ref : value; }
    };
    using Scope = std::unordered_map<std::u16string, Variable>;

private:
    enum class Flow { Normal, ExitFor, ExitDo, ExitProcedure };
    struct Frame;

    Flow execBlock(const Block& block, Frame& frame);
    Flow execStatement(const Stmt& s, Frame& frame);
    Flow execute(const Stmt& s, Frame& frame);
    Flow execIf(const Stmt& s, Frame& frame);
    Flow execSelect(const Stmt& s, Frame& frame);
    Flow execFor(const Stmt& s, Frame& frame);
    Flow execForEach(const Stmt& s, Frame& frame);
    Flow execDo(const Stmt& s, Frame& frame);
    void execDim(const Stmt& s, Frame& frame);
    void execReDim(const Stmt& s, Frame& frame);
    void declare(const VarDecl& v, Frame& frame, Scope& scope);

    Value eval(const Expr& e, Frame& frame);
    Value evalName(const Expr& e, Frame& frame);
    Value evalMember(const Expr& e, Frame& frame);
    Value evalCall(const Expr& e, Frame& frame);
    Value evalObject(const Expr* objectExpr, Frame& frame);
    bool condition(const Expr& e, Frame& frame);

    void assign(const Expr& target, Value value, bool isSet, Frame& frame);
    void assignVariable(const Expr& target, Value value, bool isSet, Frame& frame);
    Value valueForAssignment(Value value, bool isSet, const std::u16string& name);

    Variable* findVariable(const std::u16string& key, Frame& frame);
    Variable& variableForWrite(const Expr& name, Frame& frame);

    Value callProcedure(const Procedure& proc, const std::vector<ExprPtr>& args, Frame& caller,
                        ClassInstance* me);
    Value runProcedure(const Procedure& proc, std::vector<Value>& values, std::vector<Value*>& references,
                       ClassInstance* me, const Value* propertyValue);
    Value callObject(IDispatch* object, const std::u16string& name, DISPID id, WORD flags,
                     const std::vector<ExprPtr>& args, Frame& frame, const Value* putValue);
    Value callBuiltin(const Expr& e, const std::vector<ExprPtr>* args, Frame& frame);
    Value indexOrDefault(const Value& target, const std::u16string& name, const std::vector<ExprPtr>& args,
                         Frame& frame);
    std::vector<std::int32_t> subscripts(const Value& array, const std::vector<ExprPtr>& args, Frame& frame,
                                         const std::u16string& name);
    std::vector<std::int32_t> upperBounds(const VarDecl& v, Frame& frame);
    ClassInstance* classInstanceOf(const Value& v) const;
    Value newInstance(const std::u16string& key, const std::u16string& name);
    bool memberOfMe(const std::u16string& key, Frame& frame) const;

    void checkLimits();
    void checkMemory();
    void setErr(const RuntimeError& e);
    std::string writeTextOf(const Value& v);

    std::shared_ptr<const Program> program_;
    PageContext context_;
    Scope globals_;
    std::unique_ptr<Frame> globalFrame_;
    std::vector<Frame*> frames_;  // the running procedures, the page's own first
    std::unordered_set<ClassInstance*> liveInstances_;
    qvcom::ComPtr<ErrObject> err_;
    IDispatch* server_ = nullptr;  // the page's Server object, held by its variable
    bool stopRequested_ = false;
    int depth_ = 0;
    unsigned ticks_ = 0;
    bool hasDeadline_ = false;
    std::chrono::steady_clock::time_point deadline_;
    std::uint32_t randomState_ = 0x50000;
    float lastRandom_ = 0;
    int currentLine_ = 0;
    bool running_ = true;
};

}  // namespace vbscript
