// Links from one page to another, kept working when pages are copied into a new document:
// named destinations are made explicit beforehand (the catalog that names them is not copied),
// and a copied destination is pointed at the copy of its page.
#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <vector>

namespace need::tranpdf {

// Rewrites the destination of every link annotation of the pages that is given by name into the
// explicit form [page /XYZ ...], looked up in the document's catalog. Names that cannot be looked
// up stay as they are.
void make_link_destinations_explicit(QPDF& pdf, const std::vector<QPDFPageObjectHelper>& pages);

// True for a link annotation.
bool is_link(QPDFObjectHandle annot);
// The explicit destination array of a link (its /Dest, or the /D of its GoTo action), else null.
QPDFObjectHandle link_destination(QPDFObjectHandle annot);
// Replaces the link's destination (where link_destination found it) with dest.
void set_link_destination(QPDFObjectHandle annot, QPDFObjectHandle dest);
// A copy of the explicit destination dest that goes to page, its x coordinates moved by dx.
QPDFObjectHandle moved_destination(QPDFObjectHandle dest, QPDFObjectHandle page, double dx);

}  // namespace need::tranpdf
