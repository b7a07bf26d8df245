// The tokenizer rank files, linked in as read-only data. The assembler finds them through the
// data folder on its include path (see engine_extras.cmake).
    .section .rodata
    .balign 16
    .global condensa_o200k_base_ranks
condensa_o200k_base_ranks:
    .incbin "tokenizers/o200k_base.tiktoken"
    .global condensa_o200k_base_ranks_end
condensa_o200k_base_ranks_end:
    .byte 0

    .balign 16
    .global condensa_cl100k_base_ranks
condensa_cl100k_base_ranks:
    .incbin "tokenizers/cl100k_base.tiktoken"
    .global condensa_cl100k_base_ranks_end
condensa_cl100k_base_ranks_end:
    .byte 0

    .section .note.GNU-stack,"",@progbits
