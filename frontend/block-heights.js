// The rich editor skips laying out and painting the blocks out of view (editor.css), each counted
// at the height it last had when shown. A block never shown counts at a typical height of its kind,
// and a block shown at another width or text size at a height it no longer has: a scroll computed
// against those would end elsewhere once the blocks come into view. So whenever blocks come in bulk
// or change their measure, the whole document is laid out for one frame, which gives every block
// its own height again.
const WHOLE = "data-whole-layout";
// A person's key adds a block or two; more than this at once is a paste, a replacement or an undo.
const BULK = 8;

let holder = null;
let round = 0;

// Lays out every block now and until their heights are kept, two frames from now.
export function layOutWhole() {
  if (!holder) return;
  holder.setAttribute(WHOLE, "");
  const mine = ++round;
  requestAnimationFrame(() => requestAnimationFrame(() => {
    if (mine === round) holder.removeAttribute(WHOLE);
  }));
}

// `holderEl` holds the editor (editor.css names the attribute on it); `root` is the rich editor's
// element that holds its blocks.
export function keepBlockHeights(holderEl, root) {
  holder = holderEl;
  new MutationObserver((records) => {
    let added = 0;
    for (const record of records) added += record.addedNodes.length;
    if (added > BULK) layOutWhole();
  }).observe(root, { childList: true });
  let width = null;
  new ResizeObserver(([entry]) => {
    const now = Math.round(entry.contentRect.width);
    if (width !== null && now !== width && now > 0) layOutWhole();
    width = now;
  }).observe(root);
  layOutWhole();
}
