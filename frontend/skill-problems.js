// A skill's problems while it is written: for a file named SKILL.md the host checks the text as it
// would be saved, a moment after the typing pauses; the details bar marks the name and description
// fields, and a compact line under it sums them all up by the profile they were judged by, lists
// the others, each leading to its line, and offers the safe fixes.
import { errorText, hostBridge, hostInvoke, hostListen } from "./shared/host.js";
import { showNotice } from "./shared/notices.js";
import { bodyEdited, currentPath, editor } from "./document-state.js";
import { bodyToSave, composeContent } from "./document-text.js";
import { baseName } from "./window-title.js";

const SKILL_CHECK_DELAY_MS = 350;
// Composing an edited body holds the page, and a key pressed meanwhile waits: after an edit of the
// body the check waits for a pause this many times as long as the last composing took, within
// the bounds below.
const SKILL_BODY_PAUSE_FACTOR = 10;
const SKILL_BODY_DELAY_MAX_MS = 3000;

const skillProblemsEl = document.getElementById("skill-problems");
// The details bar (details-bar.js shows and hides it; the problems follow).
const fmBar = document.getElementById("fm-bar");
const listingCountEl = document.getElementById("fm-desc-count");
const skillFieldMarks = [
  { key: "name", input: document.getElementById("fm-name"), mark: document.getElementById("fm-name-mark") },
  { key: "description", input: document.getElementById("fm-desc"), mark: document.getElementById("fm-desc-mark") },
];

let skillCheckTimer = null;
let skillCheckSerial = 0; // an answer to an older check than the latest is dropped
// The edited body as last composed for a check; an edit of the body forgets it, so that typing in
// the fields does not compose the whole body again.
let skillBodyComposed = null;
let skillComposeMs = 0; // how long the last composing of the body took
// What is shown: the problems of `path`, with the body they were found in and the number of file
// lines before that body (a problem's line minus those is the line in the editor).
export let skillShown = null;

const isSkillFile = (path) => !!path && baseName(path) === "SKILL.md";
const isFieldProblem = (problem) => skillFieldMarks.some((field) => field.key === problem.field);

export function forgetSkillBody() {
  skillBodyComposed = null;
}

// Called whenever the document, its path or its text may have changed.
export function checkSkillSoon() {
  clearTimeout(skillCheckTimer);
  skillCheckTimer = null;
  if (!hostBridge() || !isSkillFile(currentPath)) {
    skillCheckSerial++;
    showSkillProblems(null);
    return;
  }
  // Another skill's problems never stand beside this one while its own check is under way.
  if (skillShown && skillShown.path !== currentPath) showSkillProblems(null);
  const composing = bodyEdited && skillBodyComposed === null;
  const delay = composing
    ? Math.min(Math.max(SKILL_CHECK_DELAY_MS, SKILL_BODY_PAUSE_FACTOR * skillComposeMs), SKILL_BODY_DELAY_MAX_MS)
    : SKILL_CHECK_DELAY_MS;
  skillCheckTimer = setTimeout(runSkillCheck, delay);
}

function skillBody() {
  if (!bodyEdited) return bodyToSave(); // the text as opened: nothing to compose
  if (skillBodyComposed === null) {
    const started = performance.now();
    skillBodyComposed = bodyToSave();
    skillComposeMs = performance.now() - started;
  }
  return skillBodyComposed;
}

const lineCount = (text) => text.split("\n").length;

async function runSkillCheck() {
  skillCheckTimer = null;
  const serial = ++skillCheckSerial;
  const path = currentPath;
  let body;
  let contents;
  try {
    body = skillBody();
    contents = composeContent(body);
  } catch {
    return; // the editor could not write its text now; the next edit tries again
  }
  let problems;
  let profile = "";
  let listing = null;
  let failure = null;
  try {
    const answer = await hostInvoke("check_skill", { path, contents });
    problems = answer && Array.isArray(answer.problems) ? answer.problems : [];
    profile = (answer && answer.profile && answer.profile.name) || "";
    // Claude Code lists a skill by its description and when_to_use, cut at a length of its own.
    if (answer && answer.profile && answer.profile.id === "claude-code" && answer.listing) listing = answer.listing;
  } catch (error) {
    failure = errorText(error);
  }
  if (serial !== skillCheckSerial || path !== currentPath) return;
  showSkillProblems({ path, problems: problems || [], profile, listing, failure, body,
    bodyStart: lineCount(contents) - lineCount(body) });
  // For whoever measures or waits for the checks: the latest one is shown.
  performance.clearMarks("skill-checked");
  performance.mark("skill-checked");
}

/* ---------- Showing them ---------- */

function problemLabel(problem) {
  return problem.line > 0 ? `Line ${problem.line}: ${problem.message}` : problem.message;
}

