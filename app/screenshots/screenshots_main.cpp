// kestrevan-screenshots: starts the program through its one start-up, opens
// every window through the menus and buttons a user would press, and saves a
// PNG of each. scripts/screenshots runs it under Xvfb at a chosen screen size
// and scale factor; see the README's developer section.
//
//   kestrevan-screenshots OUTDIR [NAME ...]
//
// With names, only those pictures are saved (the steps before them still
// run: the fit window needs a fit). `--list` prints the names.
//
// The pictures are cut from the screen (what a user sees, clipping included);
// OUTDIR/screen/NAME.png holds the whole screen at the same moment. Without an
// X server (QT_QPA_PLATFORM=offscreen) each window draws itself instead.
//
// Dialogs are answered by a small stand-in: file dialogs return names in a
// private work folder, message boxes take their first button; a modal window
// (hint, Info, nonideality warning, About, Print Options) is photographed and
// closed.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QRadioButton>
#include <QPdfWriter>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/startup.h"
#include "core/dialogs.h"
#include "core/hooks.h"
#include "core/qt/settings.h"
#include "core/qt/text.h"
#include "mainwindow/frm_main.h"
#include "platform/guarded_application.h"
#include "tests/support/approach_scans.h"

namespace {

QString gOut;
std::set<QString> gWanted;  // empty: every picture
QMainWindow* gMain = nullptr;

// The program's dialogs, answered without a user.
class Answers final : public kv::Dialogs {
public:
    std::string folder;
    std::deque<std::string> saveNames;
    std::vector<std::string> openNames;  // the next file dialog's choice

    int MsgBox(const std::string& text, int style, const std::string&) override
    {
        std::fprintf(stderr, "message: %s\n", text.c_str());
        switch (style & 7) {
        case kv::mb::YesNo:
        case kv::mb::YesNoCancel: return kv::mb::Yes;
        case kv::mb::SaveDiscardCancel: return kv::mb::No;  // what it made is not kept
        case kv::mb::AbortRetryIgnore: return kv::mb::Ignore;
        case kv::mb::RetryCancel: return kv::mb::Cancel;
        default: return kv::mb::OK;
        }
    }
    std::optional<std::string> InputBox(const std::string&, const std::string&, const std::string& d) override
    {
        return d;
    }
    std::vector<std::string> OpenFile(const kv::FileDialogRequest&) override { return std::exchange(openNames, {}); }
    std::optional<std::string> SaveFile(const kv::FileDialogRequest&) override
    {
        if (saveNames.empty()) return std::nullopt;
        const std::string name = folder + "/" + saveNames.front();
        saveNames.pop_front();
        return name;
    }
    std::string BrowseForFolder(const std::string&, const std::string&) override { return folder; }
    std::optional<kv::FontChoice> ChooseFont(const kv::FontChoice&, const std::string&) override { return std::nullopt; }
    std::optional<int> ChooseColor(int) override { return std::nullopt; }
    std::optional<kv::PageSetupChoice> PrinterSetup(const kv::PageSetupChoice&) override { return std::nullopt; }
    int PopupMenu(const std::vector<std::string>&) override { return -1; }
};

void Settle(int ms = 250)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool OnScreen() { return QGuiApplication::platformName() == "xcb"; }

// Saves window w as NAME.png (and the whole screen beside it).
void Shoot(const QString& name, QWidget* w)
{
    if (!w || (!gWanted.empty() && !gWanted.count(name))) return;
    Settle();
    QPixmap picture;
    if (OnScreen()) {
        QScreen* screen = QGuiApplication::primaryScreen();
        const QPixmap whole = screen->grabWindow(0);
        QDir(gOut).mkpath("screen");
        whole.save(gOut + "/screen/" + name + ".png");
        QRect r = w->isWindow() ? w->frameGeometry() : QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
        r = r.intersected(screen->geometry());
        const double ratio = whole.devicePixelRatio();
        picture = whole.copy(QRect((r.topLeft() - screen->geometry().topLeft()) * ratio, r.size() * ratio));
    } else {
        picture = w->grab();
    }
    if (picture.save(gOut + "/" + name + ".png"))
        std::printf("%s/%s.png\n", qPrintable(gOut), qPrintable(name));
    else
        std::fprintf(stderr, "could not save %s\n", qPrintable(name));
}

// A window by name: its MDI sub-window, or a window of its own.
QWidget* Sub(const char* name)
{
    auto* main = static_cast<kv::frmMain*>(gMain);
    if (QMdiSubWindow* sub = main->FindSubWindow(name)) return sub;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible()) return w;
    return nullptr;
}

