#include "mainwindow/frm_main.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QLabel>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <map>
#include <vector>

#include "core/common.h"
#include "core/dialogs.h"
#include "core/errors.h"
#include "core/hooks.h"
#include "core/path_text.h"
#include "core/qt/settings.h"
#include "core/qt/text.h"
#include "core/shared_state.h"
#include "core/start_values.h"
#include "core/val.h"
#include "datapresenter/export_commands.h"
#include "fit/fit_state.h"
#include "mainwindow/experiment_file.h"
#include "mainwindow/frm_document.h"
#include "mainwindow/frm_graphs.h"
#include "mainwindow/tiling.h"
#include "platform/richtext/rich_text_box.h"
#include "platform/chart/saved_graphs.h"
#include "platform/help/help_contexts.h"
#include "platform/help/help_key.h"
#include "platform/screen_fit.h"
#include "platform/twips.h"

namespace kv {

namespace {

frmMain* gTheMainForm = nullptr;

std::map<std::string, frmMain::WindowFactory>& Registry()
{
    static std::map<std::string, frmMain::WindowFactory> registry;
    return registry;
}

// The windows the main window loads when it loads, in this order; all but
// the data window are hidden at once.
constexpr const char* kPermanentWindows[] = {"frmData", "frmGraphs", "frmPreview", "frmSetRefConc", "frmCCCs"};

// Settings keys of the window position (twips) and their defaults.
struct PositionKey {
    const char* key;
    double def;
};
constexpr PositionKey kPositionKeys[] = {
    {"MainLeft", 1000}, {"MainTop", 1000}, {"MainWidth", 6500}, {"MainHeight", 12500}};
// The data window's design width and a log of the default width beside it.
constexpr double kFirstStartWidthTwips = kDataWindowWidthTwips + 6500 + 300;

// A stored position value, read as a single-precision number; a value that
// is not a number gives the key's default.
double StoredTwips(const PositionKey& k)
{
    const std::string text = GetSetting("Settings", k.key, std::to_string(static_cast<int>(k.def)));
    const auto v = ToNumber(text, true);
    if (!v || *v < -3.4e38 || *v > 3.4e38) return k.def;
    return static_cast<float>(*v);
}

std::string SingleText(double twips)
{
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<float>(twips));
    return std::string(buf, r.ptr);
}

}  // namespace

frmMain* MainForm() { return gTheMainForm; }

void frmMain::RegisterWindow(const std::string& name, WindowFactory factory) { Registry()[name] = std::move(factory); }

void frmMain::UnregisterWindow(const std::string& name) { Registry().erase(name); }

frmMain::frmMain(std::string programFolder)
    : programFolder_(std::move(programFolder)), startFolder_(PathS(QDir::currentPath()))
{
    gTheMainForm = this;
    setObjectName("frmMain");
    help::SetContext(this, help::kMainWindow);
    setWindowTitle(kProgramTitle);
    mdiArea_ = new QMdiArea(this);
    mdiArea_->setObjectName("mdiArea");
    mdiArea_->setBackground(palette().brush(QPalette::Dark));  // the application-workspace colour
    // A child window larger than the work area stays reachable.
    mdiArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdiArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(mdiArea_);

    // sbStatusBar: a wide text panel (kept empty), the date and the time.
    QStatusBar* bar = statusBar();
    bar->setObjectName("sbStatusBar");
    statusPanel_ = new QLabel(bar);
    statusPanel_->setObjectName("sbStatusBar_0");
    bar->addWidget(statusPanel_, 1);
    auto* date = new QLabel(bar);
    date->setObjectName("sbStatusBar_1");
    auto* time = new QLabel(bar);
    time->setObjectName("sbStatusBar_2");
    bar->addPermanentWidget(date);
    bar->addPermanentWidget(time);
    auto tick = [date, time] {
        const QDateTime now = QDateTime::currentDateTime();
        const QLocale desktop = QLocale::system();  // the date and time as the desktop writes them
        date->setText(desktop.toString(now.date(), QLocale::ShortFormat));
        time->setText(desktop.toString(now.time(), QLocale::ShortFormat));
    };
    tick();
    auto* clock = new QTimer(this);
    connect(clock, &QTimer::timeout, this, tick);
    clock->start(1000);

    BuildMenus();
    BuildPopups();
    // F1 anywhere: the help page of the menu, tab or window in front.
    new help::HelpKey(this, [this](int context) { ShowHelpContext(context); });
    // A graph saved by the fit or the edit chart: listed in the gallery, and
    // the first one enables the gallery's menu items.
    SetGraphSavedHandler([this](int n) {
        if (frmGraphs* gallery = Gallery()) gallery->AddGraphItem(n);
        Item("mnuExpGraph")->setEnabled(true);
        Item("mnuCanGraphs")->setEnabled(true);
    });
    SetFormLoaded("frmMain", true);
}

