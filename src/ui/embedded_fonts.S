// The window's font files, linked in as read-only data. The assembler finds the icon fonts under
// data/ and the DejaVu faces in Debian's font folder on its include path (embedded_fonts.cmake).

    .macro embedded_file name, file
    .balign 16
    .global \name
    .type \name, @object
\name:
    .incbin "\file"
    .global \name\()_end
\name\()_end:
    .size \name, \name\()_end - \name
    .byte 0
    .endm

    .section .rodata
    embedded_file zarovadav2_ui_dejavu_sans_ttf, "DejaVuSans.ttf"
    embedded_file zarovadav2_ui_dejavu_sans_mono_ttf, "DejaVuSansMono.ttf"
    embedded_file zarovadav2_ui_dejavu_sans_mono_oblique_ttf, "DejaVuSansMono-Oblique.ttf"
    embedded_file zarovadav2_ui_phosphor_regular_ttf, "fonts/phosphor-regular.ttf"
    embedded_file zarovadav2_ui_material_symbols_rounded_ttf, "fonts/material-symbols-rounded.ttf"

    .section .note.GNU-stack,"",@progbits
