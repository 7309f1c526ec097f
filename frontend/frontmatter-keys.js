// The frontmatter block as keys: which lines hold each key and its value, what the value is, and
// how one changed value is written back in the style it had, every other line left as it was. Pure
// functions on the block's lines (without line breaks), read and checked with the YAML library.

const READ = { schema: "failsafe", prettyErrors: false, uniqueKeys: false };
// Characters that some readers take for line breaks or refuse outright; written escaped.
const UNSAFE_BARE = /[\x00-\x08\x0a-\x1f\x7f-\x9f\u2028\u2029\ufeff]/;

const isBlankLine = (line) => line.trim() === "";
const isIndentedLine = (line) => line.startsWith(" ") || line.startsWith("\t");
const isSeqItemLine = (line) => /^-(?:[ \t]|$)/.test(line);

// A key at the first column: quoted, or plain up to the first colon that a space or the line's end follows.
const KEY_LINE = /^("(?:[^"\\]|\\.)*"|'(?:[^']|'')*'|[^\s#\-?:,[\]{}&*!|>%@`"'][^:]*?|[-?:][^\s:][^:]*?)[ \t]*:(?=[ \t]|$)/;

// The key a line starts, or null for a comment, a list item, an indented or a stray line.
export function keyOfLine(line) {
  const match = KEY_LINE.exec(line);
  if (!match) return null;
  const raw = match[1];
  if (raw[0] !== '"' && raw[0] !== "'") return raw;
  const doc = YAML.parseDocument(raw, READ);
  return doc.errors.length === 0 && typeof doc.contents?.value === "string" ? doc.contents.value : null;
}

// The text after a key line's colon.
function afterColon(line) {
  return line.slice(KEY_LINE.exec(line)[0].length);
}

// Where the value that starts on line `from - 1` ends: indented lines and blank lines between them
// (and after them, for a block value that keeps its trailing lines), and list items at the first
// column under a key with nothing after its colon.
function valueEnd(lines, from, { keepTrailingBlanks, items }) {
  let end = from;
  for (let i = from; i < lines.length; i++) {
    if (isBlankLine(lines[i])) continue;
    if (!isIndentedLine(lines[i]) && !(items && isSeqItemLine(lines[i]))) break;
    end = i + 1;
  }
  if (keepTrailingBlanks) {
    while (end < lines.length && isBlankLine(lines[end])) end++;
  }
  return end;
}

// The block's lines as entries in file order: each key with the lines its value spans
// ({ key, start, end }), and every other line as an entry of its own with key null.
export function readEntries(lines) {
  const entries = [];
  for (let i = 0; i < lines.length;) {
    const key = keyOfLine(lines[i]);
    if (key === null) {
      entries.push({ key: null, start: i, end: i + 1 });
      i++;
      continue;
    }
    const rest = afterColon(lines[i]).trim();
    const end = valueEnd(lines, i + 1, {
      keepTrailingBlanks: /^[|>](?:[1-9]?\+|\+[1-9]?)/.test(rest),
      items: rest === "" || rest.startsWith("#"),
    });
    entries.push({ key, start: i, end });
    i = end;
  }
  return entries;
}

// The last entry of `key` (the one a reader takes when a key repeats), or null.
export function entryOf(entries, key) {
  for (let i = entries.length - 1; i >= 0; i--) if (entries[i].key === key) return entries[i];
  return null;
}

// The lines of the last entry of `key`, or null.
export function keyLines(lines, key) {
  const entry = entryOf(readEntries(lines), key);
  return entry ? lines.slice(entry.start, entry.end) : null;
}

// The keys in file order, each once.
export function keysInOrder(lines) {
  const keys = [];
  for (const entry of readEntries(lines)) if (entry.key !== null && !keys.includes(entry.key)) keys.push(entry.key);
  return keys;
}

// The entry's value node as the YAML library reads it, with the document; null node when the
// library refuses the lines.
function parsedEntry(entryLines) {
  const text = entryLines.map((line) => line + "\n").join("");
  const doc = YAML.parseDocument(text, READ);
  if (doc.errors.length > 0 || !YAML.isMap(doc.contents) || doc.contents.items.length !== 1) return { ok: false, node: null };
  return { ok: true, node: doc.contents.items[0].value };
}

