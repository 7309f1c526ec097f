// How a document's Markdown becomes HTML, the same in the editor and on the print page: the
// sanitizer, the content plugins, and the bounds beyond which a chart or a diagram is not drawn.
"use strict";

const SANITIZE_OPTIONS = {
  ADD_ATTR: ["rel", "target", "hreflang", "type"],
  FORBID_TAGS: ["input", "script", "textarea", "form", "button", "select", "meta", "style", "link",
    "title", "object", "base", "iframe", "embed"],
};

function sanitizeHTML(html) {
  return DOMPurify.sanitize(html, SANITIZE_OPTIONS);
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
function refusalOf(kind, text) {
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

// Wraps a plugin so that its blocks of these kinds beyond the bounds render as a note instead.
function bounded(plugin, kinds) {
  return (context, options) => {
    const made = plugin(context, options);
    const renderers = { ...made.toHTMLRenderers };
    for (const kind of kinds) {
      const render = renderers[kind];
      if (typeof render !== "function") continue;
      renderers[kind] = (node, renderContext) => {
        const refusal = refusalOf(kind === "chart" ? "chart" : "uml", node.literal || "");
        return refusal ? refusedBlock(refusal) : render(node, renderContext);
      };
    }
    return { ...made, toHTMLRenderers: renderers };
  };
}

// The options that decide the document's HTML, for the editor and for a viewer of the same text.
// `chartPlugin` is the plugin that draws charts (the editor's loads the chart library when first used).
function contentOptions(chartPlugin) {
  const { codeSyntaxHighlight, colorSyntax, tableMergedCell, uml } = toastui.Editor.plugin;
  return {
    customHTMLSanitizer: sanitizeHTML,
    // Reference links read as links, and their definitions stay in the file as they are.
    referenceDefinition: true,
    plugins: [
      [bounded(chartPlugin, ["chart"]), { minWidth: 100, maxWidth: 600, minHeight: 100, maxHeight: 300 }],
      [codeSyntaxHighlight, { highlighter: Prism }],
      colorSyntax,
      tableMergedCell,
      // With a scheme: the plugin's own address has none and would resolve against the page's scheme.
      [bounded(uml, ["uml", "plantUml"]), { rendererURL: "https://www.plantuml.com/plantuml/png/" }],
    ],
  };
}
