#pragma once

// HL7 v2.5.1 text: what the ORU^R01 of a run (hl7v2_documents in
// exchange_document.h) and any other v2 text of this layer share.

#include <QString>
#include <QStringView>

namespace viloris {

// `text` with the five delimiters of "MSH|^~\&" written as the escape
// sequences of HL7 v2 chapter 2.7 (\F\ \S\ \T\ \R\ \E\) and control
// characters (line ends, tab, MLLP's <VT> and <FS>) as hexadecimal data
// (\X0D\), so that it can stand in any field or component. Everything else, Cyrillic included, is left as it
// is (the message is UTF-8, MSH-18).
QString hl7_escape(QStringView text);

} // namespace viloris