function markField({ input, mark }, problems) {
  const worst = problems.length === 0 ? "" : problems.some((p) => p.severity !== "warning") ? "error" : "warning";
  input.classList.toggle("fm-problem-error", worst === "error");
  input.classList.toggle("fm-problem-warning", worst === "warning");
  const text = problems.map((problem) => problem.message).join("\n");
  if (worst === "error") input.setAttribute("aria-invalid", "true");
  else input.removeAttribute("aria-invalid");
  input.title = text;
  mark.hidden = worst === "";
  mark.className = "fm-mark " + worst;
  mark.title = text;
  mark.textContent = "!";
}

function fixButton(fix) {
  const button = document.createElement("button");
  button.type = "button";
  button.className = "skill-problem-fix";
  button.dataset.fix = fix.id;
  button.textContent = fix.label;
  button.title = `${fix.label}: changes only the lines concerned`;
  return button;
}

// A problem of the body leads to its line; one of the name or description (listed while the
// details bar is hidden) to its field.
function problemEntry(problem, bodyStart) {
  const jumpable = problem.line > bodyStart;
  const revealable = !jumpable && (isFieldProblem(problem) || keyRow(problem.field) !== null);
  const entry = document.createElement(jumpable || revealable ? "button" : "span");
  entry.className = `skill-problem ${problem.severity === "warning" ? "warning" : "error"}`;
  entry.textContent = problemLabel(problem);
  entry.title = entry.textContent;
  if (jumpable) {
    entry.type = "button";
    entry.dataset.line = String(problem.line - bodyStart);
    entry.title += " (go to the line)";
  } else if (revealable) {
    entry.type = "button";
    entry.dataset.field = problem.field;
    entry.title += " (go to the field)";
  }
  return problem.fix ? [entry, fixButton(problem.fix)] : [entry];
}

// The fixes of the problems that the fields show, each once, to stand beside the summary.
function fieldFixes(problems) {
  const seen = new Set();
  return problems.filter((problem) => problem.fix && !seen.has(problem.fix.id) && seen.add(problem.fix.id))
    .map((problem) => fixButton(problem.fix));
}

// Entries past this many are summed up in one: the line shows a few rows, and a skill with
// hundreds of broken links should not cost the page hundreds of elements at every pause.
const SKILL_PROBLEMS_LISTED = 100;
let skillShownKey = ""; // what the marks and the line show now, to leave them be when unchanged

// Shows `shown` (null: nothing). The fields carry their own problems; the line lists the rest, and
// also the fields' problems while the details bar is hidden.
export function showSkillProblems(shown) {
  skillShown = shown;
  const problems = shown ? shown.problems : [];
  const barShown = !fmBar.hidden;
  showListingCount(shown && shown.listing);
  const key = JSON.stringify([problems, shown && shown.profile, shown && shown.failure, shown && shown.bodyStart, barShown]);
  if (key === skillShownKey) return;
  skillShownKey = key;
  for (const field of skillFieldMarks) {
    markField(field, barShown ? problems.filter((problem) => problem.field === field.key) : []);
  }
  const listed = problems.filter((problem) => !barShown || !isFieldProblem(problem));
  const onFields = problems.filter((problem) => !listed.includes(problem));
  skillProblemsEl.replaceChildren();
  if (shown && shown.failure) {
    const note = document.createElement("span");
    note.className = "skill-problem error";
    note.textContent = `Could not check this skill: ${shown.failure}`;
    skillProblemsEl.append(note);
  }
  if (problems.length > 0) {
    // Every problem counts, those on the fields too.
    const errors = problems.filter((problem) => problem.severity !== "warning").length;
    const warnings = problems.length - errors;
    const summary = document.createElement("span");
    summary.className = "skill-problems-summary";
    summary.textContent = [errors && plural(errors, "error"), warnings && plural(warnings, "warning")].filter(Boolean).join(", ") +
      (shown.profile ? ` (${shown.profile})` : "");
    summary.title = shown.profile ? `Checked as ${shown.profile} reads skills; the profile is chosen in Settings.` : "";
    const entries = listed.slice(0, SKILL_PROBLEMS_LISTED).flatMap((problem) => problemEntry(problem, shown.bodyStart));
    skillProblemsEl.append(summary, ...fieldFixes(onFields), ...entries);
    if (listed.length > SKILL_PROBLEMS_LISTED) {
      const more = document.createElement("span");
      more.className = "skill-problems-more";
      more.textContent = `and ${(listed.length - SKILL_PROBLEMS_LISTED).toLocaleString("en")} more`;
      skillProblemsEl.append(more);
    }
  }
  skillProblemsEl.hidden = skillProblemsEl.childElementCount === 0;
}

// The listing's length beside the description: what Claude Code shows of the skill, against where it cuts.
function showListingCount(listing) {
  listingCountEl.hidden = !listing;
  if (!listing) return;
  const over = listing.chars > listing.limit;
  listingCountEl.textContent = `${listing.chars.toLocaleString("en")} / ${listing.limit.toLocaleString("en")}`;
  listingCountEl.classList.toggle("over", over);
  listingCountEl.title = `Description and when_to_use together: ${listing.chars.toLocaleString("en")} characters. ` +
    `Claude Code cuts them at ${listing.limit.toLocaleString("en")} in its list of skills` + (over ? "; the rest is not seen." : ".");
}

