// The demo's "qv.exe": shows its arguments for a few seconds and logs each start to
// qv-demo-starts.log in its working folder, so that scripts can tell what ran.

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

/// Which build of the demo this is; each build's executable defines it.
extern const int kDemoBuild;

namespace {

QString JsonString(const QString& text) {
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == u'"' || c == u'\\') {
            out += u'\\';
            out += c;
        } else if (c.unicode() < 0x20) {
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    return out + u'"';
}

// One JSON object a line, appended, so that several starts leave several lines.
void Record(const QString& event, const QStringList& arguments) {
    QStringList quoted;
    for (const QString& argument : arguments) quoted << JsonString(argument);
    const QString line =
        QStringLiteral(
            "{\"event\": \"%1\", \"build\": %2, \"pid\": %3, \"time\": \"%4\", "
            "\"arguments\": [%5]}\n")
            .arg(event)
            .arg(kDemoBuild)
            .arg(::getpid())
            .arg(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs), quoted.join(", "));
    QFile log(QStringLiteral("qv-demo-starts.log"));
    if (log.open(QIODevice::Append | QIODevice::WriteOnly)) log.write(line.toUtf8());
}

bool DisplayAvailable() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform == "offscreen" || platform == "minimal") return false;
    return qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
}

}  // namespace

int main(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const QString shown = arguments.isEmpty() ? QStringLiteral("(none)") : arguments.join(u' ');
    const QString message = QStringLiteral(
                                "qv.exe, the Quorvane main launcher (demo build %1), was started.\n"
                                "Arguments: %2")
                                .arg(kDemoBuild)
                                .arg(shown);
    Record(QStringLiteral("started"), arguments);
    std::printf("%s\n", qPrintable(message));
    std::fflush(stdout);

    // QV_DEMO_SHOW_MS sets how long the window stays (0: no window); 3 s by default.
    bool ok = false;
    int showMs = qEnvironmentVariableIntValue("QV_DEMO_SHOW_MS", &ok);
    if (!ok) showMs = 3000;
    if (showMs > 0 && DisplayAvailable()) {
        // Qt reads no options from this command line: it is the launcher's to pass on.
        int qtArgc = 1;
        QApplication application(qtArgc, argv);
        QLabel window(message);
        window.setWindowTitle(QStringLiteral("qv.exe (demo)"));
        window.setMargin(24);
        window.setMinimumSize(420, 120);
        window.show();
        QTimer::singleShot(showMs, &application, &QApplication::quit);
        application.exec();
    }
    Record(QStringLiteral("ended"), arguments);
    return 0;
}
