// Dorvel's RTF reader (BLOB editor, rich text values) with any bytes.
// Checks: a refused text comes with a message; what was read, written with WriteRtf and read
// again, gives the same plain text (the writer's output is always accepted).
#include "FuzzSupport.h"
#include "rtf_reader.h"
#include "rtf_writer.h"

#include <QGuiApplication>
#include <QTextDocument>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static int argc = 1;
    static char name[] = "fuzz_rtf";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication* application = new QGuiApplication(argc, argv);
    (void)application;

    QTextDocument document;
    QString error;
    const bool ok = dorvel::tools::ReadRtf(QByteArrayView(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)),
                                           document, &error);
    if (!ok)
        FUZZ_CHECK(!error.isEmpty());
    const QByteArray written = dorvel::tools::WriteRtf(document);
    QTextDocument again;
    QString againError;
    if (!dorvel::tools::ReadRtf(written, again, &againError)) {
        std::fprintf(stderr, "%s\n", qPrintable(againError));
        FUZZ_CHECK(false);
    }
    if (again.toPlainText() != document.toPlainText()) {
        std::fprintf(stderr, "read:  %s\nagain: %s\nwritten: %s\n", qPrintable(document.toPlainText().toUtf8().toHex(' ')),
                     qPrintable(again.toPlainText().toUtf8().toHex(' ')), written.constData());
        FUZZ_CHECK(again.toPlainText() == document.toPlainText());
    }
    return 0;
}
