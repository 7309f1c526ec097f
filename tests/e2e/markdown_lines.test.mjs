// The line rules that write an edited stretch of a document against its own source, called
// directly: the page's module is imported as the page imports it, without the editor.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { repoRoot } from './harness.mjs';

const { mergeLines, mergeLine } = await import(pathToFileURL(path.join(repoRoot, 'frontend/markdown-preserve.js')).href);

const lines = (text) => text.split('\n');
const merge = (source, old, next, options) =>
  mergeLines(lines(source), lines(source).map((line) => /^\[[^\]]+\]:/.test(line)), lines(old), lines(next), options).join('\n');

describe('an edited stretch is written line by line against its own source', () => {
  // [what, the file's lines, the editor's lines as opened, the editor's lines now, what is written]
  const cases = [
    ['one list item edited: its line only, in the file\'s marker and indent',
      '- a\n  - a1\n- b\n  - b1\n- c', '* a\n    * a1\n* b\n    * b1\n* c', '* a\n    * a1\n* b edited\n    * b1\n* c',
      '- a\n  - a1\n- b edited\n  - b1\n- c'],
    ['a nested item edited keeps its own indent',
      '- a\n  - a1\n- b', '* a\n    * a1\n* b', '* a\n    * a1 edited\n* b', '- a\n  - a1 edited\n- b'],
    ['an item added takes the marker and indent of its neighbours',
      '- a\n  - a1\n- b', '* a\n    * a1\n* b', '* a\n    * a1\n    * a2\n* b', '- a\n  - a1\n  - a2\n- b'],
    ['an ordered item added keeps the editor\'s number and the file\'s delimiter',
      '1) a\n2) b', '1. a\n2. b', '1. a\n2. b\n3. c', '1) a\n2) b\n3) c'],
    ['an item removed takes its line with it', '- a\n- b\n- c', '* a\n* b\n* c', '* a\n* c', '- a\n- c'],
    ['one table cell edited: that row only, the delimiter row as it was',
      '|a|b|\n|-|:-:|\n|1|2|\n|3|4|', '| a | b |\n| --- | :-: |\n| 1 | 2 |\n| 3 | 4 |', '| a | b |\n| --- | :-: |\n| 1 | 2 |\n| 3 | 4x |',
      '|a|b|\n|-|:-:|\n|1|2|\n|3|4x|'],
    ['one word in a hand-wrapped paragraph: that line only',
      'one two\nthree  four\nfive _six_', 'one two\nthree  four\nfive *six*', 'one two\nthree four more\nfive *six*',
      'one two\nthree four more\nfive _six_'],
    ['a reference link in the edited line stays a reference link',
      'See [a][b] and [c][].', 'See [a](/u) and [c](/v).', 'See [a](/u) and [c](/v). More.', 'See [a][b] and [c][]. More.'],
    ['text typed inside a reference link\'s text lands there',
      'See [ab][ref] now.', 'See [ab](/u) now.', 'See [aXb](/u) now.', 'See [aXb][ref] now.'],
    ['two edits on one line each land in place', 'x [a][r] y [b][] z', 'x [a](/1) y [b](/2) z',
      'xx [a](/1) y [b](/2) zz', 'xx [a][r] y [b][] zz'],
    ['a change to text spelt differently takes the editor\'s line', 'See [a][b].', 'See [a](/u).', 'See [a](/w).',
      'See [a](/w).'],
    ['a definition among the edited lines stays where it was', 'Text one.\n[r]: /u\nText two.', 'Text one.\nText two.',
      'Text one!\nText two.', 'Text one!\n[r]: /u\nText two.'],
    ['a blank line the editor does not write stays', '- a\n\n- b', '* a\n* b', '* a\n* b!', '- a\n\n- b!'],
    ['a new line between two untouched ones', 'alpha\nbeta', 'alpha\nbeta', 'alpha\nnew\nbeta', 'alpha\nnew\nbeta'],
    ['lines of a stretch the editor writes with more lines: untouched, the file\'s', '    code\n    more',
      '```\ncode\nmore\n```', '```\ncode\nmore\n```', '    code\n    more'],
    ['the same stretch edited: the edited line in the file\'s spelling', '    code\n    more', '```\ncode\nmore\n```',
      '```\ncode!\nmore\n```', '    code!\n    more'],
    ['lines paired by their words where the two sides have different numbers of lines',
      '- foo\n\n\n  bar\n- b', '* foo\n<br>\n    bar\n* b', '* foo!\n<br>\n    bar\n* b', '- foo!\n\n\n  bar\n- b'],
    ['a definition inside a list item stays', '- a\n- b\n\n  [ref]: /url\n- d', '* a\n* b\n* d', '* a!\n* b\n* d',
      '- a!\n- b\n\n  [ref]: /url\n- d'],
    ['lines paired by their words under nested quote and list markers', '> 1. > Quote\ncontinued.',
      '> 1. \n>\n>     > Quote\n>     > continued.', '> 1. \n>\n>     > Quote!\n>     > continued.', '> 1. > Quote!\ncontinued.'],
    ['lines paired in order where the words differ and the counts agree', '1. &amp;\n2. b', '1. &\n2. b', '1. &\n2. b!',
      '1. &amp;\n2. b!'],
  ];
  for (const [what, source, old, next, expected] of cases) {
    it(what, () => assert.equal(merge(source, old, next), expected));
  }

  it('without respelling inside lines, a changed line is the editor\'s own', () => {
    assert.equal(merge('- a\n- b', '* a\n* b', '* a\n* b!', { inLines: false }), '- a\n* b!');
  });
});

