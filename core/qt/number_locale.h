// Numbers the same whatever the desktop's locale.
//
// Every number the program reads or writes (scan files, the experiment file,
// reports, the log, settings, entry boxes, chart labels) goes through its own
// conversions (core/format.h, core/val.h), which take "." as the decimal point
// and read no locale. Two defences keep libraries in line too: QApplication
// switches the C library to the desktop's locale, so a German desktop would
// make printf-style calls write "0,73"; and Qt's widgets format numbers with
// the default QLocale. Dates, times and the measurement system still follow
// the desktop: ask QLocale::system() for them.
#pragma once

namespace kv {

// Puts the C library's numbers (LC_NUMERIC) back to "C" and makes QLocale::c()
// Qt's default locale. Call it right after the QApplication exists (the
// start-up does; so does every test program that makes one), before any
// window.
void UseClassicNumbers();

}  // namespace kv
