import fs from 'node:fs';
import path from 'node:path';
import { launchPenwick } from '../tests/e2e/harness.mjs';
import { markdownDoc } from './common.mjs';
const app = await launchPenwick();
try {
  const page = await app.page('index.html', { timeout: 90000 });
  await page.waitForFunction(() => typeof editor !== 'undefined' && editor && document.title.endsWith(' \u2014 Penwick'), { timeout: 90000 });
  for (const bytes of [65536, 1 << 20]) {
    const file = path.join(app.home, `b${bytes}.md`);
    fs.writeFileSync(file, markdownDoc(bytes));
    await page.evaluate((p) => openPath(p), file);
    const r = await page.evaluate(async () => {
      editor.insertText('x');
      await new Promise((r) => setTimeout(r, 50));
      const out = {};
      for (const k of ['a', 'b', 'c']) {
        let t = performance.now(); const rec = draftRecord(); out['record' + k] = performance.now() - t;
        t = performance.now(); JSON.stringify(rec); out['json' + k] = performance.now() - t;
        t = performance.now(); textHash(rec.body); out['hash' + k] = performance.now() - t;
      }
      editor.changeMode('markdown', true);
      editor.insertText('y');
      let t = performance.now(); draftRecord(); out.mdRecord = performance.now() - t;
      editor.changeMode('wysiwyg', true);
      return out;
    });
    console.log(bytes, JSON.stringify(r, (k, v) => (typeof v === 'number' ? Math.round(v) : v)));
  }
} finally { await app.close(); }