frmMain::~frmMain()
{
    SetGraphSavedHandler(nullptr);
    SetFormLoaded("frmMain", false);
    if (gTheMainForm == this) gTheMainForm = nullptr;
}

// ---- Menus ----

QMenu* frmMain::AddMenu(QMenu* parent, const char* name, const char* caption, int helpContext)
{
    QMenu* m = parent ? parent->addMenu(caption) : menuBar()->addMenu(caption);
    m->setObjectName(name);
    m->menuAction()->setObjectName(name);
    if (helpContext) help::SetContext(m, helpContext);
    return m;
}

QAction* frmMain::AddItem(QMenu* menu, const char* name, const char* caption)
{
    QAction* a = std::string_view(caption) == "-" ? menu->addSeparator() : menu->addAction(caption);
    a->setObjectName(name);
    return a;
}

// An on/off item: the handler decides from the check mark as it was before
// the click, so the mark Qt has just toggled is put back first.
void frmMain::ConnectToggle(QAction* item, void (frmMain::*handler)())
{
    item->setCheckable(true);
    connect(item, &QAction::triggered, this, [this, item, handler](bool checked) {
        item->setChecked(!checked);
        (this->*handler)();
    });
}

void frmMain::BuildMenus()
{
    auto on = [this](QAction* a, auto handler) { connect(a, &QAction::triggered, this, handler); };

    QMenu* file = AddMenu(nullptr, "mnuFile", "&File", help::kFileMenu);
    connect(file, &QMenu::aboutToShow, this, &frmMain::mnuFile_Click);
    QAction* a = AddItem(file, "mnuFileNew", "&New Experiment");
    a->setShortcut(QKeySequence("Ctrl+N"));
    on(a, [this] { mnuFileNew_Click(); });
    a = AddItem(file, "mnuFileOpen", "&Load Experiment");
    a->setShortcut(QKeySequence("Ctrl+O"));
    on(a, [this] { mnuFileOpen_Click(); });
    a = AddItem(file, "mnuFileSave", "&Save Experiment");
    a->setEnabled(false);
    on(a, [this] { mnuFileSave_Click(); });
    AddItem(file, "mnuFilebar1", "-");
    QMenu* mru = AddMenu(file, "mnuFileMRU", "Recent Files");
    a = AddItem(mru, "mnuRecDocs_0", "Empty");
    a->setEnabled(false);
    on(a, [this] { mnuRecDocs_Click(0); });
    AddItem(file, "mnuFileBar0", "-");
    a = AddItem(file, "mnuFileSaveSets", "Save Loaded &Data");
    a->setEnabled(false);
    on(a, [this] {
        if (dataServices_ && !RefusedWhileBusy(kProgramTitle)) mnuFileSaveSets_Click(*dataServices_);
    });
    a = AddItem(file, "mnuFileSaveCorrected", "Save Offset Corrected Data");
    a->setEnabled(false);
    on(a, [this] {
        if (dataServices_ && !RefusedWhileBusy(kProgramTitle)) mnuFileSaveCorrected_Click(*dataServices_);
    });
    a = AddItem(file, "mnuSaveLog", "Save Log &File");
    on(a, [this] { frmDocument_->mnuSaveLog_Click(); });
    AddItem(file, "mnuFileBar3", "-");
    on(AddItem(file, "mnuFileExit", "&Exit"), [this] { mnuFileExit_Click(); });

    QMenu* graph = AddMenu(nullptr, "mnuGraph", "&Graphs", help::kGraphsMenu);
    a = AddItem(graph, "mnuLogGraphs", "Show in &Log");
    ConnectToggle(a, &frmMain::mnuLogGraphs_Click);
    a->setChecked(true);
    a = AddItem(graph, "mnuGraphSave", "&Save for Export");
    ConnectToggle(a, &frmMain::mnuGraphSave_Click);
    a->setChecked(true);
    AddItem(graph, "mnuGraphBar0", "-");
    a = AddItem(graph, "mnuExpGraph", "&Export");  // the gallery's commands
    a->setEnabled(false);
    on(a, [this] { mnuExpGraph_Click(); });
    a = AddItem(graph, "mnuCanGraphs", "&Delete All");
    a->setEnabled(false);
    on(a, [this] { mnuCanGraphs_Click(); });
    AddItem(graph, "mnuGraphBar2", "-");
    QMenu* colours = AddMenu(graph, "mnuGraphEdit", "Set Edit Colors");
    on(AddItem(colours, "mnuSetGoodPointsColor", "Good Points"), [this] { mnuSetGoodPointsColor_Click(); });
    on(AddItem(colours, "mnuSetDeletedPointsColor", "Deleted Points"), [this] { mnuSetDeletedPointsColor_Click(); });

    a = menuBar()->addAction("&Print");
    a->setObjectName("mnuPrint");
    help::SetContext(a, help::kPrintMenu);
    on(a, [this] { mnuPrint_Click(); });

    QMenu* options = AddMenu(nullptr, "mnuOptions", "&Options", help::kOptionsMenu);
    QMenu* fitting = AddMenu(options, "mnuOptFitting", "Fitting");
    a = AddItem(fitting, "mnuUseBuoyant", "Display Buoyant MW");
    a->setCheckable(true);
    a->setChecked(true);
    on(a, [this] { SetBuoyantMW(true); });
    a = AddItem(fitting, "mnuUseMW", "Display MW");
    a->setCheckable(true);
    on(a, [this] { SetBuoyantMW(false); });
    AddItem(fitting, "mnuOptionBar1", "-");
    const char* kNames[] = {"mnuOptionDispLnK", "mnuOptionDispLog10K", "mnuOptionDispK"};
    const char* kCaptions[] = {"Display ln(K)s", "Display Log10(K)s", "Display K"};
    for (int f = 0; f < 3; ++f) {
        a = AddItem(fitting, kNames[f], kCaptions[f]);
        a->setCheckable(true);
        a->setChecked(f == 0);
        on(a, [this, f] { SetKFormat(f); });
    }
    AddItem(fitting, "mnuOptionBar1a", "-");
    QMenu* plots = AddMenu(options, "mnuPlotOpts", "Plots");
    a = AddItem(plots, "mnuPlotSubOffsets", "Subtract Baseline");
    ConnectToggle(a, &frmMain::mnuPlotSubOffsets_Click);
    a->setChecked(true);
    ConnectToggle(AddItem(plots, "mnuPlotUsePSI", "Plot Using (r^2 - r0^2)/2"), &frmMain::mnuPlotUsePSI_Click);
    mnuOptionCellGeom_ = AddMenu(plots, "mnuOptionCellGeom", "Cell Geometry");
    mnuOptionCellGeom_->menuAction()->setVisible(false);  // the data window opens it as a popup
    SetCellGeometryCaptions({"default"});
    AddItem(options, "mnuOptionBar2", "-");
    on(AddItem(options, "mnuSetVbar", "Set vbar/vbar(A)"), [this] { mnuSetVbar_Click(); });
    on(AddItem(options, "mnuSetVbarB", "Set vbar(B)"), [this] { mnuSetVbarB_Click(); });
    on(AddItem(options, "mnuSetRho", "Set density"), [this] { mnuSetRho_Click(); });
    on(AddItem(options, "mnuSetCritCCC", "Set Critical CCC"), [this] { mnuSetCritCCC_Click(); });
    AddItem(options, "mnuOptionBar3", "-");
    a = AddItem(options, "mnuSetMCTol", "Set MC Tolerance");
    a->setVisible(false);
    on(a, [this] { mnuSetMCTol_Click(); });

    a = menuBar()->addAction("&Simulation");
    a->setObjectName("mnuSimulate");
    help::SetContext(a, help::kSimulationMenu);
    on(a, [this] { mnuSimulate_Click(); });
    a = menuBar()->addAction("&Match");
    a->setObjectName("mnuMatch");
    on(a, [this] { mnuMatch_Click(); });

    QMenu* window = AddMenu(nullptr, "mnuWindow", "&Window", help::kWindowMenu);
    const char* kArrange[][2] = {{"mnuWindowCascade", "&Cascade"},
                                 {"mnuWindowTileHorizontal", "Tile &Horizontal"},
                                 {"mnuWindowTileVertical", "Tile &Vertical"},
                                 {"mnuWindowArrangeIcons", "&Arrange Icons"}};
    for (int i = 0; i < 4; ++i) on(AddItem(window, kArrange[i][0], kArrange[i][1]), [this, i] { mnuWindowArrange(i); });
    // Below its items the Window menu lists the shown child windows.
    connect(window, &QMenu::aboutToShow, this, [this, window] {
        for (QAction* old : window->actions())
            if (old->property("childWindow").toBool()) {
                window->removeAction(old);
                delete old;
            }
        bool first = true;
        for (QMdiSubWindow* sub : mdiArea_->subWindowList()) {
            if (!sub->isVisible()) continue;
            if (first) window->addSeparator()->setProperty("childWindow", true);
            first = false;
            QAction* item = window->addAction(sub->windowTitle());
            item->setProperty("childWindow", true);
            item->setCheckable(true);
            item->setChecked(sub == mdiArea_->activeSubWindow());
            QPointer<QMdiSubWindow> target = sub;
            connect(item, &QAction::triggered, this, [this, target] {
                if (target) mdiArea_->setActiveSubWindow(target);
            });
        }
    });

    QMenu* help = AddMenu(nullptr, "mnuHelp", "&Help", help::kHelpMenu);
    on(AddItem(help, "mnuHelpContents", "&Contents"), [this] { mnuHelpContents_Click(); });
    on(AddItem(help, "mnuHelpSearchForHelpOn", "&Search For Help On..."), [this] { mnuHelpSearchForHelpOn_Click(); });
    AddItem(help, "mnuHelpBar0", "-");
    on(AddItem(help, "mnuHelpAbout", "&About "), [this] { mnuHelpAbout_Click(); });
}

