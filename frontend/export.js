// Print and Save as PDF on the editor page: the rendered document below the skill's name and
// description. The PDF is drawn in the page (html2pdf.js) and its bytes are written by the host.
"use strict";

/* ---------- Page geometry (also used directly by the end-to-end tests) ---------- */

// Page margins in mm: top, left, bottom, right.
const PDF_MARGIN = [12, 12, 14, 12];
// The 186 mm content width of an A4 page at 96 pixels per inch: one layout pixel per page pixel.
const PDF_CONTENT_W = 703;
// The 271 mm content height in the same layout pixels; not rounded.
const PDF_PAGE_H = (271 / 186) * 703;
// Slack at the bottom of each page for the renderer's rounding of slice heights.
const PDF_SAFETY = 10;
// A block moved to the next page starts this far below its top.
const PDF_OVERSHOOT = 4;
// The empty block that ends the container: the rasteriser may clip a line that touches its bottom edge.
const PDF_TAIL_H = 48;
const PDF_SCALE = 2;

const PDF_RENDER_OPTIONS = Object.freeze({
  margin: PDF_MARGIN,
  image: { type: "jpeg", quality: 0.98 },
  // The rasteriser logs every step to the console unless told not to, and copies the whole page
  // before each drawing: the editor beside the container need not be copied.
  html2canvas: {
    scale: PDF_SCALE,
    useCORS: true,
    logging: false,
    ignoreElements: (element) => element.id === "app-root",
  },
  jsPDF: { unit: "mm", format: "a4", orientation: "portrait" },
  // Only explicit break markers, and the document has none: the spacers decide the pages.
  pagebreak: { mode: ["legacy"] },
});

// The renderer cuts its drawing into slices of whole pixels: slightly less than a page's layout height.
const PDF_SLICE_H = Math.floor(PDF_CONTENT_W * PDF_SCALE * (271 / 186)) / PDF_SCALE;
// Pages drawn per pass. One drawing of the whole document exceeds the largest canvas the webview
// allows beyond about sixteen pages and comes out blank; passes of a few pages also keep the slices'
// rounding from adding up past the safety slack.
const PDF_PAGES_PER_PASS = 8;

/** The proposed name of the PDF: the skill's name, else the document's file name, else "document". */
function pdfFileName(name, path) {
  const base = String(name || "").trim() || (typeof baseName === "function" ? baseName(path) : "") || "document";
  // A proposal is a bare name: a separator inside a skill's name must not choose a folder.
  return base.replace(/\.(md|markdown|txt)$/i, "").replace(/[\\/]/g, "-") + ".pdf";
}

/**
 * Inserts a spacer before every block that would end in the last PDF_SAFETY pixels of a page or
 * beyond, so that the page cut falls into the space between blocks. A block taller than a page
 * stays where it is; the blocks after it are measured against the page in which it ends.
 */
function paginatePdfContainer(container) {
  const H = PDF_PAGE_H;
  let page = 0;
  for (const block of Array.from(container.children)) {
    const top = block.getBoundingClientRect().top - container.getBoundingClientRect().top;
    const height = block.getBoundingClientRect().height;
    const bottom = top + height;
    if (height <= H && bottom > page * H + (H - PDF_SAFETY)) {
      const spacer = document.createElement("div");
      spacer.className = "pdf-spacer";
      spacer.style.height = Math.max(0, (page + 1) * H - top + PDF_OVERSHOOT) + "px";
      container.insertBefore(spacer, block);
      page += 1;
    } else if (bottom > (page + 1) * H) {
      page = Math.floor(bottom / H);
    }
  }
}

/* ---------- The document with its header ---------- */

function docHeaderFields() {
  return {
    name: document.getElementById("fm-name").value.trim(),
    description: document.getElementById("fm-desc").value.trim(),
  };
}

