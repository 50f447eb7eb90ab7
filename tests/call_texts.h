#pragma once

// Fixtures write calls as the texts a person reads ("*1/*2(GA)", "Н/О"), so a
// table of cases stays readable; these turn them into the stored values and
// back. Every call of a target has its own text, so the way back is unique.

#include "catalogue/genotype_call.h"
#include "catalogue/run_state.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace viloris::test_calls {

inline GenotypeCall call_of(const QString &target, const QString &text)
{
    for (const GenotypeCall call : {GenotypeCall::Allele1, GenotypeCall::Heterozygote, GenotypeCall::Allele2,
                                    GenotypeCall::NoCall, GenotypeCall::NtcGenotype}) {
        if (call_text(call, target) == text)
            return call;
    }
    ADD_FAILURE() << "no call of " << target.toStdString() << " reads " << text.toStdString();
    return GenotypeCall::NoCall;
}

inline GenotypeCalls calls_of(const QString &target, const QStringList &texts)
{
    GenotypeCalls calls;
    for (const QString &text : texts)
        calls.append(call_of(target, text));
    return calls;
}

inline QStringList texts_of(const QString &target, const GenotypeCalls &calls)
{
    QStringList texts;
    for (const GenotypeCall call : calls)
        texts.append(call_text(call, target));
    return texts;
}

} // namespace viloris::test_calls
