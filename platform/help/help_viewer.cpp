#include "platform/help/help_viewer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QSplitter>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextStream>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/help/help_contexts.h"

namespace kv {

namespace {

// Shown over a modal window (the help is wanted while it is open), the help
// window is modal itself so that it takes input; otherwise it is not.
void ShowAbove(QWidget& viewer)
{
    QWidget* modal = QApplication::activeModalWidget();
    const Qt::WindowModality wanted = modal && modal != &viewer ? Qt::ApplicationModal : Qt::NonModal;
    if (viewer.windowModality() != wanted) {
        viewer.hide();
        viewer.setWindowModality(wanted);
    }
    viewer.show();
    viewer.raise();
    viewer.activateWindow();
}

}  // namespace

HelpViewer::HelpViewer(QWidget* owner, QString folder) : QWidget(owner, Qt::Window), folder_(std::move(folder))
{
    setObjectName("helpViewer");
    help::SetContext(this, help::kContents);  // F1 while reading: the contents
    setWindowTitle("Kestrevan Help");
    search_ = new QLineEdit;
    search_->setObjectName("helpSearch");
    search_->setPlaceholderText("Search for help on...");
    results_ = new QListWidget;
    results_->setObjectName("helpResults");
    browser_ = new QTextBrowser;
    browser_->setObjectName("helpBrowser");
    browser_->setOpenExternalLinks(false);
    browser_->setSearchPaths({folder_});

    auto* left = new QWidget;
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(search_);
    leftLayout->addWidget(results_);
    auto* split = new QSplitter;
    split->addWidget(left);
    split->addWidget(browser_);
    split->setStretchFactor(1, 3);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(split);
    resize(760, 520);

    connect(search_, &QLineEdit::textChanged, this, &HelpViewer::FillResults);
    connect(results_, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { Open(item->data(Qt::UserRole).toString()); });
    connect(results_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { Open(item->data(Qt::UserRole).toString()); });
    FillResults({});  // every page, until a search narrows the list
}

QString HelpViewer::PageOf(int context) const
{
    QFile f(QDir(folder_).filePath("contexts.txt"));
    if (context != 0 && f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream in(&f);
        while (!in.atEnd()) {
            const QStringList parts = in.readLine().simplified().split(' ');
            if (parts.size() == 2 && parts[0].toInt() == context) return parts[1];
        }
    }
    return "index.html";
}

void HelpViewer::Open(const QString& page)
{
    const QString file = QDir(folder_).filePath(page.section('#', 0, 0));
    if (!QFile::exists(file)) {
        browser_->setHtml("<p>The help page <b>" + file.toHtmlEscaped() + "</b> could not be found.</p>");
        return;
    }
    // The anchor is the address's fragment, not part of the file name.
    QUrl url = QUrl::fromLocalFile(QDir(folder_).absoluteFilePath(page.section('#', 0, 0)));
    const QString anchor = page.section('#', 1);
    if (!anchor.isEmpty()) url.setFragment(anchor);
    browser_->setSource(url);
}

void HelpViewer::ShowContext(int context)
{
    Open(PageOf(context));
    ShowAbove(*this);
}

const std::vector<HelpViewer::Page>& HelpViewer::Pages() const
{
    if (pages_.empty()) {
        for (const QString& file : QDir(folder_).entryList({"*.html"}, QDir::Files, QDir::Name)) {
            QFile f(QDir(folder_).filePath(file));
            if (!f.open(QIODevice::ReadOnly)) continue;
            QTextDocument doc;
            doc.setHtml(QString::fromUtf8(f.readAll()));
            QString title = doc.metaInformation(QTextDocument::DocumentTitle);
            pages_.push_back({file, title.isEmpty() ? file : title, doc.toPlainText()});
        }
    }
    return pages_;
}

QStringList HelpViewer::Search(const QString& query) const
{
    const QStringList words = query.simplified().split(' ', Qt::SkipEmptyParts);
    struct Hit {
        const Page* page;
        int words, count;
    };
    std::vector<Hit> hits;
    for (const Page& page : Pages()) {
        Hit hit{&page, 0, 0};
        for (const QString& w : words) {
            // A word in the title weighs as much as five in the text.
            const int n = page.text.count(w, Qt::CaseInsensitive) + 5 * page.title.count(w, Qt::CaseInsensitive);
            if (n > 0) ++hit.words;
            hit.count += n;
        }
        if (words.isEmpty() || hit.words > 0) hits.push_back(hit);
    }
    // Most of the query's words first, then most occurrences, then by title.
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
        if (a.words != b.words) return a.words > b.words;
        if (a.count != b.count) return a.count > b.count;
        return a.page->title.localeAwareCompare(b.page->title) < 0;
    });
    QStringList found;
    for (const Hit& h : hits) found << h.page->file;
    return found;
}

void HelpViewer::FillResults(const QString& query)
{
    results_->clear();
    for (const QString& file : Search(query)) {
        const auto page = std::find_if(Pages().begin(), Pages().end(), [&](const Page& p) { return p.file == file; });
        auto* item = new QListWidgetItem(page->title, results_);
        item->setData(Qt::UserRole, file);
    }
}

void HelpViewer::ShowSearch()
{
    if (browser_->source().isEmpty()) Open(PageOf(0));
    FillResults(search_->text());
    ShowAbove(*this);
    search_->setFocus();
}

HelpViewer& ShowHelpWindow(QWidget* owner, const QString& folder)
{
    auto* viewer = owner ? owner->findChild<HelpViewer*>("helpViewer", Qt::FindDirectChildrenOnly) : nullptr;
    if (!viewer) viewer = new HelpViewer(owner, folder);
    return *viewer;
}

}  // namespace kv
