find_package(benchmark REQUIRED)

file(GLOB PENWICK_BENCHMARKS CONFIGURE_DEPENDS bench/*_bench.cpp)
foreach(source ${PENWICK_BENCHMARKS})
  get_filename_component(name ${source} NAME_WE)
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE penwick_commands benchmark::benchmark benchmark::benchmark_main)
  set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  # Absolute, so that a compiler cache that rewrites paths cannot make __FILE__ relative.
  target_compile_definitions(${name} PRIVATE PENWICK_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endforeach()

# The start-up floor beside the program: a bare web view window made as the program makes its own.
if(TARGET penwick_shell)
  add_executable(bare_webview bench/bare_webview.cpp)
  target_link_libraries(bare_webview PRIVATE penwick_shell)
endif()
