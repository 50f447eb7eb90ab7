// A delivery as a process of its own, for the test that kills it mid-way:
// outbox_writer FOLDER COUNT SIZE writes outbox_documents(COUNT, SIZE) into
// FOLDER by deliver_documents, the path every front end takes.
#include "outbox_documents.h"

#include "session/result_delivery.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char **argv)
{
    const QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 4)
        return 2;
    const viloris::DeliveryOutcome outcome = viloris::deliver_documents(
        arguments[1], viloris::testing::outbox_documents(arguments[2].toInt(), arguments[3].toLongLong()));
    if (!outcome.complete()) {
        std::fputs(outcome.failure->text.toUtf8().constData(), stderr);
        return 1;
    }
    return 0;
}
