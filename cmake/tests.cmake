find_package(GTest REQUIRED)
include(GoogleTest)

# The fixtures and fakes every engine test shares, compiled once.
add_library(penwick_test_support STATIC tests/engine/test_support.cpp)
target_link_libraries(penwick_test_support PUBLIC penwick_commands GTest::gtest GTest::gmock ${PENWICK_LIBZIP})
target_include_directories(penwick_test_support PUBLIC tests/engine)
set_target_properties(penwick_test_support PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)

# One GoogleTest executable per engine area: tests/engine/<area>_test.cpp.
function(penwick_add_engine_test source)
  get_filename_component(name ${source} NAME_WE)
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE penwick_test_support GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE PENWICK_CORPUS_DIR="${PENWICK_CORPUS_DIR}")
  set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  if(CMAKE_CROSSCOMPILING)
    # One run of the whole program per test under the emulator: starting Wine per case is too slow.
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS engine)
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30 PROPERTIES LABELS engine)
  endif()
endfunction()

# The shared skill corpus sits beside the project; tests copy what they need into temporary folders.
set(PENWICK_CORPUS_DIR "${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures/corpus" CACHE PATH "Skill corpus")

file(GLOB PENWICK_ENGINE_TESTS CONFIGURE_DEPENDS tests/engine/*_test.cpp)
foreach(source ${PENWICK_ENGINE_TESTS})
  penwick_add_engine_test(${source})
endforeach()

if(PENWICK_BUILD_APP)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  file(GLOB PENWICK_SHELL_TESTS CONFIGURE_DEPENDS tests/shell/*_test.cpp)
  foreach(source ${PENWICK_SHELL_TESTS})
    get_filename_component(name ${source} NAME_WE)
    add_executable(${name} ${source})
    target_link_libraries(${name} PRIVATE penwick_shell Qt6::Test)
    penwick_add_assets(${name})
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS shell
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTWEBENGINE_DISABLE_SANDBOX=1;QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu")
  endforeach()
endif()
