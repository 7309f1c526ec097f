// Frontmatter rules of the editor page: splitting a file into its block and body, reading values with
// the YAML library (vendor/yaml.js), and writing the block back. Pure functions, also called by the
// end-to-end tests.
import { keyLines, plainOrQuoted, readEntries, readValue, sameLines } from "./frontmatter-keys.js";

/* ---------- Frontmatter: reading ---------- */

const isBlankLine = (line) => line.trim() === "";

// Splits a file's text into the frontmatter block's lines and the body; a text that does not open
// with a fence (after at most a byte order mark) or never closes it is all body.
export function splitFrontmatter(text) {
  const start = text.startsWith("\uFEFF") ? 1 : 0;
  if (!text.startsWith("---", start)) return null;
  let pos = start + 3;
  if (text.startsWith("\r\n", pos)) pos += 2;
  else if (text[pos] === "\n") pos += 1;
  else return null;
  const contentStart = pos;
  for (let lineStart = pos; ;) {
    if (text.startsWith("---", lineStart)) {
      const content = text.slice(contentStart, lineStart).replace(/\r?\n$/, "");
      let after = lineStart + 3;
      if (text[after] === "\r") after++;
      if (text[after] === "\n") after++;
      return { lines: content === "" ? [] : content.split(/\r?\n/), body: text.slice(after), block: text.slice(0, after) };
    }
    const nl = text.indexOf("\n", lineStart);
    if (nl < 0) return null;
    lineStart = nl + 1;
  }
}

// What a field shows for a key: the text it holds, or its YAML text when it holds no text.
function fieldValue(lines, key) {
  const own = keyLines(lines, key);
  return own ? readValue(own, "text").value : "";
}

// How a text breaks its lines: "\r\n" when every line break is CR LF, else "\n".
export function lineBreakOf(text) {
  return text.includes("\r\n") && !/(^|[^\r])\n/.test(text) ? "\r\n" : "\n";
}

// The body as the editors hold it, with "\n" line breaks; the file's own come back on saving.
export function editorBody(fm) {
  return fm.lineBreak === "\r\n" ? fm.body.replace(/\r\n/g, "\n") : fm.body;
}

export function parseFrontmatter(text) {
  const split = splitFrontmatter(text);
  const lineBreak = lineBreakOf(text);
  if (!split) return { name: "", description: "", lines: [], otherLines: [], body: text, hasBlock: false, block: "", lineBreak };
  return {
    name: fieldValue(split.lines, "name"),
    description: fieldValue(split.lines, "description"),
    lines: split.lines,
    otherLines: otherKeyLines(split.lines),
    body: split.body,
    hasBlock: true,
    block: split.block,
    lineBreak,
  };
}

// The lines that are not blank and belong to neither name nor description, in file order.
export function otherKeyLines(lines) {
  return readEntries(lines)
    .filter((entry) => entry.key !== "name" && entry.key !== "description")
    .flatMap((entry) => lines.slice(entry.start, entry.end))
    .filter((line) => !isBlankLine(line));
}

/* ---------- Frontmatter: values, read and written with the YAML library ---------- */

// Every scalar is read as the text it spells ("123" and "true" stay text, as a field shows them).
const YAML_READ = { schema: "failsafe", prettyErrors: false };

// The value of `key: <first>` with its continuation lines, as the YAML library reads it; null when
// the library refuses it or reads something other than one scalar.
function readScalar(first, continuation) {
  const doc = YAML.parseDocument(`v: ${first}\n${continuation.map((line) => line + "\n").join("")}`, YAML_READ);
  if (doc.errors.length > 0 || !YAML.isMap(doc.contents) || doc.contents.items.length !== 1) return null;
  const node = doc.contents.items[0].value;
  if (node === null) return "";
  return YAML.isScalar(node) && typeof node.value === "string" ? node.value : null;
}

// The value as a YAML reader reads it: quotes removed and escapes decoded, block scalars joined and
// chomped, comments dropped. A value that no reader would accept falls back to the trimmed text
// without one pair of enclosing quotes.
export function fmUnquote(rawValue, continuation = []) {
  const read = readScalar(rawValue, continuation);
  if (read !== null) return read;
  const value = rawValue.trim();
  const q = value[0];
  if (q !== '"' && q !== "'") return value;
  return value.length >= 2 && value.endsWith(q) ? value.slice(1, -1) : value === q ? "" : value;
}

// The text to write after "key: " so that a YAML reader reads back exactly `value`.
export const fmQuote = plainOrQuoted;

// Joins the block and the body. While the block's lines are as opened, it goes back exactly as it
// was in the file (`block`: the text before the body); otherwise its fences stand as they stood,
// with the lines as they are now between them, and the body after them as it is. A text that had
// no block gets one, parted from the body by one empty line, once it has a line to hold. Every line
// break is `lineBreak`, so that a file with CR LF keeps CR LF throughout.
export function composeFrontmatter({ lines, openedLines, hadFrontmatter, body, block = "", lineBreak = "\n" }) {
  const { head, bodyFrom, crlf } = frontmatterHead({ lines, openedLines, hadFrontmatter, block, lineBreak });
  const bodyPart = bodyFrom === "text" ? body.replace(/^(?:\r?\n)+/, "") : body;
  return head + (crlf ? bodyWithBreaks(bodyPart) : bodyPart);
}

// A file with CR LF line ends: the body was read with each CR LF made a line feed, so each of its
// line feeds becomes CR LF again and a CR of its own stays (a line ending in CR CR LF keeps both).
export const bodyWithBreaks = (body) => body.replace(/\n/g, "\r\n");

// What goes before the body, as composeFrontmatter joins them: `head`, with the file's line breaks;
// whether the body goes whole or from its first line of text (`bodyFrom`: "start" or "text"); and
// whether the body's line feeds become CR LF (`crlf`).
export function frontmatterHead({ lines, openedLines, hadFrontmatter, block = "", lineBreak = "\n" }) {
  const crlf = lineBreak === "\r\n";
  const part = (head, bodyFrom) => ({ head: crlf ? head.replace(/\r?\n/g, "\r\n") : head, bodyFrom, crlf });
  const held = lines.map((line) => line + "\n").join("");
  if (hadFrontmatter && block !== "" && sameLines(lines, openedLines)) return part(block, "start");
  if (!hadFrontmatter) {
    if (lines.every(isBlankLine)) return part("", "start");
    return part("---\n" + held + "---\n\n", "text");
  }
  // The closing fence as the file had it (a fourth dash on its line is the body's).
  const closing = block === "" ? "---\n" : block.slice(block.lastIndexOf("---"));
  return part("---\n" + held + closing, "start");
}
