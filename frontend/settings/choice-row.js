import { errorText } from "../shared/host.js";
import { setStatusLine } from "../shared/status.js";

// One choice of a radio group on the settings page: its name, and a line on what it does.
export function choiceRow({ group, value, title, about, checked, onChoose }) {
  const row = document.createElement("label");
  row.className = "choice";
  const radio = document.createElement("input");
  radio.type = "radio";
  radio.name = group;
  radio.value = value;
  radio.checked = checked;
  radio.addEventListener("change", () => onChoose(value));
  const text = document.createElement("span");
  text.className = "choice-text";
  const name = document.createElement("span");
  name.className = "choice-title";
  name.textContent = title;
  const sub = document.createElement("span");
  sub.className = "choice-sub";
  sub.textContent = about;
  text.append(name, sub);
  row.append(radio, text);
  return row;
}

// Saves `value`, chosen in the radio group of `container`, through `save`. Answers the choice now
// kept: `value`, or on failure `kept`, checked again, with `failure` and the reason on the status line.
export async function saveChoice({ container, statusEl, failure, kept, value, save }) {
  try {
    await save();
    setStatusLine(statusEl, "", "");
    return value;
  } catch (error) {
    setStatusLine(statusEl, failure + errorText(error), "err");
    for (const radio of container.querySelectorAll("input")) radio.checked = radio.value === kept;
    return kept;
  }
}
