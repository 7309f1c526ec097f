// Helpers for end-to-end tests that open, edit and save documents in the real editor page.
import { Parser, HtmlRenderer } from 'commonmark';
import { waitFor } from './harness.mjs';

export const openFile = (page, file) => page.evaluate((p) => penwick.openPath(p), file);
export const save = (page) => page.evaluate(() => penwick.doSave());
export const pageState = (page) =>
  page.evaluate(() => ({ dirty: penwick.dirty, title: document.title, path: penwick.currentPath, wysiwyg: penwick.editor.isWysiwygMode() }));

// Every editor page (one per tab) that has built its editor, with its document; the active tab's
// page is the one visible.
export async function editorTabs(app) {
  const shown = [];
  for (const target of app.browser.targets()) {
    if (target.type() !== 'page' || !target.url().startsWith('penwick://app/index.html')) continue;
    const page = await target.page();
    const state = await page.evaluate(() => (typeof penwick === 'undefined' || !penwick.editor ? null : {
      path: penwick.currentPath, dirty: penwick.dirty, markdown: penwick.editor.getMarkdown(),
      visible: document.visibilityState === 'visible', mode: penwick.editor.mode,
    })).catch(() => null);
    if (state) shown.push({ page, ...state });
  }
  return shown;
}

// The active tab's page once it holds the file (any document when `file` is undefined).
export async function activeTab(app, file) {
  return waitFor(async () => {
    const tab = (await editorTabs(app)).find((one) => one.visible && (file === undefined || one.path === file));
    return tab ? tab.page : null;
  }, { message: `the active tab${file ? ` with ${file}` : ''}` });
}

// Clicks `selector` as a person does and waits for `effect` (a page function) to hold. The page can
// still move while a just-opened document settles (checks, the details bar growing to a long
// description), so a click that landed beside the target is given again; the click must therefore
// be one that may be repeated.
export async function clickUntil(page, selector, effect, { timeout = 30000, message = `the effect of a click on ${selector}` } = {}) {
  await waitFor(async () => {
    await page.click(selector);
    return page.waitForFunction(effect, { timeout: 2000 }).then(() => true, () => false);
  }, { timeout, interval: 100, message });
}

// Switches modes with the editor's own mode switch below the text, as a person does.
export async function switchMode(page, mode) {
  const label = mode === 'markdown' ? 'Markdown' : 'WYSIWYG';
  const tab = await page.waitForSelector(`.toastui-editor-mode-switch .tab-item:not(.active)`);
  const text = await tab.evaluate((el) => el.textContent.trim());
  if (text !== label) throw new Error(`the inactive mode tab reads ${text}, not ${label}`);
  await tab.click();
  await page.waitForFunction((mode) => penwick.editor.mode === mode, {}, mode);
}

// Puts the caret right after the first occurrence of `after` in the WYSIWYG text (or at the start
// of the block numbered `block` when `after` is a number) and types `text` with the keyboard.
export async function typeInWysiwyg(page, after, text) {
  const placed = await page.evaluate((after) => {
    const { doc } = penwick.editor.wwEditor.view.state;
    let at = null;
    if (typeof after === 'number') {
      let offset = 0;
      doc.forEach((node, pos, index) => {
        if (index === after) offset = pos;
      });
      doc.child(after).descendants((node, pos) => {
        if (at === null && node.isTextblock) at = offset + 1 + pos + 1;
      });
      if (at === null && doc.child(after).isTextblock) at = offset + 1;
    } else {
      doc.descendants((node, pos) => {
        if (at !== null || !node.isText) return;
        const index = node.text.indexOf(after);
        if (index >= 0) at = pos + index + after.length;
      });
    }
    if (at === null) return false;
    penwick.editor.focus();
    penwick.editor.wwEditor.setSelection(at, at);
    return true;
  }, after);
  if (!placed) throw new Error(`no place to type after ${JSON.stringify(after)}`);
  // The editor reads the new selection back from the page on its selectionchange event; a key
  // that arrives before then can be dropped, as happens when the focus has just left a field.
  await page.waitForFunction(() => penwick.editor.wwEditor.view.hasFocus());
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  await page.keyboard.type(text);
}

// Pastes an image as the clipboard would hand it to the rich editor.
// Hands the File the page holds in `window.__pasted` to the rich editor as a paste.
function pasteHeldFile(page) {
  return page.evaluate(() => {
    const transfer = new DataTransfer();
    transfer.items.add(window.__pasted);
    delete window.__pasted;
    penwick.editor.focus();
    const target = document.querySelector('.toastui-editor-ww-container .ProseMirror');
    target.dispatchEvent(new ClipboardEvent('paste', { clipboardData: transfer, bubbles: true, cancelable: true }));
  });
}

export async function pasteImage(page, bytes) {
  await page.evaluate((data) => {
    const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
    window.__pasted = new File([bytes], 'image.png', { type: 'image/png' });
  }, bytes.toString('base64'));
  await pasteHeldFile(page);
}

// Pastes a file of the disk as a drop or the clipboard hands it over: a File backed by the file,
// whose name and size the page has before it reads a byte.
export async function pasteDiskFile(page, file) {
  const input = await page.evaluateHandle(() => {
    const picker = document.createElement('input');
    picker.type = 'file';
    picker.hidden = true;
    document.body.append(picker);
    return picker;
  });
  await input.uploadFile(file);
  await page.evaluate((picker) => {
    window.__pasted = picker.files[0];
    picker.remove();
  }, input);
  await input.dispose();
  await pasteHeldFile(page);
}

// The document as a CommonMark reader sees it. Table delimiter rows are read the same whatever
// the number of dashes (the reader here knows no tables, so it would compare them as text).
export function commonmarkHtml(markdown) {
  const normalized = markdown.replace(/^(\|?[ \t]*:?-+:?[ \t]*)(\|[ \t]*:?-+:?[ \t]*)*\|?[ \t]*$/gm, (row) =>
    row.replace(/-+/g, '-').replace(/[ \t]+/g, ''));
  return new HtmlRenderer().render(new Parser().parse(normalized));
}

// The lines of `after` that differ from `before`: what was taken out and what was put in, between
// the common first and last lines.
export function changedLines(before, after) {
  const a = before.split('\n');
  const b = after.split('\n');
  let start = 0;
  while (start < a.length && start < b.length && a[start] === b[start]) start++;
  let endA = a.length;
  let endB = b.length;
  while (endA > start && endB > start && a[endA - 1] === b[endB - 1]) {
    endA--;
    endB--;
  }
  return { removed: a.slice(start, endA), added: b.slice(start, endB) };
}
