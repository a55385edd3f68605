// The page's typed calls, generated from the table of operations in src/app/operations.h.
// `node scripts/page-operations.mjs` writes frontend/dist/operations.js; the page's unit tests
// fail when that file is not what this gives.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
export const tablePath = path.join(repo, 'src/app/operations.h');
export const outPath = path.join(repo, 'frontend/dist/operations.js');

/**
 * The rows of the table: each operation's name, lane, answer and arguments.
 * @param {string} header the text of operations.h
 * @returns {{name: string, lane: string, answer: string, args: string}[]}
 */
export function readTable(header) {
  const row = /op<&App::\w+>\(\s*"(\w+)",\s*Lane::(\w+),\s*"([^"]*)",\s*"([^"]*)"\s*\)/g;
  return Array.from(header.matchAll(row), m => ({ name: m[1], lane: m[2], answer: m[3], args: m[4] }));
}

// The record types a row names (records.js holds them); the rest are TypeScript's own.
const OWN = new Set(['null', 'string', 'number', 'boolean']);
const typeNames = text => (text.match(/[A-Za-z_]\w*/g) || []).filter(t => !OWN.has(t));

/**
 * The text of operations.js for the rows of the table.
 * @param {{name: string, lane: string, answer: string, args: string}[]} rows
 */
export function operationsModule(rows) {
  const records = new Set();
  for (const r of rows) {
    for (const t of typeNames(r.answer)) records.add(t);
    for (const a of r.args ? r.args.split(', ') : []) for (const t of typeNames(a.slice(a.indexOf(':') + 1))) records.add(t);
  }
  const lines = [
    '// @ts-check',
    '// Generated from src/app/operations.h by scripts/page-operations.mjs; edit the table there.',
    '// Each operation of the back end: the lane it runs on, its arguments and the record it answers.',
    '',
    ...Array.from(records).sort().map(t => `/** @typedef {import('./records.js').${t}} ${t} */`),
    '',
    '/**',
    ' * @typedef {{',
    ...rows.map(r => ` *   ${r.name}: {lane: '${r.lane}', args: [${r.args}], answer: ${r.answer}},`),
    ' * }} Operations',
    ' */',
    '',
    'export {};',
    '',
  ];
  return lines.join('\n');
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  fs.writeFileSync(outPath, operationsModule(readTable(fs.readFileSync(tablePath, 'utf8'))));
}
