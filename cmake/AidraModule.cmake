# Layers, lowest first. A library links only libraries of its own layer or of lower ones.
# media and platform share a rank: platform may link media (X11 capture scales and blends
# through media's images), media never links platform.
#   core <- media <- platform <- console <- ui <- app
set(AIDRA_LAYERS core media platform console ui app)
set(_aidra_rank_core 0)
set(_aidra_rank_media 1)
set(_aidra_rank_platform 1)
set(_aidra_rank_console 2)
set(_aidra_rank_ui 3)
set(_aidra_rank_app 4)
# Within a rank, the links allowed from one layer to the other, as "from>to".
set(_aidra_same_rank_links "platform>media")
# Outside libraries that only some layers may see: Qt only ui and app; X11 (xcb), FFmpeg,
# x264 and libyuv only media and platform. Matched on target names and library file names.
set(_aidra_qt_layers ui app)
set(_aidra_qt_pattern "^qt[0-9]*::|(^|/)libqt[0-9]")
set(_aidra_av_layers media platform)
set(_aidra_av_pattern "(^|[^a-z0-9])(lib)?(x11|x11-xcb|xcb|xext|xtst|xfixes|xrandr|xdamage|avcodec|avutil|avformat|avdevice|avfilter|swscale|swresample|ffmpeg|x264|yuv|libyuv)([^a-z0-9]|$)")

# aidra_precompiled_headers(<target> [LIBS targets...] [INCLUDES_OF targets...] HEADERS headers...)
# A precompiled header that modules (aidra_module_pch, made in src/; aidra_ui_module_pch for
# the Qt layer, in src/ui/) or test programs (aidra_test_pch and aidra_ui_test_pch, made in
# tests/) reuse: parsing the standard library, JSON, GoogleTest and Qt's widgets once per build
# instead of once per file is a large part of the build time. A target reusing it must be
# compiled with the same code generation options (clang refuses the header otherwise; Qt asks
# for position-independent code), so each is made where its users are, for users alike. Its
# macros must be defined in every user too, which may define more: INCLUDES_OF takes only the
# header folders of those targets (as system folders), not the macros that linking them brings.
# -DAIDRA_PCH=OFF builds without them.
function(aidra_precompiled_headers target)
  cmake_parse_arguments(P "" "" "LIBS;INCLUDES_OF;HEADERS" ${ARGN})
  if(NOT AIDRA_PCH)
    return()
  endif()
  set(src ${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp)
  file(CONFIGURE OUTPUT ${src} CONTENT "// The precompiled header's own translation unit.\n")
  add_library(${target} OBJECT ${src})
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
  target_link_libraries(${target} PRIVATE ${P_LIBS})
  foreach(other ${P_INCLUDES_OF})
    target_include_directories(${target} SYSTEM PRIVATE $<TARGET_PROPERTY:${other},INTERFACE_INCLUDE_DIRECTORIES>)
  endforeach()
  target_precompile_headers(${target} PRIVATE ${P_HEADERS})
endfunction()

# Reuses <pch>'s precompiled header in <target> when there is one.
function(_aidra_reuse_pch target pch)
  if(AIDRA_PCH AND TARGET ${pch})
    target_precompile_headers(${target} REUSE_FROM ${pch})
  endif()
endfunction()

# aidra_module(<layer> <name> [DEPS targets...])
# One folder, one static library aidra_<layer>_<name> built from every .cpp in the folder.
# The layer's umbrella target (aidra_core, aidra_console, aidra_ui, ...) links every module of it.
# Configuring stops when the module links a library its layer may not link (see the rules above);
# the check runs at the end of the folder's CMakeLists.txt, so links added after this call count too.
function(aidra_module layer name)
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  if(NOT layer IN_LIST AIDRA_LAYERS)
    message(FATAL_ERROR "aidra_module(${layer} ${name}): unknown layer '${layer}' (layers: ${AIDRA_LAYERS})")
  endif()
  set(target aidra_${layer}_${name})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(srcs)
    add_library(${target} STATIC ${srcs})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC aidra_build_config ${M_DEPS})
    if(AIDRA_FUZZ)
      # Coverage for the fuzz targets that link it.
      target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
    endif()
    if(layer IN_LIST _aidra_qt_layers)  # Qt asks for other code generation options
      _aidra_reuse_pch(${target} aidra_ui_module_pch)
    else()
      _aidra_reuse_pch(${target} aidra_module_pch)
    endif()
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE aidra_build_config ${M_DEPS})
  endif()
  set_property(GLOBAL APPEND PROPERTY AIDRA_${layer}_MODULES ${target})
  _aidra_check_links_later(${target} ${layer})
endfunction()

# aidra_layer(<layer>): adds every module folder below this one and the umbrella target.
function(aidra_layer layer)
  aidra_add_children()
  get_property(mods GLOBAL PROPERTY AIDRA_${layer}_MODULES)
  add_library(aidra_${layer} INTERFACE)
  target_link_libraries(aidra_${layer} INTERFACE ${mods})
endfunction()

# aidra_program(<name> [DEPS targets...])
# The program <name> from every .cpp in the folder, in the app layer (wiring only, for src/app):
# it may link every layer and Qt, and reaches X11, FFmpeg, x264 and libyuv only through them.
function(aidra_program name)
  cmake_parse_arguments(P "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE aidra_build_config ${P_DEPS})
  _aidra_check_links_later(${name} app)
endfunction()

# Runs the check at the end of the calling folder's CMakeLists.txt. (A deferred call reads
# variables when it runs, so the arguments are written into it now.)
function(_aidra_check_links_later target layer)
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _aidra_check_links [[${target}]] [[${layer}]])")
endfunction()

