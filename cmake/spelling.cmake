# Spelling dictionaries: Debian's hunspell dictionaries, converted to the web engine's own format
# into qtwebengine_dictionaries/ beside the program (and into the installed data folder), where the
# program looks for them at start.
find_program(PENWICK_CONVERT_DICT qwebengine_convert_dict
  HINTS "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_LIBEXECS}" /usr/lib/qt6/libexec)
file(GLOB PENWICK_HUNSPELL_DICTIONARIES /usr/share/hunspell/*.dic)
set(PENWICK_DICTIONARY_DIR ${CMAKE_BINARY_DIR}/qtwebengine_dictionaries)
set(PENWICK_DICTIONARIES)
if(PENWICK_CONVERT_DICT AND PENWICK_HUNSPELL_DICTIONARIES)
  foreach(dictionary ${PENWICK_HUNSPELL_DICTIONARIES})
    # Regional variants are links to one dictionary; the program falls back to the language's.
    if(IS_SYMLINK ${dictionary})
      continue()
    endif()
    get_filename_component(language ${dictionary} NAME_WE)
    string(REPLACE "_" "-" language ${language})  # the web engine names them as languages: en-US
    set(converted ${PENWICK_DICTIONARY_DIR}/${language}.bdic)
    add_custom_command(
      OUTPUT ${converted}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PENWICK_DICTIONARY_DIR}
      COMMAND ${PENWICK_CONVERT_DICT} ${dictionary} ${converted}
      DEPENDS ${dictionary}
      COMMENT "Converting the ${language} spelling dictionary"
      VERBATIM)
    list(APPEND PENWICK_DICTIONARIES ${converted})
  endforeach()
  add_custom_target(penwick_dictionaries ALL DEPENDS ${PENWICK_DICTIONARIES})
  install(FILES ${PENWICK_DICTIONARIES} DESTINATION ${CMAKE_INSTALL_DATADIR}/penwick/qtwebengine_dictionaries)
else()
  message(WARNING "No hunspell dictionaries or no qwebengine_convert_dict: spelling stays off")
endif()
