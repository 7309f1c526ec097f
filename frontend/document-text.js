// The open document's text as it stands: the body a save writes, the text the word count reads,
// and the whole file as composed from the details bar's fields and the body.
import { bodyEdited, bodyKeeper, editor, fmBlock, fmDesc, fmName, fmOriginal, fmOtherLines, hadFrontmatter, lineBreak,
  sourceShown } from "./document-state.js";
import { composeFrontmatter } from "./frontmatter.js";
import { sourceText } from "./source-editor.js";

// The body that saving writes: the Markdown editor's text as it stands; in WYSIWYG the text as
// opened for every block that was not edited.
export function bodyToSave() {
  if (sourceShown) return sourceText();
  if (editor.isMarkdownMode()) return bodyEdited ? editor.getMarkdown() : bodyKeeper.source;
  return bodyEdited ? bodyKeeper.compose(editor.wwEditor.getModel()) : bodyKeeper.source;
}

// The Markdown the word count reads: the text as opened until the body is edited.
export function currentMarkdown() {
  if (sourceShown) return sourceText();
  return bodyEdited ? editor.getMarkdown() : bodyKeeper.source;
}

export function composeContent(body = bodyToSave()) {
  return composeFrontmatter({
    name: fmName.value,
    description: fmDesc.value,
    original: fmOriginal,
    otherLines: fmOtherLines,
    hadFrontmatter,
    body,
    block: fmBlock,
    lineBreak,
  });
}