# Stops configuring when <target> of <layer> links what its layer may not.
function(_aidra_check_links target layer)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
  else()
    get_target_property(links ${target} LINK_LIBRARIES)
  endif()
  if(NOT links)
    return()
  endif()
  set(where "${CMAKE_CURRENT_SOURCE_DIR}/CMakeLists.txt")
  file(RELATIVE_PATH where ${CMAKE_SOURCE_DIR} ${where})
  foreach(link ${links})
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
    if(link MATCHES "^aidra_([a-z]+)(_|$)" AND CMAKE_MATCH_1 IN_LIST AIDRA_LAYERS)
      set(other ${CMAKE_MATCH_1})
      if(NOT other STREQUAL layer AND NOT _aidra_rank_${other} LESS _aidra_rank_${layer}
         AND NOT "${layer}>${other}" IN_LIST _aidra_same_rank_links)
        message(FATAL_ERROR "${where}: ${target} (layer ${layer}) links ${link} (layer ${other}). "
          "A library links only its own layer and lower ones: core <- media <- platform <- console <- ui <- app "
          "(platform may link media, media never links platform).")
      endif()
      continue()
    endif()
    set(seen "")
    _aidra_outside_kinds("${link}" kinds seen)
    if("qt" IN_LIST kinds AND NOT layer IN_LIST _aidra_qt_layers)
      message(FATAL_ERROR "${where}: ${target} (layer ${layer}) links ${link}, which is or brings Qt. "
        "Only the ui and app layers see Qt.")
    endif()
    if("av" IN_LIST kinds AND NOT layer IN_LIST _aidra_av_layers)
      message(FATAL_ERROR "${where}: ${target} (layer ${layer}) links ${link}, which is or brings X11, FFmpeg, x264 or libyuv. "
        "Only the media and platform layers see them; others use their interfaces.")
    endif()
  endforeach()
endfunction()

# Sets <out> to the restricted kinds ("qt", "av") that <item> is or brings, following the
# link libraries of the targets visible here.
function(_aidra_outside_kinds item out seen_var)
  set(kinds "")
  set(seen ${${seen_var}})
  if(item IN_LIST seen OR item MATCHES "^\\$<" OR item MATCHES "^-")
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  list(APPEND seen "${item}")
  string(TOLOWER "${item}" name)
  if(IS_ABSOLUTE "${item}")
    get_filename_component(name "${name}" NAME)
  endif()
  if(name MATCHES "${_aidra_qt_pattern}")
    # What Qt itself links (its own X11 plugins, say) is Qt's business.
    set(${out} qt PARENT_SCOPE)
    set(${seen_var} ${seen} PARENT_SCOPE)
    return()
  endif()
  if(name MATCHES "${_aidra_av_pattern}")
    list(APPEND kinds av)
  endif()
  if(TARGET ${item} AND NOT item MATCHES "^aidra_")
    get_target_property(sub ${item} INTERFACE_LINK_LIBRARIES)
    if(sub)
      foreach(s ${sub})
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" s "${s}")
        _aidra_outside_kinds("${s}" sub_kinds seen)
        list(APPEND kinds ${sub_kinds})
      endforeach()
    endif()
  endif()
  set(${out} ${kinds} PARENT_SCOPE)
  set(${seen_var} ${seen} PARENT_SCOPE)
endfunction()

# aidra_test(<name> [TSAN] [LIBS targets...] [ENV var=value...])
# One test program test_<name> from every .cpp in the folder, run whole as one CTest test <name>:
# a sanitizer program takes a good part of a second to start, so on a small machine a test
# per GoogleTest case spent more time starting programs than testing. One case alone:
# build-asan/tests/<name>/test_<name> --gtest_filter='Suite.Case'.
# TSAN: the program is also built and run in the ThreadSanitizer build (scripts/tsan.sh);
# in that build only such programs exist. ENV: variables set for the program's run.
function(aidra_test name)
  cmake_parse_arguments(T "TSAN" "" "LIBS;ENV;PROPERTIES" ${ARGN})
  if(AIDRA_TSAN AND NOT T_TSAN)
    return()
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(test_${name} ${srcs})
  # A program's files share most of what they compile (GoogleTest, the harnesses, the modules'
  # templates): compiled together, eight at a time, they take about a fifth less.
  set_target_properties(test_${name} PROPERTIES UNITY_BUILD ${AIDRA_UNITY_TESTS})
  if(AIDRA_UNITY_TESTS AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC warns of a class using a file's own (anonymous namespace) type in any file but the
    # one compiled, which a grouped file no longer is.
    target_compile_options(test_${name} PRIVATE -Wno-subobject-linkage)
  endif()
  target_link_libraries(test_${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_include_directories(test_${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(test_${name} PRIVATE AIDRA_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data" AIDRA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  if(T_LIBS MATCHES "(^|;)(Qt[0-9]*::|aidra_ui|aidra_app)")  # Qt asks for other code generation options
    _aidra_reuse_pch(test_${name} aidra_ui_test_pch)
  else()
    _aidra_reuse_pch(test_${name} aidra_test_pch)
  endif()
  if(T_TSAN)
    if(NOT TARGET tsan_tests)
      add_custom_target(tsan_tests)
    endif()
    add_dependencies(tsan_tests test_${name})
  endif()
  set(launcher)
  if(T_ENV)
    set(launcher ${CMAKE_COMMAND} -E env ${T_ENV})
  endif()
  add_test(NAME ${name} COMMAND ${launcher} $<TARGET_FILE:test_${name}>)
  # The whole program, on a loaded small machine: far more than any case's own ceiling.
  set_tests_properties(${name} PROPERTIES LABELS ${name} TIMEOUT 1500 ${T_PROPERTIES})
endfunction()

# Adds every sub-folder holding a CMakeLists.txt.
function(aidra_add_children)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
