// The person's own words ("Add to Dictionary" in the right-click menu): the host keeps them, and
// the rich and Markdown editors wrap each use of one in a mark that the spelling check skips. The
// marks are decorations: they never reach the document's text.
import { errorText, hostInvoke, hostListen } from "./shared/host.js";
import { showNotice } from "./shared/notices.js";

const WORD_CHARACTER = "[\\p{L}\\p{M}\\p{N}_'\u2019]";

let pattern = null; // any kept word standing as a whole word; null while there are none
const views = new Set(); // the editors' views, to be marked again when the words change
let refreshKey = null;

function escapeForPattern(text) {
  return text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}

// The forms of a word the check accepts as it: as kept, and capitalised when kept in lower case.
function formsOf(word) {
  const forms = [word];
  const capitalised = word.charAt(0).toLocaleUpperCase() + word.slice(1);
  if (word === word.toLocaleLowerCase() && capitalised !== word) forms.push(capitalised);
  return forms;
}

function adoptWords(words) {
  const forms = (Array.isArray(words) ? words : []).filter((word) => typeof word === "string" && word)
    .flatMap(formsOf).sort((a, b) => b.length - a.length).map(escapeForPattern);
  pattern = forms.length
    ? new RegExp(`(?<!${WORD_CHARACTER})(?:${forms.join("|")})(?!${WORD_CHARACTER})`, "gu")
    : null;
  for (const view of views) {
    if (!view.isDestroyed) view.dispatch(view.state.tr.setMeta(refreshKey, true));
  }
}

// Marks for the kept words in the text blocks between `from` and `to` of `doc`.
function marksBetween(doc, from, to, Decoration) {
  const found = [];
  if (!pattern) return found;
  doc.nodesBetween(from, to, (node, position) => {
    if (!node.isTextblock) return true;
    node.forEach((child, offset) => {
      if (!child.isText) return;
      const start = position + 1 + offset;
      for (const match of child.text.matchAll(pattern)) {
        found.push(Decoration.inline(start + match.index, start + match.index + match[0].length,
          { spellcheck: "false", class: "own-word" }));
      }
    });
    return false;
  });
  return found;
}

// A ProseMirror plugin for one of the editor's views. An edit marks only the blocks it touched again.
function wordMarks({ pmState, pmView }) {
  const { Plugin, PluginKey } = pmState;
  const { Decoration, DecorationSet } = pmView;
  refreshKey = refreshKey || new PluginKey("own-words-refresh");
  return new Plugin({
    state: {
      init: (_, state) => DecorationSet.create(state.doc, marksBetween(state.doc, 0, state.doc.content.size, Decoration)),
      apply(tr, set, _, state) {
        if (tr.getMeta(refreshKey)) {
          return DecorationSet.create(state.doc, marksBetween(state.doc, 0, state.doc.content.size, Decoration));
        }
        if (!tr.docChanged) return set;
        let marks = set.map(tr.mapping, tr.doc);
        if (!pattern && marks === DecorationSet.empty) return marks;
        tr.mapping.maps.forEach((map, index) => {
          map.forEach((_oldStart, _oldEnd, newStart, newEnd) => {
            const rest = tr.mapping.slice(index + 1);
            const from = Math.max(0, rest.map(newStart, -1) - 1);
            const to = Math.min(tr.doc.content.size, rest.map(newEnd, 1) + 1);
            const $from = tr.doc.resolve(from);
            const $to = tr.doc.resolve(to);
            const blockFrom = $from.depth ? $from.before($from.depth) : from;
            const blockTo = $to.depth ? $to.after($to.depth) : to;
            marks = marks.remove(marks.find(blockFrom, blockTo));
            marks = marks.add(tr.doc, marksBetween(tr.doc, blockFrom, blockTo, Decoration));
          });
        });
        return marks;
      },
    },
    props: {
      decorations(state) {
        return this.getState(state);
      },
    },
    view(view) {
      views.add(view);
      return { destroy: () => views.delete(view) };
    },
  });
}

// The editor's plugin: the same marks in the rich and the Markdown editor.
export function personalWordsPlugin(context) {
  return { wysiwygPlugins: [() => wordMarks(context)], markdownPlugins: [() => wordMarks(context)] };
}

async function addWord(word) {
  if (typeof word !== "string" || !word) return;
  try {
    adoptWords(await hostInvoke("add_personal_word", { word }));
  } catch (error) {
    showNotice(`Could not add \u201C${word}\u201D to the dictionary: ${errorText(error)}`, { kind: "err", key: "own-word" });
  }
}

// Reads the kept words and follows them: added here or in another window.
export async function startPersonalWords() {
  hostListen("personal-words", (event) => adoptWords(event && event.payload));
  hostListen("add-to-dictionary", (event) => addWord(event && event.payload));
  try {
    adoptWords(await hostInvoke("get_personal_words"));
  } catch (error) {
    showNotice("Your dictionary's words could not be read: " + errorText(error), { kind: "warn", key: "own-word" });
  }
}
