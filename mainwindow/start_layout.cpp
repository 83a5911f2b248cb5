// Where the log and the data window stand when the program starts.
#include <QMdiArea>
#include <QMdiSubWindow>

#include <algorithm>

#include "mainwindow/frm_document.h"
#include "mainwindow/frm_main.h"
#include "platform/screen_fit.h"
#include "platform/twips.h"

namespace kv {

void frmMain::ArrangeStartWindows()
{
    QMdiSubWindow* data = FindSubWindow("frmData");
    QMdiSubWindow* log = frmDocument_;
    if (!data || !log) return;
    const QRect room = mdiArea_->viewport()->rect();
    if (room.isEmpty()) return;
    // The data window keeps its width (at least its minimum, reachable by the
    // work area's scroll bars when the room is smaller) and takes the height.
    const int designWidth = std::max(data->width(), TwipsToPixels(kDataWindowWidthTwips));
    const int dataWidth = std::min(designWidth, std::max(room.width(), data->minimumSizeHint().width()));
    const int besideWidth = room.width() - dataWidth;
    const int dataHeight = std::max(room.height(), data->minimumSizeHint().height());
    data->setGeometry(0, 0, dataWidth, dataHeight);
    if (besideWidth >= TwipsToPixels(kLogReadableWidthTwips)) {
        log->setGeometry(dataWidth, 0, besideWidth, room.height());
    } else {
        // Too narrow beside the data window to read the report's lines and
        // the fit pictures: the log takes the whole room behind it, and the
        // part that shows beside the data window brings it to the front.
        log->setGeometry(0, 0, room.width(), room.height());
        data->raise();
    }
    mdiArea_->setActiveSubWindow(data);
}

}  // namespace kv