template <class W = QWidget>
W* Find(const char* name)
{
    return gMain->findChild<W*>(name);
}

void Click(const char* name)
{
    if (auto* b = Find<QAbstractButton>(name)) {
        b->click();
        Settle(100);
    } else {
        std::fprintf(stderr, "no button %s\n", name);
    }
}

void ShowSub(const char* name)
{
    if (auto* s = qobject_cast<QMdiSubWindow*>(Sub(name))) {
        s->showNormal();
        static_cast<kv::frmMain*>(gMain)->mdiArea()->setActiveSubWindow(s);
        s->raise();
    }
}

void Tab(const char* tabs, int index)
{
    if (auto* t = Find<QTabWidget>(tabs)) t->setCurrentIndex(index);
    Settle(100);
}

// Photographs every modal window that comes up, then closes it.
const char* ModalName(const QString& objectName)
{
    if (objectName == "frmGraphicalRefC") return "hint";
    if (objectName == "frmAbout") return "about";
    if (objectName == "frmConfInterval") return "confidence";
    if (objectName == "frmNIWarn") return "nonideality-warning";
    if (objectName == "frmInfo") return "info";
    if (objectName == "P001") return "print-options";
    return nullptr;
}

void WatchModals()
{
    auto* timer = new QTimer(qApp);
    timer->setInterval(400);
    QObject::connect(timer, &QTimer::timeout, [] {
        static QWidget* seen = nullptr;
        QWidget* m = QApplication::activeModalWidget();
        if (!m) return;
        if (m != seen) {  // let it draw first
            seen = m;
            return;
        }
        const char* known = ModalName(m->objectName());
        Shoot(known ? QString(known) : m->objectName().toLower(), m);
        // The print options once more with the page turned: its sizes and label.
        if (auto* landscape = m->objectName() == "P001" ? m->findChild<QRadioButton*>("optPPS_1") : nullptr) {
            landscape->click();
            Settle(200);
            Shoot("print-options-landscape", m);
        }
        m->close();
        seen = nullptr;
    });
    timer->start();
}

// Twelve scans of cell 1, one an hour, approaching equilibrium.
std::vector<std::string> WriteMatchScans(const std::string& folder)
{
    std::vector<std::string> names;
    for (int k = 1; k <= 12; ++k) {
        const std::string text = kvtest::SimulatedScan(k);
        const std::string path = folder + "/S" + std::to_string(k) + ".RA1";
        QFile f(QString::fromStdString(path));
        if (f.open(QIODevice::WriteOnly)) f.write(text.data(), static_cast<qint64>(text.size()));
        names.push_back(path);
    }
    return names;
}

// What File > Print prints of the active window, on A4 portrait, as NAME.pdf.
void PrintActive(const QString& name)
{
    if (!gWanted.empty() && !gWanted.count(name)) return;
    auto* main = static_cast<kv::frmMain*>(gMain);
    main->SetPrinterChooser([name](QWidget*, bool) -> std::unique_ptr<QPagedPaintDevice> {
        auto pdf = std::make_unique<QPdfWriter>(gOut + "/" + name + ".pdf");
        pdf->setPageSize(QPageSize(QPageSize::A4));
        return pdf;
    });
    main->mnuPrint_Click();
    main->SetPrinterChooser(nullptr);
    std::printf("%s/%s.pdf\n", qPrintable(gOut), qPrintable(name));
}

void DoubleClick(QWidget* w)
{
    if (!w) return;
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, {}, {});
    QMouseEvent twice(QEvent::MouseButtonDblClick, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
    QApplication::sendEvent(w, &twice);
    QApplication::sendEvent(w, &release);
    Settle(100);
}

