// The log's rich-text box and the few operations of it that the main window
// and the log window use beyond QTextEdit's own.
#pragma once

#include <QString>

class QMimeData;
class QTextEdit;
class QWidget;

namespace kv {

// A new rich-text box for the log.
QTextEdit* NewLogBox(QWidget* parent);

// Puts the RTF of data (if it holds any) in place of the box's selection;
// false when data holds no RTF that could be read.
bool PasteRtf(QTextEdit& box, const QMimeData& data);

// The whole log as an RTF file, written beside the file and renamed over it
// when complete. RuntimeError 75 when it cannot be written.
void SaveLogRtf(const QTextEdit& box, const QString& path);

}  // namespace kv
