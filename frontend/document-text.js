// The open document's text as it stands: the body a save writes, the text the word count reads,
// and the whole file as composed from the frontmatter's lines and the body.
import { bodyEdited, bodyKeeper, editor, fmBlock, fmLines, fmOpenedLines, hadFrontmatter, lineBreak, sourceShown,
} from "./document-state.js";
import { composeFrontmatter, frontmatterHead } from "./frontmatter.js";
import { sourceBlob, sourceText } from "./source-editor.js";

// The rich editor's body as last composed, kept while its blocks and the text as opened are the
// same: the draft, the word count and a skill's check all ask for it in the same pause.
let composed = { keeper: null, baseline: null, model: null, text: "" };

function composedBody() {
  const model = editor.wwEditor.getModel();
  if (composed.model !== model || composed.keeper !== bodyKeeper || composed.baseline !== bodyKeeper.source) {
    composed = { keeper: bodyKeeper, baseline: bodyKeeper.source, model, text: bodyKeeper.compose(model) };
  }
  return composed.text;
}

// The body that saving writes: the Markdown editor's text as it stands; in WYSIWYG the text as
// opened for every block that was not edited.
export function bodyToSave() {
  if (sourceShown) return sourceText();
  if (editor.isMarkdownMode()) return bodyEdited ? editor.getMarkdown() : bodyKeeper.source;
  return bodyEdited ? composedBody() : bodyKeeper.source;
}

// The Markdown the word count reads: the body as saving would write it (in WYSIWYG, composing
// it costs a small part of writing the whole document afresh).
export function currentMarkdown() {
  return bodyToSave();
}

const frontmatterNow = () => ({ lines: fmLines, openedLines: fmOpenedLines, hadFrontmatter, block: fmBlock, lineBreak });

export function composeContent(body = bodyToSave()) {
  return composeFrontmatter({ ...frontmatterNow(), body });
}

// The file composeContent gives, as a blob of its UTF-8 bytes, for a document in the source editor:
// the head encoded afresh and the source text's bytes, which are kept between saves. Null in the rich
// editor, where the body goes from its first line of text, or where the text cannot be bytes.
export function contentBlob() {
  if (!sourceShown) return null;
  const { head, bodyFrom, crlf } = frontmatterHead(frontmatterNow());
  if (bodyFrom !== "start") return null;
  return sourceBlob({ crlf, head });
}