// Hidden top-level menus that other windows open as popups; the window owning
// each popup connects its commands.
void frmMain::BuildPopups()
{
    auto popup = [this](const char* name, const char* caption) {
        auto* m = new QMenu(caption, this);
        m->setObjectName(name);
        m->menuAction()->setObjectName(name);
        return m;
    };
    QMenu* edit = popup("mnuEditData", "EditMenu");
    AddItem(edit, "ZoomInMarq", "Zoom In");
    QAction* a = AddItem(edit, "JustZoomOut", "Zoom Out");
    a->setVisible(false);
    a->setShortcut(QKeySequence("Ctrl+Z"));
    AddItem(edit, "mnudummy2", "-");
    AddItem(edit, "DelOutMarq", "Delete Outside");
    AddItem(edit, "DelInMarq", "Delete Inside");
    AddItem(edit, "mnudummy1", "-");
    AddItem(edit, "RestOutMarq", "Restore Outside");
    AddItem(edit, "RestInMarq", "Restore Inside");
    AddItem(edit, "mnudummy3", "-");
    a = AddItem(edit, "mnuCopyToLog", "Copy to Logfile");
    a->setVisible(false);
    connect(a, &QAction::triggered, this, [this] { mnuCopyToLog_Click(); });
    AddItem(edit, "CancelEdit", "Cancel");

    AddItem(popup("mnuLinkTo", "LinkMenu"), "mnuLinkToSet_0", "1");
    QMenu* blank = popup("mnuBlank", "BlankMenu");
    AddItem(blank, "mnuBlankSets_0", "");
    AddItem(blank, "mnuCancelBlank", "Cancel");

    QMenu* rtb = popup("mnuRTBcontext", "RTB context menu");
    AddItem(rtb, "mnuRTBcopy", "Copy");
    AddItem(rtb, "mnuRTBcut", "Cut");
    AddItem(rtb, "mnuRTBdelete", "Delete");
    AddItem(rtb, "mnuRTBpaste", "Paste");
    AddItem(rtb, "mnuRTBdummy1", "-");
    AddItem(rtb, "mnuRTBselectall", "Select All");
    AddItem(rtb, "mnuRTBdummy2", "-");
    AddItem(rtb, "mnuRTBfont", "Change Font");

    QMenu* k = popup("mnuKDisplay", "KDisplayOptions");
    const char* kNames[] = {"popmnuDispLnK", "popmnuDispLogK", "popmnuDispK"};
    const char* kCaptions[] = {"Display ln(K)s", "Display Log10(K)s", "Display K"};
    for (int f = 0; f < 3; ++f) connect(AddItem(k, kNames[f], kCaptions[f]), &QAction::triggered, this, [this, f] { SetKFormat(f); });
    QMenu* mw = popup("mnuMWDisplay", "MWDisplayOptions");
    connect(AddItem(mw, "popmnuDispMW", "Display MW"), &QAction::triggered, this, [this] { SetBuoyantMW(false); });
    connect(AddItem(mw, "popmnuDispMWB", "Display Buoyant MW"), &QAction::triggered, this, [this] { SetBuoyantMW(true); });
}

