# The client's build settings, compiled into one generated header (lms/BuildConfig.h).
# Development builds take them from the embedded platform server of this checkout:
# scripts/dev-certs makes its CA, server certificate, pin and install secret once, outside git.

set(LMS_API_BASE_URL "" CACHE STRING "HTTPS origin of the platform API")
set(LMS_CLIENT_SECRET "" CACHE STRING "Install secret: 64 lowercase hexadecimal characters")
set(LMS_CERT_PIN "" CACHE STRING "SHA-256 of the API certificate's SubjectPublicKeyInfo, 64 lowercase hex")
set(LMS_BUNDLE_ID "com.tarnik.lms" CACHE STRING "Reverse-domain application identifier")
# Links into the program use a URL scheme made from the bundle identifier: its first label
# dropped, dots turned into hyphens (com.tarnik.lms gives tarnik-lms). core/routing/ExternalLocation
# derives the same at run time.
string(TOLOWER "${LMS_BUNDLE_ID}" _lms_scheme)
string(FIND "${_lms_scheme}" "." _lms_dot)
if(_lms_dot GREATER -1)
  math(EXPR _lms_dot "${_lms_dot} + 1")
  string(SUBSTRING "${_lms_scheme}" ${_lms_dot} -1 _lms_scheme)
endif()
string(REPLACE "." "-" LMS_URL_SCHEME "${_lms_scheme}")
set(LMS_EXTRA_CA_FILE "" CACHE FILEPATH "Development only: a CA certificate added to the trust store")
option(LMS_ALLOW_ANY_DESKTOP "Let the start-up gate admit the OS the program is built for (development, the Linux package)" OFF)
set(LMS_DEV_SERVER_PORT "8443" CACHE STRING "Port of the embedded platform server in development builds")

if(LMS_DEV_SETTINGS)
  set(LMS_DEVCERTS_DIR "${CMAKE_SOURCE_DIR}/.devcerts")
  execute_process(
    COMMAND bash "${CMAKE_SOURCE_DIR}/scripts/dev-certs" "${LMS_DEVCERTS_DIR}"
    RESULT_VARIABLE _devcerts_rc OUTPUT_QUIET)
  if(NOT _devcerts_rc EQUAL 0)
    message(FATAL_ERROR "scripts/dev-certs failed (${_devcerts_rc})")
  endif()
  file(READ "${LMS_DEVCERTS_DIR}/client_secret.txt" _secret)
  file(READ "${LMS_DEVCERTS_DIR}/pin.txt" _pin)
  string(STRIP "${_secret}" _secret)
  string(STRIP "${_pin}" _pin)
  # A setting given on the command line wins; one that is empty or still holds what was
  # generated last time follows the files, so a regenerated .devcerts reaches every build.
  function(lms_dev_default name value)
    if("${${name}}" STREQUAL "" OR "${${name}}" STREQUAL "${_LMS_GENERATED_${name}}")
      set(${name} "${value}" CACHE STRING "" FORCE)
    endif()
    set(_LMS_GENERATED_${name} "${value}" CACHE INTERNAL "")
  endfunction()
  lms_dev_default(LMS_CLIENT_SECRET "${_secret}")
  lms_dev_default(LMS_CERT_PIN "${_pin}")
  lms_dev_default(LMS_EXTRA_CA_FILE "${LMS_DEVCERTS_DIR}/ca.pem")
  lms_dev_default(LMS_API_BASE_URL "https://localhost:${LMS_DEV_SERVER_PORT}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${LMS_DEVCERTS_DIR}/client_secret.txt" "${LMS_DEVCERTS_DIR}/pin.txt")
endif()

if(NOT LMS_CLIENT_SECRET STREQUAL "" AND NOT LMS_CLIENT_SECRET MATCHES "^[0-9a-f]+$")
  message(FATAL_ERROR "LMS_CLIENT_SECRET must be lowercase hexadecimal")
endif()
if(NOT LMS_CERT_PIN STREQUAL "" AND NOT LMS_CERT_PIN MATCHES "^[0-9a-f]+$")
  message(FATAL_ERROR "LMS_CERT_PIN must be lowercase hexadecimal")
endif()

if(LMS_ALLOW_ANY_DESKTOP)
  set(LMS_ALLOW_ANY_DESKTOP_VALUE true)
else()
  set(LMS_ALLOW_ANY_DESKTOP_VALUE false)
endif()
if(LMS_DEV_SETTINGS)
  set(LMS_DEV_SETTINGS_VALUE true)
else()
  set(LMS_DEV_SETTINGS_VALUE false)
endif()
set(LMS_GENERATED_INCLUDE_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file("${CMAKE_SOURCE_DIR}/cmake/BuildConfig.h.in"
  "${LMS_GENERATED_INCLUDE_DIR}/lms/BuildConfig.h" @ONLY)
