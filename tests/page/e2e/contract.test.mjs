// The records the page is typed with (records.js, named by operations.js) against what the program
// answers: every field an answer carries is one its record has, and every field its record
// requires is there. The checker then holds each field the page reads to what comes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { serve, openPage, makeTree, tempDir, scanFromBox, api } from './lib.mjs';

const dist = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../frontend/dist');

// Each record of records.js: its fields, and which of them may be left out.
function records() {
  const text = fs.readFileSync(path.join(dist, 'records.js'), 'utf8').replace(/^\s*\*\s?/gm, ' ');
  const out = new Map();
  for (const m of text.matchAll(/@typedef \{\{(.*?)\}\} (\w+)/gs)) {
    const fields = new Map();
    // Fields at the top level of the record only: nested records are records of their own.
    let depth = 0, at = 0;
    const body = m[1];
    for (let i = 0; i <= body.length; i++) {
      const c = body[i];
      if (c === '{' || c === '[' || c === '(') depth++;
      else if (c === '}' || c === ']' || c === ')') depth--;
      else if ((c === ',' && depth === 0) || i === body.length) {
        const f = /^\s*(\w+)(\??):/.exec(body.slice(at, i));
        if (f) fields.set(f[1], f[2] === '?');
        at = i + 1;
      }
    }
    out.set(m[2], fields);
  }
  return out;
}

// Each operation's answer as operations.js types it: its record and whether it is a list.
function answers() {
  const text = fs.readFileSync(path.join(dist, 'operations.js'), 'utf8');
  const out = new Map();
  for (const m of text.matchAll(/^ \*\s+(\w+): \{lane: '\w+', args: \[.*\], answer: (\w+)(\[\])?( \| null)?\},$/gm)) {
    out.set(m[1], { record: m[2], list: !!m[3] });
  }
  return out;
}

test('every answer has the fields of its record, and no other', async () => {
  const dir = path.join(tempDir('contract'), 'tree');
  makeTree(dir, { 'a.iso': 3 << 20, 'a-copy.iso': 3 << 20, docs: { 'b.txt': 70000, deep: { 'c.log': 300 } } });
  const server = await serve();
  const page = await openPage(server);
  await page.check('#opt-owners');
  await page.check('#opt-dupes');
  await scanFromBox(page, dir);
  const recs = records(), ops = answers();
  assert.ok(recs.size >= 15 && ops.size >= 30, `${recs.size} records, ${ops.size} operations read`);

  const calls = [
    ['Info'], ['Summary'], ['Children', 0], ['Treemap', 0, 3, false], ['Files', 0, 0], ['LargestFiles', 0],
    ['Find', { Text: 'c' }], ['TopFiles'], ['Categories'], ['Extensions'], ['Age'], ['Owners'], ['CatAge'],
    ['Duplicates'], ['Cleanup'], ['Snapshots'], ['Drives'],
  ];
  const checked = [];
  for (const [op, ...args] of calls) {
    const { record, list } = ops.get(op) || {};
    assert.ok(record, `${op} is in operations.js`);
    const fields = recs.get(record);
    assert.ok(fields, `${op} answers ${record}, a record of records.js`);
    const answer = await api(page, op, ...args);
    assert.equal(answer.error, undefined, `${op}: ${answer.error}`);
    const items = answer.result === null ? [] : list ? answer.result : [answer.result];
    for (const item of items) {
      for (const k of Object.keys(item)) assert.ok(fields.has(k), `${op} sends ${k}, which ${record} lacks`);
      for (const [k, optional] of fields) if (!optional) assert.ok(k in item, `${op} leaves out ${k} of ${record}`);
    }
    if (items.length) checked.push(op);
  }
  // Records within records: a summary's root row, the search's rows, the duplicate groups.
  const inner = [
    ['NodeView', (await api(page, 'Summary')).result.Root],
    ['FileRow', (await api(page, 'Find', { Text: 'c' })).result.Rows[0]],
    ['DupGroup', (await api(page, 'Duplicates')).result.Groups[0]],
  ];
  for (const [record, item] of inner) {
    assert.ok(item, `an answer holds a ${record}`);
    for (const k of Object.keys(item)) assert.ok(recs.get(record).has(k), `${record} lacks ${k}`);
  }
  assert.ok(checked.length >= 13, `answers checked: ${checked.join(' ')}`);
  assert.deepEqual(page.problems, []);
});
