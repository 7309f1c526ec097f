// Keeps a document's own Markdown for every block that the person did not edit. The editor can only
// write its own spelling of a document, so the text as opened (the baseline) is split into its
// top-level blocks and each block is put through the editor's own reader and writer. On saving,
// the editor's current blocks are aligned with those: a block that the editor would still write
// exactly as it writes the baseline's block is written from the baseline, byte for byte, with the
// separators it had; only edited and new blocks are written in the editor's Markdown.
"use strict";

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
 */
function joinPreserved(baseline, current, writeBetween) {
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
    if (previous === "run") return pending;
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
      // In place of baseline blocks that began and ended alike, the run keeps their separators.
      if (region && sameShape(piece.from, region.first, false) && sameShape(piece.to - 1, region.last, true) &&
        (previous === null || (previous === "block" && lastBlock === region.first - 1))) {
        const text = writeBetween(null, piece.from, piece.to, null).replace(/^\n+|\n+$/g, "");
        out += (previous === null ? "" : gap(region.first - 1, region.first)) + text;
        pending = next ? gap(region.last, region.last + 1) : "";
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

/* ---------- The editor's side ---------- */

// Blocks in a file as the given editor reads and writes them. `editor` is a Toast UI Editor; its
// Markdown reader, converter and schema are used without touching what it shows.
function createBodyKeeper(editor) {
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
    for (let node = root.firstChild; node; node = node.next) {
      const [[startLine], [endLine]] = node.sourcepos;
      let last = Math.min(Math.max(endLine, startLine), lineEnds.length) - 1;
      const first = startLine - 1;
      while (last > first && blankLine(last)) last--;
      let blockKeys = [];
      let shapes = [];
      try {
        // A block the editor has no reading for (a link reference definition) shows as nothing;
        // converted alone it would come out as the empty paragraph that fills an empty document.
        if (convertor.toWwConvertors[node.type]) {
          quietly(() => convertor.toWysiwygModel(node)).content.forEach((child) => {
            blockKeys.push(keyOf(child));
            shapes.push(shapeOf(child));
          });
        }
      } catch {
        blockKeys = [{}]; // matches nothing: the editor's own text is written for this block
        shapes = [""];
      }
      blocks.push({ start: lineStarts[first], end: lineEnds[last], keys: blockKeys, shapes });
      yield;
    }
    return blocks;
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
        writeBetween(nodes, before, from, to, after));
    },
  };
}
