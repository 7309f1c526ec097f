// The skills window's list: loading, the filter, the count and one card per skill. The actions
// behind the cards' buttons and the dialogs live in skills-actions.js, the checks of each skill in
// skills-checks.js.
"use strict";

let skills = []; // as last received from the host, in the host's order
let filter = ""; // the filter field's value, trimmed
let problemsOnly = false; // only skills whose checks found problems pass

const listEl = document.getElementById("list");
const countEl = document.getElementById("count");
const statusEl = document.getElementById("status");
const filterEl = document.getElementById("filter");

const DESCRIPTION_LIMIT = 140;

// Built once per record: a filter keystroke only chooses among cards, it never rebuilds them.
const cardCache = new WeakMap();
const searchText = new WeakMap();
const skillOfCard = new WeakMap();

function setStatus(message, kind) {
  setStatusLine(statusEl, message, kind);
}

function plural(n, word) {
  return `${n} ${word}${n === 1 ? "" : "s"}`;
}

// Whitespace runs become one space; past the limit, the first limit-1 characters and "…".
function truncate(text, limit = DESCRIPTION_LIMIT) {
  const flat = String(text ?? "").replace(/\s+/g, " ").trim();
  if (flat.length <= limit) return flat;
  const characters = Array.from(flat);
  return characters.length <= limit ? flat : characters.slice(0, limit - 1).join("") + "\u2026";
}

const dateFormat = new Intl.DateTimeFormat(undefined, { year: "numeric", month: "short", day: "numeric" });
const timeFormat = new Intl.DateTimeFormat(undefined, { hour: "2-digit", minute: "2-digit" });

function fmtDate(ms) {
  if (!ms) return "unknown date";
  const when = new Date(ms);
  if (Number.isNaN(when.getTime())) return "unknown date";
  return `${dateFormat.format(when)} ${timeFormat.format(when)}`;
}

function lowered(skill) {
  let text = searchText.get(skill);
  if (!text) {
    text = [skill.name, skill.description, skill.dir].map((value) => String(value ?? "").toLowerCase());
    searchText.set(skill, text);
  }
  return text;
}

function matches(skill) {
  if (problemsOnly && !hasProblems(skill)) return false;
  if (!filter) return true;
  const needle = filter.toLowerCase();
  return lowered(skill).some((value) => value.includes(needle));
}

