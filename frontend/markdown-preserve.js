// Keeps a document's own Markdown for every block that the person did not edit. The editor can only
// write its own spelling of a document, so the text as opened (the baseline) is split into its
// top-level blocks and each block is put through the editor's own reader and writer. On saving,
// the editor's current blocks are aligned with those: a block that the editor would still write
// exactly as it writes the baseline's block is written from the baseline, byte for byte, with the
// separators it had. Edited blocks are written line by line against their own source
// (mergeLines): the lines the person did not change keep their bytes, and only changed and new
// lines are the editor's.

/* ---------- Alignment and joining (pure) ---------- */

// Beyond this many cells the middle of two sequences is not aligned block by block: everything
// there counts as edited, which costs preservation, never content.
const ALIGN_CELL_LIMIT = 4000000;

// Index pairs [i, j] of a longest common subsequence of two key lists, in order.
function alignKeys(a, b) {
  const head = [];
  let start = 0;
  while (start < a.length && start < b.length && a[start] === b[start]) {
    head.push([start, start]);
    start++;
  }
  let endA = a.length;
  let endB = b.length;
  const tail = [];
  while (endA > start && endB > start && a[endA - 1] === b[endB - 1]) {
    endA--;
    endB--;
    tail.push([endA, endB]);
  }
  const n = endA - start;
  const m = endB - start;
  const middle = [];
  if (n > 0 && m > 0 && n * m <= ALIGN_CELL_LIMIT) {
    // lengths[i * width + j]: the common length of a[start+i..endA) and b[start+j..endB).
    const width = m + 1;
    const lengths = new Uint32Array((n + 1) * width);
    for (let i = n - 1; i >= 0; i--) {
      for (let j = m - 1; j >= 0; j--) {
        lengths[i * width + j] = a[start + i] === b[start + j]
          ? lengths[(i + 1) * width + j + 1] + 1
          : Math.max(lengths[(i + 1) * width + j], lengths[i * width + j + 1]);
      }
    }
    for (let i = 0, j = 0; i < n && j < m;) {
      if (a[start + i] === b[start + j]) {
        middle.push([start + i, start + j]);
        i++;
        j++;
      } else if (lengths[(i + 1) * width + j] >= lengths[i * width + j + 1]) {
        i++;
      } else {
        j++;
      }
    }
  }
  return head.concat(middle, tail.reverse());
}

// The pieces of the document to write, in the editor's order: baseline blocks whose editor blocks
// are all still there one after another ({ block, first, last }: their current indexes), and runs
// of current blocks between them ({ from, to }).
function preservedPieces(blocks, current) {
  const owners = [];
  const baselineKeys = [];
  blocks.forEach((block, index) => {
    for (const key of block.keys) {
      owners.push(index);
      baselineKeys.push(key);
    }
  });
  const matchOf = new Int32Array(baselineKeys.length).fill(-1);
  for (const [i, j] of alignKeys(baselineKeys, current)) matchOf[i] = j;

  const intactAt = new Map();
  let at = 0;
  blocks.forEach((block, index) => {
    const count = block.keys.length;
    if (count === 0) return;
    const first = matchOf[at];
    let intact = first >= 0;
    for (let k = 1; intact && k < count; k++) intact = matchOf[at + k] === first + k;
    if (intact) intactAt.set(first, index);
    at += count;
  });

  const pieces = [];
  for (let j = 0; j < current.length;) {
    if (intactAt.has(j)) {
      const block = intactAt.get(j);
      const count = blocks[block].keys.length;
      pieces.push({ block, first: j, last: j + count - 1 });
      j += count;
      continue;
    }
    const from = j;
    while (j < current.length && !intactAt.has(j)) j++;
    pieces.push({ from, to: j });
  }
  return pieces;
}

/**
 * The document to write, from the baseline and the editor's current blocks.
 * baseline: { source, blocks: [{ start, end, keys, shapes }] }: each top-level block's offsets in
 * `source`, the keys of the editor blocks it reads as (none for a block the editor does not show,
 * such as a link reference definition) and their shapes (kind, and whether empty).
 * current: { keys, shapes } of the editor's blocks, in order.
 * writeBetween(before, from, to, after): the editor's Markdown for its blocks from..to-1 together
 * with the line breaks that it writes after block `before` and before block `after` (either may be
 * null: no neighbour).
 * mergeStretch(first, last, from, to): the baseline blocks first..last (with the source between
 * them) written for the editor's blocks from..to-1 line by line, or null where that cannot be.
 */
