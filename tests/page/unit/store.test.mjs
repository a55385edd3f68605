// The page's store: changes only through its functions, each told once to the views that
// subscribed; a new result replaces the old whole, and an answer about an old one changes nothing.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { S, subscribe, set, newResult, update, setView, total } from '../../../frontend/dist/store.js';

const summary = (size, alloc) => ({ Root: { Size: size, Alloc: alloc } });

test('subscribers hear the topics they chose, once per change however many of them changed', () => {
  const heard = [];
  subscribe(['phase', 'early'], () => heard.push('scan'));
  subscribe(['result'], () => heard.push('result'));
  subscribe(['mode', 'sel'], () => heard.push('view'));
  set({ phase: 'starting', early: null });
  assert.deepEqual(heard, ['scan']);
  newResult(summary(10, 4096));
  setView({ mode: 'Alloc' });
  update(S.result, { sel: 3 });
  assert.deepEqual(heard, ['scan', 'result', 'view', 'view']);
  assert.equal(S.phase, 'starting');
  assert.equal(total(), 4096);
  setView({ mode: 'Size' });
  assert.equal(total(), 10);
});

test('a new result starts with nothing learned about the one before', () => {
  newResult(summary(1, 1));
  const old = S.result;
  update(old, { sel: 7, cats: [], mapFolder: 2, found: { query: { Text: 'x' }, answer: null, error: null } });
  newResult(summary(2, 2));
  assert.notEqual(S.result, old);
  for (const k of ['comparison', 'snaps', 'cats', 'exts', 'catAges', 'sel', 'mapFolder', 'mapData', 'found']) {
    assert.equal(S.result[k], null, k);
  }
  // An answer about the old result, come late, changes neither.
  update(old, { cats: [{ Category: 'Videos' }] });
  assert.equal(S.result.cats, null);
  update(null, { sel: 1 });
  assert.equal(S.result.sel, null);
});
