// "Comment Lines": the comment line and the header line of one loaded data
// set, shown modally by the "Info" button of its row.
#pragma once

#include <QDialog>

#include <string>

class QPlainTextEdit;
class QPushButton;

namespace kv {

class frmInfo : public QDialog {
public:
    explicit frmInfo(QWidget* parent = nullptr);

    QPlainTextEdit* Text1 = nullptr;
    QPushButton* cmdOK = nullptr;
};

// The "Info" button of data set `dataSet`: trims its Comment and Header of
// leading and trailing blanks and stores them back blank-padded, then shows
// both, one per line, in a new frmInfo, modally.
void ShowDataSetInfo(int dataSet, QWidget* parent = nullptr);

// A new frmInfo showing `text` (lines separated by CR LF), modally.
void ShowInfoText(const std::string& text, QWidget* parent = nullptr);

// The text ShowDataSetInfo puts in Text1 (after trimming the record).
std::string DataSetInfoText(int dataSet);

}  // namespace kv
