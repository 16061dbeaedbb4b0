#pragma once

// zoWritePageJpeg (declared in zoPageExport.h) lives in zoJpegWriter.cpp: libjpeg with a
// destination manager on a QIODevice and an error manager that never calls exit().

#include <QtGlobal>

// How many bytes of coefficients progressive JPEG keeps in memory: beyond it they go to a
// temporary file, with a quarter of it as windows of rows in memory. Returns the value
// before; for tests, which make it small so that a small page goes through the file.
qint64 zoSetJpegCoefficientMemory(qint64 Bytes);
