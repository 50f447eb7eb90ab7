#pragma once

// The conclusion ("Заключение"): a document beside the two protocols that
// says, for each test sample, what its genotypes mean for the doctor, as the
// interpretation (interpretation/interpretation.h) gives it from the
// knowledge base. It is laid out and written by the protocols' engine
// (pdf_output.h), with its own title; the protocols never hold any of it.

#include "catalogue/run_state.h"
#include "interpretation/interpretation.h"
#include "pdf/pdf_metadata.h"
#include "platform/result.h"
#include "report/report_document.h"

#include <QString>

#include <optional>

namespace viloris {

using Qt::Literals::StringLiterals::operator""_s;

inline const QString CONCLUSION_PDF_TITLE = u"Заключение"_s;

// The conclusion's elements. Every test sample of `interpretation` starts
// on a new page (it may run over several) with the laboratory's title block,
// the sample's name, the operator and the study date; then, gene by gene,
// the tested variants with their calls, the diplotype, the phenotype in
// Russian with the guideline's English term, the gene's text, each drug's
// implication with its source and the strength of the recommendation, and
// the limitations; then the method line, the knowledge base's version and
// date, the clinician-review line and a line for the doctor who reviewed and
// signed it. Names print as the protocols print them (printed_name), every
// text exactly as it stands (none is read as mark-up). An interpretation
// without samples gives one page with the title block and the closing
// lines.
ElementList build_conclusion_document(const RunInterpretation &interpretation, const QString &operator_name,
                                      const QString &study_date);

// The conclusion of `state` (interpret_run with the compiled-in knowledge
// base) written to `path` as the protocols are written: PDF/A-1b, whole or
// not at all, with the protocols' Subject and Keywords
// (protocol_information) and `anchor` in the XMP metadata, and the title
// CONCLUSION_PDF_TITLE. Of the type ProtocolWriter, so that the window's save
// command and the command line write it as they write a protocol.
Result<void> write_conclusion_to_pdf(const RunState &state, const QString &path, const QString &operator_name,
                                     const QString &study_date,
                                     const std::optional<ArchiveAnchor> &anchor = std::nullopt);

// The strength of a recommendation in Russian words: "strong" ->
// "сильная", "moderate" -> "умеренная", "optional" -> "факультативная";
// any other grade as it stands.
QString strength_in_russian(const QString &strength);

} // namespace viloris
