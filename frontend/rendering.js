// How a document's Markdown becomes HTML, the same in the editor and on the print page: the
// sanitizer, the document's own pictures, the content plugins, and the bounds beyond which a chart
// or a diagram is not drawn.
import { guardRemoteLoads, isRemote, remoteImageAddress, remotePicturesIn } from "./remote-images.js";

const SANITIZE_OPTIONS = {
  ADD_ATTR: ["rel", "target", "hreflang", "type"],
  FORBID_TAGS: ["input", "script", "textarea", "form", "button", "select", "meta", "style", "link",
    "title", "object", "base", "iframe", "embed"],
};

export function sanitizeHTML(html) {
  return DOMPurify.sanitize(html, SANITIZE_OPTIONS);
}

/* ---------- A document's own pictures ---------- */

// The grant under which the host serves the open document's own files ("/own/<token>"); none for
// a document that has no folder yet.
export let ownFilesPath = null;

export function useOwnFiles(granted) {
  ownFilesPath = granted;
}

// A scheme of two letters or more: a drive letter ("C:") is no scheme.
const HAS_SCHEME = /^[a-z][a-z0-9+.-]+:/i;

// Where the page loads a picture that the document links: a web address through the host once
// allowed (remote-images.js), a data or memory address as it is, anything else as one of the
// document's own files, which the host serves when it is one.
export function ownImageAddress(link) {
  if (isRemote(link)) return remoteImageAddress(link);
  if (typeof link !== "string" || link === "" || HAS_SCHEME.test(link)) return link;
  return new URL((ownFilesPath || "/own/none") + "?link=" + encodeURIComponent(link), location.href).href;
}

// The parameter of an address of this page's own under the path, or null for any other address.
function parameterOfPageAddress(address, path, parameter) {
  try {
    const url = new URL(address, location.href);
    if (url.origin !== location.origin || !url.pathname.startsWith(path)) return null;
    return url.searchParams.get(parameter);
  } catch {
    return null;
  }
}

// The link as the document writes it, for an address made by ownImageAddress.
export function linkOfOwnAddress(address) {
  return parameterOfPageAddress(address, "/own/", "link");
}

// The web address that a picture fetched through the host stands for.
function remoteAddressOf(address) {
  return parameterOfPageAddress(address, "/remote/", "url");
}

// Pictures in rendered HTML (the preview, a viewer, the print page) are found the same way.
DOMPurify.addHook("afterSanitizeAttributes", (node) => {
  if (node.nodeName === "IMG" && node.hasAttribute("src")) node.setAttribute("src", ownImageAddress(node.getAttribute("src")));
  guardRemoteLoads(node);
});

// A document's content stays in its place: fixed or sticky content could cover the whole window.
DOMPurify.addHook("afterSanitizeAttributes", (node) => {
  if (node.style && /^(fixed|sticky)$/i.test(node.style.position)) node.style.removeProperty("position");
});

const MISSING_IMAGE_CLASS = "image-missing";

function missingImageText(link) {
  return `Missing picture: \u201C${link}\u201D is not a picture beside the document or in a folder below it.`;
}

// A picture that did not load is framed and named, with its own title kept for when it loads.
function onImageLoadOrError(event) {
  const image = event.target;
  if (!(image instanceof HTMLImageElement) || image.classList.contains("ProseMirror-separator")) return;
  if (event.type === "error") {
    if (!image.classList.contains(MISSING_IMAGE_CLASS)) image.dataset.ownTitle = image.getAttribute("title") || "";
    image.classList.add(MISSING_IMAGE_CLASS);
    const remote = remoteAddressOf(image.src);
    image.title = remote !== null ? `Remote picture not loaded: \u201C${remote}\u201D did not answer with a picture.`
      : missingImageText(linkOfOwnAddress(image.src) ?? image.getAttribute("src") ?? "");
  } else if (image.classList.contains(MISSING_IMAGE_CLASS)) {
    image.classList.remove(MISSING_IMAGE_CLASS);
    if (image.dataset.ownTitle) image.title = image.dataset.ownTitle;
    else image.removeAttribute("title");
    delete image.dataset.ownTitle;
  }
}

