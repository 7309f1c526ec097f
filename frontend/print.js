// The print page: lays one document out for Save as PDF and Print, in a page of its own that is
// never shown, so that its renderer, not the editor's, does the rendering and the printing. The
// host hands it the job through the web channel (`printJob`) and prints the page once it is told
// that the layout is done.
import { errorText } from "./shared/host.js";
import { CHART_SCRIPTS, loadScript } from "./late-libraries.js";
import { useDiagramServer, useRemoteContent } from "./remote-images.js";
import { contentOptions, showMissingImages, useOwnFiles } from "./rendering.js";

// A page's content height in CSS pixels: A4 less the top and bottom margins the host prints with.
const PAGE_CONTENT_HEIGHT = ((297 - 12 - 14) / 25.4) * 96;
// Beyond this many pages the printing takes minutes and well over a gigabyte of memory.
const MAX_PAGES = 600;
// How long images (a diagram from its drawing service, say) may take before the page is printed
// without the ones still missing.
const IMAGE_WAIT_MS = 15000;
// Tables with this many columns or more are set in smaller type, step by step.
const WIDE_TABLE_STEPS = [
  [12, "table-cols-12"],
  [9, "table-cols-9"],
  [6, "table-cols-6"],
];

function connectHost() {
  return new Promise((resolve) => {
    const attempt = () => {
      if (typeof qt === "undefined" || !qt.webChannelTransport || typeof QWebChannel === "undefined") {
        setTimeout(attempt, 5);
        return;
      }
      new QWebChannel(qt.webChannelTransport, (channel) => resolve(channel.objects.printJob));
    };
    attempt();
  });
}

// The fetch API refuses the program's own scheme; a request does not.
function readJob(address) {
  return new Promise((resolve, reject) => {
    const request = new XMLHttpRequest();
    request.open("GET", address);
    request.overrideMimeType("text/plain; charset=utf-8");
    request.onload = () => {
      if (request.status !== 200) reject("The document to print did not reach its page.");
      else resolve(JSON.parse(request.responseText));
    };
    request.onerror = () => reject("The document to print did not reach its page.");
    request.send();
  });
}

/* ---------- The document ---------- */

// The skill's name and description above the body, as text.
function renderHeader(name, description) {
  if (name === "" && description === "") return null;
  const header = document.createElement("header");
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
  return header;
}

// Charts are printed as their first drawing: the library's animation would be caught half-way.
function drawChartsAtOnce() {
  const library = toastui.Chart;
  for (const key of Object.keys(library)) {
    const make = library[key];
    if (!/Chart$/.test(key) || typeof make !== "function") continue;
    library[key] = (props) => {
      const options = (props && props.options) || {};
      return make({ ...props, options: { ...options, chart: { ...options.chart, animation: false } } });
    };
  }
}

async function loadCharts() {
  await loadScript(CHART_SCRIPTS[0]);
  drawChartsAtOnce();
  await loadScript(CHART_SCRIPTS[1]);
}

function renderBody(markdown, into) {
  toastui.Editor.factory({
    el: into,
    viewer: true,
    usageStatistics: false,
    initialValue: markdown,
    ...contentOptions(toastui.Editor.plugin.chart || (() => ({ toHTMLRenderers: {} }))),
  });
}

const nextFrame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));

