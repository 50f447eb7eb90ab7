#pragma once

// Dialogs answered from a script: each file dialog takes the next prepared
// answer (an empty text is a cancel), each question the next prepared yes or
// no, and every dialog and box is logged.

#include "ui/dialogs.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>

namespace viloris::test {

using namespace Qt::Literals::StringLiterals;

struct DialogCall {
    QString kind; // "open", "save", "information", "error" or "confirm"
    QString title;
    QString detail; // the start folder of a file dialog, the text of a box
    QString filter;

    friend bool operator==(const DialogCall &, const DialogCall &) = default;
};

inline void PrintTo(const DialogCall &c, std::ostream *os)
{
    *os << c.kind.toStdString() << " \"" << c.title.toStdString() << "\" \"" << c.detail.toStdString()
        << "\" \"" << c.filter.toStdString() << '"';
}

class ScriptedDialogs final : public Dialogs {
public:
    QStringList open_answers;
    QStringList save_answers;
    QList<bool> confirm_answers;
    QList<DialogCall> calls;

    QString open_file(const QString &title, const QString &dir, const QString &filter) override
    {
        calls.append({u"open"_s, title, dir, filter});
        return next(open_answers);
    }
    QString save_file(const QString &title, const QString &dir, const QString &filter) override
    {
        calls.append({u"save"_s, title, dir, filter});
        return next(save_answers);
    }
    void information(const QString &title, const QString &text) override
    {
        calls.append({u"information"_s, title, text, {}});
    }
    void error(const QString &title, const QString &text) override
    {
        calls.append({u"error"_s, title, text, {}});
    }
    bool confirm(const QString &title, const QString &text) override
    {
        calls.append({u"confirm"_s, title, text, {}});
        if (confirm_answers.isEmpty()) {
            ADD_FAILURE() << "a question was asked that the test did not expect";
            return false;
        }
        return confirm_answers.takeFirst();
    }

private:
    static QString next(QStringList &answers)
    {
        if (answers.isEmpty()) {
            ADD_FAILURE() << "a file dialog was opened that the test did not expect";
            return {};
        }
        return answers.takeFirst();
    }
};

} // namespace viloris::test