// The first error of a YAML text as a person reads it, with its line (1 for the first); null for none.
export function yamlError(text) {
  const doc = YAML.parseDocument(text, { ...READ, prettyErrors: true });
  const error = doc.errors[0];
  if (!error) return null;
  const line = error.linePos ? error.linePos[0].line : 1;
  return { line, message: error.message.split("\n")[0].replace(/ at line \d+, column \d+:?$/, "") };
}

/* ---------- Reading a value ---------- */

// A scalar's text: an empty value reads as "".
const scalarText = (node) => (node === null ? "" : YAML.isScalar(node) && typeof node.value === "string" ? node.value : null);

// The items of a list held in one string: split at commas outside brackets when it has any,
// else at spaces outside brackets ("Bash(git add:*) Read" is two items).
export function splitToolList(text) {
  const separator = hasTopLevel(text, ",") ? "," : " ";
  const items = [];
  let depth = 0;
  let item = "";
  for (const ch of text) {
    if (ch === "(" || ch === "[") depth++;
    if ((ch === ")" || ch === "]") && depth > 0) depth--;
    if (depth === 0 && (separator === "," ? ch === "," : /\s/.test(ch))) {
      if (item.trim() !== "") items.push(item.trim());
      item = "";
      continue;
    }
    item += ch;
  }
  if (item.trim() !== "") items.push(item.trim());
  return { items, separator: separator === "," ? ", " : " " };
}

function hasTopLevel(text, wanted) {
  let depth = 0;
  for (const ch of text) {
    if (ch === "(" || ch === "[") depth++;
    else if ((ch === ")" || ch === "]") && depth > 0) depth--;
    else if (depth === 0 && ch === wanted) return true;
  }
  return false;
}

// The value of the entry for a control of `type` ("text", "boolean", "text-or-list", or anything
// else for YAML text): { kind, value } where kind says which control can hold it. A value the
// type's control cannot hold is shown as YAML text.
export function readValue(entryLines, type) {
  const { node } = parsedEntry(entryLines);
  const text = scalarText(node);
  if (type === "text" && text !== null) return { kind: "text", value: shownText(node, text) };
  if (type === "boolean" && (text === "true" || text === "false")) return { kind: "boolean", value: text === "true" };
  if (type === "text-or-list") {
    if (text !== null) return { kind: "list", value: splitToolList(text).items };
    if (YAML.isSeq(node) && node.items.every((item) => scalarText(item) !== null)) {
      return { kind: "list", value: node.items.map(scalarText) };
    }
  }
  return { kind: "yaml", value: yamlTextOf(entryLines) };
}

// A block value's one closing line break is not shown in its field: the block puts it back.
function shownText(node, text) {
  const isBlock = node && (node.type === "BLOCK_LITERAL" || node.type === "BLOCK_FOLDED");
  return isBlock && text.endsWith("\n") ? text.slice(0, -1) : text;
}

// The text of a value (a key's lines without the key) as a person edits it as YAML: continuation
// lines lose their common indentation when nothing follows the colon.
export function yamlTextOf(entryLines) {
  const first = afterColon(entryLines[0]).replace(/^[ \t]+/, "");
  const rest = entryLines.slice(1);
  if (first !== "") return [first, ...rest].join("\n").replace(/\n+$/, "");
  const indent = commonIndent(rest);
  return rest.map((line) => line.slice(Math.min(indent, line.length))).join("\n").replace(/\n+$/, "");
}

function commonIndent(lines) {
  const widths = lines.filter((line) => !isBlankLine(line)).map((line) => /^[ \t]*/.exec(line)[0].length);
  return widths.length === 0 ? 0 : Math.min(...widths);
}

// How far the value's lines are indented (2 when it has none).
function indentOf(entryLines) {
  const rest = entryLines.slice(1).filter((line) => !isBlankLine(line) && !isSeqItemLine(line));
  return rest.length === 0 ? 2 : Math.max(1, commonIndent(rest));
}