void frmMain::SetCellGeometryCaptions(const std::vector<std::string>& captions)
{
    mnuOptionCellGeom_->clear();  // deletes the items it owns
    for (std::size_t i = 0; i < captions.size(); ++i) {
        QAction* a = mnuOptionCellGeom_->addAction(Q(captions[i]));
        a->setObjectName(QString("mnuCellGeom_%1").arg(i));
        a->setCheckable(true);
        const int index = static_cast<int>(i);
        connect(a, &QAction::triggered, this, [this, index] { mnuCellGeom_Click(index); });
    }
}

// Menus and items live under the menu bar and the popups (direct children);
// they are looked for there first, not among the many controls of the child
// windows (a data window of thousands of rows made every lookup slow).
namespace {
template <class T>
T* FindMenuObject(const frmMain& main, const QString& name)
{
    if (T* found = main.menuBar()->findChild<T*>(name)) return found;
    for (QMenu* popup : main.findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (auto* self = qobject_cast<T*>(popup); self && popup->objectName() == name) return self;
        if (T* found = popup->findChild<T*>(name)) return found;
    }
    return main.findChild<T*>(name);
}
}  // namespace

QAction* frmMain::Item(const std::string& name) const
{
    return FindMenuObject<QAction>(*this, QString::fromStdString(name));
}

