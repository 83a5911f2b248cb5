// Appending text to a rich-text box, and the program's PrintIt over the log.
#pragma once

#include <string>

class QTextEdit;
class QWidget;

namespace kv {

// Inserts text followed by a line break at the end of the box's document and
// leaves the caret after it, scrolled into view. The text is Latin-1; CR LF
// and lone CR inside it are line breaks. It works on the document directly:
// the user's clipboard is never touched and the focus never moves.
void AppendToRichText(QTextEdit& box, const std::string& text);

// The log's PrintIt: restores the log window first when it is minimised, then
// appends. `window` is the window holding the box (an MDI sub-window).
void AppendToLog(QWidget& window, QTextEdit& box, const std::string& text);

// Brings the child window holding the box to the front as the active one
// (restored when minimised), gives the box the focus and shows its end with
// the caret there: where a command that has just written its results sends
// the user. The work area remembers the window as its active one, so it
// stays in front when the main window is activated again after a modal
// dialog.
void ShowEndInFront(QTextEdit& box);

}  // namespace kv
