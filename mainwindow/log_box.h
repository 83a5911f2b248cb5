// Pasting into the log: rich text only.
#pragma once

class QMimeData;

namespace kv {

class RichTextBox;

// Puts the RTF of data (if it holds any) in place of the box's selection;
// false when data holds no RTF that could be read.
bool PasteRtf(RichTextBox& box, const QMimeData& data);

}  // namespace kv
