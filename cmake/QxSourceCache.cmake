# QX_SRC_CACHE: the folder where scripts/setup.sh caches Debian's source packages
# (scripts/setup.d/*.sh), read by every module that unpacks one. Its default is the value of the
# environment variable NIMBREL_SRC_CACHE when the build is first configured (the variable the
# fetch steps read), else /var/cache/nimbrel-src, the fetch steps' own default.
include_guard(GLOBAL)

if(NOT "$ENV{NIMBREL_SRC_CACHE}" STREQUAL "")
  set(qx_default_src_cache "$ENV{NIMBREL_SRC_CACHE}")
else()
  set(qx_default_src_cache "/var/cache/nimbrel-src")
endif()
set(QX_SRC_CACHE "${qx_default_src_cache}" CACHE PATH
    "Debian source packages fetched by scripts/setup.sh (NIMBREL_SRC_CACHE)")
