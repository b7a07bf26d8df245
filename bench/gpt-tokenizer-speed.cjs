// gpt-tokenizer's counting rate over a list of files, one thread, each encoding the median of
// REPEAT passes over the files in memory. A speed peer only: the reference for counts is tiktoken
// (scripts/tiktoken-oracle). Special-token texts count as plain text, as in the engine.
'use strict';
const fs = require('fs');
const { createRequire } = require('module');

const load = createRequire(process.env.GPT_TOKENIZER_DIR + '/');
const o200k = load('gpt-tokenizer/encoding/o200k_base');
const cl100k = load('gpt-tokenizer/encoding/cl100k_base');
const plain = { disallowedSpecial: new Set() };
const decoder = new TextDecoder('utf-8', { ignoreBOM: true });

function readList(path) {
  return fs.readFileSync(path, 'utf8').split('\n').filter((line) => line.length > 0);
}

function bench(listPath, repeat) {
  const texts = readList(listPath).map((path) => decoder.decode(fs.readFileSync(path)));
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

const [listPath, repeat] = process.argv.slice(2);
if (!listPath) {
  console.error('usage: gpt-tokenizer-speed LIST [REPEAT]');
  process.exit(2);
}
bench(listPath, Number(repeat || 3));
