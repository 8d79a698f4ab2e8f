// The Duktape heap of a page: a counting allocator for the memory ceiling, the
// execution timeout check for the time limit, and script errors turned into
// page errors. The time limit is the deadline of the work limits installed on
// the thread while the script runs, which the page's objects check too; the
// allocator refuses memory past it, so that a built-in that allocates (join,
// push, concatenation) cannot run on long after it.
#include "script_engine.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <qvcom/work_limits.h>

#include "page_error.h"

namespace pagehost {

// The heap's user data: what the allocator and the timeout check read.
struct ScriptEngine::HeapState {
    std::size_t ceiling = 0;
    std::size_t inUse = 0;
    std::size_t peak = 0;
    bool allocationRefused = false;
    // The limits of the running script; null outside run().
    QvWorkLimits* work = nullptr;
    enum class Stop { None, PageEnd, Timeout };
    std::atomic<Stop> stop{Stop::None};
    // Set once the executor has started to unwind the script for a stop: from
    // then on it runs no instruction, and the allocator gives the memory for
    // the error it raises (with the script's line).
    bool unwinding = false;
    std::chrono::milliseconds timeLimit{0};
    std::size_t pictureBytes = 0;

    // True (and from then on) once the running script is past its deadline.
    bool pastDeadline()
    {
        if (stop.load(std::memory_order_relaxed) == Stop::Timeout)
            return true;
        if (!work || !QvWorkLimitsExpired(work))
            return false;
        stop.store(Stop::Timeout, std::memory_order_relaxed);
        return true;
    }
    // Script line of the latest throw: the only place known for a thrown value
    // that is not an Error object (throw "text").
    int lastThrowLine = 0;
};

namespace {

using HeapState = ScriptEngine::HeapState;

// Past the deadline, built-ins get no more memory, so that one that allocates
// as it goes (join, concatenation) fails instead of running on.
bool refusedPastDeadline(HeapState& state)
{
    return !state.unwinding && state.pastDeadline();
}

// Every block carries its size in front, so that the allocator can count.
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* allocate(void* udata, duk_size_t size)
{
    auto* state = static_cast<HeapState*>(udata);
    if (refusedPastDeadline(*state))
        return nullptr;
    if (size > state->ceiling - std::min(state->ceiling, state->inUse)) {
        state->allocationRefused = true;
        return nullptr;
    }
    auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (!block)
        return nullptr;
    std::memcpy(block, &size, sizeof size);
    state->inUse += size;
    state->peak = std::max(state->peak, state->inUse);
    return block + kHeader;
}

void release(void* udata, void* ptr)
{
    if (!ptr)
        return;
    auto* state = static_cast<HeapState*>(udata);
    auto* block = static_cast<unsigned char*>(ptr) - kHeader;
    std::size_t size;
    std::memcpy(&size, block, sizeof size);
    state->inUse -= size;
    std::free(block);
}

void* reallocate(void* udata, void* ptr, duk_size_t size)
{
    if (!ptr)
        return allocate(udata, size);
    if (size == 0) {
        release(udata, ptr);
        return nullptr;
    }
    auto* state = static_cast<HeapState*>(udata);
    auto* block = static_cast<unsigned char*>(ptr) - kHeader;
    std::size_t old;
    std::memcpy(&old, block, sizeof old);
    if (size > old && refusedPastDeadline(*state))
        return nullptr;
    if (size > old && size - old > state->ceiling - std::min(state->ceiling, state->inUse)) {
        state->allocationRefused = true;
        return nullptr;
    }
    auto* grown = static_cast<unsigned char*>(std::realloc(block, size + kHeader));
    if (!grown)
        return nullptr;
    std::memcpy(grown, &size, sizeof size);
    state->inUse = state->inUse - old + size;
    state->peak = std::max(state->peak, state->inUse);
    return grown + kHeader;
}

// Reached only for an error outside every protected call, which this host
// never makes; there is no way to continue.
void fatal(void*, const char* message)
{
    std::fprintf(stderr, "pagehost: fatal script engine error: %s\n", message ? message : "");
    std::abort();
}

constexpr const char* kEngineKey = "\xFF"
                                   "pagehostEngine";

// Duktape.errThrow: sees every value thrown while the call stack is still
// there, and notes the line of the innermost script function.
duk_ret_t noteThrowLine(duk_context* ctx)
{
    for (duk_int_t level = -2; level >= -8; --level) {
        duk_inspect_callstack_entry(ctx, level);
        if (duk_is_undefined(ctx, -1)) {
            duk_pop(ctx);
            break;
        }
        duk_get_prop_string(ctx, -1, "lineNumber");
        const int line = duk_get_int(ctx, -1);
        duk_pop_2(ctx);
        if (line > 0) {
            ScriptEngine::of(ctx).noteThrow(line);
            break;
        }
    }
    duk_dup(ctx, 0);
    return 1;
}

// " (line 12)" at the end of Duktape's syntax error messages: the line is shown apart.
std::string withoutLineSuffix(std::string text)
{
    const std::size_t at = text.rfind(" (line ");
    if (at != std::string::npos && !text.empty() && text.back() == ')')
        text.erase(at);
    return text;
}

}  // namespace

}  // namespace pagehost

