// Token counts from the npm package tiktoken, the WebAssembly build of OpenAI's own Rust tokenizer:
// the reference for our encoders. Its split patterns run with Rust's regular expressions, whose \s
// is Unicode White_Space (U+0085 in, U+FEFF out). Special-token texts count as plain text, as in
// the engine.
'use strict';
const fs = require('fs');
const { createRequire } = require('module');

const load = createRequire(process.env.TIKTOKEN_DIR + '/');
const { get_encoding } = load('tiktoken');
const o200k = get_encoding('o200k_base');
const cl100k = get_encoding('cl100k_base');
const decoder = new TextDecoder('utf-8', { ignoreBOM: true });

function counts(text) {
  return [o200k.encode(text, [], []).length, cl100k.encode(text, [], []).length];
}

// A fixed pseudo-random sequence, so a table is the same on every run.
function rng(seed) {
  let s = seed >>> 0;
  return () => {
    s ^= s << 13; s >>>= 0;
    s ^= s >>> 17;
    s ^= s << 5; s >>>= 0;
    return s / 4294967296;
  };
}

function pick(next, items) {
  return items[Math.floor(next() * items.length)];
}

function randomText(seed, length) {
  const next = rng(seed);
  const pools = [
    'abcdefghijklmnopqrstuvwxyz', 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', '0123456789', ' \t\n\r',
    '.,;:!?\'"()[]{}<>/\\|-_=+*&^%$#@~`', 'äöüßÄÖÜéèêçñ', 'αβγδεΑΒΓΔΕσς', 'Привет мир',
    '中文字符日本語ひらがなカタカナ한국어', '\u0301\u0308\u0327\u20dd', '\u00a0\u3000\u2028\u0085',
    '١٢٣٤٥٦٧٨٩٠', 'ǅǈʰʲ', '😀👍🏽👨‍👩‍👧🇩🇪', "'s'S'll'LL've're'd'm't",
  ];
  let out = '';
  for (let i = 0; i < length; ++i) out += pick(next, Array.from(pick(next, pools)));
  return out;
}