// Each chart is drawn in a task of its own after the document's HTML is in place.
async function chartsDrawn(root) {
  const containers = Array.from(root.querySelectorAll("[data-chart-id]"));
  while (containers.some((container) => container.childNodes.length === 0)) {
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
  await nextFrame();
  await nextFrame();
}

function imagesSettled(root) {
  const pending = Array.from(root.querySelectorAll("img")).filter((image) => !image.complete);
  const settled = pending.map(
    (image) => new Promise((resolve) => {
      image.addEventListener("load", resolve, { once: true });
      image.addEventListener("error", resolve, { once: true });
    }),
  );
  return Promise.race([Promise.all(settled), new Promise((resolve) => setTimeout(resolve, IMAGE_WAIT_MS))]);
}

/* ---------- Fitting the page ---------- */

function columnCount(table) {
  let most = 0;
  for (const row of table.rows) {
    let columns = 0;
    for (const cell of row.cells) columns += cell.colSpan || 1;
    most = Math.max(most, columns);
  }
  return most;
}

// A block that needs `px` at the top of its page: a heading just above it asks that much room
// below itself, anything else gets an empty block before it that asks it.
function needRoom(block, px) {
  let keeper = block.previousElementSibling;
  if (!keeper || !keeper.classList.contains("keep-with-next")) {
    keeper = document.createElement("div");
    keeper.className = "room-keeper";
    block.before(keeper);
  }
  keeper.style.setProperty("--room", `max(6em, ${Math.ceil(px)}px + 1em)`);
}

// A run of characters without a space that is long enough to widen a table by itself.
const LONG_RUN = /\S{20,}/;

// Wide tables get smaller type. One still wider than the page breaks its long runs of characters
// (an address, say) where it must, and if that is not enough, any word.
function fitTableWidths(root, tables) {
  for (const table of tables) {
    const columns = columnCount(table);
    const step = WIDE_TABLE_STEPS.find(([least]) => columns >= least);
    if (step) table.classList.add(step[1]);
  }
  const width = root.getBoundingClientRect().width;
  const tooWide = (table) => table.getBoundingClientRect().width > width + 0.5;
  const wide = tables.filter(tooWide);
  for (const table of wide) {
    for (const cell of table.querySelectorAll("th, td")) {
      if (LONG_RUN.test(cell.textContent)) cell.classList.add("cell-breaks");
    }
  }
  for (const table of wide.filter(tooWide)) table.classList.add("table-squeezed");
}

// The height of a table's header and first two rows.
function tableStart(table) {
  const rows = Array.from(table.rows);
  const head = rows.filter((row) => row.parentElement.tagName === "THEAD").length;
  const last = rows[Math.min(rows.length, head + 2) - 1];
  return last ? last.getBoundingClientRect().bottom - table.getBoundingClientRect().top : 0;
}

// A block the printing never breaks: an image or a chart standing alone, or a table kept whole.
function unbroken(block) {
  if (block.tagName === "TABLE") return block.classList.contains("keep-whole");
  if (block.matches("[data-chart-id], .content-refused")) return true;
  return block.tagName === "P" && block.textContent.trim() === "" && block.querySelector("img") !== null;
}

// Where the document has tables, images or charts, it is laid out here to fit them to the page:
// wide tables fitted to its width; a table of less than half a page kept whole, a longer one
// started on a page with room for its header and first two rows (the printing would leave a
// header row alone at a page's foot); and a heading given room for all of an unbroken block after
// it. The printing lays the document out again for the paper.
function fitBlocks(root) {
  const tables = Array.from(root.querySelectorAll("table"));
  const hasOthers = root.querySelector("img, [data-chart-id]") !== null;
  if (tables.length === 0 && !hasOthers) return;
  fitTableWidths(root, tables);
  const measured = tables.map((table) => ({ table, whole: table.getBoundingClientRect().height, start: tableStart(table) }));
  for (const { table, whole } of measured) {
    if (whole < PAGE_CONTENT_HEIGHT / 2) table.classList.add("keep-whole");
  }
  const headed = Array.from(root.querySelectorAll(":scope > .keep-with-next + *")).filter(unbroken);
  const heights = headed.map((block) => Math.min(block.getBoundingClientRect().height, PAGE_CONTENT_HEIGHT));
  headed.forEach((block, index) => needRoom(block, heights[index]));
  for (const { table, whole, start } of measured) {
    if (whole >= PAGE_CONTENT_HEIGHT / 2 && table.parentElement === root) needRoom(table, start);
  }
}

// A heading keeps room below it on its page for the first lines of what follows (the web engine's
// printing does not avoid a break after a heading): it goes, with any headings right after it,
// into a block that the page break goes around and that reaches a few lines further down.
function keepHeadingsWithNext(root) {
  const isHeading = (element) => /^H[1-6]$/.test(element.tagName);
  for (let element = root.firstElementChild; element; element = element.nextElementSibling) {
    if (!isHeading(element)) continue;
    const group = [element];
    while (element.nextElementSibling && isHeading(element.nextElementSibling)) {
      element = element.nextElementSibling;
      group.push(element);
    }
    const keep = document.createElement("div");
    keep.className = "keep-with-next";
    group[0].before(keep);
    keep.append(...group);
    element = keep;
  }
}

/* ---------- The job ---------- */

// A document this long, or of this many lines, may run past the page limit; only then is it laid
// out here to count its pages.
const COUNT_PAGES_FROM_LENGTH = 256 * 1024;
const COUNT_PAGES_FROM_LINES = 5000;

function mayRunLong(markdown) {
  if (markdown.length > COUNT_PAGES_FROM_LENGTH) return true;
  let lines = 0;
  for (let at = markdown.indexOf("\n"); at !== -1; at = markdown.indexOf("\n", at + 1)) {
    if (++lines > COUNT_PAGES_FROM_LINES) return true;
  }
  return false;
}

async function layOut(job) {
  const header = renderHeader(String(job.name || "").trim(), String(job.description || "").trim());
  if (header) document.body.appendChild(header);
  const body = document.createElement("div");
  body.id = "print-body";
  document.body.appendChild(body);
  const markdown = String(job.markdown || "");
  // The editor's grant for the document's own pictures.
  useOwnFiles(typeof job.files === "string" ? job.files : null);
  useRemoteContent(typeof job.remote === "string" ? job.remote : null);
  useDiagramServer(job.diagramServer);
  const hasCharts = /^\s*\$\$chart\s*$/m.test(markdown);
  if (hasCharts) await loadCharts();
  renderBody(markdown, body);
  performance.mark("print-rendered");
  if (hasCharts) await chartsDrawn(body);
  await imagesSettled(body);
  await document.fonts.ready;
  const contents = body.querySelector(".toastui-editor-contents") || body;
  keepHeadingsWithNext(contents);
  fitBlocks(contents);
  const report = { refused: body.querySelectorAll(".content-refused").length };
  if (mayRunLong(markdown)) {
    const pages = Math.ceil(document.documentElement.scrollHeight / PAGE_CONTENT_HEIGHT);
    if (pages > MAX_PAGES) {
      throw `the document is too long: about ${pages.toLocaleString("en-US")} pages (at most ${MAX_PAGES.toLocaleString("en-US")}).`;
    }
    report.pages = pages;
  }
  return report;
}

// The address of the document's record, once the host has it.
function jobAddress(host) {
  return new Promise((resolve) => {
    if (host.job) resolve(host.job);
    else host.jobChanged.connect(() => resolve(host.job));
  });
}

// The marks are for timing the page from outside.
async function printPageMain() {
  const host = await connectHost();
  performance.mark("print-connected");
  try {
    const job = await readJob(await jobAddress(host));
    performance.mark("print-job");
    const report = await layOut(job);
    performance.mark("print-laid-out");
    host.laidOut(JSON.stringify(report));
  } catch (error) {
    host.fail(errorText(error));
  }
}

showMissingImages();
printPageMain();
