// Objects stored once: the fonts and images that two source documents of one output share.
#pragma once

#include <qpdf/QPDF.hh>

namespace need::tranpdf {

// Makes every reference to an indirect object that equals another (same value, and for a stream
// the same dictionary and raw data) go to one of them, level by level until nothing more merges:
// two copies of a font become one once their font files, then their descriptors, then the fonts
// themselves compare equal. Pages are never merged. Returns the number of objects merged away.
int merge_duplicates(QPDF& pdf);

}  // namespace need::tranpdf
