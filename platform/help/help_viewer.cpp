#include "platform/help/help_viewer.h"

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

namespace kv {

namespace {

QString PlainTextOf(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QTextDocument doc;
    doc.setHtml(QString::fromUtf8(f.readAll()));
    return doc.toPlainText();
}

}  // namespace

HelpViewer::HelpViewer(QWidget* owner, QString folder) : QWidget(owner, Qt::Window), folder_(std::move(folder))
{
    setObjectName("helpViewer");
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
    browser_->setSource(QUrl::fromLocalFile(QDir(folder_).absoluteFilePath(page)));
}

void HelpViewer::ShowContext(int context)
{
    Open(PageOf(context));
    show();
    raise();
    activateWindow();
}

QStringList HelpViewer::Search(const QString& query) const
{
    const QStringList words = query.simplified().split(' ', Qt::SkipEmptyParts);
    QStringList found;
    for (const QString& page : QDir(folder_).entryList({"*.html"}, QDir::Files, QDir::Name)) {
        const QString text = PlainTextOf(QDir(folder_).filePath(page));
        bool all = true;
        for (const QString& w : words) all = all && text.contains(w, Qt::CaseInsensitive);
        if (all) found << page;
    }
    return found;
}

void HelpViewer::FillResults(const QString& query)
{
    results_->clear();
    for (const QString& page : Search(query)) {
        QFile f(QDir(folder_).filePath(page));
        QString title = page;
        if (f.open(QIODevice::ReadOnly)) {
            QTextDocument doc;
            doc.setHtml(QString::fromUtf8(f.readAll()));
            const QString t = doc.metaInformation(QTextDocument::DocumentTitle);
            if (!t.isEmpty()) title = t;
        }
        auto* item = new QListWidgetItem(title, results_);
        item->setData(Qt::UserRole, page);
    }
}

void HelpViewer::ShowSearch()
{
    if (browser_->source().isEmpty()) Open(PageOf(0));
    FillResults(search_->text());
    show();
    raise();
    activateWindow();
    search_->setFocus();
}

HelpViewer& ShowHelpWindow(QWidget* owner, const QString& folder)
{
    auto* viewer = owner ? owner->findChild<HelpViewer*>("helpViewer", Qt::FindDirectChildrenOnly) : nullptr;
    if (!viewer) viewer = new HelpViewer(owner, folder);
    return *viewer;
}

}  // namespace kv
