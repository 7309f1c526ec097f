// Counting words (pure; also called directly by the end-to-end tests).

// The runs of non-whitespace, counted without building a list of them: a large document has
// millions.
export function countWords(markdown) {
  let count = 0;
  let inWord = false;
  for (let i = 0; i < markdown.length; i++) {
    const space = isWhitespace(markdown.charCodeAt(i));
    if (!space && !inWord) count++;
    inWord = !space;
  }
  return count;
}

// What \s matches in a regular expression.
function isWhitespace(code) {
  if (code < 128) return code === 32 || (code >= 9 && code <= 13);
  return code === 0xa0 || code === 0x1680 || (code >= 0x2000 && code <= 0x200a) || code === 0x2028 ||
    code === 0x2029 || code === 0x202f || code === 0x205f || code === 0x3000 || code === 0xfeff;
}

export function wordCountLabel(count) {
  return count + (count === 1 ? " word" : " words");
}
