// The find and replace panel of the editor page in the real program: opened from the native menu's
// accelerators, driven with real keys, finding through the webview's find-in-page (whose active
// match shows orange on screen) and replacing in the Markdown source.
import { describe, it, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { waitFor, sleep, repoRoot } from './harness.mjs';
import { startFocused, typeText, pixels, boxOf, DASH } from './desktop.mjs';
import { switchMode } from './editing.mjs';

const shots = path.join(repoRoot, 'tests/e2e/artifacts');
const CLEAN_TITLE = `Untitled ${DASH} Penwick`;
const DIRTY_TITLE = `\u25CF ${CLEAN_TITLE}`;

// Chromium paints the active find match orange (#ff9632) and the other matches yellow.
const isActiveMatch = ([r, g, b]) => r > 230 && g > 120 && g < 180 && b < 90;
const isOtherMatch = ([r, g, b]) => r > 230 && g > 230 && b < 60;

describe('find and replace', () => {
  let ctx;
  let app;
  let page;

  const panel = () =>
    page.evaluate(() => {
      const dialog = document.getElementById('fr-dialog');
      const shown = (id) => {
        const el = document.getElementById(id);
        return !dialog.hidden && el.getClientRects().length > 0;
      };
      return {
        hidden: dialog.hidden,
        replaceMode: dialog.classList.contains('replace-mode'),
        activeTab: document.querySelector('.fr-tab.active')?.id ?? null,
        find: document.getElementById('fr-find').value,
        replace: document.getElementById('fr-replace').value,
        status: document.getElementById('fr-status').textContent,
        focus: document.activeElement?.id || null,
        inEditor: !!document.activeElement?.closest('#editor'),
        shown: Object.fromEntries(['fr-replace', 'fr-replace-one', 'fr-replace-all'].map((id) => [id, shown(id)])),
        frIndex: penwick.modules.findReplace.frIndex,
      };
    });
  const source = () => page.evaluate(() => penwick.editor.getMarkdown());
  const load = (markdown) =>
    page.evaluate(async (markdown) => {
      // What the panel still has under way is done first.
      await penwick.modules.findReplace.frQueue;
      await penwick.closeFindReplace();
      penwick.editor.setMarkdown(markdown, false);
      // As if it had been saved: nothing unsaved.
      penwick.modules.state.documentSavedAs(penwick.currentPath);
      penwick.modules.state.announceChange();
      document.getElementById('fr-find').value = '';
      document.getElementById('fr-replace').value = '';
    }, markdown);
  const key = (...keys) => app.xdotool('key', ...keys);

  // The screen position of the active (orange) find match, or null.
  async function activeMatch(name) {
    return boxOf(await pixels(await app.screenshot(path.join(shots, `find-${name}.png`))), isActiveMatch);
  }

  before(async () => {
    ctx = await startFocused();
    ({ app, page } = ctx);
  });
  after(async () => ctx && ctx.app.close());
  beforeEach(async () => {
    await load('');
  });

  it('opens from Ctrl+F and Ctrl+R with every element, text and binding', async () => {
    assert.equal((await panel()).hidden, true);
    await page.evaluate(() => penwick.editor.focus());
    await key('ctrl+f');
    await waitFor(async () => !(await panel()).hidden, { message: 'the panel after Ctrl+F' });
    const find = await panel();
    assert.deepEqual(
      { replaceMode: find.replaceMode, activeTab: find.activeTab, focus: find.focus, status: find.status },
      { replaceMode: false, activeTab: 'fr-tab-find', focus: 'fr-find', status: '' },
    );
    assert.deepEqual(find.shown, { 'fr-replace': false, 'fr-replace-one': false, 'fr-replace-all': false });

    const texts = await page.evaluate(() => {
      const el = (id) => document.getElementById(id);
      return {
        tabs: [el('fr-tab-find').textContent, el('fr-tab-replace').textContent],
        close: [el('fr-close').textContent, el('fr-close').getAttribute('aria-label')],
        placeholders: [el('fr-find').placeholder, el('fr-replace').placeholder],
        autocomplete: [el('fr-find').getAttribute('autocomplete'), el('fr-replace').getAttribute('autocomplete')],
        buttons: ['fr-next', 'fr-replace-one', 'fr-replace-all'].map((id) => [el(id).textContent, el(id).className]),
      };
    });
    assert.deepEqual(texts, {
      tabs: ['Find', 'Replace'],
      close: ['\u00D7', 'Close'],
      placeholders: ['Find', 'Replace with'],
      autocomplete: ['off', 'off'],
      buttons: [
        ['Find Next', 'btn filled'],
        ['Replace', 'btn outlined fr-replace-only'],
        ['Replace All', 'btn outlined fr-replace-only'],
      ],
    });

    // The menu's Find and Replace… opens the Replace tab; the tabs switch, the close button closes.
    await key('ctrl+r');
    await waitFor(async () => (await panel()).replaceMode, { message: 'replace mode after Ctrl+R' });
    const replace = await panel();
    assert.equal(replace.activeTab, 'fr-tab-replace');
    assert.deepEqual(replace.shown, { 'fr-replace': true, 'fr-replace-one': true, 'fr-replace-all': true });
    await page.click('#fr-tab-find');
    assert.deepEqual([(await panel()).replaceMode, (await panel()).activeTab], [false, 'fr-tab-find']);
    await page.click('#fr-tab-replace');
    assert.deepEqual([(await panel()).replaceMode, (await panel()).activeTab], [true, 'fr-tab-replace']);
    await page.click('#fr-close');
    const closed = await panel();
    assert.equal(closed.hidden, true);
    assert.equal(closed.inEditor, true, 'the focus goes back to the editor');
  });

  it('looks as the page is meant to look', async () => {
    await page.evaluate(() => penwick.modules.findReplace.openFindReplace(true));
    await page.hover('#fr-next');
    const looks = await page.evaluate(() => {
      const style = (selector) => getComputedStyle(document.querySelector(selector));
      const pick = (selector, properties) => Object.fromEntries(properties.map((p) => [p, style(selector)[p]]));
      return {
        panel: pick('#fr-dialog', ['position', 'top', 'right', 'zIndex', 'width', 'backgroundColor', 'borderTop',
          'borderRadius', 'boxShadow', 'fontSize']),
        tabRow: pick('.fr-tabs', ['display', 'alignItems', 'gap', 'paddingTop', 'paddingLeft', 'paddingRight', 'paddingBottom']),
        tab: pick('#fr-tab-find', ['borderTopStyle', 'backgroundColor', 'cursor', 'padding', 'borderTopLeftRadius',
          'borderBottomLeftRadius', 'color']),
        activeTab: pick('#fr-tab-replace', ['color', 'fontWeight', 'backgroundColor']),
        close: pick('#fr-close', ['marginLeft', 'borderTopStyle', 'fontSize', 'color']),
        body: pick('.fr-body', ['display', 'flexDirection', 'gap', 'padding']),
        field: pick('#fr-replace', ['padding', 'borderTop', 'borderRadius', 'width']),
        focusedField: pick('#fr-find', ['outlineStyle', 'borderTopColor', 'boxShadow']),
        buttons: pick('.fr-buttons', ['display', 'flexWrap', 'gap']),
        filled: pick('#fr-next', ['fontSize', 'padding', 'borderRadius', 'backgroundColor', 'borderTopColor', 'color', 'opacity']),
        outlined: pick('#fr-replace-one', ['backgroundColor', 'color', 'borderTopColor', 'opacity']),
        status: pick('#fr-status', ['fontSize', 'color', 'minHeight']),
      };
    });
    assert.deepEqual(looks, {
      panel: {
        position: 'fixed', top: '12px', right: '16px', zIndex: '1000', width: '320px',
        backgroundColor: 'rgb(255, 255, 255)', borderTop: '1px solid rgb(215, 227, 184)', borderRadius: '10px',
        boxShadow: 'rgba(26, 46, 5, 0.35) 0px 12px 32px -12px', fontSize: '13px',
      },
      tabRow: { display: 'flex', alignItems: 'center', gap: '4px', paddingTop: '8px', paddingLeft: '8px', paddingRight: '8px',
        paddingBottom: '0px' },
      tab: { borderTopStyle: 'none', backgroundColor: 'rgba(0, 0, 0, 0)', cursor: 'pointer', padding: '5px 10px',
        borderTopLeftRadius: '7px', borderBottomLeftRadius: '0px', color: 'rgb(107, 114, 128)' },
      activeTab: { color: 'rgb(63, 98, 18)', fontWeight: '600', backgroundColor: 'rgb(247, 254, 231)' },
      close: { marginLeft: looks.close.marginLeft, borderTopStyle: 'none', fontSize: '16px', color: 'rgb(154, 167, 126)' },
      body: { display: 'flex', flexDirection: 'column', gap: '8px', padding: '10px 12px 12px' },
      field: { padding: '7px 10px', borderTop: '1px solid rgb(215, 227, 184)', borderRadius: '8px', width: '294px' },
      focusedField: { outlineStyle: 'none', borderTopColor: 'rgb(101, 163, 13)', boxShadow: 'rgba(101, 163, 13, 0.15) 0px 0px 0px 2px' },
      buttons: { display: 'flex', flexWrap: 'wrap', gap: '6px' },
      filled: { fontSize: '12.5px', padding: '6px 12px', borderRadius: '8px', backgroundColor: 'rgb(101, 163, 13)',
        borderTopColor: 'rgb(101, 163, 13)', color: 'rgb(255, 255, 255)', opacity: '0.9' },
      outlined: { backgroundColor: 'rgb(255, 255, 255)', color: 'rgb(63, 98, 18)', borderTopColor: 'rgb(215, 227, 184)',
        opacity: '1' },
      status: { fontSize: '12px', color: 'rgb(107, 114, 128)', minHeight: '15px' },
    });
    // The close button sits at the right end of the tab row.
    const ends = await page.evaluate(() => [
      document.getElementById('fr-close').getBoundingClientRect().right,
      document.querySelector('.fr-tabs').getBoundingClientRect().right,
    ]);
    assert.ok(ends[1] - ends[0] <= 8.5, `close button ${ends[0]}, row ${ends[1]}`);
    await page.hover('#fr-close');
    assert.equal(await page.$eval('#fr-close', (el) => getComputedStyle(el).color), 'rgb(185, 28, 28)');

    await page.evaluate(() => { document.getElementById('fr-find').value = 'nothing here'; penwick.modules.findReplace.frFindNext(); });
    await waitFor(async () => (await panel()).status === 'No matches', { message: 'No matches' });
    await app.screenshot(path.join(shots, 'find-panel-replace-light.png'));
    await page.evaluate(() => penwick.modules.findReplace.openFindReplace(false));
    await app.screenshot(path.join(shots, 'find-panel-find-light.png'));
  });

  it('finds with Enter through the page, wrapping, without matching its own field or touching the text', async () => {
    const markdown = 'First hello line.\n\nSecond line says HELLO.\n\nThird line: hello again.';
    await load(markdown);
    await page.evaluate(() => penwick.editor.focus());
    await key('ctrl+f');
    await waitFor(async () => (await panel()).focus === 'fr-find', { message: 'the focus in the find field' });
    await typeText(app, 'hello');
    const seen = [];
    for (let press = 1; press <= 4; press++) {
      await key('Return');
      const box = await waitFor(async () => {
        const found = await activeMatch(`walk-${press}`);
        return found && (seen.length === 0 || found.top !== seen.at(-1).top) && found;
      }, { message: `the active match after Enter ${press}` });
      seen.push(box);
      const state = await panel();
      assert.equal(state.focus, 'fr-find', 'the find field keeps the focus');
      assert.equal(state.find, 'hello', 'the field holds its text again');
      assert.equal(state.status, '');
    }
    // Three matches in the text, top to bottom, then the first again; none in the panel on the right.
    assert.ok(seen[0].top < seen[1].top && seen[1].top < seen[2].top, JSON.stringify(seen));
    assert.equal(seen[3].top, seen[0].top);
    const panelLeft = await page.$eval('#fr-dialog', (el) => el.getBoundingClientRect().left);
    assert.ok(seen.every((box) => box.right < panelLeft), 'no match inside the panel');
    assert.equal(await source(), markdown, 'Enter never reached the document');
    assert.equal(await page.title(), CLEAN_TITLE);
    assert.equal((await panel()).frIndex, 0, 'finding never moves the replace cursor');

    // Text that is not in the page.
    await key('ctrl+a');
    await typeText(app, 'absent words');
    await key('Return');
    await waitFor(async () => (await panel()).status === 'No matches', { message: 'No matches' });
    assert.equal((await panel()).find, 'absent words');

    // An empty field changes nothing, not even the status line.
    await key('ctrl+a', 'BackSpace');
    await key('Return');
    await sleep(300);
    assert.equal((await panel()).status, 'No matches');

    // Escape in the field closes the panel and hands the focus to the editor, highlights gone.
    await key('Escape');
    await waitFor(async () => (await panel()).hidden, { message: 'Escape in the find field to close' });
    assert.equal((await panel()).inEditor, true);
    await waitFor(async () => (await activeMatch('closed')) === null, { message: 'the highlight to go' });
    assert.equal(await source(), markdown);
  });

  it('Find Next starts after the caret that the person placed in the text', async () => {
    await load('one hello\n\ntwo hello\n\nthree hello\n\nfour hello');
    await page.evaluate(() => {
      penwick.modules.findReplace.openFindReplace(false);
      document.getElementById('fr-find').value = 'hello';
      penwick.editor.focus();
      // The caret at the start of the second paragraph ("one hello" takes positions 1 to 10).
      penwick.editor.setSelection(12, 12);
    });
    await page.click('#fr-next');
    // The other three matches show yellow once the page has counted them: one lies above the active one.
    const seen = await waitFor(async () => {
      const image = await pixels(await app.screenshot(path.join(shots, 'find-after-caret.png')));
      const active = boxOf(image, isActiveMatch);
      if (!active) return null;
      const yellowRows = new Set();
      for (let y = 0; y < image.height; y++) {
        for (let x = 0; x < active.left + 200; x++) {
          if (isOtherMatch(image.at(x, y))) yellowRows.add(y);
        }
      }
      const bandTops = [...yellowRows].filter((y) => !yellowRows.has(y - 1));
      return bandTops.length === 3 && { active: active.top, bandTops };
    }, { message: 'the active match and the three others' });
    assert.equal(seen.bandTops.filter((top) => top < seen.active).length, 1, JSON.stringify(seen));
  });

  for (const mode of ['wysiwyg', 'markdown']) {
    it(`in the ${mode} editor, Find Next selects the match, the next search starts after it, and Escape leaves it selected`, async (t) => {
      t.after(async () => {
        if ((await page.evaluate(() => penwick.editor.mode)) !== 'wysiwyg') await switchMode(page, 'wysiwyg');
      });
      const markdown = 'alpha one\n\nbeta alpha two\n\ngamma alpha three';
      if ((await page.evaluate(() => penwick.editor.mode)) !== mode) await switchMode(page, mode);
      await load(markdown);
      await page.evaluate(() => penwick.editor.focus());
      await key('ctrl+f');
      await waitFor(async () => (await panel()).focus === 'fr-find', { message: 'the focus in the find field' });
      await typeText(app, 'alpha');
      // The editor's own selection: its text and the line or paragraph that holds it.
      const selected = () =>
        page.evaluate(() => {
          const view = penwick.editor.isWysiwygMode() ? penwick.editor.wwEditor.view : penwick.editor.mdEditor.view;
          const { from, to, $from } = view.state.selection;
          return { text: view.state.doc.textBetween(from, to), block: $from.parent.textContent };
        });
      for (const expected of ['alpha one', 'beta alpha two', 'gamma alpha three', 'alpha one', 'beta alpha two']) {
        await key('Return');
        // Selected, highlighted, and the find field has the focus back for the next Enter.
        await waitFor(async () => {
          const now = await selected();
          return now.text === 'alpha' && now.block === expected && (await panel()).focus === 'fr-find';
        }, { message: `the match in "${expected}" selected (${JSON.stringify(await selected())})` });
        await waitFor(() => activeMatch(`select-${mode}-${expected.replace(/ /g, '-')}`), { message: 'the match highlighted too' });
      }

      await key('Escape');
      await waitFor(async () => (await panel()).hidden, { message: 'Escape to close' });
      await waitFor(async () => (await page.evaluate(() => String(document.getSelection()))) === 'alpha',
        { message: 'the match selected in the page' });
      assert.equal((await panel()).inEditor, true);
      assert.deepEqual(await selected(), { text: 'alpha', block: 'beta alpha two' });
      await app.screenshot(path.join(shots, `find-selected-${mode}.png`));
      // It is a selection like any other: typing replaces it.
      await typeText(app, 'omega');
      await waitFor(async () => (await source()) === markdown.replace('beta alpha', 'beta omega'),
        { message: 'the typing in place of the match' });
    });
  }

  it('replaces with Enter in the replace field; Escape elsewhere does nothing', async () => {
    await load('alpha beta alpha');
    await page.evaluate(() => penwick.editor.focus());
    await key('ctrl+r');
    await waitFor(async () => (await panel()).focus === 'fr-find', { message: 'the find field' });
    await typeText(app, 'alpha');
    await key('Tab');
    await waitFor(async () => (await panel()).focus === 'fr-replace', { message: 'the replace field' });
    await typeText(app, 'gamma');
    await key('Return');
    await waitFor(async () => (await source()) === 'gamma beta alpha', { message: 'the first replacement' });
    await waitFor(async () => (await panel()).focus === 'fr-replace', { message: 'the focus back in the replace field' });
    await key('Return');
    await waitFor(async () => (await source()) === 'gamma beta gamma', { message: 'the second replacement' });
    assert.equal(await page.title(), DIRTY_TITLE);

    // Typing in the find field puts the replace cursor back at the start.
    await page.evaluate(() => penwick.modules.findReplace.frQueue);
    assert.ok((await panel()).frIndex > 0);
    await page.click('#fr-find');
    await typeText(app, 'x');
    // xdotool is done when the keys are sent; the page handles them a moment later.
    await waitFor(async () => (await panel()).frIndex === 0, { message: 'the replace cursor back at the start' });

    // Escape in the details bar is not the panel's.
    await page.click('#fm-name');
    await key('Escape');
    await sleep(200);
    assert.equal((await panel()).hidden, false);
    await page.click('#fr-replace');
    await key('Escape');
    await waitFor(async () => (await panel()).hidden, { message: 'Escape in the replace field to close' });
  });

  describe('replacing in the Markdown source', () => {
    // Each case: the Markdown loaded, the find and replacement texts, the clicks, and then the source
    // after each click with the status line.
    const CASES = [
      {
        name: 'an escaped underscore is matched by the text as shown, backslash and all',
        markdown: 'snake_case and client_name here',
        find: 'client_name',
        replace: 'id',
        steps: [['one', 'snake\\_case and id here', '']],
      },
      {
        name: 'a backslash right before an occurrence is part of it',
        markdown: 'x\\*y\\* and z',
        find: '*y*',
        replace: 'Y',
        steps: [['one', 'xY and z', '']],
      },
      {
        name: 'case is ignored',
        markdown: 'Hello hello HELLO',
        find: 'Hello',
        replace: 'bye',
        steps: [['all', 'bye bye bye', 'Replaced 3 matches']],
      },
      {
        name: 'regular-expression characters stand for themselves',
        markdown: 'a.b axb a.b',
        find: 'a.b',
        replace: '$&-$1',
        steps: [['all', '$&-$1 axb $&-$1', 'Replaced 2 matches']],
      },
      {
        name: 'one occurrence counts in the singular',
        markdown: 'one (1) thing',
        find: '(1)',
        replace: 'only',
        steps: [['all', 'one only thing', 'Replaced 1 match']],
      },
      {
        name: 'an empty replacement deletes',
        markdown: 'keep cut keep cut keep',
        find: ' cut',
        replace: '',
        steps: [
          ['one', 'keep keep cut keep', ''],
          ['one', 'keep keep keep', ''],
          ['one', 'keep keep keep', 'No matches'],
        ],
      },
      {
        name: 'repeated Replace walks through and starts again at the top; the replacement is not matched where it went',
        markdown: 'cat. cat. cat.',
        find: 'cat',
        replace: 'cats',
        steps: [
          ['one', 'cats. cat. cat.', ''],
          ['one', 'cats. cats. cat.', ''],
          ['one', 'cats. cats. cats.', ''],
          ['one', 'catss. cats. cats.', ''],
        ],
      },
    ];

    for (const testCase of CASES) {
      it(testCase.name, async () => {
        await load(testCase.markdown);
        await page.evaluate(({ find, replace }) => {
          penwick.modules.findReplace.openFindReplace(true);
          document.getElementById('fr-find').value = find;
          document.getElementById('fr-replace').value = replace;
        }, testCase);
        for (const [which, expected, status] of testCase.steps) {
          await page.evaluate((which) => (which === 'one' ? penwick.modules.findReplace.frReplaceOne() : penwick.modules.findReplace.frReplaceAll()), which);
          assert.equal(await source(), expected, `after Replace ${which}`);
          assert.equal((await panel()).status, status);
        }
        assert.equal(await page.title(), DIRTY_TITLE);
        const words = await page.$eval('.wordcount-toolbar-item', (el) => el.textContent);
        assert.equal(words, await page.evaluate(() => penwick.modules.words.wordCountLabel(penwick.modules.words.countWords(penwick.editor.getMarkdown()))));
      });
    }

    it('with nothing to replace shows "No matches" and leaves the document clean', async () => {
      await load('nothing to see');
      for (const action of ['frReplaceAll', 'frReplaceOne']) {
        await page.evaluate((action) => {
          penwick.modules.findReplace.openFindReplace(true);
          document.getElementById('fr-find').value = 'absent';
          document.getElementById('fr-replace').value = 'x';
          return penwick.modules.findReplace[action]();
        }, action);
        assert.equal((await panel()).status, 'No matches', action);
        assert.equal(await source(), 'nothing to see');
        assert.equal(await page.title(), CLEAN_TITLE);
        assert.equal(await page.evaluate(() => penwick.dirty), false);
      }
    });

    it('Replace All puts the cursor back at the start', async () => {
      await load('a b a b a');
      await page.evaluate(async () => {
        penwick.modules.findReplace.openFindReplace(true);
        document.getElementById('fr-find').value = 'a';
        document.getElementById('fr-replace').value = 'c';
        await penwick.modules.findReplace.frReplaceOne();
      });
      assert.equal((await panel()).frIndex, 1);
      await page.evaluate(() => penwick.modules.findReplace.frReplaceAll());
      assert.equal((await panel()).frIndex, 0);
      assert.equal(await source(), 'c b c b c');
    });

    it('builds the tolerant pattern character by character', async () => {
      const table = [
        ['client_name', 'client\\_name', ['client\\_name']],
        ['a.b', 'a.b axb a\\.b', ['a.b', 'a\\.b']],
        ['HeLLo', 'hello HELLO', ['hello', 'HELLO']],
        ['(x|y)+', '(x|y)+ x', ['(x|y)+']],
        ['\\', 'a\\b c\\\\d', ['\\', '\\\\']],
        ['[^$]{2}', '\\[\\^$\\]{2}', ['\\[\\^$\\]{2}']],
      ];
      for (const [find, subject, expected] of table) {
        const found = await page.evaluate((find, subject) => subject.match(penwick.modules.findReplace.frTolerantRegex(find)), find, subject);
        assert.deepEqual(found, expected, `${find} in ${subject}`);
      }
    });
  });

  describe('opening takes up the selection', () => {
    // The first characters of the editor's first paragraph selected, the editor focused.
    async function selectInEditor(markdown, characters, field) {
      await load(markdown);
      await page.evaluate((value) => (document.getElementById('fr-find').value = value), field);
      await page.evaluate(() => penwick.editor.focus());
      // Positions count from the start of the document; the first paragraph's text starts at 1.
      await page.evaluate((characters) => penwick.editor.setSelection(1, 1 + characters), characters);
      return waitFor(() => page.evaluate((n) => String(document.getSelection()).length === n && String(document.getSelection()), characters), {
        message: 'the selection in the editor',
      }).catch(() => page.evaluate(() => String(document.getSelection())));
    }

    const long = 'x'.repeat(99) + 'yz and more';
    const CASES = [
      { name: 'a short selection with an empty field', markdown: 'pick these words please', characters: 10, field: '', expect: 'pick these' },
      { name: 'a field holding only spaces', markdown: 'pick these words please', characters: 4, field: '   ', expect: 'pick' },
      { name: 'a selection of 99 characters', markdown: long, characters: 99, field: '', expect: 'x'.repeat(99) },
      { name: 'a selection of 100 characters', markdown: long, characters: 100, field: '', expect: '' },
      { name: 'text already in the field', markdown: 'pick these words please', characters: 4, field: 'kept', expect: 'kept' },
    ];
    for (const testCase of CASES) {
      it(testCase.name, async () => {
        const selected = await selectInEditor(testCase.markdown, testCase.characters, testCase.field);
        assert.equal(selected.length, testCase.characters);
        await key('ctrl+f');
        await waitFor(async () => !(await panel()).hidden, { message: 'the panel' });
        const state = await page.evaluate(() => {
          const field = document.getElementById('fr-find');
          return { value: field.value, focused: document.activeElement === field, start: field.selectionStart, end: field.selectionEnd };
        });
        assert.deepEqual(state, {
          value: testCase.expect,
          focused: true,
          start: 0,
          end: testCase.expect.length,
        });
      });
    }
  });
});