QMenu* frmMain::Menu(const std::string& name) const { return FindMenuObject<QMenu>(*this, QString::fromStdString(name)); }

RichTextBox* frmMain::logFile() const { return frmDocument_ ? frmDocument_->logFile() : nullptr; }

// ---- Child windows ----

QMdiSubWindow* frmMain::FindSubWindow(const std::string& name) const
{
    const QString n = QString::fromStdString(name);
    for (QMdiSubWindow* sub : mdiArea_->subWindowList())
        if (sub->objectName() == n || (sub->widget() && sub->widget()->objectName() == n)) return sub;
    return nullptr;
}

QWidget* frmMain::FindWindow(const std::string& name) const
{
    QMdiSubWindow* sub = FindSubWindow(name);
    return sub ? sub->widget() : nullptr;
}

QWidget* frmMain::LoadWindow(const std::string& name)
{
    if (QWidget* w = FindWindow(name)) return w;
    const auto it = Registry().find(name);
    if (it == Registry().end()) return nullptr;
    QWidget* w = it->second(*this);
    if (!w) return nullptr;
    w->setObjectName(QString::fromStdString(name));
    QMdiSubWindow* sub = mdiArea_->addSubWindow(w);
    sub->setObjectName(QString::fromStdString(name) + "_frame");
    SetFormLoaded(name, true);
    connect(sub, &QObject::destroyed, this, [name] { SetFormLoaded(name, false); });
    HandActivationToDataOnHide(*sub);
    sub->show();
    return w;
}

// The work area would activate the window that opened first, the log, which
// takes whatever is typed next.
void frmMain::HandActivationToDataOnHide(QMdiSubWindow& sub)
{
    // It holds the work area, not the main window: windows pass through it
    // while the main window is being destroyed.
    struct OnHide final : QObject {
        OnHide(QMdiSubWindow& sub, QMdiArea* area) : QObject(&sub), area_(area) { sub.installEventFilter(this); }
        bool eventFilter(QObject* watched, QEvent* e) override
        {
            // Seen before the window and the work area see it: a closing
            // window is still the active one.
            if ((e->type() != QEvent::Close && e->type() != QEvent::Hide) || !area_) return false;
            QMdiSubWindow* active = area_->activeSubWindow();
            if (active && active == watched)
                QTimer::singleShot(0, area_, [area = area_, gone = QPointer<QMdiSubWindow>(active)] {
                    if (!area || (gone && gone->isVisible())) return;  // it stayed
                    for (QMdiSubWindow* data : area->subWindowList())
                        if (data->widget() && data->widget()->objectName() == "frmData" && data->isVisible() &&
                            !data->isMinimized())
                            area->setActiveSubWindow(data);
                });
            return false;
        }
        QPointer<QMdiArea> area_;
    };
    new OnHide(sub, mdiArea_);
}

