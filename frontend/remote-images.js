// A document's remote pictures and diagrams: addresses on other hosts. The pages' policy never lets
// them load from there; once the person allows it, the host fetches them under a grant
// ("/remote/<token>"). Until then each one is a placeholder saying what was not loaded.

// Web addresses, also without a scheme ("//host/x"), which would take the page's own.
const REMOTE = /^\s*(?:https?:)?\/\//i;

// Where the diagram plugin sends a diagram's text.
export const DIAGRAM_SERVER = "https://www.plantuml.com/plantuml/";

let grants = new Map(); // document path ("" for a new one) -> its grant
let shownDocument = "";
let heldCount = 0; // remote addresses held back since the document was shown
let diagramServer = DIAGRAM_SERVER;

// The grant of the document shown now, or null while it may not load remote content.
export function remoteContentPath() {
  return grants.get(shownDocument) ?? null;
}

// From now on pictures belong to this document (null: a new one, which is always new: a grant
// made for one lapses with it).
export function showRemoteContentOf(path) {
  if (shownDocument === "" || path === null) grants.delete("");
  shownDocument = path ?? "";
  heldCount = 0;
}

// The document shown, as last given ("" for a new one).
export function shownRemoteDocument() {
  return shownDocument;
}

// The shown document was saved under this path: it is the same document, drawn as it was.
export function remoteDocumentRenamed(path) {
  if (shownDocument === "") grants.delete("");
  shownDocument = path ?? "";
}

export function heldRemoteCount() {
  return heldCount;
}

// The host's grant for a document; later pictures of that document load through it.
export function grantRemoteContent(path, granted) {
  if (typeof granted === "string") grants.set(path ?? "", granted);
}

// The print page takes the grant of the document it prints.
export function useRemoteContent(granted) {
  grants = new Map();
  shownDocument = "";
  grantRemoteContent(null, granted);
}

// The diagram server in use, which the print page is given too.
export function diagramServerInUse() {
  return diagramServer;
}

// A diagram server of the person's own takes the place of the public one.
export function useDiagramServer(server) {
  diagramServer = typeof server === "string" && /^https?:\/\//i.test(server) ? server.replace(/\/?$/, "/") : DIAGRAM_SERVER;
}

export function isRemote(link) {
  return typeof link === "string" && REMOTE.test(link);
}

function absolute(link) {
  const trimmed = link.trim();
  const address = trimmed.startsWith("//") ? "https:" + trimmed : trimmed;
  return address.toLowerCase().startsWith(DIAGRAM_SERVER) ? diagramServer + address.slice(DIAGRAM_SERVER.length) : address;
}

function isDiagram(address) {
  return address.toLowerCase().startsWith(diagramServer.toLowerCase());
}

/* ---------- What was not loaded ---------- */

let blockedListener = null;

// The listener hears each remote address that was kept from loading.
export function whenRemoteBlocked(listener) {
  blockedListener = listener;
}

function blocked(address) {
  heldCount++;
  if (blockedListener) blockedListener(address);
}

function hostOf(address) {
  try {
    return new URL(address).host;
  } catch {
    return address;
  }
}

export function placeholderText(address) {
  return isDiagram(address)
    ? `Diagram not drawn: its text would be sent to ${hostOf(address)}.`
    : `Remote picture not loaded: ${hostOf(address)}.`;
}

