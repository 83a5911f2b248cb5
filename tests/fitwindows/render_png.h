// Saves a picture of a window as <name>.png into the folder named by the
// environment variable KV_PNG_DIR (nothing when it is not set), to look at.
#pragma once

#include <QString>
#include <QWidget>

#include <cstdlib>

namespace kvtest {

inline void RenderPng(QWidget& w, const char* name)
{
    const char* dir = std::getenv("KV_PNG_DIR");
    if (!dir || !*dir) return;
    w.grab().save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
}

}  // namespace kvtest