function joinPreserved(baseline, current, writeBetween, mergeStretch = () => null) {
  const { source, blocks } = baseline;
  if (blocks.length === 0) {
    const text = writeBetween(null, 0, current.keys.length, null);
    return text.trim() === "" ? source : text.replace(/\n*$/, /\n/.test(source) ? "\n" : "");
  }
  const pieces = preservedPieces(blocks, current.keys);
  const shown = (index) => blocks[index].keys.length > 0;
  const sourceOf = (index) => source.slice(blocks[index].start, blocks[index].end);
  const gap = (from, to) => source.slice(blocks[from].end, blocks[to].start);
  const written = new Array(blocks.length).fill(false);
  let out = source.slice(0, blocks[0].start);
  let lastBlock = -1; // the last baseline block written
  let lastNode = null; // the last editor block written
  let previous = null; // "block" or "run": what `out` ends with
  let pending = ""; // the separator that a run leaves for what follows it

  const separatorTo = (index) => {
    // A run written without a following neighbour ends without its blank line.
    if (previous === "run") return pending !== "" || /\n\n$/.test(out) || out.trim() === "" ? pending : /\n$/.test(out) ? "\n" : "\n\n";
    if (previous === "block" && index === lastBlock + 1) return gap(lastBlock, index);
    return out.trim() === "" ? "" : "\n\n";
  };
  const writeBlock = (index, separator) => {
    out += separator + sourceOf(index);
    written[index] = true;
    lastBlock = index;
    previous = "block";
  };
  // Blocks that the editor does not show are never the person's to lose: each stays after the
  // block it followed in the file, or where that block was.
  const writeHiddenFrom = (index) => {
    for (let k = index; k < blocks.length && !shown(k) && !written[k]; k++) writeBlock(k, separatorTo(k));
  };
  writeHiddenFrom(0);

  // The baseline blocks that a run stands in place of: the shown ones between its neighbours.
  const replaced = (p) => {
    const low = p > 0 ? pieces[p - 1].block : -1;
    const high = p + 1 < pieces.length ? pieces[p + 1].block : blocks.length;
    let first = low + 1;
    while (first < high && !shown(first)) first++;
    let last = high - 1;
    while (last > low && !shown(last)) last--;
    return first <= last ? { first, last } : null;
  };
  const sameShape = (node, index, end) => {
    const shapes = blocks[index].shapes;
    return current.shapes[node] === shapes[end ? shapes.length - 1 : 0];
  };

  pieces.forEach((piece, p) => {
    if (piece.block === undefined) {
      const next = p + 1 < pieces.length ? pieces[p + 1] : null;
      const region = replaced(p);
      const inPlace = region && (previous === null || (previous === "block" && lastBlock === region.first - 1));
      const merged = inPlace ? mergeStretch(region.first, region.last, piece.from, piece.to) : null;
      if (merged !== null) {
        out += (previous === null ? "" : gap(region.first - 1, region.first)) + merged;
        for (let k = region.first; k <= region.last; k++) written[k] = true;
        pending = region.last + 1 < blocks.length ? gap(region.last, region.last + 1) : "";
        lastBlock = region.last;
        lastNode = piece.to - 1;
        previous = "run";
        return;
      }
      // In place of baseline blocks that began and ended alike, the run keeps their separators.
      if (inPlace && sameShape(piece.from, region.first, false) && sameShape(piece.to - 1, region.last, true)) {
        const text = writeBetween(null, piece.from, piece.to, null).replace(/^\n+|\n+$/g, "");
        out += (previous === null ? "" : gap(region.first - 1, region.first)) + text;
        pending = region.last + 1 < blocks.length ? gap(region.last, region.last + 1) : "";
      } else {
        const text = writeBetween(previous ? lastNode : null, piece.from, piece.to, next ? next.first : null);
        if (text.trim() === "" && !next) return;
        out += (previous && lastNode === null && !/\n\n$/.test(out) ? "\n\n" : "") + text;
        pending = "";
      }
      lastNode = piece.to - 1;
      previous = "run";
      return;
    }
    const index = piece.block;
    for (let k = 0; k < index; k++) if (!written[k] && !shown(k)) writeBlock(k, separatorTo(k));
    let separator = separatorTo(index);
    if (previous === "block" && index !== lastBlock + 1 && lastNode !== null) {
      separator = writeBetween(lastNode, piece.first, piece.first, piece.first);
    }
    writeBlock(index, separator);
    lastNode = piece.last;
    writeHiddenFrom(index + 1);
  });
  blocks.forEach((block, index) => {
    if (!written[index] && !shown(index)) writeBlock(index, separatorTo(index));
  });
  const ending = source.slice(blocks[blocks.length - 1].end);
  return (previous === "run" ? out.replace(/\n+$/, "") : out) + ending;
}