/* ---------- Writing a value ---------- */

// The lines `key: <text>` (the key as it stood when it stood), checked: null when a reader would
// not read `wanted` back (deep-equal, as failsafe strings).
function checked(prefix, valueText, wanted) {
  const lines = (prefix + valueText).split("\n");
  const { ok, node } = parsedEntry(lines);
  if (!ok) return null;
  const read = node === null ? "" : node.toJSON();
  return JSON.stringify(read) === JSON.stringify(wanted) ? lines : null;
}

// `value` written by the library in one string style, as the text after "key:".
function styled(value, type, indent) {
  const doc = new YAML.Document({ v: value });
  doc.get("v", true).type = type;
  const text = doc.toString({ lineWidth: type === "BLOCK_FOLDED" ? 80 : 0, minContentWidth: 0, indent });
  return text.slice(2).replace(/\n$/, "");
}

// Bare where that holds for YAML 1.2 and 1.1 readers alike ("yes" and "12:30" are not text to the
// older ones), else double-quoted.
export function plainOrQuoted(value) {
  const text = styled(value, "PLAIN", 2).replace(/^ /, "");
  const readsBack = (version) => {
    const doc = YAML.parseDocument(`v: ${text}\n`, { version });
    return doc.errors.length === 0 && doc.toJS().v === value;
  };
  if (!UNSAFE_BARE.test(value) && !text.startsWith("\n") && readsBack("1.2") && readsBack("1.1")) return text;
  return styled(value, "QUOTE_DOUBLE", 2).replace(/^ /, "");
}

// The comment after a one-line value, kept when the value is written again on one line.
function trailingComment(entryLines, node) {
  if (entryLines.length !== 1 || !node || !node.range) return "";
  const line = entryLines[0];
  const after = line.slice(node.range[1]);
  return /^[ \t]+#/.test(after) ? after : "";
}

// The key's lines for a text value, in the style it had where that style holds the value, else
// as a literal block (a value with line breaks) or double-quoted.
function textLines(prefix, value, before) {
  const { node } = before ? parsedEntry(before) : { node: null };
  // An empty value has no style worth keeping: "" is quoted only because it is empty.
  const style = node && YAML.isScalar(node) && node.value !== "" ? node.type : "PLAIN";
  const isBlock = style === "BLOCK_LITERAL" || style === "BLOCK_FOLDED";
  const indent = before ? indentOf(before) : 2;
  const comment = before ? trailingComment(before, node) : "";
  // A block's field leaves out the line break the block ends with, unless the block strips it.
  const header = isBlock ? afterColon(before[0]).trim().split(/\s/)[0] : "";
  const wanted = isBlock && !header.includes("-") ? value + "\n" : value;
  // Every style is checked against what the field means: a block's value with its line break.
  const attempts = [];
  if (isBlock) attempts.push(styled(wanted, style, indent));
  if (style === "QUOTE_SINGLE" && !wanted.includes("\n") && !UNSAFE_BARE.test(wanted)) {
    attempts.push(" '" + wanted.replaceAll("'", "''") + "'" + comment);
  }
  if (style === "QUOTE_DOUBLE") attempts.push(styled(wanted, "QUOTE_DOUBLE", indent) + comment);
  if (style === "PLAIN" && !wanted.includes("\n")) attempts.push(" " + plainOrQuoted(wanted) + comment);
  if (wanted.includes("\n")) attempts.push(styled(wanted, "BLOCK_LITERAL", indent));
  attempts.push(styled(wanted, "QUOTE_DOUBLE", indent));
  for (const text of attempts) {
    const lines = checked(prefix, text.replace(/^(?! |\n)/, " "), wanted);
    if (lines) return lines;
  }
  throw new Error(`the value of ${prefix} cannot be written`);
}

