// The tokenizer rank tables and their cut filters, built from data/tokenizers at build time and
// linked in as read-only data. The assembler finds them on its include path (see engine_extras.cmake).
    .section .rodata
    .balign 16
    .global condensa_o200k_base_ranks
condensa_o200k_base_ranks:
    .incbin "tokenizers/o200k_base.ranks"
    .global condensa_o200k_base_ranks_end
condensa_o200k_base_ranks_end:
    .byte 0

    .balign 16
    .global condensa_cl100k_base_ranks
condensa_cl100k_base_ranks:
    .incbin "tokenizers/cl100k_base.ranks"
    .global condensa_cl100k_base_ranks_end
condensa_cl100k_base_ranks_end:
    .byte 0

    .balign 16
    .global condensa_o200k_base_cuts
condensa_o200k_base_cuts:
    .incbin "tokenizers/o200k_base.cuts"
    .global condensa_o200k_base_cuts_end
condensa_o200k_base_cuts_end:
    .byte 0

    .balign 16
    .global condensa_cl100k_base_cuts
condensa_cl100k_base_cuts:
    .incbin "tokenizers/cl100k_base.cuts"
    .global condensa_cl100k_base_cuts_end
condensa_cl100k_base_cuts_end:
    .byte 0

    .section .note.GNU-stack,"",@progbits
