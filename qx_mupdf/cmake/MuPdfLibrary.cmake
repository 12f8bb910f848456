# The PDF library (MuPDF 1.21.1) built from Debian's source package.
#
# scripts/setup.d/10-mupdf-source.sh caches the source package (orig and debian tarballs). At
# configure time the tarballs are unpacked into the build tree, Debian's patch series is applied,
# then (for the patched copy) qx_mupdf/patches/series. The library is compiled here, directly from
# its sources, against Debian's FreeType, HarfBuzz, jbig2dec, OpenJPEG, libjpeg, zlib, gumbo and
# MuJS. Colour management is off (FZ_ENABLE_ICC=0) as in Debian's own build: MuPDF needs its
# thread-safe lcms2 fork, which Debian does not package, so lcms2 is not linked.
#
# Fonts: the source package carries no font files. The standard 14 fonts (with Symbol and
# ZapfDingbats) are the URW base 35 Type 1 files of Debian's fonts-urw-base35, embedded at build
# time under the names the library looks up. Type 1, like the library's own bare CFF files, keeps
# each font's built-in encoding, which symbolic fonts (Symbol) are drawn through; the OpenType
# files of the same package lose it. CJK fallback fonts are loaded at run time from
# fonts-noto-cjk / fonts-droid-fallback (qx_mupdf/src/system_fonts.c); no other fallback fonts.

include_guard(GLOBAL)

include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/QxSourceCache.cmake")
set(QX_MUPDF_SOURCE_CACHE "${QX_SRC_CACHE}/mupdf" CACHE PATH
    "Where scripts/setup.sh keeps Debian's mupdf source package")
set(QX_MUPDF_URW_DIR "/usr/share/fonts/type1/urw-base35")  # Debian's fonts-urw-base35
set(QX_MUPDF_PATCH_DIR "${CMAKE_CURRENT_LIST_DIR}/../patches")

find_package(PkgConfig REQUIRED)
pkg_check_modules(QX_MUPDF_DEPS REQUIRED IMPORTED_TARGET
  freetype2 harfbuzz jbig2dec libopenjp2 libjpeg zlib gumbo mujs)

