#include "ui/dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace viloris {

QString WidgetDialogs::open_file(const QString &title, const QString &dir, const QString &filter)
{
    return QFileDialog::getOpenFileName(parent_, title, dir, filter);
}

QString WidgetDialogs::save_file(const QString &title, const QString &dir, const QString &filter)
{
    // A native save dialog (Windows in particular) appends the extension of
    // the selected filter to a name typed without one. The protocol must be
    // written under exactly the name the operator chose, so Qt's own dialog
    // is used. It still asks before replacing an existing file.
    return QFileDialog::getSaveFileName(parent_, title, dir, filter, nullptr,
                                        QFileDialog::DontUseNativeDialog);
}

void WidgetDialogs::information(const QString &title, const QString &text)
{
    QMessageBox::information(parent_, title, text);
}

void WidgetDialogs::error(const QString &title, const QString &text)
{
    QMessageBox::critical(parent_, title, text);
}

bool WidgetDialogs::confirm(const QString &title, const QString &text)
{
    return QMessageBox::warning(parent_, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

} // namespace viloris
