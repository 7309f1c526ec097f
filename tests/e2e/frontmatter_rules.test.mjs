// The page's frontmatter rules, called in the real editor page: how a text splits into the details
// bar and the body, and how the two are joined again.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import YAML from 'yaml';
import { launchPenwick, editorPage } from './harness.mjs';

describe('frontmatter rules', () => {
  let app;
  let page;
  before(async () => {
    app = await launchPenwick();
    page = await editorPage(app);
  });
  after(async () => app && app.close());

  // Opens the text, types the field edits into the block's lines as the fields do, and composes
  // with the body as the editors hold it when opened.
  const roundTrip = (text, edits = {}) =>
    page.evaluate((text, edits) => {
      const { frontmatter, frontmatterKeys, propertiesPanel } = penwick.modules;
      const fm = frontmatter.parseFrontmatter(text);
      // A list of edits is typed one after the other.
      let lines = fm.lines;
      for (const step of Array.isArray(edits) ? edits : [edits]) lines = propertiesPanel.linesWithFields(lines, fm.lines, step);
      const written = frontmatter.composeFrontmatter({
        lines,
        openedLines: fm.lines,
        hadFrontmatter: fm.hasBlock,
        body: frontmatter.editorBody(fm),
        block: fm.block,
        lineBreak: fm.lineBreak,
      });
      const others = frontmatterKeys.keysInOrder(fm.lines).filter((key) => key !== 'name' && key !== 'description');
      return { ...fm, others, written };
    }, text, edits);

  const cases = [
    {
      what: 'a double-quoted description shows unquoted, and an unchanged block is written back as it was',
      text: '---\nname: demo\ndescription: "Say \\"hi\\": then go"\n---\nBody\n',
      name: 'demo', description: 'Say "hi": then go', body: 'Body\n',
      written: '---\nname: demo\ndescription: "Say \\"hi\\": then go"\n---\nBody\n',
    },
    {
      what: 'an unchanged description goes back as it stood when the name changes, and the body as it was',
      text: '---\nname: demo\ndescription: "Say \\"hi\\": then go"\n---\nBody\n', edits: { name: 'demo-2' },
      written: '---\nname: demo-2\ndescription: "Say \\"hi\\": then go"\n---\nBody\n',
    },
    {
      what: 'CR LF breaks read like LF, and an unchanged CR LF file is written back as it was',
      text: '---\r\nname: crlf\r\nlicense: MIT\r\n---\r\nBody\r\n',
      name: 'crlf', description: '', body: 'Body\r\n', others: ['license'],
      written: '---\r\nname: crlf\r\nlicense: MIT\r\n---\r\nBody\r\n',
    },
    {
      what: 'a CR LF file with a changed name is written with CR LF throughout',
      text: '---\r\nname: crlf\r\nlicense: MIT\r\n---\r\nBody\r\nmore\r\n', edits: { name: 'renamed' },
      written: '---\r\nname: renamed\r\nlicense: MIT\r\n---\r\nBody\r\nmore\r\n',
    },
    {
      what: 'a CR of the body\'s own before a CR LF, and a CR inside a line, are written back as they were',
      text: '---\r\nname: crlf\r\n---\r\nStray\r\r\nin\rline\r\n', edits: { name: 'renamed' },
      written: '---\r\nname: renamed\r\n---\r\nStray\r\r\nin\rline\r\n',
    },
    {
      what: 'a byte order mark is consumed with the fence, and kept while nothing changes',
      text: '\uFEFF---\nname: bom\n---\nBody',
      name: 'bom', body: 'Body', written: '\uFEFF---\nname: bom\n---\nBody',
    },
    {
      what: 'a byte order mark is not written back with a changed block',
      text: '\uFEFF---\nname: bom\n---\nBody', edits: { name: 'bom2' }, written: '---\nname: bom2\n---\nBody',
    },
    {
      what: 'a space before the fence means no block',
      text: ' ---\nname: x\n---\nBody', name: '', hasBlock: false, body: ' ---\nname: x\n---\nBody',
      written: ' ---\nname: x\n---\nBody',
    },
    {
      what: 'an emptied block stays a block, and a body line starting with --- stays in the body',
      text: '---\nname: gone\n---\n---\nrule\n', edits: { name: '' },
      written: '---\n---\n---\nrule\n',
    },
    {
      what: 'an empty block reads as empty, with the body untouched',
      text: '---\n---\n\n---\nrule\n', name: '', description: '', hasBlock: true, body: '\n---\nrule\n',
      written: '---\n---\n\n---\nrule\n',
    },
    {
      what: 'a thematic break pair is read as a block; its lines and blank lines stay once a key is added',
      text: '---\nFirst paragraph.\n\nSecond paragraph.\n---\nrest\n', others: [],
      edits: { description: 'added' },
      written: '---\ndescription: added\nFirst paragraph.\n\nSecond paragraph.\n---\nrest\n',
    },
    {
      what: 'a closing fence of four dashes closes at three; the fourth dash stays where it was',
      text: '---\nname: four\n----\nBody', body: '-\nBody', edits: { name: 'five' },
      written: '---\nname: five\n----\nBody',
    },
    {
      what: 'other keys only: a description emptied is taken out, nothing is added for the empty name',
      text: '---\ndescription: gone\nlicense: MIT\nallowed-tools: Read, Grep\n---\nBody', others: ['license', 'allowed-tools'],
      edits: { description: '  ' },
      written: '---\nlicense: MIT\nallowed-tools: Read, Grep\n---\nBody',
    },
    {
      what: 'a folded description keeps its continuation lines and shows the folded text',
      text: '---\nname: f\ndescription: >\n  one\n  two\nlicense: MIT\n---\nB',
      description: 'one two', others: ['license'], edits: { name: 'g' },
      written: '---\nname: g\ndescription: >\n  one\n  two\nlicense: MIT\n---\nB',
    },
    {
      what: 'a changed block description stays a block of its kind, in its place',
      text: '---\ndescription: |-\n  old one\n  old two\nname: n\nmetadata:\n  owner: me\n---\nB',
      description: 'old one\nold two', edits: { description: 'new one' }, others: ['metadata'],
      written: '---\ndescription: |-\n  new one\nname: n\nmetadata:\n  owner: me\n---\nB',
    },
    {
      what: 'a literal description keeps its lines, its blank line and its closing line break',
      text: '---\nname: api\ndescription: |\n  Line one.\n  Use when: asked.\n\n  Last.\nlicense: MIT\n---\nB',
      description: 'Line one.\nUse when: asked.\n\nLast.', edits: { description: 'Line one.\nUse when: told.\n\nLast.' },
      written: '---\nname: api\ndescription: |\n  Line one.\n  Use when: told.\n\n  Last.\nlicense: MIT\n---\nB',
    },
    {
      what: 'a one-line description stays one line, and becomes a literal block once it has a line break',
      text: '---\nname: n\ndescription: Short one\n---\nB', edits: { description: 'First\nSecond' },
      written: '---\nname: n\ndescription: |-\n  First\n  Second\n---\nB',
    },
    {
      what: 'blank lines and comments between keys stay where they were',
      text: '---\nname: n\n\nnotes: |\n  a\n\n  b\n\n# about the licence\nlicense: MIT\n---\nB', others: ['notes', 'license'],
      edits: { name: 'm' },
      written: '---\nname: m\n\nnotes: |\n  a\n\n  b\n\n# about the licence\nlicense: MIT\n---\nB',
    },
    {
      what: 'an unchanged skill is written back byte for byte',
      text: '---\nname: same\ndescription: Same as before.\nlicense: MIT\n---\n\n# Title\n\nText.\n',
      written: '---\nname: same\ndescription: Same as before.\nlicense: MIT\n---\n\n# Title\n\nText.\n',
    },
    {
      what: 'a value typed as it stands is no change',
      text: '---\nname: "same"  # quoted\n---\nB', edits: { name: 'same' },
      written: '---\nname: "same"  # quoted\n---\nB',
    },
    {
      what: 'a value changed and changed back goes back as its own lines',
      text: '---\nname: "s\\x61me"\ndescription: >\n  one\n  two\n---\nB',
      edits: [{ name: 'other', description: 'one two three' }, { name: 'same', description: 'one two' }],
      written: '---\nname: "s\\x61me"\ndescription: >\n  one\n  two\n---\nB',
    },
    {
      what: 'a changed value keeps its quoting style and its comment',
      text: "---\nname: 'old'  # the id\n---\nB", edits: { name: "it's new" },
      written: "---\nname: 'it''s new'  # the id\n---\nB",
    },
    {
      what: 'a file without a block stays without one while the fields are empty',
      text: 'Just text\n', hasBlock: false, written: 'Just text\n',
    },
    {
      what: 'a name typed into a file without a block makes a block with that line only',
      text: 'Just text\n', edits: { name: 'fresh' }, written: '---\nname: fresh\n---\n\nJust text\n',
    },
    {
      what: 'of two name lines the last one counts and is the one edited; the first stays',
      text: '---\nname: first\nname: second\n---\nB', name: 'second', edits: { name: 'third', description: 'd' },
      written: '---\nname: first\nname: third\ndescription: d\n---\nB',
    },
    {
      what: 'a capitalised key is another key, and a line indented under it belongs to it',
      text: '---\nName: Cap\n name: indented\nname: real\n---\nB', name: 'real', others: ['Name'],
      edits: { description: 'd' },
      written: '---\nName: Cap\n name: indented\nname: real\ndescription: d\n---\nB',
    },
    {
      what: 'a changed name and description are trimmed and written bare when that reads back the same',
      text: '---\nname: old\n---\nB', edits: { name: '  new-name  ', description: ' Plain words, fine. ' },
      written: '---\nname: new-name\ndescription: Plain words, fine.\n---\nB',
    },
  ];

  for (const c of cases) {
    it(c.what, async () => {
      const got = await roundTrip(c.text, c.edits);
      for (const key of ['name', 'description', 'body', 'hasBlock', 'others']) {
        if (key in c) assert.deepEqual(got[key], c[key], key);
      }
      assert.equal(got.written, c.written);
    });
  }

  it('writes every changed value so that a YAML reader reads back exactly the field', async () => {
    const values = [
      'plain words', 'Use this when: asked', 'ends with colon:', 'has #hash', 'no#comment', '#leading hash',
      '- dash', '? question', ': colon', '[bracket', '{brace', '>folded', '|literal', '*alias', '&anchor',
      '!tag', '%directive', '@at', '`tick', "'single'", '"double"', "it's", 'back\\slash', 'true', 'False',
      'null', '~', 'yes', 'off', '123', '-1.5', '0x1F', '1e3', '.inf', '2024-01-01', '12:30', 'tab\there',
      'line\nbreak', 'nbsp\u00a0inside', 'emoji \u{1F319} ok', 'bell\x07', 'sep\u2028arator', '...', '---x',
    ];
    const written = await page.evaluate((values) => values.map((v) => penwick.modules.frontmatter.fmQuote(v)), values);
    values.forEach((value, i) => {
      const read = YAML.parse(`key: ${written[i]}\n`).key;
      assert.equal(read, value, `${JSON.stringify(value)} written as ${written[i]}`);
    });
    assert.equal(written[0], 'plain words', 'a safe value stays bare');
  });

  // Every value typed, written over a key in each style it may have had (or as a new key), is read
  // back by a YAML reader as typed; a block that ends its value with a line break adds that one.
  it('writes a typed value in the key\'s own style, or a safer one, so that a reader reads it back', async () => {
    const styles = [
      ['plain', ['key: old'], false],
      ['plain with a comment', ['key: old  # why'], false],
      ['single-quoted', ["key: 'old'"], false],
      ['double-quoted', ['key: "old"'], false],
      ['literal', ['key: |', '  old'], true],
      ['literal, stripped', ['key: |-', '    old'], false],
      ['literal, kept', ['key: |+', '  old', ''], true],
      ['folded', ['key: >', '  old', '  words'], true],
      ['folded, stripped', ['key: >-', '  old'], false],
      ['a new key', null, false],
    ];
    const values = [
      'plain words', 'Use this when: asked', 'ends with colon:', 'has #hash', 'no#comment', '#leading hash',
      '- dash', '? question', ': colon', '[bracket', '{brace', '>folded', '|literal', '*alias', '&anchor',
      '!tag', '%directive', '@at', '`tick', "'single'", '"double"', "it's", 'back\\slash', 'true', 'False',
      'null', '~', 'yes', 'off', '123', '-1.5', '0x1F', '1e3', '.inf', '2024-01-01', '12:30', 'tab\there',
      '', '   leading spaces', 'trailing spaces   ', 'Ünïcødé ✓ 日本語 \u{1F319}', 'nbsp\u00a0inside',
      'bell\x07', 'sep\u2028arator', '...', '---x', 'two\nlines', 'para\n\nparted', '  indented first\nline',
      'x: y\n# not a comment', 'trailing space \nnext', 'ends with a break\n', 'a long line '.repeat(12).trim(),
    ];
    const written = await page.evaluate((styles, values) => {
      const { writeValue, withKeyLines } = penwick.modules.frontmatterKeys;
      return styles.map(([, before]) => values.map((value) => {
        try {
          const lines = withKeyLines(['name: n', ...(before || []), 'license: MIT'], 'key', writeValue('key', 'text', value, before));
          return { lines };
        } catch (error) {
          return { error: String(error) };
        }
      }));
    }, styles, values);
    styles.forEach(([style, before, addsBreak], i) => {
      values.forEach((value, j) => {
        const { lines, error } = written[i][j];
        const what = `${JSON.stringify(value)} over a ${style} value`;
        assert.equal(error, undefined, what);
        const read = YAML.parse(lines.join('\n') + '\n');
        // A new key goes after the others.
        const order = before ? ['name', 'key', 'license'] : ['name', 'license', 'key'];
        assert.deepEqual(Object.keys(read), order, `${what}: the other keys stay (${lines.join(' / ')})`);
        assert.equal(read.key, addsBreak ? value + '\n' : value, `${what}: written as ${lines.join(' / ')}`);
        if (style.startsWith('plain') && value === 'plain words') {
          assert.match(lines[1], /^key: [a-z ]+(?:  # why)?$/, `${what} stays bare`);
        }
      });
    });
  });

  it('writes lists in the form the file used, switches bare, and YAML text as typed or refuses it', async () => {
    const items = ['Read', 'Bash(git add:*)', 'WebFetch(domain: x.org)', '#x', "it's", '[x]', 'Ünï'];
    const cases = [
      { before: ['key: Read, Grep'], kind: 'list', value: items, read: items.join(', ') },
      { before: ['key: Read Grep'], kind: 'list', value: ['Read', 'Bash(git add:*)'], read: 'Read Bash(git add:*)' },
      { before: ['key: [Read, Grep]'], kind: 'list', value: [...items, 'a, b'], read: [...items, 'a, b'], form: /^key: \[/ },
      { before: ['key:', '  - Read'], kind: 'list', value: items, read: items, form: /^ {2}- / },
      { before: ['key:', '- Read'], kind: 'list', value: items, read: items, form: /^- / },
      { before: ['key:', '- Read'], kind: 'list', value: [], read: [] },
      { before: null, kind: 'list', value: ['Read'], read: ['Read'] },
      { before: ['key: false  # off by default'], kind: 'boolean', value: true, read: true, form: /# off by default$/ },
      { before: null, kind: 'boolean', value: false, read: false },
      { before: ['key:', '  owner: me'], kind: 'yaml', value: 'owner: you\nversion: "1.0"', read: { owner: 'you', version: '1.0' } },
      { before: ['key: 1'], kind: 'yaml', value: '[a, b]', read: ['a', 'b'] },
      { before: ['key: 1'], kind: 'yaml', value: 'a: [', error: true },
    ];
    const written = await page.evaluate((cases) => {
      const { writeValue } = penwick.modules.frontmatterKeys;
      return cases.map(({ before, kind, value }) => {
        try {
          return { lines: writeValue('key', kind, value, before) };
        } catch (error) {
          return { error: String(error) };
        }
      });
    }, cases);
    cases.forEach((c, i) => {
      const what = `${JSON.stringify(c.value)} over ${JSON.stringify(c.before)}`;
      if (c.error) {
        assert.ok(written[i].error, `${what} is refused`);
        return;
      }
      const { lines } = written[i];
      assert.ok(lines, `${what}: ${written[i].error}`);
      assert.deepEqual(YAML.parse(lines.join('\n') + '\n').key, c.read, `${what} written as ${lines.join(' / ')}`);
      if (c.form) assert.match(lines.at(-1), c.form, `${what} keeps its form`);
    });
  });

  it('reads quoted, escaped and block values as a YAML reader does', async () => {
    const lines = [
      ['"a\\tb\\u00e9\\x41\\\\"', []],
      ["'it''s'", []],
      ['"folded', ['  across lines"']],
      ['"para', ['', '  graph"']],
      ['|', ['  keep', '  lines']],
      ['>-', ['  fold', '  me', '', '  para']],
      ['>', ['  text', '    more indented', '  back']],
      ['plain # comment', []],
      ['plain', ['  continued']],
      ['', ['  next line value']],
      ['|+', ['  kept', '', '']],
    ];
    const read = await page.evaluate((lines) => lines.map(([first, rest]) => penwick.modules.frontmatter.fmUnquote(first, rest)), lines);
    lines.forEach(([first, rest], i) => {
      const yaml = `key: ${first}\n${rest.map((l) => l + '\n').join('')}`;
      assert.equal(read[i], YAML.parse(yaml).key ?? '', JSON.stringify(yaml));
    });
  });
});
