// Frontmatter rules of the editor page: splitting a file into its block and body, reading values with
// the YAML library (vendor/yaml.js), and writing the block back. Pure functions, also called by the
// end-to-end tests.

/* ---------- Frontmatter: reading ---------- */

const FM_KEYS = ["name", "description"];
const isBlankLine = (line) => line.trim() === "";
const isIndentedLine = (line) => line.startsWith(" ") || line.startsWith("\t");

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

// How many lines after `from` belong to the value that started just before: indented lines, and
// blank lines that lie between them (or that close a keep-chomped block scalar).
function continuationEnd(lines, from, keepTrailingBlanks) {
  let end = from;
  for (let i = from; i < lines.length; i++) {
    if (isBlankLine(lines[i])) continue;
    if (!isIndentedLine(lines[i])) break;
    end = i + 1;
  }
  if (keepTrailingBlanks) {
    while (end < lines.length && isBlankLine(lines[end])) end++;
  }
  return end;
}

const keyOf = (line) => FM_KEYS.find((key) => line.startsWith(key + ":"));
const valueTextOf = (line, key) => line.slice(key.length + 1).replace(/^\s/, "");

// Reads the block's lines: name and description with the lines their values span, and every other
// line (blank lines only where they sit inside an indented value) in file order.
function readFrontmatterLines(lines) {
  const raw = { name: null, description: null };
  const otherLines = [];
  for (let i = 0; i < lines.length;) {
    const line = lines[i];
    const key = keyOf(line);
    if (key) {
      const keep = /^[|>](?:[1-9]?\+|\+[1-9]?)/.test(valueTextOf(line, key).trim());
      const end = continuationEnd(lines, i + 1, keep);
      raw[key] = lines.slice(i, end);
      i = end;
      continue;
    }
    if (isBlankLine(line)) {
      const next = lines.findIndex((l, j) => j > i && !isBlankLine(l));
      if (otherLines.length > 0 && next > 0 && isIndentedLine(lines[next])) otherLines.push(line);
      i++;
      continue;
    }
    otherLines.push(line);
    i++;
  }
  return { raw, otherLines };
}

// What the field shows for a value: one line, as the single-line field cannot hold line breaks.
function shownValue(value) {
  return value.replace(/\n+$/, "").replace(/\n/g, " ");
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
  if (!split) {
    return { name: "", description: "", otherLines: [], body: text, hasBlock: false,
      original: { name: null, description: null }, block: "", lineBreak };
  }
  const { raw, otherLines } = readFrontmatterLines(split.lines);
  const original = {};
  for (const key of FM_KEYS) {
    if (!raw[key]) { original[key] = null; continue; }
    const value = fmUnquote(valueTextOf(raw[key][0], key), raw[key].slice(1));
    original[key] = { lines: raw[key], shown: shownValue(value) };
  }
  return {
    name: original.name ? original.name.shown : "",
    description: original.description ? original.description.shown : "",
    otherLines,
    body: split.body,
    hasBlock: true,
    original,
    block: split.block,
    lineBreak,
  };
}

/* ---------- Frontmatter: values, read and written with the YAML library ---------- */

// Every scalar is read as the text it spells ("123" and "true" stay text, as a field shows them).
const YAML_READ = { schema: "failsafe", prettyErrors: false };
const YAML_WRITE = { lineWidth: 0, minContentWidth: 0, blockQuote: false, defaultKeyType: "PLAIN" };
// Characters that some readers take for line breaks or refuse outright; written escaped.
const UNSAFE_BARE = /[\x00-\x08\x0a-\x1f\x7f-\x9f\u2028\u2029\ufeff]/;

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

// The text to write after "key: " so that a YAML reader reads back exactly `value`: bare where that
// holds for YAML 1.2 and 1.1 readers alike ("yes" and "12:30" are not text to the older ones),
// else quoted.
export function fmQuote(value) {
  const written = (options) => YAML.stringify({ v: value }, { ...YAML_WRITE, ...options }).slice(3).replace(/\n$/, "");
  const text = written({});
  const readsBack = (version) => {
    const doc = YAML.parseDocument(`v: ${text}\n`, { version });
    return doc.errors.length === 0 && doc.toJS().v === value;
  };
  if (!UNSAFE_BARE.test(value) && readsBack("1.2") && readsBack("1.1")) return text;
  return written({ defaultStringType: "QUOTE_DOUBLE" });
}

// The pure core of composing. While both fields read as they were opened, the block goes back
// exactly as it was in the file (`block`: the text before the body). Otherwise a value the user left
// as it was goes back as its own lines, and a changed one is written trimmed and quoted where a YAML
// reader needs it. Every line break is `lineBreak`, so that a file with CR LF keeps CR LF throughout.
export function composeFrontmatter({ name, description, original, otherLines, hadFrontmatter, body, block = "",
  lineBreak = "\n" }) {
  const breaks = (text) => (lineBreak === "\r\n" ? text.replace(/\r?\n/g, "\r\n") : text);
  const fields = { name, description };
  const unchanged = FM_KEYS.every((key) =>
    original && original[key] ? fields[key] === original[key].shown : fields[key].trim() === "");
  if (hadFrontmatter && block !== "" && unchanged) return breaks(block + body);
  const trimmedEmpty = name.trim() === "" && description.trim() === "";
  if (!hadFrontmatter && trimmedEmpty && otherLines.length === 0) return breaks(body);
  let out = "---\n";
  for (const key of FM_KEYS) {
    const before = original && original[key];
    if (before && fields[key] === before.shown) {
      for (const line of before.lines) out += line + "\n";
      continue;
    }
    const value = fields[key].trim();
    if (value !== "") out += key + ": " + fmQuote(value) + "\n";
  }
  for (const line of otherLines) out += line + "\n";
  // Exactly one empty line parts block and body, however many the opened file had.
  return breaks(out + "---\n\n" + body.replace(/^(?:\r?\n)+/, ""));
}

export function fmNoteText(otherLines) {
  const n = otherLines.filter((line) => !isBlankLine(line)).length;
  return n === 0 ? "" : `+ ${n} more key${n === 1 ? "" : "s"} preserved`;
}
