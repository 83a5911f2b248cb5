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
    if (besideWidth >= TwipsToPixels(4000)) {
        data->setGeometry(0, 0, dataWidth, std::max(room.height(), data->minimumSizeHint().height()));
        log->setGeometry(dataWidth, 0, besideWidth, room.height());
    } else {
        const int dataHeight = std::min(data->height(), room.height());
        const int logHeight = std::max(room.height() - dataHeight, TwipsToPixels(2000));
        log->setGeometry(0, 0, room.width(), logHeight);
        data->setGeometry(0, room.height() - dataHeight, dataWidth, dataHeight);
        data->raise();
    }
    mdiArea_->setActiveSubWindow(data);
}

}  // namespace kv
