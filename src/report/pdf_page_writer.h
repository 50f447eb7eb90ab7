#pragma once

// Writes laid-out protocol pages as a PDF file of its own making: A4
// portrait pages whose printable area starts 57 pt from the left and 28 pt
// from the top (the margins in whole points), each page's glyph runs set as
// text in the faces they were shaped with, embedded as TrueType subsets with
// a character map back to Unicode, and the grid lines as filled rectangles.
// Text extraction finds the same words in the same places as in a PDF that
// Qt's PDF engine made of the same layout: the same font names, glyph widths,
// ascent and descent, and the same code point for each glyph (the lowest of
// the Basic Multilingual Plane the face's character map gives it).

#include "report/flow_layout.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace viloris {

struct PdfDocumentText {
    QString title;
    QString creator;
    QString producer;
    QDateTime created; // written in UTC
};

// The PDF of `pages`; nothing when a face cannot be embedded (one without
// TrueType outlines, such as a CFF-based fallback face).
std::optional<QByteArray> write_pdf_pages(const QList<PageContent> &pages,
                                          const PdfDocumentText &information);

} // namespace viloris
