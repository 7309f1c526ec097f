// Assembles the page libraries from the pinned npm packages into plain browser scripts and style sheets.
// Usage: node frontend/tools/make-vendor.mjs <node_modules dir> <output vendor dir>
//
// The editor's package ships only CommonJS builds that require the prosemirror packages, and the plugin
// builds require their host libraries, so the CommonJS files are wrapped here in a small module registry
// instead of going through a bundler. Output is deterministic: same inputs, same bytes.

import fs from "node:fs";
import path from "node:path";
import { createRequire } from "node:module";
import { SPEED_PATCHES } from "./editor-speed-patches.mjs";

const [nodeModulesArg, outArg] = process.argv.slice(2);
if (!nodeModulesArg || !outArg) {
  console.error("usage: node make-vendor.mjs <node_modules dir> <output vendor dir>");
  process.exit(2);
}
// Resolved files carry real paths, so the folder is compared in its real form too (it may be a link).
const nodeModules = fs.realpathSync(path.resolve(nodeModulesArg));
const outDir = path.resolve(outArg);

const read = (file) => fs.readFileSync(file, "utf8");
const pkgFile = (rel) => path.join(nodeModules, rel);

// Byte-for-byte copies; a banner naming package, version and licence is added where the file has none.
const COPIES = [
  ["@toast-ui/editor", "dist/toastui-editor.css", "toastui-editor.css"],
  ["@toast-ui/editor", "dist/theme/toastui-editor-dark.css", "theme/toastui-editor-dark.css"],
  ["prismjs", "themes/prism.css", "prism.css"],
  ["@toast-ui/editor-plugin-code-syntax-highlight", "dist/toastui-editor-plugin-code-syntax-highlight.css",
    "toastui-editor-plugin-code-syntax-highlight.css"],
  ["tui-color-picker", "dist/tui-color-picker.css", "tui-color-picker.css"],
  ["@toast-ui/editor-plugin-color-syntax", "dist/toastui-editor-plugin-color-syntax.css",
    "toastui-editor-plugin-color-syntax.css"],
  ["@toast-ui/editor-plugin-table-merged-cell", "dist/toastui-editor-plugin-table-merged-cell.css",
    "toastui-editor-plugin-table-merged-cell.css"],
  ["@toast-ui/chart", "dist/toastui-chart.css", "toastui-chart.css"],
  ["@toast-ui/chart", "dist/toastui-chart.js", "toastui-chart.js"],
  ["tui-color-picker", "dist/tui-color-picker.js", "tui-color-picker.js"],
  ["dompurify", "dist/purify.js", "purify.js"],
];

// CommonJS entries wrapped into browser scripts: [package, file, output, global path it defines].
const WRAPPED = [
  ["@toast-ui/editor", "dist/toastui-editor.js", "toastui-editor-all.js", ["toastui", "Editor"]],
  ["@toast-ui/editor-plugin-chart", "dist/toastui-editor-plugin-chart.js",
    "toastui-editor-plugin-chart.js", ["toastui", "Editor", "plugin", "chart"]],
  ["@toast-ui/editor-plugin-code-syntax-highlight", "dist/toastui-editor-plugin-code-syntax-highlight-all.js",
    "toastui-editor-plugin-code-syntax-highlight-all.js", ["toastui", "Editor", "plugin", "codeSyntaxHighlight"]],
  // The same plugin without the highlighter: the editor page loads the highlighter when a code block
  // first names a language.
  ["@toast-ui/editor-plugin-code-syntax-highlight", "dist/toastui-editor-plugin-code-syntax-highlight.js",
    "toastui-editor-plugin-code-syntax-highlight.js", ["toastui", "Editor", "plugin", "codeSyntaxHighlight"]],
  ["@toast-ui/editor-plugin-color-syntax", "dist/toastui-editor-plugin-color-syntax.js",
    "toastui-editor-plugin-color-syntax.js", ["toastui", "Editor", "plugin", "colorSyntax"]],
  ["@toast-ui/editor-plugin-table-merged-cell", "dist/toastui-editor-plugin-table-merged-cell.js",
    "toastui-editor-plugin-table-merged-cell.js", ["toastui", "Editor", "plugin", "tableMergedCell"]],
  ["@toast-ui/editor-plugin-uml", "dist/toastui-editor-plugin-uml.js",
    "toastui-editor-plugin-uml.js", ["toastui", "Editor", "plugin", "uml"]],
  // The package's browser build is ES modules; its CommonJS build is the one wrapped like the others.
  ["yaml", "dist/index.js", "yaml.js", ["YAML"]],
];

// Packages that the page loads together as one script under one global, each as a member named here:
// the source editor for large documents, whose packages share one state module.
const GROUPED = [
  ["codemirror.js", ["CodeMirror"], {
    state: "@codemirror/state",
    view: "@codemirror/view",
    commands: "@codemirror/commands",
    language: "@codemirror/language",
    markdown: "@codemirror/lang-markdown",
    // The highlighting tags, for the source editor's dark colours (the package comes with language).
    highlight: "@lezer/highlight",
  }],
];

