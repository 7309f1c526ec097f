find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Quick Concurrent Network WebEngineCore WebEngineWidgets WebChannel PrintSupport)
qt_standard_project_setup()
set(CMAKE_AUTOMOC ON)

find_program(NODE_EXECUTABLE node REQUIRED)

# The page libraries, assembled from the pinned npm packages into vendor/.
set(PENWICK_VENDOR_FILES
  vendor/toastui-editor-all.js
  vendor/toastui-editor.css
  vendor/theme/toastui-editor-dark.css
  vendor/prism.css
  vendor/toastui-editor-plugin-code-syntax-highlight.css
  vendor/tui-color-picker.css
  vendor/toastui-editor-plugin-color-syntax.css
  vendor/toastui-editor-plugin-table-merged-cell.css
  vendor/toastui-chart.css
  vendor/toastui-chart.js
  vendor/tui-color-picker.js
  vendor/toastui-editor-plugin-chart.js
  vendor/toastui-editor-plugin-code-syntax-highlight-all.js
  vendor/toastui-editor-plugin-code-syntax-highlight.js
  vendor/toastui-editor-plugin-color-syntax.js
  vendor/toastui-editor-plugin-table-merged-cell.js
  vendor/toastui-editor-plugin-uml.js
  vendor/purify.js
  vendor/codemirror.js
  vendor/yaml.js
)
set(PENWICK_ASSET_DIR ${CMAKE_BINARY_DIR}/assets)
list(TRANSFORM PENWICK_VENDOR_FILES PREPEND ${PENWICK_ASSET_DIR}/ OUTPUT_VARIABLE PENWICK_VENDOR_OUTPUTS)
add_custom_command(
  OUTPUT ${PENWICK_VENDOR_OUTPUTS}
  COMMAND ${NODE_EXECUTABLE} ${CMAKE_SOURCE_DIR}/frontend/tools/make-vendor.mjs
          ${CMAKE_SOURCE_DIR}/node_modules ${PENWICK_ASSET_DIR}/vendor
  DEPENDS ${CMAKE_SOURCE_DIR}/package-lock.json ${CMAKE_SOURCE_DIR}/frontend/tools/make-vendor.mjs
          ${CMAKE_SOURCE_DIR}/frontend/tools/editor-speed-patches.mjs
  COMMENT "Assembling page libraries"
  VERBATIM)

# The pages, their scripts and modules and the icon, served from the asset root beside vendor/;
# frontend/tools/ builds assets and is none.
file(GLOB_RECURSE PENWICK_PAGE_FILES CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/frontend
  ${CMAKE_SOURCE_DIR}/frontend/*.html ${CMAKE_SOURCE_DIR}/frontend/*.js ${CMAKE_SOURCE_DIR}/frontend/*.css
  ${CMAKE_SOURCE_DIR}/frontend/*.svg)
list(FILTER PENWICK_PAGE_FILES EXCLUDE REGEX "^tools/")
set(PENWICK_PAGE_OUTPUTS)
foreach(file ${PENWICK_PAGE_FILES})
  add_custom_command(
    OUTPUT ${PENWICK_ASSET_DIR}/${file}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/frontend/${file} ${PENWICK_ASSET_DIR}/${file}
    DEPENDS ${CMAKE_SOURCE_DIR}/frontend/${file}
    VERBATIM)
  list(APPEND PENWICK_PAGE_OUTPUTS ${PENWICK_ASSET_DIR}/${file})
endforeach()

# The build-information module that the About page reads.
configure_file(${CMAKE_SOURCE_DIR}/frontend/build-info.js.in ${PENWICK_ASSET_DIR}/build-info.js @ONLY)

set(PENWICK_ASSET_FILES ${PENWICK_VENDOR_FILES} ${PENWICK_PAGE_FILES} build-info.js)
add_custom_target(penwick_assets DEPENDS ${PENWICK_VENDOR_OUTPUTS} ${PENWICK_PAGE_OUTPUTS})

function(penwick_add_assets target)
  set(files)
  foreach(file ${PENWICK_ASSET_FILES})
    list(APPEND files ${PENWICK_ASSET_DIR}/${file})
  endforeach()
  set_source_files_properties(${files} PROPERTIES GENERATED TRUE)
  qt_add_resources(${target} "penwick_assets_${target}" PREFIX "/app" BASE ${PENWICK_ASSET_DIR} FILES ${files})
  add_dependencies(${target} penwick_assets)
endfunction()

# The Qt shell: windows, the asset scheme, the web channel bridge, dialogs and the menu bar.
file(GLOB PENWICK_SHELL_SOURCES CONFIGURE_DEPENDS src/app/*.cpp src/app/*.h)
list(FILTER PENWICK_SHELL_SOURCES EXCLUDE REGEX ".*/(main|program_commands)\\.(cpp|h)$")
add_library(penwick_shell STATIC ${PENWICK_SHELL_SOURCES})
target_link_libraries(penwick_shell PUBLIC penwick_commands
  Qt6::Widgets Qt6::Quick Qt6::Concurrent Qt6::Network Qt6::WebEngineCore Qt6::WebEngineWidgets Qt6::WebChannel Qt6::PrintSupport)
target_include_directories(penwick_shell PUBLIC src)
# The engine's Host has an `emit` member, so Qt's keyword macros stay off: Q_EMIT, Q_SIGNALS, Q_SLOTS.
target_compile_definitions(penwick_shell PUBLIC QT_NO_KEYWORDS)
# The desktop's light or dark preference comes over the session bus where there is one.
if(NOT WIN32 AND NOT APPLE)
  find_package(Qt6 6.4 COMPONENTS DBus)
  if(TARGET Qt6::DBus)
    target_link_libraries(penwick_shell PUBLIC Qt6::DBus)
    target_compile_definitions(penwick_shell PRIVATE PENWICK_DESKTOP_PORTAL)
  endif()
endif()
qt_add_resources(penwick_shell "penwick_bridge" PREFIX "/shell" BASE src/app FILES src/app/bridge.js)

add_executable(penwick src/app/main.cpp)
if(WIN32)
  configure_file(src/app/penwick.rc.in ${CMAKE_CURRENT_BINARY_DIR}/generated/penwick.rc @ONLY)
  target_sources(penwick PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated/penwick.rc)
  set_target_properties(penwick PROPERTIES WIN32_EXECUTABLE ON)
endif()
target_link_libraries(penwick PRIVATE penwick_shell)
penwick_add_assets(penwick)

include(cmake/install.cmake)
include(cmake/spelling.cmake)
