# parcelon_add_embedded_fonts(<target>): builds the window's fonts into <target> (see
# embedded_fonts.hpp). The icon fonts come from data/fonts; the DejaVu faces from Debian's
# fonts-dejavu-core and fonts-dejavu-extra, which the build requires. Include this file from any
# folder; the function finds everything from its own location.
include_guard(GLOBAL)

set(PARCELON_DEJAVU_DIR "/usr/share/fonts/truetype/dejavu"
    CACHE PATH "Folder holding DejaVuSans.ttf, DejaVuSansMono.ttf and DejaVuSansMono-Oblique.ttf")

function(parcelon_add_embedded_fonts target)
  set(here "${CMAKE_CURRENT_FUNCTION_LIST_DIR}")
  get_filename_component(data "${here}/../../data" ABSOLUTE)

  set(font_files "")
  foreach(face_and_package IN ITEMS
          "DejaVuSans.ttf:fonts-dejavu-core"
          "DejaVuSansMono.ttf:fonts-dejavu-core"
          "DejaVuSansMono-Oblique.ttf:fonts-dejavu-extra")
    string(REPLACE ":" ";" pair "${face_and_package}")
    list(GET pair 0 face)
    list(GET pair 1 package)
    if(NOT EXISTS "${PARCELON_DEJAVU_DIR}/${face}")
      message(FATAL_ERROR
        "The window embeds ${face}, which is not in ${PARCELON_DEJAVU_DIR}: install the Debian "
        "package ${package} (scripts/install-deps does), or point PARCELON_DEJAVU_DIR at the "
        "folder that holds it.")
    endif()
    list(APPEND font_files "${PARCELON_DEJAVU_DIR}/${face}")
  endforeach()
  foreach(face IN ITEMS phosphor-regular.ttf material-symbols-rounded.ttf)
    if(NOT EXISTS "${data}/fonts/${face}")
      message(FATAL_ERROR "data/fonts/${face} is missing: scripts/fetch-fonts makes it.")
    endif()
    list(APPEND font_files "${data}/fonts/${face}")
  endforeach()

  target_sources(${target} PRIVATE "${here}/embedded_fonts.cpp" "${here}/embedded_fonts.S")
  # Source properties belong to a folder: set them in the one that defines the target.
  set_source_files_properties("${here}/embedded_fonts.S" TARGET_DIRECTORY ${target}
    PROPERTIES
      COMPILE_OPTIONS "-Wa,-I${data};-Wa,-I${PARCELON_DEJAVU_DIR}"
      OBJECT_DEPENDS "${font_files}")
endfunction()