// Changes to library files, applied as they are read: [module id, reason, exact text, replacement].
// Each text must occur exactly once in its file, so that a library update that moves it stops the build.
const PATCHES = [
  // The mode switch: the page gives the Markdown that the source editor shows (the file's own text
  // for every block that was not edited) and is told when a switch begins and ends, so that the
  // content the switch puts into the other editor is not taken for an edit of the person's.
  ["@toast-ui/editor/dist/toastui-editor.js", "mode switch hooks",
    String.raw`    ToastUIEditorCore.prototype.changeMode = function (mode, withoutFocus) {
        if (this.mode === mode) {`,
    String.raw`    ToastUIEditorCore.prototype.changeMode = function (mode, withoutFocus) {
        var hooks = this.options.modeSwitch;
        if (!hooks || this.mode === mode) {
            return this.switchMode(mode, withoutFocus);
        }
        hooks.before(mode);
        try {
            return this.switchMode(mode, withoutFocus);
        }
        finally {
            hooks.after(mode);
        }
    };
    ToastUIEditorCore.prototype.switchMode = function (mode, withoutFocus) {
        if (this.mode === mode) {`],
  ["@toast-ui/editor/dist/toastui-editor.js", "mode switch source text",
    String.raw`            this.mdEditor.setMarkdown(this.convertor.toMarkdownText(wwNode), !withoutFocus);`,
    String.raw`            var hooks = this.options.modeSwitch;
            this.mdEditor.setMarkdown(hooks ? hooks.markdown(wwNode) : this.convertor.toMarkdownText(wwNode), !withoutFocus);`],
  // Hard line breaks (backslash or two spaces) have no reading of their own and were dropped with
  // the words on both sides glued: they become kept source, shown as a line break.
  ["@toast-ui/editor/dist/toastui-editor.js", "hard line breaks kept",
    String.raw`    softbreak: function (state, node) {`,
    String.raw`    linebreak: function (state) {
        state.addNode(state.schema.nodes.widget, { info: 'source' }, [state.schema.text('\\\n')]);
    },
    softbreak: function (state, node) {`],
  // Inline HTML was read into marks that keep only some tags and drop attributes, and an inline
  // comment stopped the whole document from loading: each tag stays as its own source, never live,
  // written back as it stood. A line break tag alone on its line (the editor's own spelling of an
  // empty line) and one in a table cell (its line break) are still the editor's; one beside text
  // on its line split the paragraph in two, so an edit there wrote two paragraphs without it.
  ["@toast-ui/editor/dist/toastui-editor.js", "inline HTML kept as source",
    String.raw`    htmlInline: function (state, node) {
        var html = node.literal;
        var matched = html.match(reHTMLTag);`,
    String.raw`    htmlInline: function (state, node) {
        var html = node.literal;
        if (!isLineBreakOfItsOwn(node)) {
            state.addNode(state.schema.nodes.widget, { info: 'source' }, [state.schema.text(html)]);
            return;
        }
        var matched = html.match(reHTMLTag);`],
  // The line break tags the editor reads as its own: alone on their line, or in a table cell.
  ["@toast-ui/editor/dist/toastui-editor.js", "line break tags of their own",
    String.raw`function isBRTag(node) {
    return node.type === 'htmlInline' && reBR.test(node.literal);
}`,
    String.raw`function isBRTag(node) {
    return node.type === 'htmlInline' && reBR.test(node.literal);
}
function isLineBreakOfItsOwn(node) {
    var besideText = function (sibling) { return sibling && sibling.type !== 'softbreak'; };
    return isBRTag(node) && (node.parent.type === 'tableCell' || !(besideText(node.prev) || besideText(node.next)));
}`],
  // A table cell opens its paragraph by its first child and closes it by its last: inline HTML, now
  // kept source inside the paragraph, did not count as inline there, so a cell that began with a tag
  // and ended with text (a browser logo and its name) closed a paragraph it never opened and the
  // whole document failed to load.
  ["@toast-ui/editor/dist/toastui-editor.js", "inline HTML in a table cell sits in the cell's paragraph",
    String.raw`function isCustomHTMLInlineNode(_a, node) {
    var schema = _a.schema;`,
    String.raw`function isCustomHTMLInlineNode(_a, node) {
    if (node.type === 'htmlInline' && !isLineBreakOfItsOwn(node)) {
        return true;
    }
    var schema = _a.schema;`],
  // HTML blocks were flattened into paragraphs (details, summary, divs lost on the next save, and
  // scripts dropped): every HTML block is shown as its own source text, like a comment, and
  // written back as it stands.
  ["@toast-ui/editor/dist/toastui-editor.js", "HTML blocks kept as source",
    String.raw`        var isHTMLComment = reHTMLComment.test(html);`,
    String.raw`        var isHTMLComment = true;`],
  ["@toast-ui/editor/dist/toastui-editor.js", "kept source drawn as text",
    String.raw`    var node = widgetToDOM(pmNode.attrs.info, pmNode.textContent);`,
    String.raw`    if (pmNode.attrs.info === 'source') {
        var lineBreak = /\n$/.test(pmNode.textContent);
        dom.className = 'tui-widget tui-kept-source' + (lineBreak ? ' tui-kept-break' : '');
        dom.appendChild(lineBreak ? document.createElement('br') : document.createTextNode(pmNode.textContent));
        return { dom: dom };
    }
    var node = widgetToDOM(pmNode.attrs.info, pmNode.textContent);`],
  ["@toast-ui/editor/dist/toastui-editor.js", "pasted kept source",
    String.raw`                            var _a = text.match(/\$\$(widget\d+)/), info = _a[1];`,
    String.raw`                            var _a = text.match(/\$\$(widget\d+)/), info = _a ? _a[1] : 'source';`],
  // A link in the text is never live with an address that runs script; it stays in the file.
  ["@toast-ui/editor/dist/toastui-editor.js", "no live script links",
    String.raw`                        __assign(__assign({ href: escapeXml(attrs.linkUrl) }, _this.linkAttributes), getCustomAttrs(attrs)),`,
    String.raw`                        __assign(__assign({ href: /^(javascript|vbscript|data):/i.test(attrs.linkUrl.replace(/[\x00-\x20]+/g, '')) ? null : escapeXml(attrs.linkUrl) }, _this.linkAttributes), getCustomAttrs(attrs)),`],
  // An image pasted into a saved document is linked by its file name, which the page cannot load;
  // the editor draws it from memory instead. The document keeps the link.
  ["@toast-ui/editor/dist/toastui-editor.js", "pasted images drawn from memory",
    String.raw`        image.src = imageUrl;`,
    String.raw`        image.src = window.penwick ? window.penwick.shownImage(imageUrl) : imageUrl;`],
  // Options read from a document must never reach Object.prototype ("__proto__.e: 3" once turned
  // every later lookup of "e" into 3); such keys are dropped, also inside JSON values.
  ["@toast-ui/editor-plugin-chart/dist/toastui-editor-plugin-chart.js", "chart option values keep off prototypes",
    String.raw`                        value_1 = JSON.parse(value_1.trim());`,
    String.raw`                        value_1 = JSON.parse(value_1.trim(), function (key, value) {
                            return key === '__proto__' || key === 'constructor' || key === 'prototype' ? undefined : value;
                        });`],
  ["@toast-ui/editor-plugin-chart/dist/toastui-editor-plugin-chart.js", "chart option keys keep off prototypes",
    String.raw`                    var keys_1 = createOptionKeys(keyString);
                    var refOptions_1 = options;`,
    String.raw`                    var keys_1 = createOptionKeys(keyString);
                    if (keys_1.some(function (key) { return key === '__proto__' || key === 'constructor' || key === 'prototype'; })) {
                        return;
                    }
                    var refOptions_1 = options;`],
  // A chart in a block that is not laid out yet measured 0 px wide and was drawn at the minimum
  // size, where the chart library ran out of memory and took the page down; sizes that are not
  // numbers did the same. Unmeasured or unusable sizes take the largest allowed size.
  ["@toast-ui/editor-plugin-chart/dist/toastui-editor-plugin-chart.js", "chart sizes",
    String.raw`function getAdjustedDimension(size, containerWidth) {
    return size === 'auto' ? containerWidth : size;
}`,
    String.raw`function getAdjustedDimension(size, containerWidth) {
    var value = size === 'auto' ? containerWidth : Number(size);
    return isFinite(value) && value > 0 ? value : Infinity;
}`],
  // A page in a window not yet shown (the main window before the splash hands over) is laid out at
  // a placeholder size of 100 x 30 pixels, where no chart fits: a chart opened then said "invalid
  // chart data" for good. It is drawn once the page is shown.
  ["@toast-ui/editor-plugin-chart/dist/toastui-editor-plugin-chart.js", "charts wait for a shown page",
    String.raw`function renderChart(id, text, usageStatistics, pluginOptions) {
    // should draw the chart after rendering container element
    var chartContainer = document.querySelector("[data-chart-id=" + id + "]");`,
    String.raw`function renderChart(id, text, usageStatistics, pluginOptions) {
    if (document.visibilityState === 'hidden') {
        var whenShown = function () {
            if (document.visibilityState === 'hidden') {
                return;
            }
            document.removeEventListener('visibilitychange', whenShown);
            renderChart(id, text, usageStatistics, pluginOptions);
        };
        document.addEventListener('visibilitychange', whenShown);
        return;
    }
    // should draw the chart after rendering container element
    var chartContainer = document.querySelector("[data-chart-id=" + id + "]");`],
  // Data that are not finite numbers (an empty cell, "Infinity", 1e308) made the chart library
  // loop until the page died; such data are refused with the plugin's own message.
  ["@toast-ui/editor-plugin-chart/dist/toastui-editor-plugin-chart.js", "chart data must be finite",
    String.raw`                    chartMap[id] = toastuiChart({ el: chartContainer, data: data, options: chartOptions });`,
    String.raw`                    var finite = data.series.length > 0 && data.series.every(function (series) {
                        return series.data.length > 0 && series.data.every(function (value) { return isFinite(value) && Math.abs(value) < 1e15; });
                    });
                    if (!finite) {
                        chartContainer.innerHTML = 'invalid chart data';
                        return;
                    }
                    var drawn = toastuiChart({ el: chartContainer, data: data, options: chartOptions });
                    // A chart that could not lay itself out draws nothing; it says so instead.
                    if (!chartContainer.querySelector('canvas')) {
                        try {
                            drawn.destroy();
                        }
                        catch (e) { }
                        chartContainer.innerHTML = 'invalid chart data';
                        return;
                    }
                    chartMap[id] = drawn;`],
  // A chart whose removal failed stayed in the plugin's list and made every later chart fail.
  ["@toast-ui/editor-plugin-chart/dist/toastui-editor-plugin-chart.js", "chart removal never blocks",
    String.raw`        if (!container) {
            chartMap[id].destroy();
            delete chartMap[id];
        }`,
    String.raw`        if (!container) {
            try {
                chartMap[id].destroy();
            }
            catch (e) { }
            delete chartMap[id];
        }`],
  // The chart library builds axis ticks with range(); steps or limits that are not finite, or a
  // range of very many steps (from scale options or a tiny drawing area), grew an array until the
  // page died. Such a range is an error, which the chart plugin shows in place of the chart.
  ["@toast-ui/chart/dist/toastui-chart.js", "chart ranges are bounded",
    String.raw`  step = step || 1;
  var arr = [];

  if (stop) {`,
    String.raw`  step = step || 1;
  var arr = [];

  if (!isFinite(start) || !isFinite(stop) || !isFinite(step) || Math.abs((stop - start) / step) > 100000) {
    throw new Error('chart range out of bounds');
  }

  if (stop) {`],
  // The chart library's change tracking keeps which observer runs in globals that an exception
  // left set, after which no chart on the page drew again; they are reset however the work ends.
  ["@toast-ui/chart/dist/toastui-chart.js", "chart observers survive a failed chart",
    String.raw`      currentRunningObserver = observer;
      fn();
      currentRunningObserver = null;
      digestObserverCallCue();`,
    String.raw`      currentRunningObserver = observer;
      try {
        fn();
      } catch (error) {
        observerCallCue.length = 0;
        throw error;
      } finally {
        currentRunningObserver = null;
      }
      digestObserverCallCue();`],
  ["@toast-ui/chart/dist/toastui-chart.js", "chart observer collection survives a failed chart",
    String.raw`  currentCollectorObserver = observer;
  currentCollectorObserver();
  currentCollectorObserver = null;`,
    String.raw`  currentCollectorObserver = observer;
  try {
    currentCollectorObserver();
  } finally {
    currentCollectorObserver = null;
  }`],
  ["@toast-ui/chart/dist/toastui-chart.js", "chart invisible work survives a failed chart",
    String.raw`  doingInvisibleWork = true;
  fn();
  doingInvisibleWork = false;`,
    String.raw`  doingInvisibleWork = true;
  try {
    fn();
  } finally {
    doingInvisibleWork = false;
  }`],
  // Data fetched from an address that a document names: the page fetches nothing.
  ["@toast-ui/editor-plugin-chart/dist/toastui-editor-plugin-chart.js", "no chart data from addresses",
    String.raw`    if (isString_default()(url)) {`,
    String.raw`    if (false) {`],
  // An edit followed by a reference definition looked for that definition at the edit's new end
  // line in the old tree: when the edit removed lines (opening a shorter document) it found an
  // earlier node and re-read less than it replaced, so blocks of the previous document stayed on
  // with negative line numbers. The line after the edited range is looked up in old numbering.
  ["@toast-ui/editor/dist/toastui-editor.js", "reference definitions after an edit found in old lines",
    String.raw`            var nextNode = findChildNodeAtLine(this.root, endLine + 1);`,
    String.raw`            var nextNode = findChildNodeAtLine(this.root, endLine - lineDiff + 1);`],
  // The reference definitions and links known to the parser outlived the text they came from: after
  // a new document replaced the whole text, its links could still point at the previous
  // document's definitions, and its own definitions were taken for later duplicates. A change of
  // the whole text starts them afresh.
  ["@toast-ui/editor/dist/toastui-editor.js", "a whole new text starts its references afresh",
    String.raw`    ToastMark.prototype.editMarkdown = function (startPos, endPos, newText) {
        var lineDiff`,
    String.raw`    ToastMark.prototype.editMarkdown = function (startPos, endPos, newText) {
        var lastLine = this.lineTexts.length;
        if (startPos[0] === 1 && startPos[1] === 1 && endPos[0] >= lastLine && endPos[1] > this.lineTexts[lastLine - 1].length) {
            this.parser.clearRefMaps();
        }
        var lineDiff`],
  // Reading a changed range again forgot the reference definitions it did not touch: it marked as
  // removed every definition from the start of the document to the range's end, and those outside
  // the range were not read again, so reference links elsewhere lost their definitions (shown as
  // bracketed text, and an edit in another paragraph then rewrote them). Only definitions inside
  // the replaced blocks are marked.
  ["@toast-ui/editor/dist/toastui-editor.js", "only replaced reference definitions are forgotten",
    String.raw`            if (extStartNode) {
                invokeNextUntil(markDeleted, extStartNode.parent, extEndNode);
            }
            if (extEndNode) {
                invokeNextUntil(markDeleted, extEndNode);
            }`,
    String.raw`            var replaced = extStartNode || extEndNode;
            while (replaced) {
                invokeNextUntil(markDeleted, replaced);
                if (replaced === extEndNode || !extStartNode) {
                    break;
                }
                replaced = replaced.next;
            }`],
  // After a text was read, each reference link waiting for a definition was read again, once for
  // every candidate recorded for its label, also candidates whose blocks an earlier re-reading had
  // already replaced, and each re-reading recorded new ones: a table of 26 links defined below it
  // (a benchmark table in a README) was read about 2^26 times and the page hung. A block that is
  // no longer in the document is not read again.
  ["@toast-ui/editor/dist/toastui-editor.js", "replaced reference candidates not read again",
    String.raw`                    var node = candidate.node, refLabel = candidate.refLabel;
                    if (refLabel === label) {`,
    String.raw`                    var node = candidate.node, refLabel = candidate.refLabel;
                    if (refLabel === label && !isUnlinked(node.id)) {`],
  // Scrolling the Markdown editor while its preview was hidden (the rich editor or the Write tab in
  // front) looked for preview elements that a hidden preview has not drawn, and threw on each
  // scroll. A hidden preview has no scroll position to follow.
  ["@toast-ui/editor/dist/toastui-editor.js", "no scroll following for a hidden preview",
    String.raw`        var _a = this, editorView = _a.editorView, previewEl = _a.previewEl, previewRoot = _a.previewRoot;
        var _b = editorView.dom.getBoundingClientRect(), left = _b.left, top = _b.top;`,
    String.raw`        var _a = this, editorView = _a.editorView, previewEl = _a.previewEl, previewRoot = _a.previewRoot;
        if (previewEl.getClientRects().length === 0) {
            return;
        }
        var _b = editorView.dom.getBoundingClientRect(), left = _b.left, top = _b.top;`],
  // Candidates for reference links were forgotten, once their node was gone, only while some
  // definition candidate was pending; the others were read again at their old lines after every edit.
  ["@toast-ui/editor/dist/toastui-editor.js", "removed reference candidates always forgotten",
    String.raw`    ToastMark.prototype.removeUnlinkedCandidate = function () {
        if (!isEmptyObj(this.refDefCandidateMap)) {`,
    String.raw`    ToastMark.prototype.removeUnlinkedCandidate = function () {
        {`],
  // A code fence's info string may hold more than a language (```python title="app.py"): the
  // highlighter took all of it as one class name, which the page refuses, and the document did not
  // open. It now takes the first word, and only a language of its own table (not "extend" or
  // "constructor", which name functions there).
  ["@toast-ui/editor-plugin-code-syntax-highlight/dist/toastui-editor-plugin-code-syntax-highlight-all.js", "code block language is the info string's first word (decorations)",
    String.raw`        var language = node.attrs.language;
        var registeredLang = prism.languages[language];`,
    String.raw`        var language = (node.attrs.language || '').split(/\s+/)[0];
        var registeredLang = Object.prototype.hasOwnProperty.call(prism.languages, language) && typeof prism.languages[language] === 'object' ? prism.languages[language] : null;`],
  ["@toast-ui/editor-plugin-code-syntax-highlight/dist/toastui-editor-plugin-code-syntax-highlight-all.js", "code block language is the info string's first word (rich editor)",
    String.raw`        if (language) {
            addClass_default()(pre, "language-" + language);
            addClass_default()(code, "language-" + language);`,
    String.raw`        language = (language || '').split(/\s+/)[0];
        if (language) {
            addClass_default()(pre, "language-" + language);
            addClass_default()(code, "language-" + language);`],
  ["@toast-ui/editor-plugin-code-syntax-highlight/dist/toastui-editor-plugin-code-syntax-highlight-all.js", "code block language is the info string's first word (HTML)",
    String.raw`                var registeredLang = prism.languages[lang];`,
    String.raw`                var registeredLang = Object.prototype.hasOwnProperty.call(prism.languages, lang) && typeof prism.languages[lang] === 'object' ? prism.languages[lang] : null;`],
  // A code fence was always written as three backticks: a fence of four around an example that holds
  // a fence of three ended early, and tildes became backticks. The rich editor's code block keeps
  // the fence it was read with, and no fence is written shorter than the longest run of its
  // character inside the code.
  ["@toast-ui/editor/dist/toastui-editor.js", "code blocks know their fence (schema)",
    String.raw`                attrs: __assign({ language: { default: null }, rawHTML: { default: null } }, getDefaultCustomAttrs()),`,
    String.raw`                attrs: __assign({ language: { default: null }, rawHTML: { default: null }, fence: { default: null } }, getDefaultCustomAttrs()),`],
  ["@toast-ui/editor/dist/toastui-editor.js", "code blocks know their fence (reading)",
    String.raw`        state.openNode(codeBlock, __assign({ language: info }, customAttrs));`,
    String.raw`        state.openNode(codeBlock, __assign({ language: info, fence: node.fenceChar ? repeat(node.fenceChar, node.fenceLength) : null }, customAttrs));`],
  ["@toast-ui/editor/dist/toastui-editor.js", "code blocks know their fence (writing)",
    String.raw`            delim: ["` + "```" + String.raw`" + (attrs.language || ''), '` + "```" + String.raw`'],`,
    String.raw`            delim: codeFence(attrs.fence, attrs.language || '', textContent),`],
  ["@toast-ui/editor/dist/toastui-editor.js", "code blocks know their fence (the rule)",
    String.raw`function getPairRawHTML(rawHTML) {`,
    String.raw`// The opening and closing fence for a code block: its own fence, or three backticks, made longer
// than any run of its character in the code; tildes when the info string holds a backtick.
function codeFence(fence, info, text) {
    var char = fence ? fence.charAt(0) : '` + "`" + String.raw`';
    if (char === '` + "`" + String.raw`' && info.indexOf('` + "`" + String.raw`') >= 0) {
        char = '~';
    }
    var length = fence && fence.charAt(0) === char ? fence.length : 3;
    var runs = text.match(char === '~' ? /~+/g : /` + "`" + String.raw`+/g) || [];
    runs.forEach(function (run) {
        length = Math.max(length, run.length + 1);
    });
    var delim = repeat(char, length);
    return [delim + info, delim];
}
function getPairRawHTML(rawHTML) {`],
  // Pressing Enter at the end of a paragraph in the rich editor and typing wrote the new paragraph
  // on the next line, which every other Markdown reader takes for the same paragraph. The lines of
  // a paragraph that the file broke softly are marked as such when read; any other paragraph that
  // follows one is written after a blank line.
  ["@toast-ui/editor/dist/toastui-editor.js", "soft line breaks known apart from paragraphs (schema)",
    String.raw`                attrs: __assign({}, getDefaultCustomAttrs()),
                parseDOM: [{ tag: 'p' }],
                toDOM: function (_a) {
                    var attrs = _a.attrs;
                    return ['p', getCustomAttrs(attrs), 0];
                },`,
    String.raw`                attrs: __assign({ softBreak: { default: false } }, getDefaultCustomAttrs()),
                parseDOM: [{ tag: 'p', getAttrs: function (dom) { return { softBreak: dom.hasAttribute('data-soft-break') }; } }],
                toDOM: function (_a) {
                    var attrs = _a.attrs;
                    return ['p', __assign(attrs.softBreak ? { 'data-soft-break': '' } : {}, getCustomAttrs(attrs)), 0];
                },`],
  ["@toast-ui/editor/dist/toastui-editor.js", "soft line breaks known apart from paragraphs (reading)",
    String.raw`                state.openNode(state.schema.nodes.paragraph);`,
    String.raw`                state.openNode(state.schema.nodes.paragraph, { softBreak: true });`],
  // A soft line break inside emphasis, a link or a heading was dropped and the words on both sides
  // glued together ("*foo\nbar*" became "*foobar*"): it stays a line break in the text.
  ["@toast-ui/editor/dist/toastui-editor.js", "soft line breaks inside emphasis, links and headings kept",
    String.raw`            if (next && !isBRTag(next)) {
                state.openNode(state.schema.nodes.paragraph, { softBreak: true });
            }
        }`,
    String.raw`            if (next && !isBRTag(next)) {
                state.openNode(state.schema.nodes.paragraph, { softBreak: true });
            }
        }
        else {
            state.addText('\n');
        }`],
  ["@toast-ui/editor/dist/toastui-editor.js", "soft line breaks known apart from paragraphs (writing)",
    String.raw`                if (nextParaNode) {`,
    String.raw`                if (nextParaNode && (nextNode.childCount === 0 || nextNode.attrs.softBreak)) {`],
  ...SPEED_PATCHES,
  // A line of a paragraph ends it and the next line starts one, unless a line break tag of the
  // editor's own (alone on its line) did so already; one beside text stays in the line as source.
  ["@toast-ui/editor/dist/toastui-editor.js", "a line ends its paragraph unless a line break tag of its own did",
    String.raw`            if (prev && !isBRTag(prev)) {`,
    String.raw`            if (prev && !isLineBreakOfItsOwn(prev)) {`],
  ["@toast-ui/editor/dist/toastui-editor.js", "a line starts a paragraph unless a line break tag of its own does",
    String.raw`            if (next && !isBRTag(next)) {`,
    String.raw`            if (next && !isLineBreakOfItsOwn(next)) {`],
  // A text the rich editor's reader turned into blocks that do not fit together came out as no
  // document at all, and the editor then showed an empty one: typing there and saving would have
  // written over the file. The reading fails instead, and the open says so.
  ["@toast-ui/editor/dist/toastui-editor.js", "a text that reads into no document fails",
    String.raw`        this.convert(mdNode, infoForPosSync);
        if (this.stack.length) {
            return this.closeNode();
        }`,
    String.raw`        this.convert(mdNode, infoForPosSync);
        if (this.stack.length) {
            var converted = this.closeNode();
            if (!converted) {
                throw new Error('its blocks do not fit together');
            }
            return converted;
        }`],
];

