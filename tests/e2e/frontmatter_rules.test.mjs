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

  // Opens the text, applies the field edits, and composes with the body as opened.
  const roundTrip = (text, edits = {}) =>
    page.evaluate((text, edits) => {
      const fm = penwick.modules.frontmatter.parseFrontmatter(text);
      const written = penwick.modules.frontmatter.composeFrontmatter({
        name: edits.name ?? fm.name,
        description: edits.description ?? fm.description,
        original: fm.original,
        otherLines: fm.otherLines,
        hadFrontmatter: fm.hasBlock,
        body: fm.body,
        block: fm.block,
        lineBreak: fm.lineBreak,
      });
      return { ...fm, note: penwick.modules.frontmatter.fmNoteText(fm.otherLines), written };
    }, text, edits);

  const cases = [
    {
      what: 'a double-quoted description shows unquoted, and an unchanged block is written back as it was',
      text: '---\nname: demo\ndescription: "Say \\"hi\\": then go"\n---\nBody\n',
      name: 'demo', description: 'Say "hi": then go', body: 'Body\n',
      written: '---\nname: demo\ndescription: "Say \\"hi\\": then go"\n---\nBody\n',
    },
    {
      what: 'an unchanged description goes back as it stood when the name changes',
      text: '---\nname: demo\ndescription: "Say \\"hi\\": then go"\n---\nBody\n', edits: { name: 'demo-2' },
      written: '---\nname: demo-2\ndescription: "Say \\"hi\\": then go"\n---\n\nBody\n',
    },
    {
      what: 'CR LF breaks read like LF, and an unchanged CR LF file is written back as it was',
      text: '---\r\nname: crlf\r\nlicense: MIT\r\n---\r\nBody\r\n',
      name: 'crlf', description: '', body: 'Body\r\n', note: '+ 1 more key preserved',
      written: '---\r\nname: crlf\r\nlicense: MIT\r\n---\r\nBody\r\n',
    },
    {
      what: 'a CR LF file with a changed name is written with CR LF throughout',
      text: '---\r\nname: crlf\r\nlicense: MIT\r\n---\r\nBody\r\nmore\r\n', edits: { name: 'renamed' },
      written: '---\r\nname: renamed\r\nlicense: MIT\r\n---\r\n\r\nBody\r\nmore\r\n',
    },
    {
      what: 'a byte order mark is consumed with the fence, and kept while nothing changes',
      text: '\uFEFF---\nname: bom\n---\nBody',
      name: 'bom', body: 'Body', written: '\uFEFF---\nname: bom\n---\nBody',
    },
    {
      what: 'a byte order mark is not written back with a changed block',
      text: '\uFEFF---\nname: bom\n---\nBody', edits: { name: 'bom2' }, written: '---\nname: bom2\n---\n\nBody',
    },
    {
      what: 'a space before the fence means no block',
      text: ' ---\nname: x\n---\nBody', name: '', hasBlock: false, body: ' ---\nname: x\n---\nBody',
      written: ' ---\nname: x\n---\nBody',
    },
    {
      what: 'an emptied block stays a block, and a body line starting with --- stays in the body',
      text: '---\nname: gone\n---\n---\nrule\n', edits: { name: '' },
      written: '---\n---\n\n---\nrule\n',
    },
    {
      what: 'an empty block reads as empty, with the body untouched',
      text: '---\n---\n\n---\nrule\n', name: '', description: '', hasBlock: true, body: '\n---\nrule\n',
      written: '---\n---\n\n---\nrule\n',
    },
    {
      what: 'a thematic break pair is read as a block, written back without its blank lines once changed',
      text: '---\nFirst paragraph.\n\nSecond paragraph.\n---\nrest\n', note: '+ 2 more keys preserved',
      edits: { description: 'added' },
      written: '---\ndescription: added\nFirst paragraph.\nSecond paragraph.\n---\n\nrest\n',
    },
    {
      what: 'a closing fence of four dashes closes at three; the fourth dash starts the body',
      text: '---\nname: four\n----\nBody', body: '-\nBody', edits: { name: 'five' },
      written: '---\nname: five\n---\n\n-\nBody',
    },
    {
      what: 'other keys only: note counts lines, nothing is added for the empty fields',
      text: '---\ndescription: gone\nlicense: MIT\nallowed-tools: Read, Grep\n---\nBody', note: '+ 2 more keys preserved',
      edits: { description: '  ' },
      written: '---\nlicense: MIT\nallowed-tools: Read, Grep\n---\n\nBody',
    },
    {
      what: 'a folded description keeps its continuation lines and shows the folded text',
      text: '---\nname: f\ndescription: >\n  one\n  two\nlicense: MIT\n---\nB',
      description: 'one two', note: '+ 1 more key preserved', edits: { name: 'g' },
      written: '---\nname: g\ndescription: >\n  one\n  two\nlicense: MIT\n---\n\nB',
    },
    {
      what: 'a changed block description leaves with its continuation lines',
      text: '---\ndescription: |-\n  old one\n  old two\nname: n\nmetadata:\n  owner: me\n---\nB',
      edits: { description: 'new one' }, note: '+ 2 more keys preserved',
      written: '---\nname: n\ndescription: new one\nmetadata:\n  owner: me\n---\n\nB',
    },
    {
      what: 'a blank line inside another key\'s block value is kept; blank lines between keys are not',
      text: '---\nname: n\n\nnotes: |\n  a\n\n  b\n\nlicense: MIT\n---\nB', note: '+ 4 more keys preserved',
      edits: { name: 'm' },
      written: '---\nname: m\nnotes: |\n  a\n\n  b\nlicense: MIT\n---\n\nB',
    },
    {
      what: 'an unchanged skill is written back byte for byte',
      text: '---\nname: same\ndescription: Same as before.\nlicense: MIT\n---\n\n# Title\n\nText.\n',
      written: '---\nname: same\ndescription: Same as before.\nlicense: MIT\n---\n\n# Title\n\nText.\n',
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
      what: 'of two name lines the last one counts and the first is dropped once the block changes',
      text: '---\nname: first\nname: second\n---\nB', name: 'second', edits: { description: 'd' },
      written: '---\nname: second\ndescription: d\n---\n\nB',
    },
    {
      what: 'a capitalised or indented key is an other line',
      text: '---\nName: Cap\n name: indented\nname: real\n---\nB', name: 'real', note: '+ 2 more keys preserved',
      edits: { description: 'd' },
      written: '---\nname: real\ndescription: d\nName: Cap\n name: indented\n---\n\nB',
    },
    {
      what: 'a changed value is trimmed and written bare when that reads back the same',
      text: '---\nname: old\n---\nB', edits: { name: '  new-name  ', description: ' Plain words, fine. ' },
      written: '---\nname: new-name\ndescription: Plain words, fine.\n---\n\nB',
    },
  ];

  for (const c of cases) {
    it(c.what, async () => {
      const got = await roundTrip(c.text, c.edits);
      for (const key of ['name', 'description', 'body', 'hasBlock', 'note']) {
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