function tableCases() {
  const cases = [
    ['empty', ''],
    ['c code', '#include <stdio.h>\n\nint main(int argc, char **argv) {\n    printf("hello, %s\\n", argv[0]);\n    return 0;\n}\n'],
    ['cpp template', 'template <typename T>\nstd::vector<T> v{1, 2, 3}; // comment\n/* block */ auto x = a->b.c;'],
    ['python code', 'def f(x):\n    """Doc."""\n    return [i ** 2 for i in range(x) if i % 2 == 0]\n'],
    ['json', '{"name": "parcelon", "version": "2.0.1", "list": [1, 2.5, -3e10, null, true]}'],
    ['shell', '#!/bin/sh\nset -eu\nfor f in *.txt; do echo "$f" | tr a-z A-Z; done 2>/dev/null\n'],
    ['paths and urls', 'see https://example.com/a/b/c?x=1&y=2 and ./src//lib/\n/usr/include/'],
    ['slashes after punctuation', 'a;/\n/b ;//\n\n//c */\r\n/'],
    ['prose', 'The quick brown fox jumps over the lazy dog. It wasn\'t the first time; it won\'t be the last!'],
    ['german', 'Größenordnung der Straße: Übermäßig schön, Donaudampfschifffahrtsgesellschaftskapitän.'],
    ['french', 'Où est l\'hôtel ? C\'est là-bas, près de la forêt — à côté du café.'],
    ['russian', 'Съешь же ещё этих мягких французских булок, да выпей чаю.'],
    ['greek', 'Ελληνικά: ΑΒΓ αβγ σοφός ΣΟΦΟΣ'],
    ['chinese', '我们的系统把源代码文件夹打包成一个上下文块。'],
    ['japanese', '日本語のテキストとカタカナ、ひらがなを混ぜた文章です。'],
    ['korean', '한국어 문장입니다. 안녕하세요!'],
    ['arabic', 'مَرْحَبًا بِالْعَالَمِ ١٢٣'],
    ['hindi', 'नमस्ते दुनिया, यह एक परीक्षण है।'],
    ['thai', 'สวัสดีชาวโลก นี่คือการทดสอบ'],
    ['emoji', 'I ❤️ tokens 😀👍🏽 👨‍👩‍👧‍👦 🇩🇪🇯🇵 🏳️‍🌈'],
    ['emoji run', '😀😀😀😀😀😀😀😀😀😀🎉🎉🎉'],
    ['combining marks', 'e\u0301 a\u0308\u0301 n\u0303 Z\u0351\u0362 \u0301start \u0301\u0302 A\u0301B'],
    ['combining after space', ' \u0301x \u0308Y'],
    ['mark then upper', '\u0301ABC \u0301Abc'],
    ['titlecase and modifier letters', 'ǅemal ǈ ʰʲʷ ABCʰ aʰB'],
    ['crlf', 'line one\r\nline two\r\n\r\n  indented\r\n\tend\r\n'],
    ['lone cr', 'a\rb\r\rc\r'],
    ['crlf spaces mix', 'x  \r\n  \r\n\r\n   y \r\n'],
    ['spaces 1', ' '],
    ['spaces 2', '  '],
    ['spaces 3 then letter', '   a'],
    ['spaces 100', ' '.repeat(100)],
    ['spaces 1000 then word', ' '.repeat(1000) + 'word'],
    ['spaces 1000 then newline', ' '.repeat(1000) + '\nx'],
    ['tabs', '\t\t\tx\t\t\n\t'],
    ['newlines 1', '\n'],
    ['newlines 10', '\n'.repeat(10)],
    ['newlines 1000', '\n'.repeat(1000)],
    ['newlines then spaces', '\n\n\n   \n  x\n\n'],
    ['letters 1000', 'a'.repeat(1000)],
    ['upper letters 1000', 'A'.repeat(1000)],
    ['abc 3000', 'abc'.repeat(1000)],
    ['camel run', 'getHTTPResponseCodeXMLParserFactoryBeanHTML5Ok'],
    ['random letters 5000', Array.from({ length: 5000 }, (_, i) => 'qwertyuiopasdfghjklzxcvbnm'[(i * 7919) % 26]).join('')],
    ['cjk run 2000', '漢字'.repeat(1000)],
    ['digits', '1 12 123 1234 12345 1234567890'],
    ['digit run 200', '9876543210'.repeat(20)],
    ['numbers mixed', 'v1.2.3 x86_64 3.14159 1,234,567.89 0xDEADBEEF 1e-9 abc123def'],
    ['other digits', '١٢٣٤٥ ０１２３ ½ Ⅻ ²³'],
    ['contractions lower', "don't I'm we'll they've you're he'd it's 's 'll"],
    ['contractions upper', "DON'T I'M WE'LL THEY'VE YOU'RE HE'D IT'S 'S 'LL"],
    ['contractions mixed', "DoN't I'M'S we'LL'Ve rock'n'roll o'clock 'tis ''s"],
    ['end of text', '<|endoftext|>'],
    ['end of text in text', 'before<|endoftext|>after <|endofprompt|> <|fim_prefix|><|fim_middle|><|fim_suffix|>'],
    ['unicode spaces', 'a\u00a0b\u3000c\u2028d\u2029e\ufeffe\u0085f\u200bg\u180eh'],
    ['bom start', '\ufeffint x;'],
    ['symbols', '→ ← ± © ™ ∑ ∫ ≠ ≤ ≥ € £ ¥ • … “quoted” «guillemets»'],
    ['control chars', 'a\u0000b\u0001c\u001fd\u007fe'],
    ['private use and rare', '\ue000\uf8ff 𝔘𝔫𝔦𝔠𝔬𝔡𝔢 𐐷 𝟘𝟙'],
  ];
  for (let i = 0; i < 12; ++i) cases.push(['random unicode ' + i, randomText(1000 + i, 200 + i * 50)]);
  return cases;
}

// Every Unicode White_Space character, and the characters next to that set: U+FEFF (JavaScript's
// \s holds it), U+180E (White_Space until Unicode 6.3; PCRE2's \s still holds it) and the zero
// width space and joiners.
const whiteSpace = [
  '\t', '\n', '\u000b', '\f', '\r', ' ', '\u0085', '\u00a0', '\u1680', '\u2000', '\u2001', '\u2002',
  '\u2003', '\u2004', '\u2005', '\u2006', '\u2007', '\u2008', '\u2009', '\u200a', '\u2028', '\u2029',
  '\u202f', '\u205f', '\u3000',
];
const nearWhiteSpace = ['\ufeff', '\u180e', '\u200b', '\u200c', '\u200d'];