void frmMain::ActivateDataWindow()
{
    QMdiSubWindow* data = FindSubWindow("frmData");
    if (!data || !data->isVisible()) return;
    data->raise();
    mdiArea_->setActiveSubWindow(data);
}

void frmMain::LoadChildWindows()
{
    frmDocument_ = new frmDocument(*this);
    mdiArea_->addSubWindow(frmDocument_);
    // The work area gives a child window the standard title-bar buttons; the
    // log, which the user cannot close, keeps its own (no close button).
    frmDocument_->setWindowFlags(frmDocument_->windowFlags() & ~Qt::WindowSystemMenuHint);
    frmDocument_->Form_Load();
    // Inside the frame as restored: the upper part of the work area.
    const QSize area = size();
    frmDocument_->setGeometry(0, 0, std::max(200, area.width() - 8), std::max(150, area.height() / 2));
    frmDocument_->show();
    for (const char* name : kPermanentWindows) LoadWindow(name);
    for (const char* name : {"frmCCCs", "frmGraphs", "frmPreview", "frmSetRefConc"})
        if (QMdiSubWindow* sub = FindSubWindow(name)) sub->hide();
}

void frmMain::ShowWindowOnDemand(const std::string& name)
{
    QWidget* w = LoadWindow(name);
    if (!w) return;
    QMdiSubWindow* sub = FindSubWindow(name);
    sub->setGeometry(FitInside(sub->geometry(), mdiArea_->viewport()->rect()));
    sub->show();
    mdiArea_->setActiveSubWindow(sub);
}

void frmMain::mnuSimulate_Click() { ShowWindowOnDemand("frmSim"); }

void frmMain::mnuMatch_Click() { ShowWindowOnDemand("frmMatch"); }

void frmMain::mnuWindowArrange(int how)
{
    switch (how) {
    case 0: mdiArea_->cascadeSubWindows(); break;
    case 1:
    case 2: TileWindows(how == 1); break;
    default:
        // Minimised children line up along the bottom edge.
        int x = 0;
        for (QMdiSubWindow* sub : mdiArea_->subWindowList())
            if (sub->isMinimized() && sub->isVisible()) {
                sub->move(x, mdiArea_->viewport()->height() - sub->height());
                x += sub->width();
            }
        break;
    }
}

