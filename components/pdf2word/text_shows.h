// Whether a page's content stream shows text on the page; shared by the readers that
// open a document with libqpdf. Includes libqpdf's headers: only for the libqpdf sources.
#pragma once

#include <qpdf/QPDFPageObjectHelper.hh>

namespace pdf2word {

// True when `page` shows a non-empty text string with Tj, TJ, ' or " on a line that starts
// on the page (text set outside its crop box shows nothing). Text inside form objects is not
// looked at. Throws what libqpdf throws on a damaged page.
bool PageShowsTextOn(QPDFPageObjectHelper& page);

}  // namespace pdf2word
