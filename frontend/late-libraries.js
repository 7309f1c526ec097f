// Page libraries that the first paint does not need, loaded when first used and in the order the
// page's scripts would have had: charts (the chart library, then its editor plugin), the code
// highlighter's languages and the source editor for large documents.
import { errorText } from "./shared/host.js";
import { showNotice } from "./shared/notices.js";

export const CHART_SCRIPTS = ["vendor/toastui-chart.js", "vendor/toastui-editor-plugin-chart.js"];
const SOURCE_EDITOR_SCRIPTS = ["vendor/codemirror.js"];

const lateScripts = new Map(); // source -> promise of its load

export function loadScript(source) {
  if (!lateScripts.has(source)) {
    const loaded = new Promise((resolve, reject) => {
      const script = document.createElement("script");
      script.src = source;
      script.onload = () => resolve();
      script.onerror = () => {
        lateScripts.delete(source); // a later use tries again
        script.remove();
        reject("The page library " + source + " could not be loaded.");
      };
      document.body.appendChild(script);
    });
    lateScripts.set(source, loaded);
  }
  return lateScripts.get(source);
}

// One after another: each script may need the globals of the one before.
function loadScriptsInOrder(sources) {
  return sources.reduce((previous, source) => previous.then(() => loadScript(source)), Promise.resolve());
}

/* ---------- Charts ---------- */

let chartPluginArgs = null;
let chartRenderer = null; // the real plugin's renderer, once its scripts are in

function loadChartLibraries() {
  return loadScriptsInOrder(CHART_SCRIPTS).then(() => {
    if (!chartRenderer && chartPluginArgs) {
      chartRenderer = toastui.Editor.plugin.chart(...chartPluginArgs).toHTMLRenderers.chart;
    }
  });
}

let lateChartCount = 0;

// Stands in for the chart plugin. Before its libraries are in, a chart block renders as the same
// empty container with an id of its own; once loaded, the real plugin renders the block and draws
// into that container under the id it chose.
export function lateChartPlugin(context, options) {
  chartPluginArgs = [context, options];
  return {
    toHTMLRenderers: {
      chart(node, renderContext) {
        if (chartRenderer) return chartRenderer(node, renderContext);
        const id = "chart-late-" + ++lateChartCount;
        const literal = node.literal;
        const containers = () => document.querySelectorAll(`[data-chart-id="${id}"]`);
        loadChartLibraries().then(
          () => {
            const tokens = chartRenderer({ literal }, renderContext);
            const drawnId = tokens[0].attributes["data-chart-id"];
            for (const container of containers()) container.setAttribute("data-chart-id", drawnId);
          },
          (error) => {
            for (const container of containers()) container.textContent = errorText(error);
          },
        );
        return [
          { type: "openTag", tagName: "div", outerNewLine: true, attributes: { "data-chart-id": id } },
          { type: "closeTag", tagName: "div", outerNewLine: true },
        ];
      },
    },
  };
}

/* ---------- Code highlighting ---------- */

// The highlighter with all its languages took longer to load than every other library of the page
// together; it is loaded the first time a code block names a language.
const HIGHLIGHTER_SCRIPT = "vendor/toastui-editor-plugin-code-syntax-highlight-all.js";
let highlighterReady = false;
let highlighterAsked = false; // once: a highlighter that failed to load is not asked for on every block
let languageNames = null; // the plugin's list for choosing a block's language, filled once loaded
let highlighterLoaded = () => {};

function loadHighlighter() {
  highlighterAsked = true;
  loadScript(HIGHLIGHTER_SCRIPT).then(
    () => {
      highlighterReady = true;
      const { languages } = globalThis.Prism;
      languageNames?.push(...Object.keys(languages).filter((name) => typeof languages[name] !== "function"));
      highlighterLoaded();
    },
    (error) => showNotice(errorText(error) + " Code is shown without colours.", { kind: "warn", key: "highlighter" }),
  );
}

// Until the highlighter is in, the plugin sees no language; asking for one with a name loads it.
const NO_LANGUAGES_YET = new Proxy({}, {
  getOwnPropertyDescriptor(_target, name) {
    if (!highlighterAsked && typeof name === "string" && name !== "") loadHighlighter();
    return undefined;
  },
});

// The plugin's highlighter: Prism once loaded.
const lateHighlighter = {
  get languages() {
    return highlighterReady ? globalThis.Prism.languages : NO_LANGUAGES_YET;
  },
  highlight: (...args) => globalThis.Prism.highlight(...args),
  tokenize: (...args) => globalThis.Prism.tokenize(...args),
};

// The code highlighting plugin's options for the editor page; `loaded` runs once the languages are
// in, to highlight the code blocks shown meanwhile.
export function lateHighlighterOptions(loaded) {
  highlighterLoaded = loaded;
  return {
    highlighter: lateHighlighter,
    languagesLater(names) {
      languageNames = names;
    },
  };
}

/* ---------- Source editor ---------- */

// The source editor's library (the global CodeMirror), loaded the first time a document needs it.
export function loadSourceEditorLibrary() {
  return loadScriptsInOrder(SOURCE_EDITOR_SCRIPTS);
}