// Each of those characters in the places where white space decides a cut: after one or two
// spaces before a digit, a letter or the end, before a line break, after a symbol or a word.
function whiteSpaceGridCases() {
  const places = [
    ['after a space before a digit', (c) => ` ${c}0`],
    ['before a digit', (c) => `${c}0`],
    ['after two spaces before a letter', (c) => `  ${c}a`],
    ['between words', (c) => `ab${c}cd`],
    ['after a space at the end', (c) => ` ${c}`],
    ['before a line break', (c) => `x${c}\n y`],
    ['after a line break', (c) => `\n${c} a`],
    ['twice before a word', (c) => `${c}${c} word`],
    ['after a symbol', (c) => `.${c} a`],
    ['before a symbol', (c) => `a ${c}.b`],
    ['before a contraction', (c) => `${c}'s ${c}'LL`],
    ['around a capital', (c) => `aB${c}Cd${c}`],
  ];
  const cases = [];
  for (const c of [...whiteSpace, ...nearWhiteSpace]) {
    const name = 'U+' + c.codePointAt(0).toString(16).toUpperCase().padStart(4, '0');
    for (const [place, make] of places) cases.push([`${name} ${place}`, make(c)]);
  }
  return cases;
}

// Seeded text of all of them with letters of several scripts, marks, digits, emoji and symbols;
// about half of it white space or its neighbours, often in runs.
function whiteSpaceMixText(seed, length) {
  const next = rng(seed);
  const pools = [
    whiteSpace, whiteSpace, [' ', ' ', '\n', '\u0085', '\ufeff'], nearWhiteSpace,
    Array.from('abcxyzABCXYZéßÄǅʰſ'), Array.from('αΣςдЖمربשלוםनमस\u093e\u094d\u0301'),
    Array.from('中文ひカ한'), Array.from('0123456789١٢٣１½Ⅻ'),
    ['😀', '👍🏽', '👨‍👩‍👧', '🇩🇪', '❤️'], Array.from('.,;:!?"()/-_\''), ["'s", "'LL", "'re"],
  ];
  let out = '';
  for (let i = 0; i < length; ++i) {
    const piece = pick(next, pick(next, pools));
    out += next() < 0.25 ? piece.repeat(1 + Math.floor(next() * 3)) : piece;
  }
  return out;
}

function whiteSpaceCases() {
  const cases = whiteSpaceGridCases();
  for (let i = 0; i < 400; ++i) cases.push([`mix ${i}`, whiteSpaceMixText(4200 + i, 1 + (i % 40))]);
  for (let i = 0; i < 4; ++i) cases.push([`long mix ${i}`, whiteSpaceMixText(9900 + i, 1000)]);
  return cases;
}

function hex(text) {
  return Buffer.from(text, 'utf8').toString('hex');
}

function printTable(mode, cases) {
  console.log(`# label\to200k\tcl100k\ttext as UTF-8 hex; made by scripts/tiktoken-oracle ${mode}`);
  for (const [label, text] of cases) {
    const [o, c] = counts(text);
    console.log(`${label}\t${o}\t${c}\t${hex(text)}`);
  }
}

function readText(path) {
  return decoder.decode(fs.readFileSync(path));
}

function readList(path) {
  return fs.readFileSync(path, 'utf8').split('\n').filter((line) => line.length > 0);
}

function count(listPath) {
  const out = [];
  for (const path of readList(listPath)) {
    const [o, c] = counts(readText(path));
    out.push(`${o}\t${c}\t${path}`);
  }
  process.stdout.write(out.join('\n') + (out.length ? '\n' : ''));
}

const [mode, ...args] = process.argv.slice(2);
if (mode === 'table') printTable(mode, tableCases());
else if (mode === 'white-space-table') printTable(mode, whiteSpaceCases());
else if (mode === 'count') count(args[0]);
else {
  console.error('usage: tiktoken-oracle table | white-space-table | count LIST');
  process.exit(2);
}
