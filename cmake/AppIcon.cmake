# The application icon, drawn once (assets/icons/tarnik-lms.svg) and rendered at build time to
# the sizes each platform needs: hicolor PNGs on Linux, an .icns on macOS, an .ico on Windows.
# rsvg-convert (librsvg) renders the SVG; iconutil and ImageMagick pack the macOS and Windows files.

set(LMS_ICON_SVG "${PROJECT_SOURCE_DIR}/assets/icons/tarnik-lms.svg")
set(LMS_ICON_DIR "${CMAKE_BINARY_DIR}/icons")
find_program(LMS_RSVG_CONVERT rsvg-convert)

# Renders the SVG to a square PNG of `size` pixels at `output`.
function(lms_render_icon size output)
  get_filename_component(dir "${output}" DIRECTORY)
  add_custom_command(OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${dir}"
    COMMAND "${LMS_RSVG_CONVERT}" --width=${size} --height=${size} --keep-aspect-ratio
      --output "${output}" "${LMS_ICON_SVG}"
    DEPENDS "${LMS_ICON_SVG}"
    VERBATIM)
endfunction()

if(NOT LMS_RSVG_CONVERT)
  message(WARNING "rsvg-convert not found (librsvg2-bin, Homebrew librsvg): the program is built without "
                  "its rendered icons")
  return()
endif()

if(APPLE)
  # iconutil wants exactly these names: each size at 1x and 2x.
  set(iconset "${LMS_ICON_DIR}/Tarnik_LMS.iconset")
  set(pngs)
  foreach(size 16 32 128 256 512)
    math(EXPR double "${size} * 2")
    lms_render_icon(${size} "${iconset}/icon_${size}x${size}.png")
    lms_render_icon(${double} "${iconset}/icon_${size}x${size}@2x.png")
    list(APPEND pngs "${iconset}/icon_${size}x${size}.png" "${iconset}/icon_${size}x${size}@2x.png")
  endforeach()
  set(LMS_ICON_ICNS "${LMS_ICON_DIR}/Tarnik_LMS.icns")
  add_custom_command(OUTPUT "${LMS_ICON_ICNS}"
    COMMAND iconutil --convert icns --output "${LMS_ICON_ICNS}" "${iconset}"
    DEPENDS ${pngs}
    VERBATIM)
elseif(WIN32)
  find_program(LMS_MAGICK NAMES magick)
  if(NOT LMS_MAGICK)
    message(WARNING "ImageMagick (magick) not found: the program is built without its icon")
    return()
  endif()
  set(pngs)
  foreach(size 16 20 24 32 40 48 64 256)
    lms_render_icon(${size} "${LMS_ICON_DIR}/ico/${size}.png")
    list(APPEND pngs "${LMS_ICON_DIR}/ico/${size}.png")
  endforeach()
  set(LMS_ICON_ICO "${LMS_ICON_DIR}/Tarnik_LMS.ico")
  add_custom_command(OUTPUT "${LMS_ICON_ICO}"
    COMMAND "${LMS_MAGICK}" ${pngs} "${LMS_ICON_ICO}"
    DEPENDS ${pngs}
    VERBATIM)
else()
  # The freedesktop hicolor theme: fixed sizes beside the scalable SVG, named after the application id.
  set(LMS_ICON_PNGS)
  foreach(size 16 22 24 32 48 64 128 256 512)
    set(png "${LMS_ICON_DIR}/hicolor/${size}x${size}/apps/${LMS_BUNDLE_ID}.png")
    lms_render_icon(${size} "${png}")
    list(APPEND LMS_ICON_PNGS "${png}")
  endforeach()
  add_custom_target(lms_icons ALL DEPENDS ${LMS_ICON_PNGS})
endif()
