#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QStatusBar>

#include "core/shared_state.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Kestrevan");
    QApplication::setApplicationName("Kestrevan");

    kv::ResetSharedState();
    kv::InitConstants();
    kv::InitDefaultFitParams();

    QMainWindow main;
    main.setWindowTitle("Kestrevan");
    main.setCentralWidget(new QMdiArea(&main));
    main.statusBar()->showMessage(" ");
    main.resize(1024, 768);
    main.show();
    return app.exec();
}