void Run(Answers& answers)
{
    auto* main = static_cast<kv::frmMain*>(gMain);
    Shoot("main", main);
    ShowSub("frmData");
    Shoot("data-source-empty", Sub("frmData"));

    // Two simulated scans to load and fit.
    main->Item("mnuSimulate")->trigger();
    Settle();
    Shoot("simulation-input", Sub("frmSim"));
    Click("cmdSimulate");
    Tab("tabSim", 1);
    Click("optSaveAs_1");
    Shoot("simulation-data", Sub("frmSim"));
    answers.saveNames = {"shot16k.RA8", "shot20k.RA8"};
    Click("cmdSaveSimData");
    Tab("tabSim", 2);
    Shoot("simulation-plots", Sub("frmSim"));
    PrintActive("simulation-plots-printed");
    Tab("tabSim", 0);
    if (auto* speed = Find<QLineEdit>("txtSpeed")) speed->setText("20000");
    Click("cmdSimulate");
    Tab("tabSim", 1);
    Click("optSaveAs_1");
    Click("cmdSaveSimData");

    // The data window: the folder of the scans, load both, fit.
    ShowSub("frmData");
    Tab("dataTab", 0);
    Click("btnChangeDir");
    Click("cmdPreviewIt");
    Shoot("data-source", Sub("frmData"));
    if (auto* combo = Find<QComboBox>("comboDataFile")) {
        for (int i = 0; i < combo->count(); ++i) {
            combo->setCurrentIndex(i);
            Click("cmdLoadFile");
        }
    }
    Tab("dataTab", 1);
    for (int i = 0; i < 2; ++i)
        if (auto* use = Find<QAbstractButton>(qPrintable(QString("chkUseData_%1").arg(i)))) use->setChecked(true);
    Shoot("data-loaded", Sub("frmData"));
    Click("cmdShowInfo_0");  // modal: photographed by the watcher
    Click("cmdSetFit");
    Tab("dataTab", 2);
    Click("cmdFitMe");
    Settle(500);
    Shoot("data-fit", Sub("frmData"));
    ShowSub("frmDocument");
    Shoot("log", Sub("frmDocument"));
    PrintActive("log-printed");
    ShowSub("frmData");
    Click("cmdEditData_0");
    Tab("dataTab", 3);
    Shoot("data-edit", Sub("frmData"));
    PrintActive("data-edit-printed");
    Tab("dataTab", 2);

    Click("cmdShowCCCs");
    Shoot("cross-correlations", Sub("frmCCCs"));
    Click("cmdPrintMe");  // Print Options, modal: photographed by the watcher
    ShowSub("frmData");
    Click("cmdPreviewFit");
    Shoot("preview", Sub("frmPreview"));
    ShowSub("frmData");
    Click("cmdCalcCI");  // modal: photographed by the watcher
    DoubleClick(Find<QWidget>("txtRefConc_0"));  // the reference-concentration tool
    if (QWidget* tool = Sub("frmSetRefConc")) {
        Shoot("set-ref-conc", tool);
        if (auto* cancel = tool->findChild<QAbstractButton*>("cmdCancel")) cancel->click();
        Settle(100);
    }

    if (QAction* match = main->Item("mnuMatch"); match && match->isEnabled()) {
        match->trigger();
        Settle();
        Shoot("matching", Sub("frmMatch"));
        answers.openNames = WriteMatchScans(answers.folder);
        Click("cmdLoadFiles");
        Tab("SSTab1", 1);
        Shoot("matching-range", Sub("frmMatch"));
        PrintActive("matching-range-printed");
        Click("cmdDoMatch");
        Tab("SSTab1", 2);
        if (auto* report = Find<QAbstractScrollArea>("rtMatchBox")) report->verticalScrollBar()->setValue(0);
        Shoot("matching-results", Sub("frmMatch"));
        Tab("SSTab1", 3);
        Click("cmdMakePlot");
        Shoot("matching-deviations", Sub("frmMatch"));
        PrintActive("matching-deviations-printed");
        Tab("SSTab1", 4);
        Shoot("matching-rms", Sub("frmMatch"));
        Tab("SSTab1", 0);
    }
    if (QAction* gallery = main->Item("mnuExpGraph"); gallery && gallery->isEnabled()) {
        gallery->trigger();
        Settle();
        Shoot("gallery", Sub("frmGraphs"));
        PrintActive("gallery-printed");
    }
    main->Item("mnuHelpContents")->trigger();
    Settle();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w != main && w->objectName().contains("help", Qt::CaseInsensitive)) {
            Shoot("help", w);
            w->close();
        }
    }
    main->Item("mnuHelpAbout")->trigger();  // modal

    // Every window open (log, data, gallery, simulation, match, preview,
    // cross-correlations), the data window active, tiled and cascaded.
    for (const char* name : {"frmPreview", "frmCCCs", "frmData"}) ShowSub(name);
    main->mnuWindowArrange(2);
    Shoot("tile-vertical", main);
    main->mnuWindowArrange(1);
    Shoot("tile-horizontal", main);
    main->mnuWindowArrange(0);
    Shoot("cascade", main);

    // The Fit Control page of a model with every global entry: A+B<>AB+B<>AB2+B<>AB3.
    for (const char* name : {"frmPreview", "frmCCCs"})
        if (QWidget* w = Sub(name)) w->hide();
    ShowSub("frmData");
    Tab("dataTab", 1);
    if (auto* model = Find<QComboBox>("cmbModel")) model->setCurrentIndex(8);
    Click("cmdSetFit");
    Tab("dataTab", 2);
    Shoot("data-fit-two-components", Sub("frmData"));
    if (auto* model = Find<QComboBox>("cmbModel")) model->setCurrentIndex(5);
    Click("cmdSetFit");
    Tab("dataTab", 2);
    Shoot("data-fit-incompetent", Sub("frmData"));
    Tab("dataTab", 1);
    if (auto* model = Find<QComboBox>("cmbModel")) model->setCurrentIndex(1);  // Nonideal: the warning, modal
    Click("cmdSetFit");

    if (auto* data = qobject_cast<QMdiSubWindow*>(Sub("frmData"))) {
        data->showMaximized();
        Tab("dataTab", 0);
        if (getenv("SHOTS_DEBUG")) { auto* c = Find<QWidget>("TChartPreview"); auto* t = Find<QTabWidget>("dataTab"); std::fprintf(stderr, "chart %d %d %d %d tab %d %d stack %d\n", c->x(), c->y(), c->width(), c->height(), t->width(), t->height(), t->currentWidget()->height()); }
        Shoot("data-maximised", main);
        // Match opened over the maximised data window, then restored.
        if (QWidget* match = Sub("frmMatch")) match->hide();
        main->mnuMatch_Click();
        Shoot("match-over-maximised", main);
        if (auto* match = qobject_cast<QMdiSubWindow*>(Sub("frmMatch"))) match->showNormal();
        Shoot("match-restored", main);
    }
}

