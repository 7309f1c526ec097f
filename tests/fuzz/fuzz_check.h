#pragma once

#include <cstdio>
#include <cstdlib>

// A property that must hold: when it does not, the fuzzer keeps the input and reports it.
#define FUZZ_CHECK(condition, message)                        \
  do {                                                        \
    if (!(condition)) {                                       \
      std::fprintf(stderr, "property broken: %s\n", message); \
      std::abort();                                           \
    }                                                         \
  } while (false)