function escapeXml(text) {
  return text.replace(/[<>&"]/g, (c) => ({ "<": "&lt;", ">": "&gt;", "&": "&amp;", '"': "&quot;" })[c]);
}

const placeholders = new Map(); // placeholder picture -> the address it stands for

// A picture that says what was not loaded, sized to its words.
function placeholder(address) {
  const text = placeholderText(address);
  const width = Math.min(640, 24 + text.length * 7);
  // The address inside makes each placeholder the one of its own address.
  const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="40"><desc>${escapeXml(address)}</desc>` +
    `<rect x="0.5" y="0.5" width="${width - 1}" height="39" rx="6" fill="#f9fafb" stroke="#9ca3af" stroke-dasharray="4 3"/>` +
    `<text x="12" y="25" font-family="sans-serif" font-size="12" fill="#4b5563">${escapeXml(text)}</text></svg>`;
  const picture = "data:image/svg+xml;charset=utf-8," + encodeURIComponent(svg);
  placeholders.set(picture, address);
  return picture;
}

// Where a remote picture is drawn from: through the host once allowed, else a placeholder.
export function remoteImageAddress(link) {
  const address = absolute(link);
  const granted = remoteContentPath();
  if (granted) return new URL(granted + "?url=" + encodeURIComponent(address), location.href).href;
  blocked(address);
  return placeholder(address);
}

/* ---------- Diagrams ---------- */

// A plugin's rendered tokens with the pictures written into their HTML readdressed (the diagram
// plugin's picture address carries the diagram's text), also where the rich editor draws the block
// without the sanitizer.
export function remotePicturesIn(tokens) {
  return tokens.map((token) =>
    token.type === "html" && typeof token.content === "string"
      ? { ...token, content: token.content.replace(/(<img\s[^>]*?src=")([^"]*)(")/gi,
        (whole, start, link, end) => (isRemote(link) ? start + escapeXml(remoteImageAddress(link)) + end : whole)) }
      : token);
}

/* ---------- Loads in rendered HTML ---------- */

// The attributes through which rendered HTML loads something besides a picture's src, each
// remembered as `data-remote-<name>` while its remote addresses are held back.
const LOADING_ATTRIBUTES = ["srcset", "href", "xlink:href", "background", "poster", "style", "src"];
const CSS_URL = /url\(\s*(['"]?)(.*?)\1\s*\)/gi;

function heldName(name) {
  return "data-remote-" + name.replace(":", "-");
}

// The attribute's value with its remote addresses readdressed, or null when one is held back.
function readdressed(name, value) {
  let held = false;
  const readdress = (link) => {
    const address = remoteImageAddress(link);
    if (address.startsWith("data:")) held = true;
    return address;
  };
  let result;
  if (name === "style") {
    result = value.replace(CSS_URL, (whole, quote, link) => (isRemote(link) ? `url("${readdress(link)}")` : whole));
  } else if (name === "srcset") {
    result = value.split(",").map((candidate) => {
      const [link, ...size] = candidate.trim().split(/\s+/);
      return isRemote(link) ? [readdress(link), ...size].join(" ") : candidate.trim();
    }).join(", ");
  } else {
    result = readdress(value);
  }
  return held ? null : result;
}

function loadsThrough(node, name) {
  if (name === "href" || name === "xlink:href") return !["A", "AREA"].includes(node.nodeName.toUpperCase());
  if (name === "src") return node.nodeName !== "IMG"; // a picture's own src is readdressed with the own files
  return true;
}

function mentionsRemote(name, value) {
  if (name === "style") return [...value.matchAll(CSS_URL)].some((match) => isRemote(match[2]));
  if (name === "srcset") return value.split(",").some((candidate) => isRemote(candidate.trim().split(/\s+/)[0]));
  return isRemote(value);
}

// Called for every element of rendered HTML: remote loads go through the host or are held back.
export function guardRemoteLoads(node) {
  if (!node.getAttribute) return;
  for (const name of LOADING_ATTRIBUTES) {
    const value = node.getAttribute(name);
    if (value === null || !loadsThrough(node, name) || !mentionsRemote(name, value)) continue;
    const shown = readdressed(name, value);
    if (shown === null) {
      node.setAttribute(heldName(name), value);
      node.removeAttribute(name);
      if (node.nodeName === "IMG" || name === "poster") node.setAttribute("title", placeholderText(absolute(value)));
    } else {
      node.setAttribute(name, shown);
    }
  }
}

// The address behind a picture drawn through an earlier grant of the host, which may have lapsed
// (a window keeps only its latest grants).
function addressOfOtherGrant(shown) {
  try {
    const url = new URL(shown, location.href);
    const current = new URL(remoteContentPath(), location.href);
    if (url.origin !== location.origin || !url.pathname.startsWith("/remote/") || url.pathname === current.pathname) {
      return undefined;
    }
    return url.searchParams.get("url") ?? undefined;
  } catch {
    return undefined;
  }
}

// Once a grant came: the placeholders and held-back addresses under `root`, and pictures drawn
// under an older grant, load through it.
export function loadHeldRemoteContent(root) {
  if (!remoteContentPath()) return;
  for (const image of root.querySelectorAll("img")) {
    const shown = image.getAttribute("src") || "";
    const address = placeholders.get(shown) ?? addressOfOtherGrant(shown);
    if (address !== undefined) image.src = remoteImageAddress(address);
  }
  for (const name of LOADING_ATTRIBUTES) {
    for (const node of root.querySelectorAll(`[${CSS.escape(heldName(name))}]`)) {
      const value = node.getAttribute(heldName(name));
      node.removeAttribute(heldName(name));
      const shown = readdressed(name, value);
      if (shown !== null) node.setAttribute(name, shown);
    }
  }
}
