// Frontmatter rules of the editor page: splitting a file into its block and body, reading values as
// a YAML reader does, and writing the block back. Pure functions, also called by the end-to-end tests.
"use strict";

/* ---------- Frontmatter: reading ---------- */

const FM_KEYS = ["name", "description"];
const isBlankLine = (line) => line.trim() === "";
const isIndentedLine = (line) => line.startsWith(" ") || line.startsWith("\t");

// Splits a file's text into the frontmatter block's lines and the body; a text that does not open
// with a fence (after at most a byte order mark) or never closes it is all body.
function splitFrontmatter(text) {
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
function lineBreakOf(text) {
  return text.includes("\r\n") && !/(^|[^\r])\n/.test(text) ? "\r\n" : "\n";
}

function parseFrontmatter(text) {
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

/* ---------- Frontmatter: scalar values as a YAML reader reads them ---------- */

// Lookups are Maps: they answer only what they hold, whatever a library did to Object.prototype.
const DOUBLE_QUOTED_ESCAPES = new Map(Object.entries({
  "0": "\0", a: "\x07", b: "\b", t: "\t", "\t": "\t", n: "\n", v: "\v", f: "\f", r: "\r", e: "\x1b",
  " ": " ", '"': '"', "/": "/", "\\": "\\", N: "\x85", _: "\xa0", L: "\u2028", P: "\u2029",
}));
const HEX_ESCAPE_DIGITS = new Map([["x", 2], ["u", 4], ["U", 8]]);

// Reads a quoted scalar that starts at text[0]; line breaks fold as YAML folds them. Null when the
// scalar is malformed or something other than a comment follows its closing quote.
function readQuoted(text) {
  const quote = text[0];
  let out = "";
  let kept = 0; // length of `out` that folding must not trim (escaped white space)
  let i = 1;
  while (i < text.length) {
    const c = text[i];
    if (c === quote) {
      if (quote === "'" && text[i + 1] === "'") { out += "'"; kept = out.length; i += 2; continue; }
      const rest = text.slice(i + 1);
      return /^([ \t]+#[^\n]*)?[ \t]*(\n[ \t]*(#[^\n]*)?)*$/.test(rest) ? out : null;
    }
    if (c === "\\" && quote === '"') {
      const e = text[i + 1];
      if (e === "\n") {
        i += 2;
        while (text[i] === " " || text[i] === "\t") i++;
        continue;
      }
      if (HEX_ESCAPE_DIGITS.has(e)) {
        const count = HEX_ESCAPE_DIGITS.get(e);
        const digits = text.substr(i + 2, count);
        if (!new RegExp(`^[0-9a-fA-F]{${count}}$`).test(digits)) return null;
        out += String.fromCodePoint(parseInt(digits, 16));
        i += 2 + digits.length;
      } else if (DOUBLE_QUOTED_ESCAPES.has(e)) {
        out += DOUBLE_QUOTED_ESCAPES.get(e);
        i += 2;
      } else {
        return null;
      }
      kept = out.length;
      continue;
    }
    if (c === "\n") {
      out = out.slice(0, kept) + out.slice(kept).replace(/[ \t]+$/, "");
      let breaks = 0;
      i++;
      for (;;) {
        while (text[i] === " " || text[i] === "\t") i++;
        if (text[i] !== "\n") break;
        breaks++;
        i++;
      }
      out += breaks ? "\n".repeat(breaks) : " ";
      continue;
    }
    out += c;
    i++;
  }
  return null;
}

// Joins trimmed lines of a flow scalar: a single break becomes a space, each empty line a line feed.
function foldFlowLines(lines) {
  let out = "";
  let breaks = 0;
  for (const line of lines) {
    if (line === "") { if (out) breaks++; continue; }
    if (out) out += breaks ? "\n".repeat(breaks) : " ";
    out += line;
    breaks = 0;
  }
  return out;
}

function readPlain(first, continuation) {
  const lines = [];
  for (const [index, line] of [first, ...continuation].entries()) {
    const text = line.trim();
    if (text.startsWith("#")) {
      if (index > 0) break;
      lines.push("");
      continue;
    }
    const comment = text.search(/[ \t]#/);
    lines.push(comment >= 0 ? text.slice(0, comment).trim() : text);
    if (comment >= 0) break;
  }
  return foldFlowLines(lines);
}

function readBlockScalar(style, indicators, continuation) {
  const chomp = indicators.includes("-") ? "strip" : indicators.includes("+") ? "keep" : "clip";
  const explicit = indicators.match(/[1-9]/);
  const firstContent = continuation.find((line) => !isBlankLine(line));
  const indent = explicit ? Number(explicit[0]) : firstContent ? firstContent.match(/^ */)[0].length : 0;
  const lines = continuation.map((line) => (isBlankLine(line) ? "" : line.replace(new RegExp(`^ {0,${indent}}`), "")));
  let last = lines.length - 1;
  while (last >= 0 && lines[last] === "") last--;
  const trailing = lines.length - 1 - last;
  const content = lines.slice(0, last + 1);
  let text;
  if (style === "|") {
    text = content.join("\n");
  } else {
    const moreIndented = (line) => line.startsWith(" ") || line.startsWith("\t");
    let lead = 0;
    while (lead < content.length && content[lead] === "") lead++;
    text = "\n".repeat(lead);
    let previous = null;
    let empties = 0;
    for (const line of content.slice(lead)) {
      if (line === "") { empties++; continue; }
      if (previous !== null) {
        const literalBreak = moreIndented(previous) || moreIndented(line);
        text += "\n".repeat(empties) + (empties === 0 ? (literalBreak ? "\n" : " ") : literalBreak ? "\n" : "");
      }
      text += line;
      previous = line;
      empties = 0;
    }
  }
  if (content.length === 0) return chomp === "keep" ? "\n".repeat(trailing) : "";
  if (chomp === "strip") return text;
  if (chomp === "clip") return text + "\n";
  return text + "\n" + "\n".repeat(trailing);
}

// The value as a YAML reader reads it: quotes removed and escapes decoded, block scalars joined and
// chomped, comments dropped. A value that no reader would accept falls back to the trimmed text
// without one pair of enclosing quotes.
function fmUnquote(rawValue, continuation = []) {
  const value = rawValue.trim();
  if (value.startsWith('"') || value.startsWith("'")) {
    const read = readQuoted([value, ...continuation].join("\n"));
    if (read !== null) return read;
    const q = value[0];
    return value.length >= 2 && value.endsWith(q) ? value.slice(1, -1) : value === q ? "" : value;
  }
  const header = /^([|>])([1-9][+-]?|[+-][1-9]?)?[ \t]*(#.*)?$/.exec(value);
  if (header) return readBlockScalar(header[1], header[2] || "", continuation);
  return readPlain(value, continuation);
}

/* ---------- Frontmatter: writing ---------- */

const RESERVED_PLAIN = /^(?:~|null|true|false|yes|no|on|off|y|n)$/i;

// True when a YAML reader reads the text written bare as this very string.
function isPlainSafe(value) {
  if (value === "" || value !== value.trim()) return false;
  if (/^[-?:,[\]{}#&*!|>'"%@`]/.test(value)) return false;
  if (/[\x00-\x1f\x7f-\x9f\u2028\u2029\ufeff\ufffe\uffff\ud800-\udfff]/.test(value)) return false;
  if (/: |:$| #/.test(value)) return false;
  if (RESERVED_PLAIN.test(value)) return false;
  if (/^[-+.]?[0-9]/.test(value) || /^[-+]?\.(?:inf|nan)$/i.test(value)) return false;
  return true;
}

const NAMED_ESCAPES = new Map(Object.entries({ "\\": "\\\\", '"': '\\"', "\0": "\\0", "\x07": "\\a",
  "\b": "\\b", "\t": "\\t", "\n": "\\n", "\v": "\\v", "\f": "\\f", "\r": "\\r", "\x1b": "\\e",
  "\x85": "\\N", "\u2028": "\\L", "\u2029": "\\P" }));

function doubleQuote(value) {
  let out = '"';
  for (const ch of value) {
    const code = ch.codePointAt(0);
    if (NAMED_ESCAPES.has(ch)) out += NAMED_ESCAPES.get(ch);
    else if (code < 0x20 || (code >= 0x7f && code < 0xa0) || (code >= 0xd800 && code <= 0xdfff) ||
      code === 0xfeff || code === 0xfffe || code === 0xffff) out += "\\u" + code.toString(16).toUpperCase().padStart(4, "0");
    else out += ch;
  }
  return out + '"';
}

// The text to write after "key: " so that a YAML reader reads back exactly `value`.
function fmQuote(value) {
  return isPlainSafe(value) ? value : doubleQuote(value);
}

// The pure core of composing. While both fields read as they were opened, the block goes back
// exactly as it was in the file (`block`: the text before the body). Otherwise a value the user left
// as it was goes back as its own lines, and a changed one is written trimmed and quoted where a YAML
// reader needs it. Every line break is `lineBreak`, so that a file with CR LF keeps CR LF throughout.
function composeFrontmatter({ name, description, original, otherLines, hadFrontmatter, body, block = "",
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

function fmNoteText(otherLines) {
  const n = otherLines.filter((line) => !isBlankLine(line)).length;
  return n === 0 ? "" : `+ ${n} more key${n === 1 ? "" : "s"} preserved`;
}
