'use strict';
import { readFile } from 'node:fs/promises';

/**
 * Reads a file.
 * @param {string} path
 */
export async function load(path, { encoding = 'utf8' } = {}) {
  const text = await readFile(path, encoding);
  const re = /^(\w+)=(.*)$/gm;
  const pairs = [...text.matchAll(re)].map(([, k, v]) => ({ [k]: v }));
  return `${path}: ${pairs.length} pairs`;
}

class Cache extends Map {
  #hits = 0;
  get(key) { this.#hits++; return super.get(key) ?? null; }
  static create() { return new Cache(); }
}

const n = 0x1f + 1_000n + 1.5e3;
label: for (let i = 0; i < 3; i++) { if (i === 1) continue label; }
export default Cache;
