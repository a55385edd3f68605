// The page's calls against the table of operations (src/app/operations.h): the typed calls are
// what the table gives, and every call the page makes names an operation of the table. The
// checker (run.sh types) holds each call's arguments and the fields read from its answer to the
// types of the table and records.js.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { readTable, operationsModule, tablePath, outPath } from '../../../scripts/page-operations.mjs';

const rows = readTable(fs.readFileSync(tablePath, 'utf8'));
const dist = path.dirname(outPath);

test('operations.js is generated from the table', () => {
  assert.ok(rows.length >= 30, `the table reads as ${rows.length} rows`);
  assert.equal(fs.readFileSync(outPath, 'utf8'), operationsModule(rows),
    'frontend/dist/operations.js differs from the table: run node scripts/page-operations.mjs');
});

test('each row has a lane, an answer and arguments the page can type', () => {
  for (const r of rows) {
    assert.match(r.lane, /^(quick|slow|waits)$/, r.name);
    assert.ok(r.answer, r.name);
    for (const a of r.args ? r.args.split(', ') : []) assert.match(a, /^\w+\??: [\w[\] |]+$/, `${r.name}: ${a}`);
  }
  const names = rows.map(r => r.name);
  assert.equal(new Set(names).size, names.length, 'an operation is in the table twice');
});

test('every call of the page names an operation of the table', () => {
  const known = new Set(rows.map(r => r.name));
  const named = [];
  for (const f of fs.readdirSync(dist).filter(n => n.endsWith('.js'))) {
    const text = fs.readFileSync(path.join(dist, f), 'utf8');
    for (const m of text.matchAll(/\bcall\(\s*'(\w+)'/g)) named.push([f, m[1]]);
  }
  assert.ok(named.length >= 20, `the page's calls read as ${named.length}`);
  for (const [f, op] of named) assert.ok(known.has(op), `${f} calls ${op}, which the table lacks`);
});
