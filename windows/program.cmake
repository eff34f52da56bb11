# The Windows program, included by the top-level CMakeLists.txt in place of
# the Linux executable and window module; the source lists are the same
# (src/*/CMakeLists.txt).
#
# A DLL cannot take its symbols from the executable that loads it the way the
# Linux module does (its imports would name the executable's file, and the
# tests' executables would differ). So core and foundation are one DLL,
# linkwacht-core.dll, that the executable and the window module both import:
# their global state (the text and path pools, the caches) exists once in the
# process, as on Linux. The window module, linkwacht-window.dll, is opened by
# the executable only for the window or a PDF report, so a command-line run
# loads neither Tcl/Tk nor Cairo nor Pango. Every module uses the C++ runtime
# as a DLL (libstdc++-6.dll), so strings, paths and exceptions cross between
# them with one allocator and one set of type information.

set(LINKWACHT_WINDOWS_DIR "${PROJECT_SOURCE_DIR}/windows")

# (core's own GLib target is local to its folder)
pkg_check_modules(WINDOWS_GLIB REQUIRED IMPORTED_TARGET glib-2.0)

# Compiling against core without linking its archive: its include folders and
# definitions, and those of everything it uses.
add_library(linkwacht_core_api INTERFACE)
foreach(dep linkwacht_core linkwacht_foundation PkgConfig::PCRE2 PkgConfig::PUGIXML
    PkgConfig::WINDOWS_GLIB PkgConfig::UTF8PROC nlohmann_json::nlohmann_json)
  target_include_directories(linkwacht_core_api SYSTEM INTERFACE
    $<TARGET_PROPERTY:${dep},INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_definitions(linkwacht_core_api INTERFACE
    $<TARGET_PROPERTY:${dep},INTERFACE_COMPILE_DEFINITIONS>)
  target_compile_options(linkwacht_core_api INTERFACE
    $<TARGET_PROPERTY:${dep},INTERFACE_COMPILE_OPTIONS>)
endforeach()

add_library(linkwacht_core_dll SHARED ${LINKWACHT_WINDOWS_DIR}/core_dll.cpp)
set_target_properties(linkwacht_core_dll PROPERTIES PREFIX "" OUTPUT_NAME linkwacht-core
  RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}")
target_link_libraries(linkwacht_core_dll PRIVATE linkwacht_core)
target_link_options(linkwacht_core_dll PRIVATE "LINKER:--whole-archive"
  "$<TARGET_FILE:linkwacht_core>" "$<TARGET_FILE:linkwacht_foundation>" "LINKER:--no-whole-archive"
  "LINKER:--export-all-symbols")
target_link_libraries(linkwacht_core_api INTERFACE linkwacht_core_dll)

# The window module: window, charts and plot layer with Tk, Cairo and Pango.
# Only its entry is exported (window_module.h: LINKWACHT_MODULE_ENTRY).
add_library(linkwacht_window SHARED src/window_module.cpp)
target_link_libraries(linkwacht_window PRIVATE linkwacht_core_api)
target_include_directories(linkwacht_window PRIVATE
  $<TARGET_PROPERTY:linkwacht_gui,INTERFACE_INCLUDE_DIRECTORIES>)
set_target_properties(linkwacht_window PROPERTIES PREFIX "" OUTPUT_NAME linkwacht-window
  RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}")
pkg_check_modules(WINDOW_STB REQUIRED IMPORTED_TARGET stb)
target_link_libraries(linkwacht_window PRIVATE
  "$<TARGET_FILE:linkwacht_gui>" "$<TARGET_FILE:linkwacht_charts>" "$<TARGET_FILE:linkwacht_plot>"
  linkwacht_core_dll tk8.6 tcl8.6 PkgConfig::PANGOCAIRO PkgConfig::CAIRO PkgConfig::WINDOWS_GLIB
  PkgConfig::WINDOW_STB gdi32 user32 shell32 ole32)
add_dependencies(linkwacht_window linkwacht_gui linkwacht_charts linkwacht_plot)
# The plot layer makes its fontconfig configuration and FreeType font maps
# itself (src/charts/plot/font_map_win32.cpp).
pkg_check_modules(WINDOW_FONTCONFIG REQUIRED IMPORTED_TARGET pangoft2 fontconfig)
target_link_libraries(linkwacht_plot PRIVATE PkgConfig::WINDOW_FONTCONFIG)
target_link_libraries(linkwacht_window PRIVATE PkgConfig::WINDOW_FONTCONFIG)

# The fonts the figures and the report draw with, and their configuration:
# the files of Debian's fonts-dejavu-core, which the Linux program draws with,
# so both measure text alike. The build tree carries them as the program
# folder does (share/linkwacht-ridezivaza/fonts), so that the program run
# straight from here draws with them too (src/foundation/platform/fonts.h);
# scripts/build-windows takes the program folder's from here.
set(LINKWACHT_DEJAVU_DIR "/usr/share/fonts/truetype/dejavu" CACHE PATH
  "Folder of the DejaVu fonts the Windows program ships (Debian package fonts-dejavu-core)")
set(LINKWACHT_SHIPPED_FONTS DejaVuSans.ttf DejaVuSans-Bold.ttf DejaVuSansMono.ttf DejaVuSansMono-Bold.ttf)
set(LINKWACHT_BUILD_FONT_DIR "${PROJECT_BINARY_DIR}/share/linkwacht-ridezivaza/fonts")
set(font_sources "${LINKWACHT_WINDOWS_DIR}/fonts.conf")
set(font_copies "${LINKWACHT_BUILD_FONT_DIR}/fonts.conf")
foreach(font ${LINKWACHT_SHIPPED_FONTS})
  if(NOT EXISTS "${LINKWACHT_DEJAVU_DIR}/${font}")
    message(FATAL_ERROR "Schrift fehlt: ${LINKWACHT_DEJAVU_DIR}/${font} (Paket fonts-dejavu-core)")
  endif()
  list(APPEND font_sources "${LINKWACHT_DEJAVU_DIR}/${font}")
  list(APPEND font_copies "${LINKWACHT_BUILD_FONT_DIR}/${font}")
endforeach()
add_custom_command(OUTPUT ${font_copies}
  COMMAND ${CMAKE_COMMAND} -E make_directory "${LINKWACHT_BUILD_FONT_DIR}"
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${font_sources} "${LINKWACHT_BUILD_FONT_DIR}"
  DEPENDS ${font_sources}
  COMMENT "Schriften für den Bauordner")
add_custom_target(linkwacht_build_fonts ALL DEPENDS ${font_copies})
# The folder the build's executables run from, under Wine, whose drive Z: is
# the build machine's root.
target_compile_definitions(linkwacht_foundation PRIVATE LINKWACHT_BUILD_DIR="Z:${PROJECT_BINARY_DIR}")

# The executable: a window program (-mwindows), so started from Explorer or
# the Start menu it gets no console window of its own; started from a console,
# --diagnose and -h print to that console (console_win32.cpp attaches to it),
# and output redirected to a file or a pipe goes there. Its icon is a resource.
add_executable(LinkwachtRidezivaza src/main.cpp ${LINKWACHT_WINDOWS_DIR}/program.rc)
set_source_files_properties(${LINKWACHT_WINDOWS_DIR}/program.rc PROPERTIES
  OBJECT_DEPENDS "${PROJECT_SOURCE_DIR}/assets/linkwacht-ridezivaza.ico")
target_include_directories(LinkwachtRidezivaza PRIVATE ${PROJECT_SOURCE_DIR}/assets)
target_link_libraries(LinkwachtRidezivaza PRIVATE linkwacht_core_api)
set_target_properties(LinkwachtRidezivaza PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}")
target_link_options(LinkwachtRidezivaza PRIVATE -mwindows)
add_dependencies(LinkwachtRidezivaza linkwacht_window linkwacht_build_fonts)

if(LINKWACHT_BUILD_TESTS)
  add_subdirectory(tests/windows)
endif()