// The plugin without the highlighter takes the plugin's own changes too (not those of the
// highlighter's code), and two of its own: its list of languages is handed over, to be filled once
// the highlighter is in, and a transaction so marked highlights every code block again.
const HIGHLIGHTER_ALL = "@toast-ui/editor-plugin-code-syntax-highlight/dist/toastui-editor-plugin-code-syntax-highlight-all.js";
const HIGHLIGHTER_LATE = "@toast-ui/editor-plugin-code-syntax-highlight/dist/toastui-editor-plugin-code-syntax-highlight.js";
const HIGHLIGHTER_OWN_CODE = new Set(["highlighter languages reordered in place"]);
PATCHES.push(
  ...PATCHES.filter(([target, reason]) => target === HIGHLIGHTER_ALL && !HIGHLIGHTER_OWN_CODE.has(reason))
    .map(([, reason, find, replacement]) => [HIGHLIGHTER_LATE, reason, find, replacement]),
  [HIGHLIGHTER_LATE, "the list of languages is handed over",
    String.raw`        var registerdlanguages = Object.keys(languages_1).filter(function (language) { return !isFunction_default()(languages_1[language]); });`,
    String.raw`        var registerdlanguages = Object.keys(languages_1).filter(function (language) { return !isFunction_default()(languages_1[language]); });
        if (typeof options.languagesLater === 'function') {
            options.languagesLater(registerdlanguages);
        }`],
  [HIGHLIGHTER_LATE, "code blocks highlighted again when the languages arrive",
    String.raw`                if (!tr.docChanged) {
                    return set.map(tr.mapping, tr.doc);
                }
                var maps = tr.mapping.maps;`,
    String.raw`                if (!tr.docChanged) {
                    return tr.getMeta('highlighterLanguages') ? getDecorations(tr.doc, context, prism) : set.map(tr.mapping, tr.doc);
                }
                var maps = tr.mapping.maps;`],
);