describe('one changed line written in the file\'s spelling', () => {
  // [the file's line, the editor's old line, the editor's new line, what is written (null: cannot)];
  // the rows after LABELS keep a reference link's label when its text is edited.
  const cases = [
    ['- item', '* item', '* item more', '- item more'],
    ['[a][b]', '[a](/u)', '[a](/u)!', '[a][b]!'],
    ['[a][b]', '[a](/u)', 'Go [a](/u)', 'Go [a][b]'],
    ['__strong__ text', '**strong** text', '**strong** text!', '__strong__ text!'],
    ['__strong__', '**strong**', '**stronger**', '__stronger__'],
    ['[a][b]', '[a](/u)', '[a](/v)', null],
    ['- item', '* item', '+ item', null],
    ['same', 'same', '', ''],
    ['|beta|2|', '| beta | 2 |', '| beta edited | 2 |', '|beta edited|2|'],
    ['a  b', 'a b', 'a b c', 'a  b c'],
    ['<https://a.b`c>`', '[https://a.b`c](https://a.b%60c)\\`', '[https://a.b`c](https://a.b%60c)! \\`', '<https://a.b`c>! `'],
    ['See [ab][] now.', 'See [ab](/u) now.', 'See [aXb](/u) now.', 'See [aXb][] now.'],
    'LABELS',
    ['See [ab][] now.', 'See [ab](/u) now.', 'See [aXb](/u) now.', 'See [aXb][ab] now.'],
    ['See [ab] now.', 'See [ab](/u) now.', 'See [aXb](/u) now.', 'See [aXb][ab] now.'],
    ['See ![ab][] now.', 'See ![ab](/u) now.', 'See ![aXb](/u) now.', 'See ![aXb][ab] now.'],
    ['See [a\\]b] now.', 'See [a\\]b](/u) now.', 'See [a\\]bX](/u) now.', 'See [a\\]bX][a\\]b] now.'],
    ['See [ab][r] now.', 'See [ab](/u) now.', 'See [aXb](/u) now.', 'See [aXb][r] now.'],
    ['See [ab](/u) now.', 'See [ab](/u) now.', 'See [aXb](/u) now.', 'See [aXb](/u) now.'],
    ['See [ab] [c][] now.', 'See [ab](/u) [c](/v) now.', 'See [aXb](/u) [cY](/v) now.', 'See [aXb][ab] [cY][c] now.'],
    ['See [ab] now.', 'See [ab](/u) now.', 'See [ab](/u) now!', 'See [ab] now!'],
  ];
  const labels = cases.indexOf('LABELS');
  cases.forEach((row, index) => {
    if (index === labels) return;
    const [source, old, next, expected] = row;
    const options = { labels: index > labels };
    it(`${JSON.stringify(source)}: ${JSON.stringify(old)} -> ${JSON.stringify(next)}${options.labels ? ', keeping labels' : ''}`, () => {
      assert.equal(mergeLine(source, old, next, options), expected);
    });
  });
});