function element(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

function badge(kind, text, tooltip) {
  const node = element("span", `badge ${kind}`, text);
  if (tooltip) node.title = tooltip;
  return node;
}

function badges(skill) {
  const shown = [];
  if (skill.installed) {
    const renamed = skill.installed_as && skill.installed_as !== skill.folder_name;
    shown.push(badge("installed", renamed ? `Installed as ${skill.installed_as}` : "Installed"));
  } else {
    shown.push(badge("not", "Not installed"));
  }
  if (skill.installed && skill.install_kind === "symlink") shown.push(badge("symlink", "Symlink"));
  if (skill.installed && skill.install_kind === "copy") shown.push(badge("copy", "In skills folder"));
  if (skill.name_mismatch) {
    shown.push(
      badge(
        "warn-name",
        "Name mismatch",
        `Folder is \u201C${skill.folder_name}\u201D but SKILL.md declares name: ${skill.fm_name}. ` +
          "Claude identifies the skill by its folder, so these should match.",
      ),
    );
  }
  return shown;
}

// A card button; `action` names what a click does (see cardActions in skills-actions.js).
function cardButton(label, kind, action, tooltip) {
  const button = element("button", `btn ${kind} small`, label);
  button.type = "button";
  button.dataset.action = action;
  if (tooltip) button.title = tooltip;
  return button;
}

function buttons(skill) {
  const shown = [cardButton("Edit", "outlined", "edit")];
  if (skill.installed) {
    const copy = skill.install_kind === "copy";
    const uninstall = cardButton(
      "Uninstall",
      "outlined",
      "uninstall",
      copy
        ? `This skill lives inside ~/.claude/skills \u2014 remove it in ${fileManagerName()}.`
        : "Remove the symlink from ~/.claude/skills",
    );
    uninstall.disabled = copy;
    shown.push(uninstall);
  } else {
    shown.push(cardButton("Install", "filled", "install"));
  }
  if (skill.name_mismatch) {
    shown.push(cardButton("Fix name", "outlined", "fix", `Rewrite SKILL.md frontmatter to name: ${skill.folder_name}`));
  }
  shown.push(cardButton("Forget", "danger", "forget", "Remove from this list (files on disk are untouched)"));
  return shown;
}

function card(skill) {
  const root = element("div", "skill");
  const main = element("div", "skill-main");

  const nameRow = element("div", "skill-name-row");
  nameRow.append(element("span", "skill-name", skill.name ?? ""), ...badges(skill));

  const description = String(skill.description ?? "");
  const desc = element("div", "skill-desc", truncate(description) || "(no description)");
  desc.title = description;

  const meta = element("div", "skill-meta");
  meta.append(element("span", "skill-date", fmtDate(skill.modified)), `  \u00B7  ${skill.dir ?? ""}`);

  main.append(nameRow, desc, meta);
  const actions = element("div", "skill-actions");
  actions.append(...buttons(skill));
  root.append(main, actions);
  skillOfCard.set(root, skill);
  showChecks(root, skill);
  return root;
}

function cardFor(skill) {
  let node = cardCache.get(skill);
  if (!node) {
    node = card(skill);
    cardCache.set(skill, node);
  }
  return node;
}

function emptyState(...content) {
  const node = element("div", "empty");
  node.append(...content);
  return node;
}

// Appends cards in chunks, one chunk a frame after the first: a long list shows its first screens
// at once and a keystroke in the filter never waits for two thousand cards.
const FIRST_CARDS = 60;
const CARDS_PER_FRAME = 200;
let pendingCards = 0;

function appendCards(shown, from, count) {
  const fragment = document.createDocumentFragment();
  const end = Math.min(shown.length, from + count);
  for (let i = from; i < end; i++) fragment.appendChild(cardFor(shown[i]));
  listEl.appendChild(fragment);
  if (end < shown.length) pendingCards = requestAnimationFrame(() => appendCards(shown, end, CARDS_PER_FRAME));
  else pendingCards = 0;
}

// Replaces what the list shows; cards still waiting for a frame are dropped.
function showInList(...nodes) {
  cancelAnimationFrame(pendingCards);
  pendingCards = 0;
  listEl.replaceChildren(...nodes);
}

function render() {
  const shown = skills.filter(matches);
  const total = skills.length;
  if (total === 0) countEl.textContent = "";
  else countEl.textContent = shown.length === total ? plural(total, "skill") : `${shown.length} of ${total}`;

  if (total === 0) {
    showInList(emptyState("No skills known yet \u2014 click ", element("b", "", "Scan\u2026"), " to find them."));
    return;
  }
  if (shown.length === 0) {
    showInList(emptyState("Nothing matches that filter."));
    return;
  }
  showInList();
  appendCards(shown, 0, FIRST_CARDS);
}

// Takes a list the host answered; a missing one counts as empty. The checks fill in afterwards.
function showSkills(list) {
  const previous = skills;
  skills = Array.isArray(list) ? list : [];
  carryChecks(previous, skills);
  render();
  checkListedSkills();
}

async function refresh(message) {
  try {
    showSkills(await hostInvoke("list_skills"));
    performance.mark("skills-listed");
    if (message) setStatus(message, "ok");
  } catch (error) {
    setStatus("Could not load skills: " + errorText(error), "err");
  }
}

filterEl.addEventListener("input", () => {
  filter = filterEl.value.trim();
  render();
});

document.getElementById("refresh").addEventListener("click", () => refresh("Refreshed."));

listEl.addEventListener("click", (event) => {
  const button = event.target.closest("button[data-action]");
  if (!button || button.disabled) return;
  const skill = skillOfCard.get(button.closest(".skill"));
  if (skill) cardActions[button.dataset.action](skill, button);
});

// Every script of the page has run by then, so the actions exist before the first card does.
document.addEventListener("DOMContentLoaded", () => refresh());
