// Small builders of the skills window's elements and words; text always goes in as text.

// The skills folder as the page names it.
export const SKILLS_FOLDER = "~/.claude/skills";

export function element(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

export function emptyState(...content) {
  const node = element("div", "empty");
  node.append(...content);
  return node;
}

export function plural(n, word) {
  return `${n} ${word}${n === 1 ? "" : "s"}`;
}
