// The reference tokenizer for the highlighter's tests: vscode-textmate on vscode-oniguruma with
// the grammar files of data/grammars, each line tokenized with the previous line's rule stack.
// Every token is written as [text, "scope scope ..."], the text without the line feed.
const fs = require('fs');
const path = require('path');
const dir = process.env.TEXTMATE_ORACLE_DIR;
const vsctm = require(path.join(dir, 'node_modules/vscode-textmate'));
const oniguruma = require(path.join(dir, 'node_modules/vscode-oniguruma'));

const [root, command, ...args] = process.argv.slice(2);
const grammarDir = path.join(root, 'data/grammars');
const table = fs.readFileSync(path.join(grammarDir, 'grammars.tsv'), 'utf8').trim().split('\n')
  .map((line) => { const [key, name, scope, file, extensions] = line.split('\t');
    return { key, name, scope, file, extensions: extensions ? extensions.split(',') : [] }; });

function grammarForExtension(extension) {
  for (let i = table.length - 1; i >= 0; i--) {
    if (table[i].extensions.includes(extension.toLowerCase())) return table[i];
  }
  return table.find((g) => g.name === 'Plain Text');
}

async function registry() {
  const wasm = fs.readFileSync(path.join(dir, 'node_modules/vscode-oniguruma/release/onig.wasm')).buffer;
  await oniguruma.loadWASM(wasm);
  return new vsctm.Registry({
    onigLib: Promise.resolve({
      createOnigScanner: (sources) => new oniguruma.OnigScanner(sources),
      createOnigString: (text) => new oniguruma.OnigString(text),
    }),
    loadGrammar: async (scopeName) => {
      const entry = table.find((g) => g.scope === scopeName);
      if (!entry) return null;
      const text = fs.readFileSync(path.join(grammarDir, entry.file), 'utf8');
      return vsctm.parseRawGrammar(text, path.join(grammarDir, entry.file));
    },
  });
}

function tokenizeText(grammar, text) {
  const lines = text.split('\n');
  if (lines.length > 1 && lines[lines.length - 1] === '') lines.pop();
  let state = vsctm.INITIAL;
  const out = [];
  for (const line of lines) {
    const result = grammar.tokenizeLine(line, state);
    out.push(result.tokens.map((t) => [line.substring(t.startIndex, Math.min(t.endIndex, line.length)), t.scopes.join(' ')]));
    state = result.ruleStack;
  }
  return out;
}

async function main() {
  const reg = await registry();
  if (command === 'expected') {
    const samples = path.join(root, 'tests/highlight/samples');
    const expected = path.join(root, 'tests/highlight/expected');
    fs.mkdirSync(expected, { recursive: true });
    for (const name of fs.readdirSync(samples).sort()) {
      const entry = grammarForExtension(path.extname(name).slice(1));
      const grammar = await reg.loadGrammar(entry.scope);
      const text = fs.readFileSync(path.join(samples, name), 'utf8');
      const lines = tokenizeText(grammar, text);
      const body = '[\n' + lines.map((l) => '  ' + JSON.stringify(l)).join(',\n') + '\n]\n';
      fs.writeFileSync(path.join(expected, name + '.json'), body);
      console.log(`${name}: ${entry.name}, ${lines.length} lines`);
    }
  } else if (command === 'bench') {
    // The first runs compile the grammar's rules and scanners and let V8 optimise the tokenizer;
    // they are timed apart (warm_up_runs) and left out of the median.
    const [file, extension, repeat, warmUp = '1'] = args;
    const entry = grammarForExtension(extension);
    const grammar = await reg.loadGrammar(entry.scope);
    const text = fs.readFileSync(file, 'utf8');
    const run = () => {
      const start = process.hrtime.bigint();
      const lines = text.split('\n');
      let state = vsctm.INITIAL;
      for (const line of lines) state = grammar.tokenizeLine(line, state, 0).ruleStack;
      return Number(process.hrtime.bigint() - start) / 1e6;
    };
    const warmUpRuns = [];
    for (let i = 0; i < Number(warmUp); i++) warmUpRuns.push(run());
    const times = [];
    for (let i = 0; i < Number(repeat); i++) times.push(run());
    const sorted = [...times].sort((a, b) => a - b);
    console.log(JSON.stringify({ file, grammar: entry.name, median_ms: sorted[Math.floor(sorted.length / 2)],
      runs: times, warm_up_runs: warmUpRuns }));
  } else {
    console.error('usage: textmate-oracle expected | bench FILE EXTENSION REPEAT');
    process.exit(2);
  }
}
main().catch((e) => { console.error(e); process.exit(1); });