const char* const kNames[] = {"main", "data-source-empty", "simulation-input", "simulation-data", "simulation-plots",
                              "data-source", "data-loaded", "info", "hint", "data-fit", "set-ref-conc", "log", "data-edit",
                              "data-edit-printed", "simulation-plots-printed", "matching-range-printed",
                              "matching-deviations-printed", "gallery-printed", "log-printed", "cross-correlations", "print-options", "print-options-landscape", "preview", "confidence", "matching", "matching-range", "matching-results",
                              "matching-deviations", "matching-rms", "gallery", "help", "about",
                              "data-fit-two-components", "data-fit-incompetent", "nonideality-warning",
                              "tile-vertical", "tile-horizontal", "cascade", "data-maximised", "match-over-maximised",
                              "match-restored"};

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::string(argv[1]) == "--list") {
        for (const char* n : kNames) std::printf("%s\n", n);
        return 0;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: kestrevan-screenshots OUTDIR [NAME ...] | --list\n");
        return 2;
    }
    kv::GuardedApplication app(argc, argv);
    QApplication::setOrganizationName("Kestrevan");
    QApplication::setApplicationName("Kestrevan");
    gOut = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(gOut);
    for (int i = 2; i < argc; ++i) gWanted.insert(QString::fromLocal8Bit(argv[i]));

    QTemporaryDir work(QDir::tempPath() + "/kestrevan-shots-XXXXXX");
    Answers answers;
    answers.folder = kv::PathS(work.path());
    kv::InstallDialogs(&answers);
    WatchModals();
    // Hints on, so that the reference-concentration hint is photographed too.
    kv::SaveSetting("Settings", "ShowHints", "1");
    kv::SaveSetting("Settings", "ShowNIWarning", "1");
    kv::StartupOptions options;
    const auto window = kv::Startup(options);
    gMain = window.get();
    Run(answers);
    kv::ResetHooks();
    kv::InstallDialogs(nullptr);
    std::fflush(stdout);
    std::_Exit(0);  // no closing question, no settings written
}