const appliedPatches = new Set();

function patched(id, code) {
  for (const [target, reason, find, replacement] of PATCHES) {
    if (target !== id) continue;
    const at = code.indexOf(find);
    if (at < 0 || code.indexOf(find, at + 1) >= 0) {
      throw new Error(`patch "${reason}" for ${id}: the text must occur exactly once`);
    }
    code = code.slice(0, at) + replacement + code.slice(at + find.length);
    appliedPatches.add(id);
  }
  return code;
}

// Libraries that the page loads as their own scripts; a require of them reads their global instead.
const EXTERNALS = {
  "@toast-ui/chart": ["toastui", "Chart"],
  "tui-color-picker": ["tui", "colorPicker"],
};

// Node built-ins that a browser library requires only behind checks of its own: module sources.
const BUILTIN_SHIMS = {
  // The YAML reader looks up debugging switches in the environment and warns through
  // process.emitWarning when it exists, else on the console.
  process: "module.exports = { env: {} };",
  // Binary values are decoded with Buffer when it exists, else with atob and btoa.
  buffer: "module.exports = {};",
};
const shimId = (request) => `penwick-shim/${request}`;

// The package that a file belongs to: the nearest folder with a package.json that names a package.
function owningPackage(file) {
  for (let dir = path.dirname(file); dir.startsWith(nodeModules + path.sep); dir = path.dirname(dir)) {
    const manifest = path.join(dir, "package.json");
    if (fs.existsSync(manifest)) {
      const json = JSON.parse(read(manifest));
      if (json.name) return { dir, json, name: json.name, version: json.version, license: json.license || "see package" };
    }
  }
  throw new Error(`no package owns ${file}`);
}

