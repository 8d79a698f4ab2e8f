// Loops over runs of bytes that the compiler turns into vector code.
#pragma once

#include <cstddef>

// Declares the loop that follows free of dependences between iterations.
#if defined(__clang__)
#define QV_INDEPENDENT_ITERATIONS _Pragma("clang loop vectorize(assume_safety)")
#elif defined(__GNUC__)
#define QV_INDEPENDENT_ITERATIONS _Pragma("GCC ivdep")
#else
#define QV_INDEPENDENT_ITERATIONS
#endif

// Marks a hot row function to be compiled three times, for AVX-512, AVX2 and
// the base instruction set; the loader picks the one the processor runs.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define QV_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
#define QV_VECTOR_CLONES
#endif

namespace qv {

// Calls body(i) for i = begin..end-1 in order: fixed blocks of 64, then the
// rest one by one. At -O2 the compiler vectorises only loops whose trip count
// it knows, which the inner block loop has. body(i) must not read what an
// earlier call of the same block wrote (the loop is declared free of such
// dependences, so that no runtime alias check is needed).
template <class Body>
inline void forEachIndex(std::size_t begin, std::size_t end, Body body)
{
    constexpr std::size_t kBlock = 64;
    std::size_t i = begin;
    for (; i + kBlock <= end; i += kBlock)
        QV_INDEPENDENT_ITERATIONS
    for (std::size_t j = 0; j < kBlock; ++j)
        body(i + j);
    for (; i < end; ++i)
        body(i);
}

}  // namespace qv
