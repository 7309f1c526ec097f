// The editor's decoration sets as the page builds them (the package's module build, loaded as the
// page's registry loads it, with the change that places decorations in one pass over a node's
// children) against the package's own CommonJS build: the same tree of decorations,
// node for node and in the same order, for generated documents and decorations of every kind, built
// at once and added to an existing set. Runs both in node, without the program.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { repoRoot } from './harness.mjs';
import { SPEED_PATCHES } from '../../frontend/tools/editor-speed-patches.mjs';

const require = createRequire(path.join(repoRoot, 'package.json'));
// The package's CommonJS build is the reference; the page loads its module build with the patches.
const viewFile = require.resolve('prosemirror-view');
const moduleFile = path.join(path.dirname(viewFile), 'index.js');
const { Schema } = require('prosemirror-model');

// The module with the build's changes to it, each found exactly once as the build requires.
function patchedView() {
  let code = fs.readFileSync(moduleFile, 'utf8');
  const patches = SPEED_PATCHES.filter(([target]) => target === 'prosemirror-view/dist/index.js');
  assert.ok(patches.length > 0, 'the build changes the view module');
  for (const [, reason, find, replacement] of patches) {
    const at = code.indexOf(find);
    assert.ok(at >= 0 && code.indexOf(find, at + 1) < 0, `${reason}: the text occurs once`);
    code = code.slice(0, at) + replacement + code.slice(at + find.length);
  }
  const module = { exports: {} };
  new Function('module', 'exports', 'require', code)(module, module.exports, createRequire(viewFile));
  return module.exports;
}

const original = require(viewFile);
const patched = patchedView();

const schema = new Schema({
  nodes: {
    doc: { content: 'block+' },
    paragraph: { group: 'block', content: 'inline*' },
    code_block: { group: 'block', content: 'text*', code: true },
    quote: { group: 'block', content: 'block+' },
    rule: { group: 'block' },
    text: { group: 'inline' },
    image: { group: 'inline', inline: true },
  },
});

function random(seed) {
  let state = seed;
  return (n) => {
    state = (state * 1103515245 + 12345) % 2147483648;
    return Math.floor((state / 2147483648) * n);
  };
}

function documentOf(next, blocks, depth = 0) {
  const inline = () => {
    const parts = [];
    for (let i = next(4); i >= 0; i--) {
      if (next(5) === 0) parts.push(schema.nodes.image.create());
      else parts.push(schema.text('word '.repeat(1 + next(4))));
    }
    return parts;
  };
  const block = () => {
    const kind = next(depth < 2 ? 5 : 4);
    if (kind === 0) return schema.nodes.code_block.create(null, next(4) ? schema.text('const a = 1;\n'.repeat(1 + next(3))) : null);
    if (kind === 1) return schema.nodes.rule.create();
    if (kind === 4) return documentOf(next, 1 + next(4), depth + 1);
    return schema.nodes.paragraph.create(null, next(6) ? inline() : null);
  };
  const content = Array.from({ length: blocks }, block);
  return depth ? schema.nodes.quote.create(null, content) : schema.nodes.doc.create(null, content);
}

// Decorations of every kind at positions drawn from the document: inline ranges (some across
// blocks), widgets anywhere, node decorations on any node. The same list is made with each module.
function decorationPlan(next, doc, count) {
  const nodes = [];
  doc.descendants((node, pos) => { nodes.push([pos, pos + node.nodeSize]); });
  const size = doc.content.size;
  return Array.from({ length: count }, (_, i) => {
    const kind = next(4);
    if (kind === 0 && nodes.length) {
      const [from, to] = nodes[next(nodes.length)];
      return ['node', from, to, `n${i}`];
    }
    if (kind === 1) {
      const at = next(size + 1);
      return ['widget', at, at, `w${i}`];
    }
    const from = next(size);
    const to = Math.min(size, from + 1 + next(kind === 2 ? 6 : 40));
    return ['inline', from, to, `i${i}`];
  });
}

function decorations(view, plan) {
  return plan.map(([kind, from, to, name]) => {
    if (kind === 'node') return view.Decoration.node(from, to, { class: name });
    if (kind === 'widget') return view.Decoration.widget(from, () => null, { key: name });
    return view.Decoration.inline(from, to, { class: name });
  });
}

// A set as plain data: its own decorations (positions and names) and its children, recursively.
function shape(set) {
  const name = (d) => d.type.attrs?.class ?? d.spec?.key;
  return {
    local: set.local.map((d) => [d.from, d.to, name(d)]),
    children: set.children.map((item) => (typeof item === 'number' ? item : shape(item))),
  };
}

describe('decoration sets are built as the unchanged library builds them', () => {
  const cases = [
    { name: 'a few decorations (the library\'s own way)', seed: 1, blocks: 8, count: 5 },
    { name: 'a small document with many decorations', seed: 2, blocks: 6, count: 60 },
    { name: 'a long document', seed: 3, blocks: 300, count: 800 },
    { name: 'nested quotes, dense decorations', seed: 4, blocks: 40, count: 400 },
    { name: 'many documents', seeds: Array.from({ length: 40 }, (_, i) => 100 + i), blocks: 25, count: 120 },
  ];
  for (const { name, seed, seeds = [seed], blocks, count } of cases) {
    it(name, () => {
      for (const s of seeds) {
        const next = random(s);
        const doc = documentOf(next, blocks);
        const plan = decorationPlan(next, doc, count);
        const more = decorationPlan(next, doc, Math.ceil(count / 2));
        const [before, after] = [original, patched].map((view) => {
          const set = view.DecorationSet.create(doc, decorations(view, plan));
          const added = set.add(doc, decorations(view, more));
          return { set: shape(set), found: shape(added), all: added.find().map((d) => [d.from, d.to]) };
        });
        assert.ok(before.all.length > 0, `seed ${s}: decorations were placed`);
        assert.deepEqual(after, before, `seed ${s}`);
      }
    });
  }
});