// Tiles the shown windows in one column (Tile Horizontal) or one row (Tile
// Vertical), each whole inside the work area: no part of one beyond it, where
// the work area would scroll and its scroll bar cover the window's buttons.
// When they cannot stand side by side at their least sizes, each covers the
// end of the one before it and leaves that one's title bar in view.
void frmMain::TileWindows(bool column)
{
    QList<QMdiSubWindow*> shown;
    for (QMdiSubWindow* sub : mdiArea_->subWindowList())
        if (sub->isVisible() && !sub->isMinimized()) shown << sub;
    if (shown.isEmpty()) return;
    // The whole work area: with every window inside it, it shows no scroll bars.
    const QSize area = mdiArea_->contentsRect().size();
    const int room = column ? area.height() : area.width();
    std::vector<int> least, need;
    int titleBar = 0;
    for (QMdiSubWindow* sub : shown) {
        sub->showNormal();
        const QSize l = sub->minimumSizeHint().expandedTo(sub->minimumSize());
        least.push_back(column ? l.height() : l.width());
        // Side by side, a window whose controls stand where its design put
        // them (it says so by its size hint) needs its whole width.
        const QSize hint = sub->widget() ? sub->widget()->sizeHint() : QSize();
        const int border = sub->width() - (sub->widget() ? sub->widget()->width() : sub->width());
        need.push_back(std::max(least.back(), !column && hint.isValid() ? hint.width() + border : 0));
        if (sub->widget()) titleBar = std::max(titleBar, sub->widget()->y());
    }
    std::vector<int> sizes = ShareRoom(room, least, need);
    // The windows that need their whole width come first; where the windows
    // overlap, the active one comes last, whole and in front.
    std::vector<size_t> order(shown.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_partition(order.begin(), order.end(), [&](size_t i) { return need[i] > least[i]; });
    int total = 0;
    for (int s : sizes) total += std::min(s, room);
    const bool overlap = total > room;
    if (overlap) {
        const auto active = std::find(order.begin(), order.end(), static_cast<size_t>(shown.indexOf(mdiArea_->activeSubWindow())));
        if (active != order.end()) std::rotate(active, active + 1, order.end());
    }
    std::vector<int> lengths;
    for (size_t i : order) lengths.push_back(std::min(sizes[i], room));
    // Of a window in a column its title bar stays in view; of one in a row,
    // a strip as wide as three title bars are high (its icon and the start
    // of its title).
    const std::vector<int> starts = TileStarts(room, lengths, column ? titleBar : 3 * titleBar);
    for (size_t k = 0; k < order.size(); ++k) {
        QMdiSubWindow* sub = shown[static_cast<int>(order[k])];
        if (column)
            sub->setGeometry(0, starts[k], area.width(), lengths[k]);
        else
            sub->setGeometry(starts[k], 0, lengths[k], area.height());
        if (overlap) sub->raise();
    }
}

// ---- Load sequence ----

void frmMain::RestorePosition()
{
    double t[4];
    for (int i = 0; i < 4; ++i) t[i] = StoredTwips(kPositionKeys[i]);
    // First start: wide enough for the data window beside the log.
    if (GetSetting("Settings", "MainWidth", "").empty()) t[2] = std::max(t[2], kFirstStartWidthTwips);
    QRect wanted(TwipsToPixels(t[0]), TwipsToPixels(t[1]), std::max(1, TwipsToPixels(t[2])),
                 std::max(1, TwipsToPixels(t[3])));
    // A stored position from a larger screen, or the tall default on a small
    // one, opens at the largest size that fits the screen's available area.
    const QScreen* screen = QGuiApplication::screenAt(wanted.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) wanted = FitInside(wanted, screen->availableGeometry());
    move(wanted.topLeft());
    resize(wanted.size());
}

void frmMain::SavePosition()
{
    if (isMinimized()) return;  // the stored position stays as it was
    const double t[4] = {PixelsToTwips(x()), PixelsToTwips(y()), PixelsToTwips(width()), PixelsToTwips(height())};
    for (int i = 0; i < 4; ++i) SaveSetting("Settings", kPositionKeys[i].key, SingleText(t[i]));
}

void frmMain::RestoreWorkingFolder()
{
    const std::string stored = GetPathSetting("Settings", "LastDirectory", programFolder_);
    if (!stored.empty() && DirExists(stored) && QDir::setCurrent(PathQ(stored.c_str()))) {
        DoEvents();
        DoEvents();
        return;
    }
    if (!programFolder_.empty()) QDir::setCurrent(PathQ(programFolder_.c_str()));
}

void frmMain::FillModelList()
{
    QWidget* data = FindWindow("frmData");
    auto* list = data ? data->findChild<QComboBox*>("cmbModel") : nullptr;
    if (!list) return;
    list->clear();
    for (int i = 0; i < 3; ++i) DoEvents();
    for (int m = 0; m < kModelCount; ++m) list->addItem(Q(gModelNames(m)));
    list->setCurrentIndex(0);
}

void frmMain::SetOptionMarks()
{
    Item("mnuPlotSubOffsets")->setChecked(gSubtractOffsets);
    Item("mnuPlotUsePSI")->setChecked(gPlotUsingPSI);
    Item("mnuGraphSave")->setChecked(gSaveGraphs);
    Item("mnuLogGraphs")->setChecked(gLogGraphs);
    Item("mnuUseBuoyant")->setChecked(gUseBuoyantMW);
    Item("mnuUseMW")->setChecked(!gUseBuoyantMW);
}

void frmMain::OpenCommandLineExperiment(const CommandLineWords& line)
{
    // The names as the user typed them in the folder started in, not in the
    // working folder restored since.
    const auto exists = [this](const std::string& name) {
        std::error_code ec;
        return !name.empty() && std::filesystem::exists(CommandLinePath(name, startFolder_), ec);
    };
    const auto say = [](const std::string& text, int icon) { dialogs().MsgBox(text, mb::OKOnly | icon, kProgramTitle); };
    for (const auto& [option, value] : line.takenValues)
        if (EndsInExz(value) || exists(value))
            say(PathText(value) + " was taken as the value of Qt's option " + PathText(option) +
                    " and is not opened. To open it, write -- before its name.",
                mb::Exclamation);
    const CommandLineNames named = SplitCommandLine(line.names, exists);
    const std::string& name = named.name;
    const std::string path = CommandLinePath(name, startFolder_);
    if (EndsInExz(name)) {
        if (const std::string why = WhyUnreadable(path); why.empty())
            LoadFromCommandLine(path);
        else
            say(CantLoadMessage(PathText(name), why), mb::Exclamation);
    } else if (exists(name)) {
        const bool folder = DirExists(path);
        say(PathText(name) + (folder ? " is a folder, not" : " is not") +
                " an experiment file (*.exz): only an experiment file opens from the command line.",
            mb::Exclamation);
    }
    if (!named.ignored.empty())
        say("Only one experiment file opens from the command line; ignored: " + PathText(named.ignored), 0);
}

void frmMain::MDIForm_Load()
{
    RestorePosition();
    RestoreWorkingFolder();
    LoadChildWindows();
    FillModelList();
    SetOptionMarks();
    gRefCHintShown = false;
    ShowCurrentDirectory();
}

void frmMain::ApplyStartupMenus()
{
    if (QWidget* data = FindWindow("frmData"))
        gDataWindowProp = static_cast<std::int32_t>(data->palette().color(QPalette::Window).rgb() & 0xFFFFFF);
    statusPanel_->setText(" ");
    Item("mnuSetMCTol")->setVisible(!gHideMCTolMenu);
    Item("mnuFileSaveCorrected")->setVisible(gShowCorrectedSave);
    if (gKFormat >= 0 && gKFormat <= 2) {
        Item("mnuOptionDispLnK")->setChecked(gKFormat == 0);
        Item("mnuOptionDispLog10K")->setChecked(gKFormat == 1);
        Item("mnuOptionDispK")->setChecked(gKFormat == 2);
    }
    Item("mnuSimulate")->setEnabled(Registry().count("frmSim") > 0);
    Item("mnuMatch")->setEnabled(Registry().count("frmMatch") > 0);
}

// ---- Close sequence ----

namespace {
// How often a close that waits for a halted calculation looks again.
constexpr int kCloseRetryMs = 20;
}  // namespace

void frmMain::mnuFileExit_Click() { close(); }

// An experiment changed since it was last saved or opened is offered for
// saving first (an afternoon's fits are not lost to one click); otherwise the
// plain question. A save that is cancelled or fails keeps the program open.
bool frmMain::AskExit()
{
    return MayDropExperiment(kUnsavedExitText, [] {
        return dialogs().MsgBox("Exit Program?", mb::YesNo | mb::Question, kProgramTitle) == mb::Yes;
    });
}

void frmMain::closeEvent(QCloseEvent* event)
{
    if (!closing_) {
        if (!AskExit()) {
            event->ignore();
            return;
        }
        closing_ = true;
    }
    if (FitBusy()) {
        // A fit or a confidence search runs further down this call stack and
        // pumps the events that brought us here: halt it, and close once it
        // has ended cleanly (it writes its halt lines and leaves the records
        // consistent), asking nothing more.
        gFitRunning = false;
        event->ignore();
        QTimer::singleShot(kCloseRetryMs, this, [this] { close(); });
        return;
    }
    // Children that hide themselves instead of closing let themselves close now.
    for (QMdiSubWindow* sub : mdiArea_->subWindowList()) sub->close();
    // Windows of their own (the help window) end with the program too.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isWindow() && child->isVisible()) child->close();
    MDIForm_Unload();
    event->accept();
}

void frmMain::MDIForm_Unload()
{
    try {
        SaveSettings();
        SavePosition();
    } catch (const RuntimeError& e) {
        dialogs().MsgBox("The settings could not be saved: " + e.description(), mb::Exclamation);
    }
}

}  // namespace kv
