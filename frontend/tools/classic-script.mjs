// Joins page modules into one classic script, for the page whose scripts are not modules yet (the
// editor page): each module's exports become top-level names of the script, as they were when the
// shared helpers were a classic script themselves. A module joined so imports nothing.
//
//   node classic-script.mjs OUT MODULE...
import fs from 'node:fs';
import path from 'node:path';

const [out, ...modules] = process.argv.slice(2);
if (!out || modules.length === 0) throw new Error('usage: classic-script.mjs OUT MODULE...');

const EXPORTED = /^export (?=(async )?function\b|const\b|let\b|class\b)/;

function classic(file) {
  const lines = fs.readFileSync(file, 'utf8').split('\n');
  return lines
    .map((line, i) => {
      const where = `${file}:${i + 1}`;
      if (/^import\b/.test(line)) throw new Error(`${where}: a module joined into a classic script imports nothing`);
      if (EXPORTED.test(line)) return line.replace(EXPORTED, '');
      if (/^export\b/.test(line)) throw new Error(`${where}: only declarations can be exported here`);
      return line;
    })
    .join('\n');
}

const text = [
  `// Made from the page modules ${modules.map((file) => path.basename(path.dirname(file)) + '/' + path.basename(file)).join(', ')}`,
  '// by frontend/tools/classic-script.mjs, for the editor page until its scripts are modules.',
  '"use strict";',
  '',
  ...modules.map(classic),
].join('\n');
fs.mkdirSync(path.dirname(out), { recursive: true });
fs.writeFileSync(out, text);