/* ---------- Line by line inside an edited stretch (pure) ---------- */

// The stretches of two sequences between their common elements (alignKeys), in order: each the
// unmatched indexes [fromA, toA) and [fromB, toB), then the matched pair that ends it (none at the
// end).
function gapsBetween(a, b) {
  const gaps = [];
  let i = 0;
  let j = 0;
  for (const [mi, mj] of [...alignKeys(a, b), [a.length, b.length]]) {
    gaps.push({ fromA: i, toA: mi, fromB: j, toB: mj, matched: mi < a.length });
    i = mi + 1;
    j = mj + 1;
  }
  return gaps;
}

// Pairs the lines of a stretch of the file (`source`) with the lines that the editor writes for
// the same blocks (`written`): equal non-blank lines first, then the lines between two pairs
// (pairGap). Lines marked in `fixed` take no part.
// Answers, for each written line, the index of its source line or -1.
function pairLines(source, written, fixed) {
  const free = [];
  source.forEach((line, index) => {
    if (!fixed[index]) free.push(index);
  });
  const pairOf = new Int32Array(written.length).fill(-1);
  const range = (from, to) => Array.from({ length: to - from }, (_, k) => from + k);
  // Blank lines are many and alike: they are paired only where their neighbours are.
  const key = (line, index) => (line.trim() === "" ? { blank: index } : line);
  for (const gap of gapsBetween(free.map((index) => key(source[index], index)), written.map((line, index) => key(line, -1 - index)))) {
    pairGap(source, free.slice(gap.fromA, gap.toA), written, range(gap.fromB, gap.toB), pairOf);
    if (gap.matched) pairOf[gap.toB] = free[gap.toA];
  }
  return pairOf;
}

