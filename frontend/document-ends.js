// Ctrl+Home and Ctrl+End (Cmd+Up and Cmd+Down on a Mac), with Shift to select, in the rich editor:
// the editor puts the caret at the document's start or end itself. The webview's own move stops
// short of a block it has not laid out (editor.css skips those out of view): at the last block's
// start instead of its end.
function endOf(event) {
  if (event.altKey) return null;
  if (event.ctrlKey && !event.metaKey && (event.key === "Home" || event.key === "End")) return event.key === "End";
  if (event.metaKey && !event.ctrlKey && (event.key === "ArrowUp" || event.key === "ArrowDown")) return event.key === "ArrowDown";
  return null;
}

function documentEnds({ pmState }) {
  const { Plugin, Selection, TextSelection } = pmState;
  return new Plugin({
    props: {
      handleKeyDown(view, event) {
        const toEnd = endOf(event);
        if (toEnd === null) return false;
        const { doc, selection } = view.state;
        const target = toEnd ? Selection.atEnd(doc) : Selection.atStart(doc);
        const chosen = event.shiftKey ? TextSelection.between(selection.$anchor, target.$head) : target;
        view.dispatch(view.state.tr.setSelection(chosen).scrollIntoView());
        return true;
      },
    },
  });
}

export function documentEndsPlugin(context) {
  return { wysiwygPlugins: [() => documentEnds(context)] };
}
