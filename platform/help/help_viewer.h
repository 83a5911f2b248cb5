// The program's help: HTML pages in one folder (data/help/, copied beside the
// program), shown in a help window over QTextBrowser. contexts.txt in that
// folder maps context numbers to pages, one "number page" pair a line
// ("1010 file.html", help_contexts.h gives the numbers); index.html is the
// contents. A missing folder or page is
// reported inside the help window.
#pragma once

#include <QString>
#include <QWidget>

#include <vector>

class QLineEdit;
class QListWidget;
class QTextBrowser;

namespace kv {

class HelpViewer final : public QWidget {
    Q_OBJECT
public:
    HelpViewer(QWidget* owner, QString folder);

    // The page of a context number; 0 or an unknown number: the contents.
    void ShowContext(int context);
    // The search field, focused, with every page listed.
    void ShowSearch();

    // The page a context number opens ("index.html" when none is given).
    QString PageOf(int context) const;
    // The pages (file names) that hold any word of the query, case ignored,
    // most relevant first: those with more of the words, then those where
    // they occur more often (a title counts five times). An empty query
    // lists every page by title.
    QStringList Search(const QString& query) const;

private:
    struct Page {
        QString file, title, text;
    };
    const std::vector<Page>& Pages() const;  // read once
    void Open(const QString& page);
    void FillResults(const QString& query);

    QString folder_;
    mutable std::vector<Page> pages_;
    QTextBrowser* browser_ = nullptr;
    QLineEdit* search_ = nullptr;
    QListWidget* results_ = nullptr;
};

// The owner's help window (created on first use), shown and raised.
HelpViewer& ShowHelpWindow(QWidget* owner, const QString& folder);

}  // namespace kv
