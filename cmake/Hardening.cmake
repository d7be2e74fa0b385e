# The hardening every Debian package is built with, for the builds that ship (the `release`
# preset and the packages made from it): fortified C library calls, the stack protector, full
# RELRO (relro and bindnow) and position-independent executables. The flags come from
# dpkg-buildflags where it exists; only the hardening ones are taken, so the build type keeps
# its own optimisation and debug settings.
option(LMS_HARDENING "Build with the distribution's hardening flags (dpkg-buildflags)" OFF)
if(NOT LMS_HARDENING)
  return()
endif()

# Executables are linked as PIE (the libraries are position-independent already).
include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)

find_program(LMS_DPKG_BUILDFLAGS dpkg-buildflags)
if(LMS_DPKG_BUILDFLAGS)
  set(lms_hardening_pattern
    "^(-D_FORTIFY_SOURCE=|-fstack-protector|-fstack-clash-protection|-fcf-protection|-mbranch-protection|-Wformat|-Werror=format-security|-fPIE$|-pie$|-Wl,-z,)")
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND "${CMAKE_COMMAND}" -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all "${LMS_DPKG_BUILDFLAGS}" --get ${kind}
      OUTPUT_VARIABLE lms_flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE lms_rc)
    if(NOT lms_rc EQUAL 0)
      message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed (${lms_rc})")
    endif()
    separate_arguments(lms_flags UNIX_COMMAND "${lms_flags}")
    list(FILTER lms_flags INCLUDE REGEX "${lms_hardening_pattern}")
    set(LMS_HARDENING_${kind} ${lms_flags})
  endforeach()
elseif(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND NOT APPLE AND NOT WIN32)
  # The same on a Linux without dpkg.
  set(LMS_HARDENING_CPPFLAGS -D_FORTIFY_SOURCE=2)
  set(LMS_HARDENING_CXXFLAGS -fstack-protector-strong -fstack-clash-protection -Wformat -Werror=format-security)
  set(LMS_HARDENING_LDFLAGS -Wl,-z,relro -Wl,-z,now)
elseif(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND APPLE)
  # macOS links PIE and binds at load already; the stack protector and fortified calls remain.
  set(LMS_HARDENING_CPPFLAGS -D_FORTIFY_SOURCE=2)
  set(LMS_HARDENING_CXXFLAGS -fstack-protector-strong)
endif()
add_compile_options(${LMS_HARDENING_CPPFLAGS} ${LMS_HARDENING_CXXFLAGS})
add_link_options(${LMS_HARDENING_LDFLAGS})
message(STATUS "Hardening: ${LMS_HARDENING_CPPFLAGS} ${LMS_HARDENING_CXXFLAGS} ${LMS_HARDENING_LDFLAGS}")
