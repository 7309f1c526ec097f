// The skills window's list: the skills as the host last answered them, the filter, the count and
// the cards shown. This module alone changes the list; the actions hand it the host's answers.
import { errorText, hostInvoke } from "../shared/host.js";
import { card } from "./cards.js";
import { carryChecks, checkListedSkills, hasProblems, showChecks } from "./checks.js";
import { element, emptyState, plural } from "./dom.js";
import { showStanding, loadStandings } from "./standings.js";
import { setStatus } from "./status.js";

let skills = []; // as last received from the host, in the host's order
let filter = ""; // the filter field's value, trimmed
let problemsOnly = false; // only skills whose checks found problems pass

const listEl = document.getElementById("list");
const countEl = document.getElementById("count");

// Built once per record: a filter keystroke only chooses among cards, it never rebuilds them.
const cardCache = new WeakMap();
const searchText = new WeakMap();

// The skills as the host last answered them.
export function listedSkills() {
  return skills;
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

function cardFor(skill) {
  let node = cardCache.get(skill);
  if (!node) {
    node = card(skill);
    cardCache.set(skill, node);
  }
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
export function showInList(...nodes) {
  cancelAnimationFrame(pendingCards);
  pendingCards = 0;
  listEl.replaceChildren(...nodes);
}

export function render() {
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

// The checks found something new for these skills: their built cards show it.
function checksChanged(changed) {
  for (const skill of changed) {
    const built = cardCache.get(skill);
    if (built) showChecks(built, skill);
  }
  if (problemsOnly) render();
}

// The overview came: every built card shows its scope, same-name skills and listing again.
function standingsChanged() {
  for (const skill of skills) {
    const built = cardCache.get(skill);
    if (built) showStanding(built, skill);
  }
}

// Takes a list the host answered; a missing one counts as empty. The overview and the checks fill
// in afterwards.
export function showSkills(list) {
  const previous = skills;
  skills = Array.isArray(list) ? list : [];
  carryChecks(previous, skills);
  render();
  loadStandings(listedSkills, standingsChanged);
  checkListedSkills(listedSkills, checksChanged);
}

// The check profile changed: every listed skill is checked again by it.
export function checkAgain() {
  checkListedSkills(listedSkills, checksChanged);
}

export async function refresh(message) {
  try {
    showSkills(await hostInvoke("list_skills"));
    performance.mark("skills-listed");
    if (message) setStatus(message, "ok");
  } catch (error) {
    setStatus("Could not load skills: " + errorText(error), "err");
  }
}

export function setFilter(text) {
  filter = text.trim();
  render();
}

export function setProblemsOnly(only) {
  problemsOnly = only;
  render();
}
