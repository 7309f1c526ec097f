# Fuzz targets for libFuzzer (clang): the settings loader, the argument decoder, the skill file
# reader with the name repair, and the skill checks. Built only in a build of their own (scripts/fuzz.sh), because the
# whole engine is compiled with the fuzzer's coverage and the sanitizers there.
include(CheckCXXSourceCompiles)

set(CMAKE_REQUIRED_FLAGS "-fsanitize=fuzzer")
check_cxx_source_compiles([[
  #include <cstddef>
  #include <cstdint>
  extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }
]] PENWICK_HAVE_LIBFUZZER)
unset(CMAKE_REQUIRED_FLAGS)

if(NOT PENWICK_HAVE_LIBFUZZER)
  message(WARNING "The compiler has no libFuzzer (-fsanitize=fuzzer): the fuzz targets are not built.")
  return()
endif()

set(PENWICK_FUZZ_SANITIZERS "address,undefined")
target_compile_options(penwick_engine PRIVATE -fsanitize=fuzzer-no-link,${PENWICK_FUZZ_SANITIZERS} -fno-sanitize-recover=all)
target_link_options(penwick_engine INTERFACE -fsanitize=${PENWICK_FUZZ_SANITIZERS})

foreach(target settings_fuzz arguments_fuzz frontmatter_fuzz skill_checks_fuzz)
  add_executable(${target} tests/fuzz/${target}.cpp)
  target_link_libraries(${target} PRIVATE penwick_engine)
  target_include_directories(${target} PRIVATE tests/fuzz)
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer,${PENWICK_FUZZ_SANITIZERS} -fno-sanitize-recover=all)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer,${PENWICK_FUZZ_SANITIZERS})
endforeach()