// Packages whose CommonJS build turns classes into helper calls that cost the editor dearly (every
// view node it draws is built through them): their module build is used instead, its import and
// export lines changed into requires and exports by patches (editor-speed-patches.mjs).
const MODULE_BUILDS = {
  "prosemirror-view": "dist/index.js",
  "prosemirror-model": "dist/index.js",
};

// Node's resolution, then the package's "browser" field, which swaps files that need Node for browser ones.
function resolveForBrowser(fromFile, request) {
  const requireFrom = createRequire(fromFile);
  const from = owningPackage(fromFile);
  const own = from.json.browser;
  if (own && typeof own === "object" && request in own) {
    if (own[request] === false) return null;
    return requireFrom.resolve(path.join(from.dir, own[request]));
  }
  let resolved;
  try {
    resolved = requireFrom.resolve(request);
  } catch {
    throw new Error(`${moduleId(fromFile)}: cannot resolve require("${request}")`);
  }
  if (!path.isAbsolute(resolved)) {
    throw new Error(`${moduleId(fromFile)}: "${request}" is a Node built-in, not a browser module`);
  }
  const pkg = owningPackage(resolved);
  if (Object.hasOwn(MODULE_BUILDS, request) && pkg.name === request) return path.join(pkg.dir, MODULE_BUILDS[request]);
  const browser = pkg.json.browser;
  const rel = "./" + path.relative(pkg.dir, resolved).split(path.sep).join("/");
  if (typeof browser === "string" && resolved === createRequire(resolved).resolve(pkg.dir)) {
    return path.join(pkg.dir, browser);
  }
  if (browser && typeof browser === "object") {
    const key = [rel, rel.replace(/\.js$/, "")].find((k) => k in browser);
    if (key !== undefined) return browser[key] === false ? null : path.join(pkg.dir, browser[key]);
  }
  return resolved;
}

