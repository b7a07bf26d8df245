// The built-in grammar and theme blob, packed from data/grammars and data/themes at build time and
// linked in as read-only data. The assembler finds it on its include path (src/CMakeLists.txt).
    .section .rodata
    .balign 16
    .global zarovadav2_highlight_assets
zarovadav2_highlight_assets:
    .incbin "highlight/assets.blob"
    .global zarovadav2_highlight_assets_end
zarovadav2_highlight_assets_end:
    .byte 0

    .section .note.GNU-stack,"",@progbits
