#include "fitwindows/frm_info.h"

#include <QPlainTextEdit>
#include <QPushButton>

#include <string>

#include "core/fixed_text.h"
#include "core/qt/text.h"
#include "core/shared_state.h"
#include "fitwindows/window_placement.h"
#include "platform/help/help_contexts.h"

namespace kv {

frmInfo::frmInfo(QWidget* parent) : QDialog(parent)
{
    setObjectName("frmInfo");
    help::SetContext(this, help::kDataSetInfo);
    setWindowTitle("Comment Lines");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    setFixedSize(Tw(6495), Tw(1320));

    Text1 = new QPlainTextEdit(this);
    Text1->setObjectName("Text1");
    Text1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Place(Text1, 240, 120, 6015, 735);

    cmdOK = new QPushButton("OK", this);
    cmdOK->setObjectName("cmdOK");
    cmdOK->setDefault(true);
    Place(cmdOK, 2880, 960, 735, 255);

    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
}

std::string DataSetInfoText(int dataSet)
{
    DataSetRecord& d = gDataSets(dataSet);
    const std::string comment = Trim(d.Comment.str());
    const std::string header = Trim(d.Header.str());
    d.Comment = comment;
    d.Header = header;
    return comment + "\r\n" + header;
}

void ShowInfoText(const std::string& text, QWidget* parent)
{
    frmInfo w(parent);
    w.Text1->setPlainText(Q(text).replace("\r\n", "\n"));
    w.exec();
}

void ShowDataSetInfo(int dataSet, QWidget* parent) { ShowInfoText(DataSetInfoText(dataSet), parent); }

}  // namespace kv