// Called by the bytecode executor every few hundred thousand instructions;
// once it answers true it must go on answering true until the script is out.
extern "C" int qvScriptTimeoutCheck(void* heapUserData)
{
    using pagehost::ScriptEngine;
    auto* state = static_cast<ScriptEngine::HeapState*>(heapUserData);
    if (state->stop.load(std::memory_order_relaxed) == ScriptEngine::HeapState::Stop::None &&
        !state->pastDeadline())
        return 0;
    state->unwinding = true;
    return 1;
}

namespace pagehost {

ScriptEngine::ScriptEngine(const ScriptLimits& limits) : state_(std::make_unique<HeapState>())
{
    state_->ceiling = limits.memoryBytes;
    state_->timeLimit = limits.timeLimit;
    state_->pictureBytes = limits.pictureBytes;
    ctx_ = duk_create_heap(allocate, reallocate, release, state_.get(), fatal);
    if (!ctx_)
        throw std::runtime_error("The script engine could not be started (memory ceiling of " +
                                 std::to_string(limits.memoryBytes) + " bytes)");
    duk_push_heap_stash(ctx_);
    duk_push_pointer(ctx_, this);
    duk_put_prop_string(ctx_, -2, kEngineKey);
    duk_pop(ctx_);
    define([](duk_context* ctx) {
        duk_get_global_string(ctx, "Duktape");
        duk_push_c_function(ctx, noteThrowLine, 1);
        duk_put_prop_string(ctx, -2, "errThrow");
        duk_pop(ctx);
    });
}

void ScriptEngine::noteThrow(int line)
{
    state_->lastThrowLine = line;
}

ScriptEngine::~ScriptEngine()
{
    // Finalizers run while the heap goes; they must not be stopped by a limit.
    state_->work = nullptr;
    state_->stop = HeapState::Stop::None;
    state_->ceiling = static_cast<std::size_t>(-1);
    duk_destroy_heap(ctx_);
}

ScriptEngine& ScriptEngine::of(duk_context* ctx)
{
    duk_push_heap_stash(ctx);
    duk_get_prop_string(ctx, -1, kEngineKey);
    auto* engine = static_cast<ScriptEngine*>(duk_get_pointer(ctx, -1));
    duk_pop_2(ctx);
    return *engine;
}

void ScriptEngine::define(const std::function<void(duk_context*)>& setup)
{
    struct Call {
        const std::function<void(duk_context*)>* setup;
        std::string failure;
    } call{&setup, {}};
    const auto body = [](duk_context* ctx, void* udata) -> duk_ret_t {
        auto* c = static_cast<Call*>(udata);
        try {
            (*c->setup)(ctx);
        } catch (const std::exception& e) {
            c->failure = e.what();
        }
        return 0;
    };
    if (duk_safe_call(ctx_, body, &call, 0, 1) != DUK_EXEC_SUCCESS)
        call.failure = duk_safe_to_string(ctx_, -1);
    duk_pop(ctx_);
    if (!call.failure.empty())
        throw std::runtime_error("The page's objects could not be set up: " + call.failure);
}

void ScriptEngine::stopPage()
{
    auto expected = HeapState::Stop::None;
    state_->stop.compare_exchange_strong(expected, HeapState::Stop::PageEnd);
}

bool ScriptEngine::pageStopped() const
{
    return state_->stop.load() == HeapState::Stop::PageEnd;
}

bool ScriptEngine::timeLimitReached()
{
    if (!state_->pastDeadline())
        return false;
    state_->unwinding = true;  // the caller raises an error now
    return true;
}

std::size_t ScriptEngine::memoryInUse() const
{
    return state_->inUse;
}

std::size_t ScriptEngine::memoryPeak() const
{
    return state_->peak;
}

void ScriptEngine::run(std::string_view script, const std::string& pageName, std::string_view pageText)
{
    duk_push_string(ctx_, pageName.c_str());
    if (duk_pcompile_lstring_filename(ctx_, 0, script.data(), script.size()) != 0)
        throwFailure(pageName, pageText);
    execute(pageName, pageText);
}

std::string ScriptEngine::compile(std::string_view script, const std::string& pageName,
                                  std::string_view pageText)
{
    duk_push_string(ctx_, pageName.c_str());
    if (duk_pcompile_lstring_filename(ctx_, 0, script.data(), script.size()) != 0)
        throwFailure(pageName, pageText);
    duk_dump_function(ctx_);
    duk_size_t size = 0;
    const auto* bytes = static_cast<const char*>(duk_get_buffer(ctx_, -1, &size));
    std::string bytecode(bytes, size);
    duk_pop(ctx_);
    return bytecode;
}

void ScriptEngine::runCompiled(std::string_view bytecode, const std::string& pageName,
                               std::string_view pageText)
{
    const auto load = [](duk_context* ctx, void* udata) -> duk_ret_t {
        const auto* code = static_cast<const std::string_view*>(udata);
        void* buffer = duk_push_fixed_buffer(ctx, code->size());
        std::memcpy(buffer, code->data(), code->size());
        duk_load_function(ctx);
        return 1;
    };
    if (duk_safe_call(ctx_, load, &bytecode, 0, 1) != DUK_EXEC_SUCCESS)
        throwFailure(pageName, pageText);
    execute(pageName, pageText);
}

void ScriptEngine::execute(const std::string& pageName, std::string_view pageText)
{
    // The pictures the page's objects make stay charged to these limits until
    // they are freed, after the script too.
    const qvcom::WorkLimits work(static_cast<std::uint64_t>(state_->timeLimit.count()), state_->pictureBytes);
    const qvcom::ThreadWorkLimitsScope installed(work.get());
    state_->work = work.get();
    const bool failed = duk_pcall(ctx_, 0) != DUK_EXEC_SUCCESS;
    state_->work = nullptr;
    if (failed && state_->stop.load() != HeapState::Stop::PageEnd)
        throwFailure(pageName, pageText);
    duk_pop(ctx_);
}

void ScriptEngine::throwFailure(const std::string& pageName, std::string_view pageText)
{
    int line = 0;
    std::string description;
    if (duk_is_error(ctx_, -1)) {
        duk_get_prop_string(ctx_, -1, "lineNumber");
        line = duk_is_number(ctx_, -1) ? duk_get_int(ctx_, -1) : 0;
        duk_pop(ctx_);
        description = withoutLineSuffix(duk_safe_to_string(ctx_, -1));
    } else {
        line = state_->lastThrowLine;
        description = std::string("Exception thrown and not caught: ") + duk_safe_to_string(ctx_, -1);
    }
    duk_pop(ctx_);

    if (state_->stop.load() == HeapState::Stop::Timeout)
        description = "The page ran longer than its time limit of " +
                      std::to_string(state_->timeLimit.count()) + " ms and was stopped";
    else if (state_->allocationRefused)
        description += " (the page reached its script memory ceiling of " +
                       std::to_string(state_->ceiling >> 20) + " MiB)";
    throw PageError(pageName, line, sourceLineOf(pageText, line), description);
}

void throwScriptError(duk_context* ctx, const std::string& message)
{
    // No C file and line: the error's line is that of the calling script.
    duk_push_error_object_raw(ctx, DUK_ERR_ERROR, nullptr, 0, "%s", message.c_str());
    duk_throw(ctx);
    std::abort();  // duk_throw does not return
}

}  // namespace pagehost
