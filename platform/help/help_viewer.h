// The program's help: HTML pages in one folder (data/help/, copied beside the
// program), shown in a help window over QTextBrowser. contexts.txt in that
// folder maps context numbers to pages, one "number page" pair a line
// ("1010 file.html"); index.html is the contents. A missing folder or page is
// reported inside the help window.
#pragma once

#include <QString>
#include <QWidget>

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
    // Pages whose text holds every word of the query (case ignored), by file name.
    QStringList Search(const QString& query) const;

private:
    void Open(const QString& page);
    void FillResults(const QString& query);

    QString folder_;
    QTextBrowser* browser_ = nullptr;
    QLineEdit* search_ = nullptr;
    QListWidget* results_ = nullptr;
};

// The owner's help window (created on first use), shown and raised.
HelpViewer& ShowHelpWindow(QWidget* owner, const QString& folder);

}  // namespace kv