// A line's words without the marks that two spellings of it may differ in: indentation, quote and
// list markers, emphasis characters and backslash escapes. Blank lines have none.
function lineWords(line, index) {
  const words = line.replace(/^(?:[ \t>]+|(?:[*+-]|\d{1,9}[.)])(?=[ \t]|$))*/, "")
    .replace(/\\(?=[!-/:-@[-`{-~])/g, "").replace(/[*_]/g, "").trim();
  return words === "" ? { blank: index } : words;
}

// Pairs the lines of one stretch between two pairs: in order where both sides have as many lines
// (or non-blank lines), else by their words and then in order between those.
function pairGap(source, ours, written, theirs, pairOf, byWords = true) {
  const blank = (text) => text.trim() === "";
  let a = ours;
  let b = theirs;
  if (a.length !== b.length) {
    a = ours.filter((index) => !blank(source[index]));
    b = theirs.filter((index) => !blank(written[index]));
  }
  if (a.length === b.length) {
    b.forEach((index, k) => (pairOf[index] = a[k]));
    return;
  }
  if (!byWords || a.length === 0 || b.length === 0) return;
  const gaps = gapsBetween(ours.map((index) => lineWords(source[index], index)), theirs.map((index) => lineWords(written[index], -1 - index)));
  for (const gap of gaps) {
    pairGap(source, ours.slice(gap.fromA, gap.toA), written, theirs.slice(gap.fromB, gap.toB), pairOf, false);
    if (gap.matched) pairOf[theirs[gap.toB]] = ours[gap.toA];
  }
}

// What became of each old line in the new ones: kept[i] or changed[i] holds the new line's index
// (changed only where a stretch of old lines was replaced by as many new ones), and insertedAt[i]
// the new lines that come before old line i (insertedAt[old.length]: at the end).
function lineChanges(old, next) {
  const kept = new Int32Array(old.length).fill(-1);
  const changed = new Int32Array(old.length).fill(-1);
  const insertedAt = Array.from({ length: old.length + 1 }, () => []);
  for (const { fromA, toA, fromB, toB, matched } of gapsBetween(old, next)) {
    if (toA - fromA === toB - fromB) {
      for (let k = 0; k < toA - fromA; k++) changed[fromA + k] = fromB + k;
    } else {
      for (let k = fromB; k < toB; k++) insertedAt[fromA].push(k);
    }
    if (matched) kept[toA] = toB;
  }
  return { kept, changed, insertedAt };
}

// One edited line written in the file's own spelling: the changes from the editor's old line `old`
// to its new line `next`, made to the file's line `source` where each lands on text that the two
// spellings share. Null when some change touches text spelt differently (a list marker, a link's
// address that the file gives by reference). With `labels`, a reference link whose label is its
// text ([text][] or [text]) keeps its label when its text is edited.
export function mergeLine(source, old, next, { labels = false } = {}) {
  const edits = gapsBetween(old, next).filter((gap) => gap.toA > gap.fromA || gap.toB > gap.fromB)
    .map((gap) => ({ from: gap.fromA, to: gap.toA, text: next.slice(gap.fromB, gap.toB) }));
  // Where each character of the old line stands in the file's line (-1: spelt differently there).
  const at = new Int32Array(old.length).fill(-1);
  for (const [oi, si] of alignKeys(old, source)) at[oi] = si;
  let out = source;
  const labelled = new Set();
  for (let e = edits.length - 1; e >= 0; e--) {
    const { from, to } = edits[e];
    let { text } = edits[e];
    let start;
    let end;
    if (from < to) {
      start = at[from];
      end = at[to - 1] + 1;
      for (let k = from; k < to; k++) if (at[k] < 0 || at[k] !== start + (k - from)) return null;
    } else {
      // Typed text goes after the character before it, or else before the one after it. Text
      // typed among equal characters ("beta | " + "edited ") may stand further left or right.
      const place = insertionPlace(old, at, from, text, source.length);
      start = place.at;
      text = place.text;
      if (start < 0) return null;
      end = start;
    }
    const label = labels ? labelOf(source, start, end) : null;
    if (label && !labelled.has(label.close)) {
      labelled.add(label.close);
      out = out.slice(0, label.close + 1) + "[" + label.text + "]" + out.slice(label.close + 1 + label.length);
    }
    out = out.slice(0, start) + text + out.slice(end);
  }
  return out;
}

// Where text typed at `from` of the editor's old line goes in the file's line (`at` maps the old
// line's characters there): after a character that both spell alike, trying the places where the
// same text could equally have been typed; else before the next such character (or at the end).
function insertionPlace(old, at, from, text, sourceLength) {
  const places = [[from, text]];
  for (let k = from, moved = text; k > 0 && moved !== "" && moved[moved.length - 1] === old[k - 1];) {
    moved = old[k - 1] + moved.slice(0, -1);
    k--;
    places.push([k, moved]);
  }
  for (let k = from, moved = text; k < old.length && moved !== "" && moved[0] === old[k];) {
    moved = moved.slice(1) + old[k];
    k++;
    places.push([k, moved]);
  }
  for (const [k, moved] of places) {
    if (k === 0) return { at: 0, text: moved };
    if (at[k - 1] >= 0) return { at: at[k - 1] + 1, text: moved };
  }
  // Between characters spelt differently (after a link's address), before the next one spelt alike.
  for (let k = from; k < old.length; k++) if (at[k] >= 0) return { at: at[k], text };
  return { at: sourceLength, text };
}

// The brackets around [start, end) in a line when they may be a reference link that is its own
// label: followed by "[]" (length 2, replaced) or by nothing that makes them another link.
function labelOf(line, start, end) {
  const unescaped = (k) => {
    let slashes = 0;
    while (k - 1 - slashes >= 0 && line[k - 1 - slashes] === "\\") slashes++;
    return slashes % 2 === 0;
  };
  let open = start - 1;
  while (open >= 0 && !((line[open] === "[" || line[open] === "]") && unescaped(open))) open--;
  let close = end;
  while (close < line.length && !((line[close] === "[" || line[close] === "]") && unescaped(close))) close++;
  if (open < 0 || line[open] !== "[" || close >= line.length || line[close] !== "]") return null;
  const after = line.slice(close + 1);
  if (after.startsWith("[]")) return { close, length: 2, text: line.slice(open + 1, close) };
  if (/^[[(:]/.test(after)) return null;
  return { close, length: 0, text: line.slice(open + 1, close) };
}

// A list line's start: its indentation and marker ("- ", "12. "), or its indentation alone.
const LINE_START = /^([ \t]*)(?:([*+-]|\d{1,9}[.)])([ \t]+|$))?/;

// How the file spells the starts of lines that the editor spells its own way, learnt from line
// pairs: the editor's indentation and marker kind -> the file's. Numbers stay the editor's.
function lineStarts(source, written, pairOf) {
  const kind = (match) => match[1] + "|" + (match[2] === undefined ? "" : /\d/.test(match[2]) ? "1" + match[2].slice(-1) : match[2]);
  const starts = new Map();
  pairOf.forEach((s, w) => {
    if (s < 0) return;
    const ours = LINE_START.exec(source[s]);
    const theirs = LINE_START.exec(written[w]);
    if ((ours[2] === undefined) !== (theirs[2] === undefined) || written[w].trim() === "") return;
    const key = kind(theirs);
    if (!starts.has(key)) starts.set(key, ours);
  });
  return (line) => {
    const theirs = LINE_START.exec(line);
    const ours = starts.get(kind(theirs));
    if (!ours) return line;
    const marker = theirs[2] === undefined ? "" : /\d/.test(theirs[2]) ? theirs[2].slice(0, -1) + ours[2].slice(-1) : ours[2];
    return ours[1] + marker + (theirs[2] === undefined ? "" : ours[3] || " ") + line.slice(theirs[0].length);
  };
}

/**
 * An edited stretch of the file written line by line: every line whose blocks the editor still
 * writes as it wrote them keeps the file's bytes; a changed line keeps them around the change
 * (mergeLine), or is the editor's own line where that cannot be; new lines are the editor's.
 * source: the stretch's lines; fixed: lines that the editor does not show (link reference
 * definitions), which stay where they are; old, next: the editor's lines for the stretch as opened
 * and as it is now. With inLines false, changed and new lines are the editor's as they stand;
 * with labels, reference links that are their own label keep it through an edit of their text.
 */
export function mergeLines(source, fixed, old, next, { inLines = true, labels = false } = {}) {
  const pairOf = pairLines(source, old, fixed);
  const { kept, changed, insertedAt } = lineChanges(old, next);
  const out = [];
  const respell = inLines ? lineStarts(source, old, pairOf) : (line) => line;
  const newLine = (i) => (kept[i] >= 0 ? next[kept[i]] : changed[i] >= 0 ? respell(next[changed[i]]) : null);
  const insert = (i) => {
    for (const k of insertedAt[i]) out.push(respell(next[k]));
  };
  let sourceAt = 0; // the next source line not yet written or passed
  let oldAt = 0; // the next old line not yet written or passed
  const anchors = [];
  pairOf.forEach((s, i) => {
    if (s >= 0) anchors.push([s, i]);
  });
  anchors.push([source.length, old.length]);
  for (const [s, i] of anchors) {
    // Between two paired lines: the file's own lines while the editor's are all untouched there.
    let untouched = true;
    for (let k = oldAt; k < i; k++) if (kept[k] < 0 || (k > oldAt && insertedAt[k].length > 0)) untouched = false;
    if (untouched) {
      if (oldAt < i) insert(oldAt);
      for (let k = sourceAt; k < s; k++) out.push(source[k]);
    } else {
      for (let k = oldAt; k < i; k++) {
        insert(k);
        const line = newLine(k);
        if (line !== null) out.push(line);
      }
      for (let k = sourceAt; k < s; k++) if (fixed[k]) out.push(source[k]);
    }
    insert(i);
    if (i === old.length) break;
    if (kept[i] >= 0) out.push(source[s]);
    else if (changed[i] >= 0) out.push((inLines ? mergeLine(source[s], old[i], next[changed[i]], { labels }) : null) ?? respell(next[changed[i]]));
    sourceAt = s + 1;
    oldAt = i + 1;
  }
  return out;
}

/* ---------- The editor's side ---------- */

// Blocks in a file as the given editor reads and writes them. `editor` is a Toast UI Editor; its
// Markdown reader, converter and schema are used without touching what it shows.
export function createBodyKeeper(editor) {
  const convertor = editor.convertor;
  const schema = editor.wwEditor.getSchema();
  const keys = new WeakMap(); // editor block -> its Markdown written alone
  let baseline = { source: "", read: null, reading: readBlocks("") };

  // The converter remembers where the caret maps to; work done here must not move it.
  function quietly(work) {
    const focused = convertor.focusedNode;
    const mapped = convertor.mappedPosWhenConverting;
    convertor.focusedNode = null;
    try {
      return work();
    } finally {
      convertor.focusedNode = focused;
      convertor.mappedPosWhenConverting = mapped;
    }
  }

  const write = (nodes) => quietly(() => convertor.toMarkdownText(schema.topNodeType.create(null, nodes)));

  // What kind of block it is, and whether it is empty (an empty paragraph stands for a blank line).
  const shapeOf = (node) => node.type.name + (node.childCount === 0 ? "/empty" : "");

  function keyOf(node) {
    let key = keys.get(node);
    if (key === undefined) {
      key = write([node]);
      keys.set(node, key);
    }
    return key;
  }

  // Each top-level block of the text: its whole lines without trailing blank ones, and the keys
  // of the editor blocks it becomes. Yields after each block, so that the reading can be spread
  // over idle time; its return value is the list.
  function* readBlocks(source) {
    const Reader = editor.toastMark.constructor;
    const root = new Reader(source, editor.toastMark.parser.options).getRootNode();
    const lineStarts = [0];
    const lineEnds = [];
    for (const match of source.matchAll(/\r\n|\n|\r/g)) {
      lineEnds.push(match.index);
      lineStarts.push(match.index + match[0].length);
    }
    lineEnds.push(source.length);
    const blankLine = (line) => /^[ \t]*$/.test(source.slice(lineStarts[line], lineEnds[line]));
    const blocks = [];
    let previousLines = null;
    for (let node = root.firstChild; node; node = node.next) {
      const [[startLine], [endLine]] = node.sourcepos;
      let last = Math.min(Math.max(endLine, startLine), lineEnds.length) - 1;
      // After a definition that looked for its title on the next line, a paragraph can be placed
      // past its own end: it starts as many lines before its end as it has.
      const first = startLine > endLine ? Math.max(endLine - linesOf(node), 0) : startLine - 1;
      while (last > first && blankLine(last)) last--;
      // A definition whose title was looked for on the next line may claim that line too.
      if (previousLines && first <= previousLines.last && first - 1 >= previousLines.first) {
        let end = first - 1;
        while (end > previousLines.first && blankLine(end)) end--;
        blocks[blocks.length - 1].end = lineEnds[end];
      }
      previousLines = { first, last };
      let blockKeys = [];
      let shapes = [];
      let nodes = [];
      try {
        // A block the editor has no reading for (a link reference definition) shows as nothing;
        // converted alone it would come out as the empty paragraph that fills an empty document.
        if (convertor.toWwConvertors[node.type]) {
          quietly(() => convertor.toWysiwygModel(node)).content.forEach((child) => {
            blockKeys.push(keyOf(child));
            shapes.push(shapeOf(child));
            nodes.push(child);
          });
        }
      } catch {
        blockKeys = [{}]; // matches nothing: the editor's own text is written for this block
        shapes = [""];
        nodes = null;
      }
      blocks.push({ start: lineStarts[first], end: lineEnds[last], keys: blockKeys, shapes, nodes });
      yield;
    }
    return blocks;
  }

  function linesOf(node) {
    let count = 1;
    for (let event, walker = node.walker(); (event = walker.next());) {
      if (event.entering && (event.node.type === "softbreak" || event.node.type === "linebreak")) count++;
    }
    return count;
  }

  // The baseline's blocks, read now if idle time has not read them all yet.
  function baselineRead() {
    if (!baseline.read) {
      let step = baseline.reading.next();
      while (!step.done) step = baseline.reading.next();
      baseline.read = { source: baseline.source, blocks: step.value };
    }
    return baseline.read;
  }

  // The editor's Markdown for a text read alone, with the document's link reference definitions
  // after it so that its reference links read as they do in the document.
  function rewrite(text, definitions) {
    const Reader = editor.toastMark.constructor;
    const root = new Reader(text + "\n\n" + definitions, editor.toastMark.parser.options).getRootNode();
    const nodes = [];
    for (let node = root.firstChild; node; node = node.next) {
      if (convertor.toWwConvertors[node.type]) quietly(() => convertor.toWysiwygModel(node)).content.forEach((child) => nodes.push(child));
    }
    return write(nodes);
  }

  // Baseline blocks first..last in place of the editor's blocks from..to-1, line by line; only
  // when the result reads back exactly as what the editor holds. What depends on the baseline
  // alone is worked out once for it.
  function mergeStretch(read, nodes, first, last, from, to) {
    const trim = (text) => text.replace(/^\n+|\n+$/g, "");
    const stretch = baselineStretch(read, first, last, trim);
    if (stretch === null) return null;
    const next = trim(write(nodes.slice(from, to)));
    const nextLines = next.split("\n");
    const tried = new Set();
    for (const options of [{ labels: true }, {}, { inLines: false }]) {
      const merged = mergeLines(stretch.sourceLines, stretch.fixed, stretch.oldLines, nextLines, options).join("\n");
      if (tried.has(merged)) continue;
      tried.add(merged);
      if (trim(rewrite(merged, read.definitions)) === next) return merged;
    }
    return null;
  }

  // The lines of baseline blocks first..last, which of them the editor does not show, and the
  // editor's lines for them; null when the editor could not read one of them.
  function baselineStretch(read, first, last, trim) {
    const { source, blocks } = read;
    read.stretches ??= new Map();
    read.definitions ??= blocks.filter((block) => block.keys.length === 0).map((block) => source.slice(block.start, block.end)).join("\n\n");
    const key = first + ":" + last;
    if (read.stretches.has(key)) return read.stretches.get(key);
    const oldNodes = [];
    let stretch = null;
    if (blocks.slice(first, last + 1).every((block) => block.nodes !== null)) {
      blocks.slice(first, last + 1).forEach((block) => oldNodes.push(...block.nodes));
      const text = source.slice(blocks[first].start, blocks[last].end);
      const lineOf = (offset) => source.slice(blocks[first].start, offset).split("\n").length - 1;
      const sourceLines = text.split("\n");
      const fixed = new Array(sourceLines.length).fill(false);
      for (let k = first; k <= last; k++) {
        if (blocks[k].keys.length > 0) continue;
        for (let line = lineOf(blocks[k].start); line <= lineOf(blocks[k].end); line++) fixed[line] = true;
      }
      stretch = { sourceLines, fixed, oldLines: trim(write(oldNodes)).split("\n") };
    }
    read.stretches.set(key, stretch);
    return stretch;
  }

  function writeBetween(nodes, before, from, to, after) {
    const run = nodes.slice(from, to);
    const context = [...(before === null ? [] : [nodes[before]]), ...run, ...(after === null ? [] : [nodes[after]])];
    const text = write(context);
    const head = before === null ? "" : keyOf(nodes[before]);
    const tail = after === null ? "" : keyOf(nodes[after]);
    if (text.length >= head.length + tail.length && text.startsWith(head) && text.endsWith(tail)) {
      return text.slice(head.length, text.length - tail.length);
    }
    const alone = run.length > 0 ? write(run).replace(/^\n+|\n+$/g, "") : "";
    return (before === null ? "" : "\n\n") + alone + (after === null || alone === "" ? "" : "\n\n");
  }

  return {
    // The text as opened (or as last taken from the Markdown editor).
    get source() {
      return baseline.source;
    },
    setBaseline(source) {
      baseline = { source, read: null, reading: readBlocks(source) };
    },
    // Does ahead what the first compose of `doc` needs (reading the baseline, writing each block
    // alone) while `deadline.timeRemaining()` lasts; true once it is all done.
    prepare(doc, deadline) {
      while (!baseline.read) {
        if (deadline.timeRemaining() <= 0) return false;
        const step = baseline.reading.next();
        if (step.done) baseline.read = { source: baseline.source, blocks: step.value };
      }
      for (let i = 0; i < doc.childCount; i++) {
        if (deadline.timeRemaining() <= 0) return false;
        keyOf(doc.child(i));
      }
      return true;
    },
    // The text to write for the editor's document `doc` (a WYSIWYG model).
    compose(doc) {
      const read = baselineRead();
      const nodes = [];
      doc.content.forEach((node) => nodes.push(node));
      const current = { keys: nodes.map(keyOf), shapes: nodes.map(shapeOf) };
      return joinPreserved(read, current, (before, from, to, after) =>
        writeBetween(nodes, before, from, to, after), (first, last, from, to) =>
        mergeStretch(read, nodes, first, last, from, to));
    },
  };
}