// The header block, or null without a name and a description. Always text, never markup.
function buildDocHeader(inlineStyles) {
  const { name, description } = docHeaderFields();
  if (name === "" && description === "") return null;
  const header = document.createElement("div");
  header.className = "fm-print";
  if (name !== "") {
    const heading = document.createElement("h1");
    heading.textContent = name;
    header.appendChild(heading);
  }
  if (description !== "") {
    const paragraph = document.createElement("p");
    paragraph.textContent = description;
    header.appendChild(paragraph);
  }
  if (inlineStyles) {
    Object.assign(header.style, { margin: "0 0 18px", padding: "0 0 12px", borderBottom: "1px solid #ddd" });
    const heading = header.querySelector("h1");
    if (heading) heading.style.margin = "0 0 4px";
    const paragraph = header.querySelector("p");
    if (paragraph) Object.assign(paragraph.style, { margin: "0", color: "#555" });
  }
  return header;
}

// The editor's rendered HTML as nodes; a template never runs what it parses.
function renderedBody() {
  const template = document.createElement("template");
  template.innerHTML = sourceActive() ? sourceHtml() : editor.getHTML();
  return template.content;
}

/** The print area's content: the header (when there is one), then the body styled as the editor's preview. */
function renderDocHtml() {
  const fragment = document.createDocumentFragment();
  const header = buildDocHeader(false);
  if (header) fragment.appendChild(header);
  const body = document.createElement("div");
  body.className = "toastui-editor-contents";
  body.appendChild(renderedBody());
  fragment.appendChild(body);
  return fragment;
}

/** The PDF container: the header, each top-level block of the document, and the empty tail. */
function buildPdfContainer() {
  const container = document.createElement("div");
  container.className = "markdown-body";
  container.style.width = PDF_CONTENT_W + "px";
  container.style.background = "#fff";
  const header = buildDocHeader(true);
  if (header) container.appendChild(header);
  container.appendChild(renderedBody());
  const tail = document.createElement("div");
  tail.className = "pdf-tail";
  tail.style.height = PDF_TAIL_H + "px";
  container.appendChild(tail);
  return container;
}

/* ---------- Print ---------- */

function doPrint() {
  document.getElementById("print-area").replaceChildren(renderDocHtml());
  window.print();
}

/* ---------- Save as PDF ---------- */

const LAYOUT_PROPERTIES = ["position", "left", "top", "visibility"];

// Lays the container out in the page, invisible, inserts the spacers and takes it out again:
// the renderer draws a detached element in a container of its own. Answers the container's
// height and where each of its blocks lies, top to bottom.
function layOutPdfContainer(container) {
  Object.assign(container.style, { position: "absolute", left: "0", top: "0", visibility: "hidden" });
  document.body.appendChild(container);
  paginatePdfContainer(container);
  const origin = container.getBoundingClientRect();
  const blocks = Array.from(container.children, (block) => {
    const box = block.getBoundingClientRect();
    return { top: box.top - origin.top, bottom: box.bottom - origin.top };
  });
  container.remove();
  for (const property of LAYOUT_PROPERTIES) container.style.removeProperty(property);
  return { height: origin.height, blocks };
}

// The passes of the drawing: where each starts in the container and how tall it is. A pass's
// pages start at exact page boundaries; within a pass the renderer cuts slices of PDF_SLICE_H.
function pdfPasses(height) {
  const passes = [];
  for (let y = 0; y === 0 || y < height - 0.5; y += PDF_PAGES_PER_PASS * PDF_PAGE_H) {
    const rest = height - y;
    const pages = Math.min(PDF_PAGES_PER_PASS, Math.max(1, Math.ceil(rest / PDF_PAGE_H)));
    passes.push({ y, height: Math.max(1, Math.min(Math.ceil(rest), pages * PDF_SLICE_H)) });
  }
  return passes;
}

// Blocks this far outside a pass are left out of its drawing; glyphs may reach a little past their box.
const PDF_PASS_REACH = 16;

