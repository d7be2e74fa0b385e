# Warnings for every target of ours; -Werror only where LMS_WERROR asks for it (CI).
set(LMS_WARNING_FLAGS
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
  -Woverloaded-virtual -Wconversion -Wsign-conversion -Wformat=2 -Wimplicit-fallthrough)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC 12 reports Qt's and QCoro's own inline code with this one.
  list(APPEND LMS_WARNING_FLAGS -Wno-mismatched-new-delete)
endif()
if(LMS_WERROR)
  list(APPEND LMS_WARNING_FLAGS -Werror)
endif()
add_library(lms_warnings INTERFACE)
target_compile_options(lms_warnings INTERFACE ${LMS_WARNING_FLAGS})

# For targets that also compile generated code (QML caches): warnings on our sources only.
function(lms_warn_sources)
  set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS ${LMS_WARNING_FLAGS})
endfunction()

if(LMS_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Clang 14 cannot emit -fsanitize=function checks into split coroutine bodies ("Cannot represent
# a difference across sections"); fuzz builds keep the rest of UndefinedBehaviorSanitizer.
if(LMS_BUILD_FUZZERS AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_compile_options(-fno-sanitize=function)
endif()

# A compiler cache when the machine has one. Paths are hashed relative to the checkout, so a
# fresh clone in another folder (CI, a second worktree) reuses what an earlier build compiled.
find_program(LMS_CCACHE ccache)
if(LMS_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_CXX_COMPILER_LAUNCHER
    "${CMAKE_COMMAND};-E;env;CCACHE_BASEDIR=${PROJECT_SOURCE_DIR};CCACHE_NOHASHDIR=true;CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime;${LMS_CCACHE}")
endif()

# lld links the large debug test programs about four times faster than the system's default
# linker, which is most of a build whose objects all come from the compiler cache.
option(LMS_USE_LLD "Link with lld where the compiler accepts it" ON)
if(LMS_USE_LLD AND NOT APPLE AND NOT WIN32)
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-fuse-ld=lld" LMS_LINKER_ACCEPTS_LLD)
  if(LMS_LINKER_ACCEPTS_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# qmlcachegen writes its C++ in an order that follows where its data landed in memory, so with
# address randomisation every build makes new sources and misses the compiler cache; run the
# build's own tools with a fixed layout (and Qt's hash seed fixed) so the same QML gives the same C++.
find_program(LMS_SETARCH setarch)
if(LMS_SETARCH AND CMAKE_HOST_SYSTEM_NAME STREQUAL "Linux")
  set_property(GLOBAL PROPERTY RULE_LAUNCH_CUSTOM
    "${CMAKE_COMMAND} -E env QT_HASH_SEED=0 ${LMS_SETARCH} ${CMAKE_HOST_SYSTEM_PROCESSOR} --addr-no-randomize")
endif()
