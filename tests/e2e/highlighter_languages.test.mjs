// The code highlighter as the page loads it (its language table built with the change that reorders
// grammars in place) against the package's own build: the same languages, the same grammar graph
// object for object and key for key, and the same highlighted HTML for every language on samples
// that reach into most grammars' tokens. Runs both builds in node, without the program.
import { describe, it, before } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { corpusDir, corpusFiles, repoRoot } from './harness.mjs';

const FILE = 'toastui-editor-plugin-code-syntax-highlight-all.js';
const programDir = path.dirname(process.env.PENWICK_BIN || path.join(repoRoot, 'build/penwick'));
const vendored = path.join(programDir, 'assets/vendor', FILE);
const original = path.join(repoRoot, 'node_modules/@toast-ui/editor-plugin-code-syntax-highlight/dist', FILE);

// Runs a build in a context of its own and answers the Prism it defines.
function prismOf(file) {
  const module = { exports: {} };
  const context = { console, module, exports: module.exports };
  context.window = context;
  context.self = context;
  vm.createContext(context);
  vm.runInContext(fs.readFileSync(file, 'utf8'), context, { filename: file });
  return context.Prism;
}

// Walks both graphs together; a difference is reported with its path. Shared objects must be shared
// at the same places on both sides.
function graphDifferences(left, right) {
  const differences = [];
  const leftToRight = new Map();
  const rightToLeft = new Map();
  const walk = (a, b, at) => {
    if (differences.length > 10) return;
    const kind = Object.prototype.toString.call(a);
    if (kind !== Object.prototype.toString.call(b)) return differences.push(`${at}: ${kind} against ${Object.prototype.toString.call(b)}`);
    if (kind === '[object RegExp]') {
      if (a.source !== b.source || a.flags !== b.flags) differences.push(`${at}: /${a.source}/${a.flags} against /${b.source}/${b.flags}`);
      return;
    }
    if (kind === '[object Function]') {
      if (String(a) !== String(b)) differences.push(`${at}: another function`);
      return;
    }
    if (typeof a !== 'object' || a === null) {
      if (a !== b) differences.push(`${at}: ${a} against ${b}`);
      return;
    }
    if (leftToRight.has(a) || rightToLeft.has(b)) {
      if (leftToRight.get(a) !== b || rightToLeft.get(b) !== a) differences.push(`${at}: shared differently`);
      return;
    }
    leftToRight.set(a, b);
    rightToLeft.set(b, a);
    const keys = Object.keys(a);
    if (keys.join('\n') !== Object.keys(b).join('\n')) {
      return differences.push(`${at}: keys ${keys.join(',')} against ${Object.keys(b).join(',')}`);
    }
    for (const key of keys) walk(a[key], b[key], `${at}.${key}`);
  };
  walk(left, right, 'languages');
  return differences;
}

// Code from the corpus's fenced blocks, and a mix of the constructs most languages have.
function samples() {
  const blocks = [];
  for (const file of corpusFiles) {
    const text = fs.readFileSync(path.join(corpusDir, file), 'utf8');
    for (const match of text.matchAll(/^(`{3,}|~{3,})[^\n]*\n([\s\S]*?)^\1/gm)) blocks.push(match[2]);
  }
  blocks.push(String.raw`#include <vector>
// line comment /* block */ # hash comment -- dash comment ; semi
class Point : public Base { int x = 0x1F; double y = 1.5e-3; };
def greet(name: str) -> str:
    return f"Hello, {name}!"  # comment
const re = /a+b?/gi, s = 'single', t = ${'`'}tmpl ${'${x}'}${'`'};
<div class="box" style="color: red" onclick="go()">text &amp; more</div>
SELECT id, name FROM users WHERE age >= 21 ORDER BY name;
key: value
list: [1, 2, 3]
$var = @array[0] . "interp $x" ;; (defun f (x) (* x 2))
<%= erb %> {{ mustache }} {% tag %} @media (max-width: 600px) { a:hover { color: #fff } }`);
  return blocks;
}

describe('the page\'s code highlighter', () => {
  let patched;
  let unpatched;
  before(() => {
    assert.ok(fs.existsSync(vendored), `build the program first: ${vendored} is missing`);
    patched = prismOf(vendored);
    unpatched = prismOf(original);
  });

  it('was built with the in-place reordering', () => {
    assert.match(String(patched.languages.insertBefore), /hasOwnProperty\(oldToken\)/);
    assert.doesNotMatch(String(unpatched.languages.insertBefore), /oldToken/);
  });

  it('has the same grammar graph as the package\'s build', () => {
    const names = Object.keys(unpatched.languages);
    assert.ok(names.length > 250, `only ${names.length} languages`);
    assert.deepEqual(Object.keys(patched.languages), names);
    // The function itself is the one difference there is to see.
    const strip = (languages) => ({ ...languages, insertBefore: null });
    assert.deepEqual(graphDifferences(strip(unpatched.languages), strip(patched.languages)), []);
  });

  it('highlights every language the same way', () => {
    const texts = samples();
    assert.ok(texts.length > 5, 'the corpus has code blocks');
    let compared = 0;
    for (const [name, grammar] of Object.entries(unpatched.languages)) {
      if (typeof grammar !== 'object' || grammar === null) continue;
      for (const text of texts) {
        assert.equal(patched.highlight(text, patched.languages[name], name), unpatched.highlight(text, grammar, name), `${name}`);
        compared++;
      }
    }
    assert.ok(compared > 1000);
  });
});
