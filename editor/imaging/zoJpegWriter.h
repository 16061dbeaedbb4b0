#pragma once

// zoWritePageJpeg (declared in zoPageExport.h) lives in zoJpegWriter.cpp: libjpeg with a
// destination manager on a QIODevice and an error manager that never calls exit().