// In the rasteriser's copy of the page, hides the blocks that lie wholly outside a pass: it then
// neither measures nor draws them, and hidden blocks keep their place, so the others keep theirs.
function hideBlocksOutside(pass, blocks) {
  return (copy) => {
    const container = copy.querySelector(".html2pdf__container > .markdown-body");
    if (!container) return;
    // The rasteriser adds its own elements for the container's ::before and ::after.
    const children = Array.from(container.children).filter((child) => child.tagName !== "HTML2CANVASPSEUDOELEMENT");
    if (children.length !== blocks.length) return;
    children.forEach((child, index) => {
      const { top, bottom } = blocks[index];
      if (bottom < pass.y - PDF_PASS_REACH || top > pass.y + pass.height + PDF_PASS_REACH) {
        child.style.setProperty("visibility", "hidden", "important");
      }
    });
  };
}

// Draws the laid-out container onto A4 pages; answers the PDF's bytes. The html2canvas options'
// `y` replaces the drawn element's own top, which the renderer's container puts at 0.
async function renderPdf(container, layout) {
  const passes = pdfPasses(layout.height);
  let worker = html2pdf().set(PDF_RENDER_OPTIONS).from(container);
  passes.forEach((pass, index) => {
    if (index > 0) worker = worker.get("pdf").then((pdf) => void pdf.addPage());
    worker = worker
      .set({
        html2canvas: {
          ...PDF_RENDER_OPTIONS.html2canvas,
          y: pass.y,
          height: pass.height,
          onclone: hideBlocksOutside(pass, layout.blocks),
        },
        // Link areas go in once, with the last pass, when every page exists.
        enableLinks: index === passes.length - 1,
      })
      .toCanvas()
      .toPdf();
  });
  const blob = await worker.outputPdf("blob");
  return new Uint8Array(await blob.arrayBuffer());
}

// The bridge sends a byte array beside its JSON, as the bytes themselves.
function writePdf(path, bytes) {
  return hostInvoke("write_binary", { path, data: bytes });
}

let pdfExports = 0;

// A renderer that fails mid-drawing leaves its invisible full-window layer, which would take every
// click on the page, and its copy of the page in a hidden frame; both hold a copy of the container,
// marked with its export.
function removeRendererLayers(exportId) {
  const ours = (root) => !!root && !!root.querySelector(`[data-pdf-export="${exportId}"]`);
  for (const layer of document.querySelectorAll(".html2pdf__overlay")) {
    if (ours(layer)) layer.remove();
  }
  for (const frame of document.querySelectorAll("iframe.html2canvas-container")) {
    if (ours(frame.contentDocument)) frame.remove();
  }
}

// Everything after the save dialog. A failure is shown on the page; the container never stays.
async function exportPdfTo(path) {
  const exportId = String(++pdfExports);
  let container = null;
  try {
    await loadPdfLibraries();
    container = buildPdfContainer();
    container.dataset.pdfExport = exportId;
    const layout = layOutPdfContainer(container);
    const bytes = await renderPdf(container, layout);
    await writePdf(path, bytes);
  } catch (error) {
    console.error("PDF export failed", error);
    showNotice("The PDF was not saved: " + errorText(error), { kind: "err", key: "pdf-export" });
  } finally {
    if (container && container.isConnected) container.remove();
    removeRendererLayers(exportId);
  }
}

async function doExportPdf() {
  const bridge = window.HostBridge;
  if (!bridge) return;
  let answer;
  try {
    answer = await bridge.dialog.save({
      defaultPath: pdfFileName(docHeaderFields().name, currentPath),
      filters: [{ name: "PDF", extensions: ["pdf"] }],
    });
  } catch {
    return;
  }
  const path = typeof answer === "string" ? answer : answer && typeof answer.path === "string" ? answer.path : null;
  if (path) await exportPdfTo(path);
}
