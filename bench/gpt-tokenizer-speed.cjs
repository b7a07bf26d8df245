// Token counts and timings from the npm package gpt-tokenizer, the reference for our encoders.
// Special-token texts count as plain text, as in the engine.
'use strict';
const fs = require('fs');
const { createRequire } = require('module');

const load = createRequire(process.env.GPT_TOKENIZER_DIR + '/');
const o200k = load('gpt-tokenizer/encoding/o200k_base');
const cl100k = load('gpt-tokenizer/encoding/cl100k_base');
const plain = { disallowedSpecial: new Set() };
const jsTiktoken = load('js-tiktoken');
const tiktokenO200k = jsTiktoken.getEncoding('o200k_base');
const tiktokenCl100k = jsTiktoken.getEncoding('cl100k_base');
const decoder = new TextDecoder('utf-8', { ignoreBOM: true });

function counts(text) {
  return [o200k.countTokens(text, plain), cl100k.countTokens(text, plain)];
}

function tiktokenCounts(text) {
  return [tiktokenO200k.encode(text, [], []).length, tiktokenCl100k.encode(text, [], []).length];
}

// gpt-tokenizer looks merge keys up as text decoded with a BOM-stripping TextDecoder, so a key that
// starts with U+FEFF is taken for the key without it. Where that changes a count, js-tiktoken
// (byte keys) gives the true one; any other disagreement is an error.
function referenceCounts(text, label) {
  const reference = counts(text);
  const tiktoken = tiktokenCounts(text);
  if (reference[0] === tiktoken[0] && reference[1] === tiktoken[1]) return reference;
  if (!text.includes('\ufeff')) throw new Error(`gpt-tokenizer and js-tiktoken disagree on ${label}`);
  process.stderr.write(`${label}: U+FEFF row, js-tiktoken ${tiktoken} in place of gpt-tokenizer ${reference}\n`);
  return tiktoken;
}

// A fixed pseudo-random sequence, so the table is the same on every run.
function rng(seed) {
  let s = seed >>> 0;
  return () => {
    s ^= s << 13; s >>>= 0;
    s ^= s >>> 17;
    s ^= s << 5; s >>>= 0;
    return s / 4294967296;
  };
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
  for (let i = 0; i < length; ++i) {
    const pool = Array.from(pools[Math.floor(next() * pools.length)]);
    out += pool[Math.floor(next() * pool.length)];
  }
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

function hex(text) {
  return Buffer.from(text, 'utf8').toString('hex');
}

function readText(path) {
  return decoder.decode(fs.readFileSync(path));
}

function readList(path) {
  return fs.readFileSync(path, 'utf8').split('\n').filter((line) => line.length > 0);
}

function table() {
  console.log('# label\to200k\tcl100k\ttext as UTF-8 hex; made by scripts/gpt-tokenizer-oracle table');
  for (const [label, text] of tableCases()) {
    const [o, c] = referenceCounts(text, label);
    console.log(`${label}\t${o}\t${c}\t${hex(text)}`);
  }
}

function count(listPath, countText) {
  const out = [];
  for (const path of readList(listPath)) {
    const [o, c] = countText(readText(path));
    out.push(`${o}\t${c}\t${path}`);
  }
  process.stdout.write(out.join('\n') + (out.length ? '\n' : ''));
}

function bench(listPath, repeat) {
  const texts = readList(listPath).map(readText);
  const bytes = texts.reduce((sum, t) => sum + Buffer.byteLength(t, 'utf8'), 0);
  for (const [name, encoding] of [['o200k', o200k], ['cl100k', cl100k]]) {
    const seconds = [];
    for (let run = 0; run < repeat; ++run) {
      const start = process.hrtime.bigint();
      let tokens = 0;
      for (const text of texts) tokens += encoding.countTokens(text, plain);
      seconds.push(Number(process.hrtime.bigint() - start) / 1e9);
      if (run === 0) process.stderr.write(`${name} tokens ${tokens}\n`);
    }
    seconds.sort((a, b) => a - b);
    const median = seconds[Math.floor(seconds.length / 2)];
    console.log(`${name} files ${texts.length} bytes ${bytes} median_seconds ${median.toFixed(4)} mb_per_s ${(bytes / 1e6 / median).toFixed(1)}`);
  }
}

const [mode, ...args] = process.argv.slice(2);
if (mode === 'table') table();
else if (mode === 'count') count(args[0], counts);
else if (mode === 'count-js-tiktoken') count(args[0], tiktokenCounts);
else if (mode === 'bench') bench(args[0], Number(args[1] || 3));
else {
  console.error('usage: gpt-tokenizer-oracle table | count LIST | count-js-tiktoken LIST | bench LIST [REPEAT]');
  process.exit(2);
}