// A list in the form it had: one string (joined as it was), a flow list or a block list.
function listLines(prefix, items, before) {
  const { node } = before ? parsedEntry(before) : { node: null };
  if (node && YAML.isScalar(node)) {
    const { separator } = splitToolList(scalarText(node) ?? "");
    return textLines(prefix, items.join(separator), before);
  }
  const doc = new YAML.Document({ v: items });
  const seq = doc.get("v", true);
  const flow = node ? node.flow === true : false;
  seq.flow = flow || items.length === 0;
  const blockIndent = before ? before.slice(1).find((line) => !isBlankLine(line)) : null;
  const text = doc.toString({
    lineWidth: 0,
    minContentWidth: 0,
    indent: before ? indentOf(before) : 2,
    indentSeq: blockIndent ? isIndentedLine(blockIndent) : true,
    flowCollectionPadding: before ? /\[ /.test(before.join("\n")) : false,
  }).slice(2).replace(/\n$/, "");
  const lines = checked(prefix, text, items);
  if (lines) return lines;
  throw new Error(`the list of ${prefix} cannot be written`);
}

// YAML text typed for a key: after the colon when it reads so, else on the lines below, indented.
// Answers { lines } or { error: { line, message } }, the line counted in the text typed.
export function yamlLines(prefix, text, before) {
  const typed = text.replace(/\n+$/, "");
  if (typed.trim() === "") return { lines: [prefix] };
  const [first, ...rest] = typed.split("\n");
  const pad = " ".repeat(before ? indentOf(before) : 2);
  const candidates = [];
  if (!isBlankLine(first) && !isIndentedLine(first) && rest.every((line) => isBlankLine(line) || isIndentedLine(line))) {
    candidates.push([prefix + " " + first, ...rest]);
  }
  candidates.push([prefix, ...typed.split("\n").map((line) => (isBlankLine(line) ? "" : pad + line))]);
  for (const lines of candidates) {
    if (parsedEntry(lines).ok) return { lines };
  }
  return { error: yamlError(typed) ?? { line: 1, message: "This is not a value of one key." } };
}

// The lines of `key` holding `value` of `kind` ("text", "boolean", "list", "yaml"), in the style of
// `before` (the key's lines as they stand, or null for a new key).
export function writeValue(key, kind, value, before) {
  const prefix = linePrefix(key, before);
  if (kind === "boolean") {
    const { node } = before ? parsedEntry(before) : { node: null };
    return [prefix + " " + (value ? "true" : "false") + (before ? trailingComment(before, node) : "")];
  }
  if (kind === "list") return listLines(prefix, value, before);
  if (kind === "yaml") {
    const written = yamlLines(prefix, value, before);
    if (written.error) throw new Error(written.error.message);
    return written.lines;
  }
  return textLines(prefix, value, before);
}

// The start of a key's first line up to its colon: as it stands, or written for a new key.
export function linePrefix(key, before) {
  return before ? before[0].slice(0, before[0].length - afterColon(before[0]).length) : keyPrefix(key);
}

function keyPrefix(key) {
  return (KEY_LINE.test(key + ":") && keyOfLine(key + ":") === key ? key : plainOrQuoted(key)) + ":";
}

/* ---------- Changing the block's lines ---------- */

// The block's lines with the last entry of `key` replaced by `keyLinesNew` (null removes it);
// a new key goes after the last line that is not blank, or where `placeFirst` says for name and
// description (at the top, the description after the name).
export function withKeyLines(lines, key, keyLinesNew) {
  const entries = readEntries(lines);
  const entry = entryOf(entries, key);
  if (entry) return [...lines.slice(0, entry.start), ...(keyLinesNew || []), ...lines.slice(entry.end)];
  if (!keyLinesNew) return lines;
  let at = lines.length;
  if (key === "name") at = 0;
  else if (key === "description") {
    const name = entryOf(entries, "name");
    at = name ? name.end : 0;
  } else {
    while (at > 0 && isBlankLine(lines[at - 1])) at--;
  }
  return [...lines.slice(0, at), ...keyLinesNew, ...lines.slice(at)];
}

// Whether two lists of lines are the same.
export function sameLines(a, b) {
  return a.length === b.length && a.every((line, i) => line === b[i]);
}