// Load and error events do not bubble; the page hears them on their way down.
export function showMissingImages() {
  document.addEventListener("error", onImageLoadOrError, true);
  document.addEventListener("load", onImageLoadOrError, true);
}

// The chart library took minutes over a million values and then ran out of memory, and the diagram
// plugin packs the whole text into one image address; beyond these a block is shown as a note.
const CHART_MAX_VALUES = 20000;
const CHART_MAX_LENGTH = 256 * 1024;
const UML_MAX_LENGTH = 32 * 1024;

// The values of a chart's data: its cells, counted up to the first empty line (the options follow
// it). A line's cells are split by commas or tabs, else by spaces.
function chartValueCount(text) {
  let values = 0;
  let separators = 0;
  let spaces = 0;
  let lineHasText = false;
  let spaceBefore = false;
  for (let i = 0; i <= text.length; i++) {
    const code = i < text.length ? text.charCodeAt(i) : 10;
    if (code === 10) {
      if (lineHasText) values += 1 + (separators > 0 ? separators : spaces);
      else if (values > 0) break;
      separators = spaces = 0;
      lineHasText = spaceBefore = false;
    } else if (code === 44 || code === 9) {
      separators++;
    } else if (code === 32 || code === 13) {
      spaceBefore = true;
    } else {
      if (spaceBefore && lineHasText) spaces++;
      lineHasText = true;
      spaceBefore = false;
    }
  }
  return values;
}

// Why a chart or diagram is not drawn, or null when it is.
export function refusalOf(kind, text) {
  const number = (n) => n.toLocaleString("en-US");
  if (kind === "chart") {
    if (text.length > CHART_MAX_LENGTH) {
      return `This chart was not drawn: its data are ${number(text.length)} characters long (at most ${number(CHART_MAX_LENGTH)}).`;
    }
    const values = chartValueCount(text);
    if (values > CHART_MAX_VALUES) {
      return `This chart was not drawn: it has ${number(values)} values (at most ${number(CHART_MAX_VALUES)}).`;
    }
  } else if (text.length > UML_MAX_LENGTH) {
    return `This diagram was not drawn: its text is ${number(text.length)} characters long (at most ${number(UML_MAX_LENGTH)}).`;
  }
  return null;
}

function refusedBlock(message) {
  return [
    { type: "openTag", tagName: "div", outerNewLine: true, classNames: ["content-refused"] },
    { type: "text", content: message },
    { type: "closeTag", tagName: "div", outerNewLine: true },
  ];
}

// Wraps a plugin so that its blocks of these kinds beyond the bounds render as a note instead, and
// the pictures of the others load only as remote pictures may.
export function bounded(plugin, kinds) {
  return (context, options) => {
    const made = plugin(context, options);
    const renderers = { ...made.toHTMLRenderers };
    for (const kind of kinds) {
      const render = renderers[kind];
      if (typeof render !== "function") continue;
      renderers[kind] = (node, renderContext) => {
        const refusal = refusalOf(kind === "chart" ? "chart" : "uml", node.literal || "");
        return refusal ? refusedBlock(refusal) : remotePicturesIn(render(node, renderContext));
      };
    }
    return { ...made, toHTMLRenderers: renderers };
  };
}

// The options that decide the document's HTML, for the editor and for a viewer of the same text.
// `chartPlugin` is the plugin that draws charts (the editor's loads the chart library when first used),
// `highlighting` the code highlighting plugin's options (the editor's loads the languages when first used).
export function contentOptions(chartPlugin, highlighting = { highlighter: globalThis.Prism }) {
  const { codeSyntaxHighlight, colorSyntax, tableMergedCell, uml } = toastui.Editor.plugin;
  return {
    customHTMLSanitizer: sanitizeHTML,
    // Reference links read as links, and their definitions stay in the file as they are.
    referenceDefinition: true,
    plugins: [
      [bounded(chartPlugin, ["chart"]), { minWidth: 100, maxWidth: 600, minHeight: 100, maxHeight: 300 }],
      [codeSyntaxHighlight, highlighting],
      colorSyntax,
      tableMergedCell,
      // With a scheme: the plugin's own address has none and would resolve against the page's scheme.
      [bounded(uml, ["uml", "plantUml"]), { rendererURL: "https://www.plantuml.com/plantuml/png/" }],
    ],
  };
}