// The string arguments of real require("...") calls; comments, strings, templates and regular
// expressions are skipped so that a require quoted in a doc comment is not taken for a dependency, and
// so is the body of a function that takes its own "require" (an inner bundle's private loader).
function findRequires(code) {
  const found = [];
  const n = code.length;
  let i = 0;
  let last = ""; // last significant token, to tell a regular expression from a division
  const braces = []; // for each open "{": "tpl" (template substitution), "shadow" or "plain"
  let shadows = 0;
  let shadowNext = false;
  const isIdStart = (c) => /[A-Za-z_$]/.test(c);
  const isId = (c) => /[A-Za-z0-9_$]/.test(c);
  const regexAfterWord = new Set(["return", "typeof", "case", "do", "else", "in", "instanceof", "new",
    "delete", "void", "throw", "yield", "await", "of"]);

  const skipString = (q) => {
    for (i++; i < n && code[i] !== q; i++) if (code[i] === "\\") i++;
    i++;
  };
  // Skips template text up to its end or to a "${"; returns true when a substitution opened.
  const skipTemplate = () => {
    for (; i < n; i++) {
      if (code[i] === "\\") { i++; continue; }
      if (code[i] === "`") { i++; return false; }
      if (code[i] === "$" && code[i + 1] === "{") { i += 2; braces.push("tpl"); return true; }
    }
    return false;
  };

  while (i < n) {
    const c = code[i];
    if (c === "/" && code[i + 1] === "/") { while (i < n && code[i] !== "\n") i++; continue; }
    if (c === "/" && code[i + 1] === "*") { const end = code.indexOf("*/", i + 2); i = end < 0 ? n : end + 2; continue; }
    if (/\s/.test(c)) { i++; continue; }
    if (c === "'" || c === '"') { skipString(c); last = "str"; continue; }
    if (c === "`") { i++; skipTemplate(); last = "str"; continue; }
    if (c === "/") {
      const division = last === "id" || last === "num" || last === "str" || last === ")" || last === "]" || last === "}";
      if (division) { i++; last = "/"; continue; }
      let inClass = false;
      for (i++; i < n; i++) {
        const d = code[i];
        if (d === "\\") { i++; continue; }
        if (d === "[") inClass = true;
        else if (d === "]") inClass = false;
        else if (d === "/" && !inClass) break;
        else if (d === "\n") break;
      }
      i++;
      while (i < n && isId(code[i])) i++;
      last = "str";
      continue;
    }
    if (c === "{") {
      braces.push(shadowNext ? "shadow" : "plain");
      if (shadowNext) shadows++;
      shadowNext = false;
      i++;
      last = "{";
      continue;
    }
    if (c === "}") {
      i++;
      const kind = braces.pop();
      if (kind === "shadow") shadows--;
      if (kind === "tpl") { skipTemplate(); last = "str"; } else last = "}";
      continue;
    }
    if (isIdStart(c)) {
      const start = i;
      while (i < n && isId(code[i])) i++;
      const word = code.slice(start, i);
      let before = start - 1;
      while (before >= 0 && /\s/.test(code[before])) before--;
      if (word === "function") {
        const params = /^\s*[\w$]*\s*\(([^)]*)\)\s*\{/.exec(code.slice(i, i + 300));
        if (params && /\brequire\b/.test(params[1])) shadowNext = true;
      }
      if (word === "require" && code[before] !== "." && shadows === 0) {
        const m = /^\s*\(\s*(["'])([^"'\\\n]+)\1\s*\)/.exec(code.slice(i, i + 300));
        if (m) found.push(m[2]);
      }
      last = regexAfterWord.has(word) ? "op" : "id";
      continue;
    }
    if (/[0-9]/.test(c) || (c === "." && /[0-9]/.test(code[i + 1] || ""))) {
      while (i < n && /[0-9A-Za-z_.]/.test(code[i])) i++;
      last = "num";
      continue;
    }
    last = c === ")" || c === "]" ? c : "op";
    i++;
  }
  return found;
}

const moduleId = (file) => path.relative(nodeModules, file).split(path.sep).join("/");

// Walks the require graph from one entry; each module records how its own requests resolve.
function collectGraph(entryFiles) {
  const modules = new Map(); // id -> { file, map }
  const pending = [...entryFiles];
  while (pending.length) {
    const file = pending.pop();
    const id = moduleId(file);
    if (modules.has(id)) continue;
    const code = patched(id, read(file));
    const map = {};
    for (const request of file.endsWith(".json") ? [] : findRequires(code)) {
      if (request in EXTERNALS) { map[request] = { external: EXTERNALS[request] }; continue; }
      if (Object.hasOwn(BUILTIN_SHIMS, request)) {
        map[request] = { id: shimId(request) };
        modules.set(shimId(request), { file: null, code: BUILTIN_SHIMS[request], map: {} });
        continue;
      }
      const resolved = resolveForBrowser(file, request);
      if (resolved === null) { map[request] = { empty: true }; continue; }
      map[request] = { id: moduleId(resolved) };
      pending.push(resolved);
    }
    modules.set(id, { file, code, map });
  }
  return modules;
}

const stripSourceMap = (code) => code.replace(/\n\/\/[#@] sourceMappingURL=[^\n]*\s*$/, "\n");

function banner(infos) {
  const lines = infos.map((p) => ` * ${p.name} ${p.version} (${p.license})`);
  return `/*!\n * Assembled for Penwick from these npm packages; their own licence notices follow in place.\n${lines.join("\n")}\n */\n`;
}

// The module that a grouped script exports: one member per package.
const GROUP_ENTRY = "penwick-group-entry";

function wrap(entryPackage, entryRel, globalPath) {
  const entryFile = pkgFile(path.join(entryPackage, entryRel));
  return assemble(collectGraph([entryFile]), moduleId(entryFile), globalPath);
}

function wrapGroup(members, globalPath) {
  const requireHere = createRequire(path.join(path.dirname(nodeModules), "package.json"));
  const entries = Object.values(members).map((name) => requireHere.resolve(name));
  const modules = collectGraph(entries);
  const map = {};
  let code = "module.exports = {\n";
  Object.entries(members).forEach(([member, name], i) => {
    map[name] = { id: moduleId(entries[i]) };
    code += `  ${member}: require(${JSON.stringify(name)}),\n`;
  });
  modules.set(GROUP_ENTRY, { file: null, code: code + "};", map });
  return assemble(modules, GROUP_ENTRY, globalPath);
}

function assemble(modules, entryId, globalPath) {
  const ids = [...modules.keys()].sort();
  const packages = new Map();
  for (const id of ids) {
    // A group's entry and the shims of this file come from no package.
    if (modules.get(id).file === null) continue;
    const info = owningPackage(modules.get(id).file);
    packages.set(`${info.name}@${info.version}`, info);
  }
  const infos = [...packages.keys()].sort().map((k) => packages.get(k));

  let out = banner(infos);
  out += "(function (root) {\n";
  out += "var definitions = {};\n";
  for (const id of ids) {
    const { code, map, file } = modules.get(id);
    const sortedMap = Object.fromEntries(Object.keys(map).sort().map((k) => [k, map[k]]));
    const body = file && file.endsWith(".json") ? `module.exports = ${code.trim()};` : stripSourceMap(code);
    out += `definitions[${JSON.stringify(id)}] = [function (module, exports, require) {\n${body}\n}, ${JSON.stringify(sortedMap)}];\n`;
  }
  out += `var cache = {};
function readGlobal(names) {
  var value = root;
  for (var i = 0; i < names.length; i++) {
    value = value == null ? undefined : value[names[i]];
  }
  if (value === undefined) throw new Error("Penwick vendor: global " + names.join(".") + " is not loaded");
  return value;
}
function load(id) {
  if (cache[id]) return cache[id].exports;
  var definition = definitions[id];
  var module = cache[id] = { exports: {} };
  definition[0].call(module.exports, module, module.exports, function (request) {
    var target = definition[1][request];
    if (!target) throw new Error("Penwick vendor: " + id + " requires unknown module " + request);
    if (target.empty) return {};
    return target.external ? readGlobal(target.external) : load(target.id);
  });
  return module.exports;
}
`;
  const owner = globalPath.slice(0, -1);
  out += "var owner = root;\n";
  for (const name of owner) out += `owner = owner[${JSON.stringify(name)}] = owner[${JSON.stringify(name)}] || {};\n`;
  out += `owner[${JSON.stringify(globalPath[globalPath.length - 1])}] = load(${JSON.stringify(entryId)});\n`;
  out += "})(typeof self !== \"undefined\" ? self : this);\n";
  return out;
}

function write(rel, text) {
  const file = path.join(outDir, rel);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, text);
}

for (const [pkg, rel, out] of COPIES) {
  let text = stripSourceMap(patched(`${pkg}/${rel}`, read(pkgFile(path.join(pkg, rel)))));
  const charset = /^@charset[^\n]*\n/.exec(text)?.[0] ?? "";
  if (!text.startsWith(charset + "/*!")) {
    const info = owningPackage(pkgFile(path.join(pkg, rel)));
    text = charset + `/*! ${info.name} ${info.version} | ${info.license} */\n` + text.slice(charset.length);
  }
  write(out, text);
}
for (const [pkg, rel, out, globalPath] of WRAPPED) write(out, wrap(pkg, rel, globalPath));
for (const [out, globalPath, members] of GROUPED) write(out, wrapGroup(members, globalPath));
for (const [target, reason] of PATCHES) {
  if (!appliedPatches.has(target)) throw new Error(`patch "${reason}": no module ${target} was assembled`);
}