function plural(count, word) {
  return `${count} ${word}${count === 1 ? "" : "s"}`;
}

/* ---------- Going to a line ---------- */

// The WYSIWYG position at the start of the block that holds `line` of `body` (or of the first
// block after it): the body is read as the editor reads it, each of its blocks counted in the
// editor's own blocks, and list items and quotes followed down while their blocks match one for one.
function wysiwygPosOfLine(body, line) {
  const endsBefore = (node) => node.sourcepos[1][0] < line;
  const root = new editor.toastMark.constructor(body, editor.toastMark.parser.options).getRootNode();
  let source = root.firstChild;
  let blocksBefore = 0;
  for (; source && endsBefore(source); source = source.next) {
    if (editor.convertor.toWwConvertors[source.type]) {
      blocksBefore += editor.convertor.toWysiwygModel(source).childCount;
    }
  }
  const doc = editor.wwEditor.view.state.doc;
  const index = Math.min(blocksBefore, doc.childCount - 1);
  let pos = 0;
  for (let i = 0; i < index; i++) pos += doc.child(i).nodeSize;
  let node = doc.child(index);
  while (source && !node.isTextblock) {
    const parts = [];
    for (let part = source.firstChild; part; part = part.next) parts.push(part);
    if (parts.length === 0 || parts.length !== node.childCount) break;
    let k = parts.findIndex((part) => !endsBefore(part));
    if (k < 0) k = parts.length - 1;
    pos += 1;
    for (let i = 0; i < k; i++) pos += node.child(i).nodeSize;
    node = node.child(k);
    source = parts[k];
  }
  // Into the block's first line of text.
  if (node.isTextblock) return pos + 1;
  let inner = null;
  node.descendants((child, offset) => {
    if (inner === null && child.isTextblock) inner = offset + 2;
    return inner === null;
  });
  return pos + (inner === null ? 1 : inner);
}

function goToBodyLine(line) {
  if (editor.isMarkdownMode()) {
    const last = editor.mdEditor.view.state.doc.childCount;
    const target = Math.min(Math.max(line, 1), last);
    editor.focus();
    editor.setSelection([target, 1], [target, 1]);
    return;
  }
  const pos = wysiwygPosOfLine(skillShown.body, line);
  editor.focus();
  editor.setSelection(pos, pos);
}

// The details bar is shown for the field, as the menu's toggle shows it, without changing the setting.
// The details panel's row of another key of the frontmatter, when it shows one.
function keyRow(key) {
  if (!key) return null;
  return [...document.querySelectorAll("#fm-keys .fm-key-row")].find((row) => row.dataset.key === key) || null;
}

function revealField(key) {
  const field = skillFieldMarks.find((candidate) => candidate.key === key);
  if (fmBar.hidden) {
    fmBar.hidden = false;
    showSkillProblems(skillShown);
  }
  const row = field ? null : keyRow(key);
  const target = field ? field.input : row && row.querySelector(".fm-tag-entry, input, textarea, button");
  if (!target) return;
  target.scrollIntoView({ block: "nearest" });
  target.focus();
}

// How a fixed text becomes the document's frontmatter (document.js), handed over by the entry.
let takeFixed = null;

export function startSkillProblems(take) {
  takeFixed = take;
}

// Asks the host for the text with the fix made, and takes it when the document is still the one
// checked; the check then runs again on the fixed text.
async function applyFix(fixId) {
  const path = currentPath;
  let fixed;
  try {
    fixed = await hostInvoke("apply_skill_fix", { path, contents: composeContent(), fix: fixId });
    if (path !== currentPath) return;
    takeFixed(fixed.contents);
  } catch (error) {
    showNotice(`Could not apply the fix: ${errorText(error)}`, { kind: "err", key: "skill-fix" });
  }
}

skillProblemsEl.addEventListener("click", (event) => {
  const target = event.target instanceof Element ? event.target : null;
  const fix = target && target.closest(".skill-problem-fix[data-fix]");
  if (fix && skillShown) {
    applyFix(fix.dataset.fix);
    return;
  }
  const entry = target && target.closest(".skill-problem[data-line], .skill-problem[data-field]");
  if (!entry || !skillShown) return;
  if (entry.dataset.field) {
    revealField(entry.dataset.field);
    return;
  }
  try {
    goToBodyLine(Number(entry.dataset.line));
  } catch (error) {
    showNotice(`Could not go to the line: ${errorText(error)}`, { kind: "err", key: "skill-line" });
  }
});

// Another profile was chosen in Settings: the open skill is judged by it at once.
hostListen("check-profile", () => checkSkillSoon());