# Runs one patch, stopping configuration with a clear message when it does not apply.
function(_qx_mupdf_apply_patch source_dir patch_file what)
  execute_process(COMMAND patch -p1 --batch --forward --silent -i "${patch_file}"
                  WORKING_DIRECTORY "${source_dir}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    get_filename_component(name "${patch_file}" NAME)
    message(FATAL_ERROR "${what} patch ${name} does not apply to MuPDF's source in ${source_dir}:\n${out}")
  endif()
endfunction()

# Reads a quilt-style series file: one patch name a line, '#' comments.
function(_qx_mupdf_read_series series_file out_var)
  file(STRINGS "${series_file}" lines)
  set(names "")
  foreach(line ${lines})
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(line)
      list(APPEND names "${line}")
    endif()
  endforeach()
  set(${out_var} "${names}" PARENT_SCOPE)
endfunction()

# qx_mupdf_unpack(DEST dir [PATCHED]): unpacks Debian's source into dir with Debian's series and,
# with PATCHED, the program's series applied. Does nothing when dir already holds exactly that.
function(qx_mupdf_unpack)
  cmake_parse_arguments(U "PATCHED" "DEST" "" ${ARGN})
  file(GLOB orig "${QX_MUPDF_SOURCE_CACHE}/mupdf_1.21.1*.orig.tar.xz")
  file(GLOB debian "${QX_MUPDF_SOURCE_CACHE}/mupdf_1.21.1*.debian.tar.xz")
  if(NOT orig OR NOT debian)
    message(FATAL_ERROR "Debian's mupdf 1.21.1 source package is not in ${QX_MUPDF_SOURCE_CACHE}: "
                        "run scripts/setup.sh (it fetches it with apt-get source).")
  endif()
  list(SORT orig)
  list(SORT debian)
  list(GET orig -1 orig)
  list(GET debian -1 debian)

  # The stamp names everything the unpacked tree was made from.
  file(SHA256 "${orig}" orig_hash)
  file(SHA256 "${debian}" debian_hash)
  set(stamp "${orig_hash} ${debian_hash}")
  set(our_patches "")
  if(U_PATCHED)
    set(series "${QX_MUPDF_PATCH_DIR}/series")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${series}")
    _qx_mupdf_read_series("${series}" names)
    foreach(name ${names})
      set(patch "${QX_MUPDF_PATCH_DIR}/${name}")
      if(NOT EXISTS "${patch}")
        message(FATAL_ERROR "qx_mupdf/patches/series names ${name}, which does not exist")
      endif()
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch}")
      file(SHA256 "${patch}" hash)
      string(APPEND stamp " ${name}=${hash}")
      list(APPEND our_patches "${patch}")
    endforeach()
  endif()
  set(stamp_file "${U_DEST}/.qx-unpacked")
  if(EXISTS "${stamp_file}")
    file(READ "${stamp_file}" old_stamp)
    if(old_stamp STREQUAL stamp)
      return()
    endif()
  endif()

  message(STATUS "Unpacking MuPDF into ${U_DEST}")
  file(REMOVE_RECURSE "${U_DEST}")
  file(MAKE_DIRECTORY "${U_DEST}")
  execute_process(COMMAND tar -xf "${orig}" -C "${U_DEST}" --strip-components=1 RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "Could not unpack ${orig}")
  endif()
  execute_process(COMMAND tar -xf "${debian}" -C "${U_DEST}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "Could not unpack ${debian}")
  endif()
  _qx_mupdf_read_series("${U_DEST}/debian/patches/series" names)
  foreach(name ${names})
    _qx_mupdf_apply_patch("${U_DEST}" "${U_DEST}/debian/patches/${name}" "Debian's")
  endforeach()
  foreach(patch ${our_patches})
    _qx_mupdf_apply_patch("${U_DEST}" "${patch}" "The program's")
  endforeach()
  file(WRITE "${stamp_file}" "${stamp}")
endfunction()

# The standard 14 fonts, embedded from fonts-urw-base35 under the symbol names the library's font
# table declares (_binary_<name> and _binary_<name>_size).
function(_qx_mupdf_base14_source out_file)
  set(fonts
    NimbusMonoPS_Regular_cff NimbusMonoPS-Regular    NimbusMonoPS_Italic_cff NimbusMonoPS-Italic
    NimbusMonoPS_Bold_cff NimbusMonoPS-Bold          NimbusMonoPS_BoldItalic_cff NimbusMonoPS-BoldItalic
    NimbusSans_Regular_cff NimbusSans-Regular        NimbusSans_Italic_cff NimbusSans-Italic
    NimbusSans_Bold_cff NimbusSans-Bold              NimbusSans_BoldItalic_cff NimbusSans-BoldItalic
    NimbusRoman_Regular_cff NimbusRoman-Regular      NimbusRoman_Italic_cff NimbusRoman-Italic
    NimbusRoman_Bold_cff NimbusRoman-Bold            NimbusRoman_BoldItalic_cff NimbusRoman-BoldItalic
    StandardSymbolsPS_cff StandardSymbolsPS          Dingbats_cff D050000L)
  set(text "// Generated by qx_mupdf/cmake/MuPdfLibrary.cmake: the standard 14 fonts.\n")
  set(depends "")
  while(fonts)
    list(POP_FRONT fonts symbol file)
    set(path "${QX_MUPDF_URW_DIR}/${file}.t1")
    if(NOT EXISTS "${path}")
      message(FATAL_ERROR "${path} is missing: install fonts-urw-base35 (scripts/setup.sh)")
    endif()
    list(APPEND depends "${path}")
    string(APPEND text "__asm__(\".section .rodata\\n\"\n"
      "        \".global _binary_${symbol}\\n.type _binary_${symbol}, @object\\n.balign 16\\n\"\n"
      "        \"_binary_${symbol}:\\n.incbin \\\"${path}\\\"\\n1:\\n\"\n"
      "        \".global _binary_${symbol}_size\\n.type _binary_${symbol}_size, @object\\n.balign 4\\n\"\n"
      "        \"_binary_${symbol}_size:\\n.int 1b - _binary_${symbol}\\n\"\n"
      "        \".previous\\n\");\n")
  endwhile()
  file(CONFIGURE OUTPUT "${out_file}" CONTENT "${text}" @ONLY)
  set_source_files_properties("${out_file}" PROPERTIES OBJECT_DEPENDS "${depends}")
endfunction()

# qx_mupdf_library(TARGET name SOURCE_DIR dir): the static library from an unpacked tree.
function(qx_mupdf_library)
  cmake_parse_arguments(L "" "TARGET;SOURCE_DIR" "" ${ARGN})
  set(src "${L_SOURCE_DIR}")
  file(GLOB sources
    "${src}/source/fitz/*.c" "${src}/source/pdf/*.c" "${src}/source/xps/*.c"
    "${src}/source/svg/*.c" "${src}/source/html/*.c" "${src}/source/reflow/*.c"
    "${src}/source/cbz/*.c")
  # The DOCX/ODT writers need the bundled 'extract' library; a viewer writes neither.
  list(REMOVE_ITEM sources "${src}/source/fitz/output-docx.c")
  set(fonts_source "${CMAKE_CURRENT_BINARY_DIR}/${L_TARGET}_base14_fonts.c")
  _qx_mupdf_base14_source("${fonts_source}")

  set_source_files_properties("${src}/source/fitz/memento.c" PROPERTIES
                              COMPILE_DEFINITIONS MEMENTO_MUPDF_HACKS)
  add_library(${L_TARGET} STATIC ${sources} "${fonts_source}")
  target_include_directories(${L_TARGET} SYSTEM PUBLIC "${src}/include")
  # TOFU and TOFU_CJK: no Noto, SIL or CJK fonts built in (the source package has none).
  target_compile_definitions(${L_TARGET}
    PUBLIC FZ_ENABLE_ICC=0 FZ_ENABLE_DOCX_OUTPUT=0 FZ_ENABLE_ODT_OUTPUT=0 TOFU TOFU_CJK
    PRIVATE SHARE_JPEG)
  # Third-party code: no warnings of ours, and fast to build.
  target_compile_options(${L_TARGET} PRIVATE -w -fno-strict-aliasing)
  if(QX_SANITIZE)
    target_compile_options(${L_TARGET} PRIVATE -fsanitize=${QX_SANITIZE} -fno-omit-frame-pointer)
    if(QX_SANITIZE MATCHES "undefined")
      # Every drop takes &object->refs before testing the object for null; a real null
      # dereference still crashes.
      target_compile_options(${L_TARGET} PRIVATE -fno-sanitize=null)
    endif()
  endif()
  set_target_properties(${L_TARGET} PROPERTIES C_STANDARD 99 C_EXTENSIONS ON
                                                POSITION_INDEPENDENT_CODE ON)
  target_link_libraries(${L_TARGET} PUBLIC PkgConfig::QX_MUPDF_DEPS m Threads::Threads)
endfunction()
