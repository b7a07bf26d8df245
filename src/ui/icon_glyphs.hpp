#pragma once

// Code points of the Phosphor icon font (regular, embedded_fonts.hpp) for every icon the window
// draws. Each constant is named after its Phosphor glyph, named again in its trailing comment as
// the font's stylesheet names it (data/fonts/phosphor-regular-glyphs.tsv); a test checks every
// line of this file against that table and the font's own character map.
//
// All lie in the Basic Multilingual Plane, as the toolkit's 16-bit ImWchar requires. The status
// bar's emoji are outside it, so the window draws the Phosphor glyphs named below in their place
// and keeps the emoji texts in the model.

#include <array>

namespace zarovadav2::ui {

// The font's glyphs all lie in this private-use range: the glyph range to load it with.
inline constexpr char32_t kPhosphorFirst = 0xE000;
inline constexpr char32_t kPhosphorLast = 0xEFFF;

// The open folder's row, a directory in the preview, an expanded directory in the tree; the
// status bar's folder count, in place of U+1F4C2.
inline constexpr char32_t kIconFolderOpen = 0xE256;  // ph-folder-open
// A collapsed directory; the status bar's file count, in place of U+1F4C1.
inline constexpr char32_t kIconFolder = 0xE24A;  // ph-folder
// A file without an icon of its own; an unsupported file in the preview.
inline constexpr char32_t kIconFile = 0xE230;  // ph-file
// The search field.
inline constexpr char32_t kIconMagnifyingGlass = 0xE30C;  // ph-magnifying-glass
// Clears the search.
inline constexpr char32_t kIconXCircle = 0xE4F8;  // ph-x-circle
// Hides the preview panel.
inline constexpr char32_t kIconX = 0xE4F6;  // ph-x
// The word-wrap switches of the preview and of the generated context.
inline constexpr char32_t kIconTextAlignJustify = 0xE482;  // ph-text-align-justify
// A preview error.
inline constexpr char32_t kIconWarningCircle = 0xE4E2;  // ph-warning-circle
// Flagged path markers.
inline constexpr char32_t kIconWarning = 0xE4E0;  // ph-warning
// Adds a preset.
inline constexpr char32_t kIconPlus = 0xE3D4;  // ph-plus
// Deletes a preset.
inline constexpr char32_t kIconTrash = 0xE4A6;  // ph-trash
// The About window's mark; xml files.
inline constexpr char32_t kIconCode = 0xE1BC;  // ph-code
// The status bar's token count, in place of U+1F4CA.
inline constexpr char32_t kIconChartBar = 0xE150;  // ph-chart-bar
// The status bar's prompt length, in place of U+1F4DD.
inline constexpr char32_t kIconNotePencil = 0xE34C;  // ph-note-pencil

// The file tree's lines.
// Expand toggle of a collapsed directory.
inline constexpr char32_t kIconCaretRight = 0xE13A;  // ph-caret-right
// Expand toggle of an expanded directory.
inline constexpr char32_t kIconCaretDown = 0xE136;  // ph-caret-down
// Placeholder in the toggle column of a file.
inline constexpr char32_t kIconDotOutline = 0xECE0;  // ph-dot-outline
// Secret marker after a flagged name.
inline constexpr char32_t kIconKey = 0xE2D6;  // ph-key

// File types: the comment above each constant names the extensions that get it.
// rs
inline constexpr char32_t kIconFileRs = 0xEB28;  // ph-file-rs
// toml
inline constexpr char32_t kIconGearSix = 0xE272;  // ph-gear-six
// md
inline constexpr char32_t kIconFileMd = 0xED50;  // ph-file-md
// html, htm
inline constexpr char32_t kIconFileHtml = 0xEB38;  // ph-file-html
// css
inline constexpr char32_t kIconFileCss = 0xEB34;  // ph-file-css
// js
inline constexpr char32_t kIconFileJs = 0xEB24;  // ph-file-js
// jsx
inline constexpr char32_t kIconFileJsx = 0xEB3A;  // ph-file-jsx
// ts
inline constexpr char32_t kIconFileTs = 0xEB26;  // ph-file-ts
// tsx
inline constexpr char32_t kIconFileTsx = 0xEB3C;  // ph-file-tsx
// py
inline constexpr char32_t kIconFilePy = 0xEB2C;  // ph-file-py
// java
inline constexpr char32_t kIconCoffee = 0xE1C2;  // ph-coffee
// c
inline constexpr char32_t kIconFileC = 0xEB32;  // ph-file-c
// h, hpp
inline constexpr char32_t kIconCodeSimple = 0xE1BE;  // ph-code-simple
// cpp
inline constexpr char32_t kIconFileCpp = 0xEB2E;  // ph-file-cpp
// cs, php
inline constexpr char32_t kIconFileCode = 0xE914;  // ph-file-code
// go
inline constexpr char32_t kIconGoogleLogo = 0xE292;  // ph-google-logo
// rb
inline constexpr char32_t kIconDiamond = 0xE1EC;  // ph-diamond
// swift
inline constexpr char32_t kIconBird = 0xE72C;  // ph-bird
// kt
inline constexpr char32_t kIconTriangle = 0xE4B0;  // ph-triangle
// json
inline constexpr char32_t kIconBracketsCurly = 0xE860;  // ph-brackets-curly
// yaml, yml
inline constexpr char32_t kIconListBullets = 0xE2F2;  // ph-list-bullets
// sh, bash
inline constexpr char32_t kIconTerminalWindow = 0xEAE8;  // ph-terminal-window
// ps1
inline constexpr char32_t kIconTerminal = 0xE47E;  // ph-terminal
// sql
inline constexpr char32_t kIconDatabase = 0xE1DE;  // ph-database
// lock
inline constexpr char32_t kIconLockSimple = 0xE308;  // ph-lock-simple
// gitignore
inline constexpr char32_t kIconGitBranch = 0xE278;  // ph-git-branch
// dockerfile
inline constexpr char32_t kIconPackage = 0xE390;  // ph-package
// patch
inline constexpr char32_t kIconBandaids = 0xE0B2;  // ph-bandaids
// diff
inline constexpr char32_t kIconGitDiff = 0xE27C;  // ph-git-diff
// png, jpg, jpeg, bmp, tiff
inline constexpr char32_t kIconImage = 0xE2CA;  // ph-image
// gif
inline constexpr char32_t kIconGif = 0xE274;  // ph-gif
// ico
inline constexpr char32_t kIconImageSquare = 0xE2CC;  // ph-image-square
// svg
inline constexpr char32_t kIconFileSvg = 0xED08;  // ph-file-svg
// pdf
inline constexpr char32_t kIconFilePdf = 0xE702;  // ph-file-pdf
// txt
inline constexpr char32_t kIconFileText = 0xE23A;  // ph-file-text
// doc
inline constexpr char32_t kIconFileDoc = 0xEB1E;  // ph-file-doc
// docx
inline constexpr char32_t kIconMicrosoftWordLogo = 0xEB6A;  // ph-microsoft-word-logo
// xls, xlsx
inline constexpr char32_t kIconMicrosoftExcelLogo = 0xEB6C;  // ph-microsoft-excel-logo
// ppt, pptx
inline constexpr char32_t kIconMicrosoftPowerpointLogo = 0xEACE;  // ph-microsoft-powerpoint-logo
// zip
inline constexpr char32_t kIconFileZip = 0xE958;  // ph-file-zip
// rar, gz, tar, 7z
inline constexpr char32_t kIconFileArchive = 0xEB2A;  // ph-file-archive
// mp3, wav
inline constexpr char32_t kIconFileAudio = 0xEA20;  // ph-file-audio
// mp4, mov, avi
inline constexpr char32_t kIconFileVideo = 0xEA22;  // ph-file-video
// cfg, conf, ini
inline constexpr char32_t kIconGear = 0xE270;  // ph-gear
// log
inline constexpr char32_t kIconScroll = 0xEB7A;  // ph-scroll
// exe, dll, so, a, lib, o
inline constexpr char32_t kIconGearFine = 0xE87C;  // ph-gear-fine

// The UTF-8 form of a code point from U+0800 to U+FFFF (every icon here), NUL-terminated, for
// labels: icon_utf8(kIconFolder).data().
constexpr std::array<char, 4> icon_utf8(char32_t code_point) {
  return {static_cast<char>(0xE0 | (code_point >> 12)),
          static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)),
          static_cast<char>(0x80 | (code_point & 0x3F)), '\0'};
}

}  // namespace zarovadav2::ui
