// Changes to the editor library and its highlighter that keep their work in step with the size of a
// document or of the language table. Same form as the other library patches in make-vendor.mjs:
// [module id, reason, exact text, replacement].
// Figures are for a 256 KiB document of about 6,500 lines in the page's webview.

// Module ids of the files changed, except TRANSFORM and MODEL: the names under which the editor's
// own build refers to those prosemirror packages, used inside replacement code.
const EDITOR = "@toast-ui/editor/dist/toastui-editor.js";
const TRANSFORM = "external_commonjs_prosemirror_transform_commonjs2_prosemirror_transform_amd_prosemirror_transform_";
const HIGHLIGHTER = "@toast-ui/editor-plugin-code-syntax-highlight/dist/toastui-editor-plugin-code-syntax-highlight-all.js";
const VIEW = "prosemirror-view/dist/index.js";
const MODEL_MODULE = "prosemirror-model/dist/index.js";
const PRISM_THEME = "prismjs/themes/prism.css";
const MODEL = "external_commonjs_prosemirror_model_commonjs2_prosemirror_model_amd_prosemirror_model_";

export const SPEED_PATCHES = [
  // Writing Markdown asked after every piece whether the whole output so far ended a line, with a
  // regular expression that copies the output each time: 10.4 s of an 11.6 s getMarkdown. The
  // writer now remembers whether its last piece ended a line.
  [EDITOR, "Markdown writer knows its line start",
    String.raw`    ToMdConvertorState.prototype.isInBlank = function () {
        return /(^|\n)$/.test(this.result);
    };`,
    String.raw`    ToMdConvertorState.prototype.isInBlank = function () {
        return this.endsLine !== false;
    };
    ToMdConvertorState.prototype.append = function (text) {
        if (text) {
            this.result += text;
            this.endsLine = text.charCodeAt(text.length - 1) === 10;
        }
    };`],
  [EDITOR, "Markdown writer appends (closing a block)",
    String.raw`            if (!this.isInBlank()) {
                this.result += '\n';
            }
            if (!size) {`,
    String.raw`            if (!this.isInBlank()) {
                this.append('\n');
            }
            if (!size) {`],
  [EDITOR, "Markdown writer appends (block delimiters)",
    String.raw`                    this.result += delimMin + "\n";`,
    String.raw`                    this.append(delimMin + "\n");`],
  [EDITOR, "Markdown writer appends (new line)",
    String.raw`    ToMdConvertorState.prototype.ensureNewLine = function () {
        if (!this.isInBlank()) {
            this.result += '\n';
        }`,
    String.raw`    ToMdConvertorState.prototype.ensureNewLine = function () {
        if (!this.isInBlank()) {
            this.append('\n');
        }`],
  [EDITOR, "Markdown writer appends (write)",
    String.raw`        if (this.delim && this.isInBlank()) {
            this.result += this.delim;
        }
        if (content) {
            this.result += content;
        }`,
    String.raw`        if (this.delim && this.isInBlank()) {
            this.append(this.delim);
        }
        this.append(content);`],
  [EDITOR, "Markdown writer appends (text)",
    String.raw`            this.result += escaped ? common_escape(lines[i]) : lines[i];
            if (i !== lines.length - 1) {
                this.result += '\n';
            }`,
    String.raw`            this.append(escaped ? common_escape(lines[i]) : lines[i]);
            if (i !== lines.length - 1) {
                this.append('\n');
            }`],

  // The Markdown editor's highlighting gathered its marks by copying the list for every node and
  // then changed the whole document once per mark (one paragraph per line, so each change copied
  // every line): 15.9 s of a 20.3 s open. Marks are now gathered in place and applied line by
  // line to the lines themselves, which go into the document in one step that moves no position.
  [EDITOR, "highlight marks gathered in place (removing)",
    String.raw`                        markInfo_1 = markInfo_1.concat(getMarkForRemoving(newTr, nodes));`,
    String.raw`                        pushMarks(markInfo_1, getMarkForRemoving(newTr, nodes));`],
  [EDITOR, "highlight marks gathered in place (adding)",
    String.raw`                                    markInfo_1 = markInfo_1.concat(getMarkForAdding(node, toastMark));`,
    String.raw`                                    pushMarks(markInfo_1, getMarkForAdding(node, toastMark));`],
  [EDITOR, "highlight marks applied line by line in one step",
    String.raw`function appendMarkTr(tr, schema, marks) {`,
    String.raw`function pushMarks(list, items) {
    if (!Array.isArray(items)) {
        list.push(items);
        return;
    }
    for (var i = 0; i < items.length; i += 1) {
        list.push(items[i]);
    }
}
// Puts lines of the same sizes in place of others; they differ only in marks and block attributes,
// so no position moves. Mapped over other changes it survives only when they leave its lines alone.
class LineStyleStep extends ${TRANSFORM}.Step {
    constructor(from, lines) {
        super();
        this.from = from;
        this.lines = lines;
        this.to = lines.reduce(function (pos, line) { return pos + line.nodeSize; }, from);
    }
    apply(doc) {
        var slice = new ${MODEL}.Slice(${MODEL}.Fragment.fromArray(this.lines), 0, 0);
        return ${TRANSFORM}.StepResult.fromReplace(doc, this.from, this.to, slice);
    }
    getMap() {
        return ${TRANSFORM}.StepMap.empty;
    }
    invert(doc) {
        var lines = [];
        doc.slice(this.from, this.to).content.forEach(function (line) { lines.push(line); });
        return new LineStyleStep(this.from, lines);
    }
    map(mapping) {
        var from = this.from, to = this.to, touched = false;
        mapping.maps.forEach(function (map) {
            map.forEach(function (oldStart, oldEnd) {
                if (oldEnd >= from && oldStart <= to) {
                    touched = true;
                }
            });
            from = map.map(from, 1);
            to = map.map(to, -1);
        });
        return touched ? null : new LineStyleStep(from, this.lines);
    }
    toJSON() {
        return { stepType: 'lineStyle', from: this.from, lines: this.lines.map(function (line) { return line.toJSON(); }) };
    }
    static fromJSON(schema, json) {
        return new LineStyleStep(json.from, json.lines.map(function (line) { return schema.nodeFromJSON(line); }));
    }
}
${TRANSFORM}.Step.jsonID('lineStyle', LineStyleStep);
function appendMarkTr(tr, schema, marks) {
    var doc = tr.doc;
    var paragraph = schema.nodes.paragraph;
    var count = doc.childCount;
    var startPosListPerLine = getStartPosListPerLine(doc, count);
    var lines = [];
    doc.forEach(function (line) { lines.push(line); });
    // A change of marks or block types touches each line on its own: it runs on a document of that
    // one line, with the range cut to the line and shifted to its start.
    function eachLine(startIndex, from, to, change) {
        for (var i = Math.max(startIndex, 0); i < count && startPosListPerLine[i] < to; i += 1) {
            var base = startPosListPerLine[i];
            var end = base + lines[i].nodeSize;
            if (end <= from) {
                continue;
            }
            var part = new ${TRANSFORM}.Transform(doc.type.create(doc.attrs, lines[i]));
            change(part, Math.max(from, base) - base, Math.min(to, end) - base);
            lines[i] = part.doc.firstChild;
        }
    }
    marks.forEach(function (_a) {
        var start = _a.start, end = _a.end, spec = _a.spec, lineBackground = _a.lineBackground;
        var startIndex = Math.min(start[0], count) - 1;
        var endIndex = Math.min(end[0], count) - 1;
        var startNode = doc.child(startIndex);
        var endNode = doc.child(endIndex);
        var from = startPosListPerLine[startIndex] + start[1] + getWidgetNodePos(startNode, start[1] - 1);
        var to = startPosListPerLine[endIndex] + end[1] + getWidgetNodePos(endNode, end[1] - 1);
        if (!spec) {
            eachLine(startIndex, from, to, function (part, a, b) { part.removeMark(a, b); });
        }
        else if (lineBackground) {
            var attrs = spec.attrs === void 0 ? {} : spec.attrs;
            var shouldChangeBlockType = false;
            for (var i = startIndex; i <= endIndex; i += 1) {
                // prevent to remove background of the node that need to have background
                delete removingBackgroundIndexMap[i];
                shouldChangeBlockType = isDifferentBlock(doc, i, attrs);
            }
            if (shouldChangeBlockType) {
                eachLine(startIndex, from, to, function (part, a, b) { part.setBlockType(a, b, paragraph, attrs); });
            }
        }
        else {
            var mark = schema.mark(spec.type, spec.attrs);
            eachLine(startIndex, from, to, function (part, a, b) { part.addMark(a, b, mark); });
        }
    });
    Object.keys(removingBackgroundIndexMap).forEach(function (index) {
        var startIndex = Number(index);
        var endIndex = Math.min(startIndex + 1, count - 1);
        var from = startPosListPerLine[startIndex];
        var to = startPosListPerLine[endIndex] - 1;
        if (startIndex === endIndex) {
            to += 2;
        }
        eachLine(startIndex, from, to, function (part, a, b) { part.setBlockType(a, b, paragraph); });
    });
    var first = 0;
    var last = count - 1;
    while (first <= last && lines[first] === doc.child(first)) {
        first += 1;
    }
    while (last >= first && lines[last] === doc.child(last)) {
        last -= 1;
    }
    if (first <= last) {
        tr.step(new LineStyleStep(startPosListPerLine[first], lines.slice(first, last + 1)));
    }
}
function appendMarkTrStepByStep(tr, schema, marks) {`],

  // An edit put every new line into one call's arguments: a 10 MiB document overflowed the stack.
  // The lines after the edit are moved in a loop instead.
  [EDITOR, "line texts replaced without spreading",
    String.raw`        (_a = this.lineTexts).splice.apply(_a, esm_spreadArray([startLine - 1, removedLineLen], newLines));`,
    String.raw`        _a = this.lineTexts;
        var rest = _a.slice(startLine - 1 + removedLineLen);
        _a.length = startLine - 1;
        for (var i = 0; i < newLineLen; i += 1) {
            _a.push(newLines[i]);
        }
        for (var j = 0; j < rest.length; j += 1) {
            _a.push(rest[j]);
        }`],

  // The Markdown preview rendered and sanitised the whole document on every load, also while the
  // rich editor or the Write tab hides it. A hidden preview only notes that it is behind and is
  // drawn whole from the parsed document when it shows.
  [EDITOR, "hidden preview waits",
    String.raw`    MarkdownPreview.prototype.update = function (changed) {
        var _this = this;`,
    String.raw`    MarkdownPreview.prototype.isShown = function () {
        return this.el.getClientRects().length > 0;
    };
    MarkdownPreview.prototype.renderWhole = function () {
        var _this = this;
        var nodes = [];
        for (var node = this.toastMark.getRootNode().firstChild; node; node = node.next) {
            nodes.push(node);
        }
        this.behind = false;
        toArray_default()(this.previewContent.children).forEach(function (el) { removeOffsetInfoByNode(el); });
        this.previewContent.innerHTML = this.eventEmitter.emitReduce('beforePreviewRender', this.sanitizer(nodes.map(function (node) { return _this.renderer.render(node); }).join('')));
        this.eventEmitter.emit('afterPreviewRender', this);
    };
    MarkdownPreview.prototype.catchUp = function () {
        if (this.behind && this.isShown()) {
            this.renderWhole();
        }
    };
    MarkdownPreview.prototype.update = function (changed) {
        var _this = this;
        if (this.toastMark) {
            if (!this.isShown()) {
                this.behind = true;
                return;
            }
            if (this.behind) {
                this.renderWhole();
                return;
            }
        }`],
  [EDITOR, "hidden preview catches up when shown",
    String.raw`        this.eventEmitter.listen('changePreviewTabPreview', function () { return _this.toggleActive(true); });
        this.eventEmitter.listen('changePreviewTabWrite', function () { return _this.toggleActive(false); });`,
    String.raw`        this.eventEmitter.listen('changePreviewTabPreview', function () {
            _this.toggleActive(true);
            _this.catchUp();
        });
        this.eventEmitter.listen('changePreviewTabWrite', function () { return _this.toggleActive(false); });
        var catchUpSoon = function () { return setTimeout(function () { return _this.catchUp(); }); };
        this.eventEmitter.listen('changeMode', catchUpSoon);
        this.eventEmitter.listen('changePreviewStyle', catchUpSoon);`],
  [EDITOR, "preview reads the parsed document",
    String.raw`        this.preview = new mdPreview(this.eventEmitter, __assign(__assign({}, rendererOptions), { isViewer: false, highlight: this.options.previewHighlight }));`,
    String.raw`        this.preview = new mdPreview(this.eventEmitter, __assign(__assign({}, rendererOptions), { isViewer: false, highlight: this.options.previewHighlight }));
        this.preview.toastMark = this.toastMark;`],
  // Building a decoration set looked, for every child of a node, through all the decorations not
  // yet placed: children times decorations. The highlighter's set for a 256 KiB document (about
  // 6,500 blocks and 10,000 token decorations) took 1.5 s to build at every open. The children come
  // in order and never overlap, so with the decorations in order of their start one pass serves
  // them all; each child still takes exactly the decorations inside it, in their given order.
  [VIEW, "decoration sets built in one pass (helper)",
    String.raw`function withoutNulls(array) {`,
    String.raw`function spanTaker(spans) {
    if (spans.length < 16)
        return (node, offset) => takeSpansForNode(spans, node, offset);
    let starts = spans.map(span => span ? span.from : Infinity);
    let order = starts.map((_, i) => i).sort((a, b) => starts[a] - starts[b] || a - b);
    let next = 0;
    return (node, offset) => {
        if (node.isLeaf)
            return null;
        let end = offset + node.nodeSize, taken = null;
        while (next < order.length && starts[order[next]] <= offset)
            next++;
        for (let j = next, span; j < order.length && starts[order[j]] < end; j++) {
            if ((span = spans[order[j]]) && span.to < end)
                (taken || (taken = [])).push(order[j]);
        }
        if (!taken)
            return null;
        return taken.sort((a, b) => a - b).map(i => {
            let span = spans[i];
            spans[i] = null;
            return span;
        });
    };
}
function withoutNulls(array) {`],
  [VIEW, "decoration sets built in one pass (new set)",
    String.raw`    let children = [], hasNulls = false;
    node.forEach((childNode, localStart) => {
        let found = takeSpansForNode(spans, childNode, localStart + offset);`,
    String.raw`    let children = [], hasNulls = false;
    let take = spanTaker(spans);
    node.forEach((childNode, localStart) => {
        let found = take(childNode, localStart + offset);`],
  [VIEW, "decoration sets built in one pass (added decorations)",
    String.raw`        let children, childIndex = 0;
        doc.forEach((childNode, childOffset) => {
            let baseOffset = childOffset + offset, found;
            if (!(found = takeSpansForNode(decorations, childNode, baseOffset)))`,
    String.raw`        let children, childIndex = 0;
        let take = spanTaker(decorations);
        doc.forEach((childNode, childOffset) => {
            let baseOffset = childOffset + offset, found;
            if (!(found = take(childNode, baseOffset)))`],
  // The module builds of the view and the model, as the page's module registry loads them: their
  // imports become requires and their exports the module's exports.
  [VIEW, "view module build loaded as a CommonJS module (imports)",
    String.raw`import { TextSelection, NodeSelection, AllSelection, Selection } from 'prosemirror-state';
import { DOMSerializer, Fragment, Mark, Slice, DOMParser } from 'prosemirror-model';
import { dropPoint, StepMap } from 'prosemirror-transform';`,
    String.raw`'use strict';
const { TextSelection, NodeSelection, AllSelection, Selection } = require('prosemirror-state');
const { DOMSerializer, Fragment, Mark, Slice, DOMParser } = require('prosemirror-model');
const { dropPoint, StepMap } = require('prosemirror-transform');`],
  [VIEW, "view module build loaded as a CommonJS module (exports)",
    String.raw`export { Decoration, DecorationSet, EditorView, __endComposition, __parseFromClipboard };`,
    String.raw`Object.assign(exports, { Decoration, DecorationSet, EditorView, __endComposition, __parseFromClipboard });`],
  [MODEL_MODULE, "model module build loaded as a CommonJS module (imports)",
    String.raw`import OrderedMap from 'orderedmap';`,
    String.raw`'use strict';
const OrderedMap = require('orderedmap');`],
  [MODEL_MODULE, "model module build loaded as a CommonJS module (exports)",
    String.raw`export { ContentMatch, DOMParser, DOMSerializer, Fragment, Mark, MarkType, Node, NodeRange, NodeType, ReplaceError, ResolvedPos, Schema, Slice };`,
    String.raw`Object.assign(exports, { ContentMatch, DOMParser, DOMSerializer, Fragment, Mark, MarkType, Node, NodeRange, NodeType, ReplaceError, ResolvedPos, Schema, Slice });`],
  // Code blocks in the rich editor: every change to the document tokenized every code block in it
  // again and rebuilt the whole decoration set, 250 ms of each key typed into a 256 KiB document
  // (3.8 s of 4.2 s for 15 keys). The set is now mapped through the change; in every text block
  // the change touched the decorations are dropped, and the code blocks among them are tokenized
  // again (a block that stopped being code keeps none). A step that moves nothing (an attribute or a
  // mark) still rebuilds everything, as before.
  [HIGHLIGHTER, "highlighter tokenizes the code blocks it is given",
    String.raw`function getDecorations(doc, context, prism) {
    var pmView = context.pmView;
    var decorations = [];
    var codeBlocks = findCodeBlocks(doc);`,
    String.raw`function getDecorations(doc, context, prism, someBlocks) {
    var pmView = context.pmView;
    var decorations = [];
    var codeBlocks = someBlocks || findCodeBlocks(doc);`],
  [HIGHLIGHTER, "highlighter retokenizes only the code blocks a change touched",
    String.raw`            apply: function (tr, set) {
                if (!tr.docChanged) {
                    return set.map(tr.mapping, tr.doc);
                }
                return getDecorations(tr.doc, context, prism);
            },`,
    String.raw`            apply: function (tr, set) {
                if (!tr.docChanged) {
                    return set.map(tr.mapping, tr.doc);
                }
                var maps = tr.mapping.maps;
                if (maps.length > 64) {
                    return getDecorations(tr.doc, context, prism);
                }
                var changed = [];
                for (var i = 0; i < maps.length; i++) {
                    var rest = tr.mapping.slice(i + 1);
                    var moved = false;
                    maps[i].forEach(function (_oldStart, _oldEnd, newStart, newEnd) {
                        moved = true;
                        changed.push([rest.map(newStart, -1), rest.map(newEnd, 1)]);
                    });
                    if (!moved) {
                        return getDecorations(tr.doc, context, prism);
                    }
                }
                var doc = tr.doc;
                var size = doc.content.size;
                var touched = new Map();
                changed.forEach(function (range) {
                    var from = Math.max(0, Math.min(range[0], size));
                    var to = Math.min(size, Math.max(range[1], from));
                    doc.nodesBetween(from, to, function (node, pos) {
                        if (node.isTextblock) {
                            touched.set(pos, { node: node, pos: pos });
                            return false;
                        }
                        return true;
                    });
                });
                var next = set.map(tr.mapping, doc);
                var blocks = [];
                touched.forEach(function (block) {
                    next = next.remove(next.find(block.pos, block.pos + block.node.nodeSize));
                    if (block.node.type.name === NODE_TYPE) {
                        blocks.push(block);
                    }
                });
                return blocks.length ? next.add(doc, getDecorations(doc, context, prism, blocks).find()) : next;
            },`],
  // Flattening a code block's tokens concatenated arrays one token at a time.
  [HIGHLIGHTER, "highlighter flattens tokens in one pass",
    String.raw`function flatten(arr) {
    return arr.reduce(function (a, b) { return a.concat(Array.isArray(b) ? flatten(b) : b); }, []);
}`,
    String.raw`function flatten(arr, into) {
    var out = into || [];
    arr.forEach(function (item) {
        if (Array.isArray(item)) {
            flatten(item, out);
        }
        else {
            out.push(item);
        }
    });
    return out;
}`],
  // Loading a document in the rich editor also loads it into the Markdown editor, hidden behind it
  // (its text and parse are what the rich editor is built from), and that editor drew the Markdown
  // highlighting for every line: about 40% of a 256 KiB open. Highlighting no one sees is left
  // out; a switch to the Markdown editor puts the whole text in again and highlights it then.
  [EDITOR, "hidden Markdown editor: the rich editor's loads say so",
    String.raw`        if (cursorToEnd === void 0) { cursorToEnd = true; }
        this.mdEditor.setMarkdown(markdown, cursorToEnd);`,
    String.raw`        if (cursorToEnd === void 0) { cursorToEnd = true; }
        this.mdEditor.setMarkdown(markdown, cursorToEnd, this.isWysiwygMode());`],
  [EDITOR, "hidden Markdown editor: a load marked unseen",
    String.raw`    MdEditor.prototype.setMarkdown = function (markdown, cursorToEnd) {`,
    String.raw`    MdEditor.prototype.setMarkdown = function (markdown, cursorToEnd, unseen) {`],
  [EDITOR, "hidden Markdown editor: a load marked unseen (its transaction)",
    String.raw`        this.view.dispatch(tr.replaceWith(0, doc.content.size, nodes));`,
    String.raw`        this.view.dispatch(tr.replaceWith(0, doc.content.size, nodes).setMeta('unseen', !!unseen));`],
  [EDITOR, "hidden Markdown editor: no highlighting for an unseen load",
    String.raw`            if (tr.docChanged) {
                var markInfo_1 = [];`,
    String.raw`            if (tr.docChanged && !tr.getMeta('unseen')) {
                var markInfo_1 = [];`],
  // Loading a document into the rich editor asks each code block's HTML renderer for the attributes
  // of its tags, and the renderer highlighted the code for that too, only for the highlighted HTML
  // to be dropped: 156 ms of a 1 s open of a 16 KiB document. The code is now highlighted when the
  // HTML is read, the first time it is read.
  [HIGHLIGHTER, "code blocks highlighted when their HTML is read",
    String.raw`                if (registeredLang) {
                    content = prism.highlight(node.literal, registeredLang, lang);
                }
            }
            return [
                { type: 'openTag', tagName: 'pre', classNames: preClasses },
                { type: 'openTag', tagName: 'code', attributes: codeAttrs },
                { type: 'html', content: content },`,
    String.raw`                if (registeredLang) {
                    content = null;
                }
            }
            var html = { type: 'html', content: content };
            if (content === null) {
                var keep = function (value) {
                    Object.defineProperty(html, 'content', { value: value, enumerable: true, writable: true, configurable: true });
                    return value;
                };
                Object.defineProperty(html, 'content', {
                    enumerable: true,
                    configurable: true,
                    get: function () {
                        return keep(prism.highlight(node.literal, registeredLang, lang));
                    },
                    set: keep,
                });
            }
            return [
                { type: 'openTag', tagName: 'pre', classNames: preClasses },
                { type: 'openTag', tagName: 'code', attributes: codeAttrs },
                html,`],
  // The highlighter theme coloured the selection in any element inside a code block marked
  // "language-…" with a bare descendant selector. A class attribute rule with a bare descendant
  // makes every class change anywhere in the page restyle everything below that element: the rich
  // editor gaining focus restyled the whole document (1,430 elements, 64 ms at 16 KiB). The rule
  // now names what it colours: the code element and Prism's tokens inside such a block.
  [PRISM_THEME, "theme selection colour names its elements",
    String.raw`pre[class*="language-"]::selection, pre[class*="language-"] ::selection,
code[class*="language-"]::selection, code[class*="language-"] ::selection {`,
    String.raw`pre[class*="language-"]::selection, pre[class*="language-"] code::selection, pre[class*="language-"] .token::selection,
code[class*="language-"]::selection, code[class*="language-"] .token::selection {`],
  // Loading the highlighter's languages: each insertBefore made a new grammar and then walked every
  // language loaded so far to swap references to the old one, so that loading all ~300 languages
  // took 0.5 s of the page's start (in node 0.9-1.2 s against 0.11-0.2 s with this change). A
  // grammar in the language table is now reordered in place, which every reference sees as the walk
  // would have made it. A missing grammar or one under another root (a token's inside) still takes
  // the walk, which leaves references under a key of the same name alone; the walk itself keeps its
  // order and rules but notes what it has seen in a Set instead of numbering every object. The
  // grammar graph that results is the same, object for object and key for key (checked in the tests).
  [HIGHLIGHTER, "highlighter languages reordered in place",
    String.raw`			var old = root[inside];
			root[inside] = ret;

			// Update references in other language definitions
			_.languages.DFS(_.languages, function(key, value) {
				if (value === old && key != inside) {
					this[key] = ret;
				}
			});

			return ret;`,
    String.raw`			var old = root[inside];
			if (root === _.languages && old && typeof old === 'object') {
				for (var oldToken in old) {
					if (old.hasOwnProperty(oldToken)) {
						delete old[oldToken];
					}
				}
				for (var newToken in ret) {
					old[newToken] = ret[newToken];
				}
				return old;
			}
			root[inside] = ret;

			// Update references in other language definitions
			var seen = new Set();
			(function walk(o) {
				for (var key in o) {
					if (o.hasOwnProperty(key)) {
						if (o[key] === old && key != inside) {
							o[key] = ret;
						}
						var property = o[key];
						if (property !== null && typeof property === 'object' && !seen.has(property)) {
							var kind = Object.prototype.toString.call(property);
							if (kind === '[object Object]' || kind === '[object Array]') {
								seen.add(property);
								walk(property);
							}
						}
					}
				}
			}(_.languages));

			return ret;`],
];
