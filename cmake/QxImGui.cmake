# Dear ImGui, compiled from Debian's source package with our configuration header
# (qx_gui/include/qx_gui/imgui_config.hpp: 32-bit characters, FreeType rasteriser) and our patches
# (qx_gui/patches/imgui/*.patch, applied in name order).
#
# scripts/setup.d/20-imgui-source.sh caches the source package; configuring unpacks it into the
# build tree and patches it again whenever the tarball or a patch changes.
# Defines the target qx_imgui (core, tables, widgets, draw lists and the FreeType font builder).
include("${CMAKE_CURRENT_LIST_DIR}/QxSourceCache.cmake")

file(GLOB qx_imgui_tarball "${QX_SRC_CACHE}/imgui/imgui_1.90.1*.orig.tar.*")
if(NOT qx_imgui_tarball)
  message(FATAL_ERROR "Dear ImGui's source is missing from ${QX_SRC_CACHE}/imgui; run scripts/setup.sh")
endif()
file(GLOB qx_imgui_patches "${CMAKE_SOURCE_DIR}/qx_gui/patches/imgui/*.patch")
list(SORT qx_imgui_patches)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${qx_imgui_tarball} ${qx_imgui_patches})

set(qx_imgui_root "${CMAKE_BINARY_DIR}/third_party/imgui")
set(qx_imgui_dir "${qx_imgui_root}/imgui-1.90.1")
set(qx_imgui_stamp_text "${qx_imgui_tarball}")
foreach(patch ${qx_imgui_patches})
  file(SHA256 "${patch}" hash)
  string(APPEND qx_imgui_stamp_text ";${hash}")
endforeach()
set(qx_imgui_stamp "${qx_imgui_root}/stamp")
set(qx_imgui_old_stamp "")
if(EXISTS "${qx_imgui_stamp}")
  file(READ "${qx_imgui_stamp}" qx_imgui_old_stamp)
endif()
if(NOT qx_imgui_old_stamp STREQUAL qx_imgui_stamp_text OR NOT EXISTS "${qx_imgui_dir}/imgui.cpp")
  message(STATUS "Unpacking and patching Dear ImGui ${qx_imgui_tarball}")
  file(REMOVE_RECURSE "${qx_imgui_root}")
  file(ARCHIVE_EXTRACT INPUT "${qx_imgui_tarball}" DESTINATION "${qx_imgui_root}")
  foreach(patch ${qx_imgui_patches})
    execute_process(COMMAND patch -p1 --batch --quiet -i "${patch}"
                    WORKING_DIRECTORY "${qx_imgui_dir}" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "Patch ${patch} does not apply to Dear ImGui")
    endif()
  endforeach()
  file(WRITE "${qx_imgui_stamp}" "${qx_imgui_stamp_text}")
endif()

find_package(Freetype REQUIRED)
add_library(qx_imgui STATIC
  "${qx_imgui_dir}/imgui.cpp"
  "${qx_imgui_dir}/imgui_draw.cpp"
  "${qx_imgui_dir}/imgui_tables.cpp"
  "${qx_imgui_dir}/imgui_widgets.cpp"
  "${qx_imgui_dir}/misc/freetype/imgui_freetype.cpp")
# Third-party code: its headers are system headers to us, its own warnings are not ours.
target_include_directories(qx_imgui SYSTEM PUBLIC "${qx_imgui_dir}" "${qx_imgui_dir}/misc/freetype")
target_compile_definitions(qx_imgui PUBLIC
  IMGUI_USER_CONFIG="${CMAKE_SOURCE_DIR}/qx_gui/include/qx_gui/imgui_config.hpp")
target_link_libraries(qx_imgui PUBLIC Freetype::Freetype fmt::fmt qx_base)
# Instrumented like the PDF library under QX_SANITIZE, so that a bad buffer the program hands the
# toolkit is caught where the toolkit touches it; its own undefined behaviour is reported only.
if(QX_SANITIZE)
  target_compile_options(qx_imgui PRIVATE -fsanitize=${QX_SANITIZE} -fno-omit-frame-pointer)
endif()
